/*
 * Report parameters and the shared build flow of a report. Initialize asks the report for its ID,
 * form name, parameters and table fields, and empties every table. Build reads and checks the
 * parameters, downloads and lists the data files, then fills stages, detail and totals. The
 * tables' controls stay disabled during the build. Any exception leaves the tables empty and their
 * controls enabled again.
 */
#include "player/report/Report.h"

#include "player/report/ReportTexts.h"
#include "player/route/RouteStage.h"
#include "store/ObjectDataFiles.h"

#include <QDate>
#include <QElapsedTimer>

#include <algorithm>

namespace zemlar {

// ---------------------------------------------------------------- params

bool TZemlarExpertReportParams::Check(bool ASilent)
{
    // Check turns a validation failure into false when silent and rethrows it otherwise.
    try {
        Validate();
    } catch (const EZemlarExpertReportParamsError &) {
        if (ASilent)
            return false;
        throw;
    }
    return true;
}

bool TZemlarExpertReportParams::Prepare(TZemlarExpertReportForm *AForm, bool ASilent)
{
    ReadFromForm(AForm);
    return Check(ASilent);
}

void TZemlarExpertReportParams::SetDefaults()
{
    Objects.clear();
    DateBeg = -1;
    DateEnd = -1;
    DownloadEnabled = true;
    CacheEnabled = true;
}

void TZemlarExpertReportParams::ReadFromForm(TZemlarExpertReportForm *AForm)
{
    if (AForm)
        AForm->ReadParams(*this);
    // The handles are sorted even without a form, so CollectDataFiles reads the objects in sorted
    // order.
    SortHandles(Objects);
}

void TZemlarExpertReportParams::Validate() const
{
    if (Objects.empty() ||
        std::any_of(Objects.begin(), Objects.end(), [](const TZemlarExpertObjectHandle &o) { return !o.IsValid(); }))
        throw EZemlarExpertReportParamsError(texts::ReportObjectsInvalid);
    // Both dates must be 0 or more, so the -1 set by SetDefaults fails until a form sets them.
    // DateEnd 0 skips the order check. DateBeg 5 with DateEnd 0 passes, but DateBeg 5 with DateEnd
    // 3 fails.
    if (!(DateBeg >= 0) || !(DateEnd >= 0) || (DateEnd != 0 && DateBeg > DateEnd))
        throw EZemlarExpertReportParamsError(texts::ReportDatesInvalid);
}

// ---------------------------------------------------------------- report

TZemlarExpertReport::TZemlarExpertReport(TZemlarExpertReportForm *AReportForm,
                                         TZemlarExpertReportEnvironment AEnvironment)
    : FReportForm(AReportForm), FEnvironment(std::move(AEnvironment))
{
}

TZemlarExpertReport::~TZemlarExpertReport() = default;

void TZemlarExpertReport::Initialize()
{
    // The report's own methods supply its ID, form name and parameters. Every slot of FTables gets
    // a new table before CreateTables defines the fields.
    FReportID = GetReportID();
    FReportFormName = GetReportFormName();
    FParams = CreateParams();
    FParams->Init();
    for (auto &table : FTables)
        table = std::make_unique<TdxMemDataEx>();
    CreateTables();
    ClearTables();
}

bool TZemlarExpertReport::PrepareParams(bool ASilent)
{
    return FParams->Prepare(FReportForm, ASilent);
}

QString TZemlarExpertReport::Build()
{
    return DoBuild();
}

QString TZemlarExpertReport::ElapsedText(qint64 AMs)
{
    // Example: 3723456 ms gives 3723 s, shown as "01:02:03.456". Beyond 99 hours the hour field
    // just grows wider.
    const qint64 seconds = AMs / 1000;
    return QString::asprintf("%.2u:%.2u:%.2u.%.3u", unsigned(seconds / 3600), unsigned(seconds / 60 % 60),
                             unsigned(seconds % 60), unsigned(AMs % 1000));
}

void TZemlarExpertReport::CollectDataFiles(QStringList &AList)
{
    const TZemlarExpertReportParams &params = *FParams;
    if (params.DownloadEnabled) {
        // Downloading is turned on but no downloader is set, so the build fails with
        // ReportNoDownloader.
        const QString error = FEnvironment.Download
                                  ? FEnvironment.Download(params.Objects, params.DateBeg, params.DateEnd)
                                  : texts::ReportNoDownloader;
        if (!error.isEmpty())
            throw EZemlarExpertReportError(texts::ReportDownloadError + QStringLiteral("\r\n") + error);
    }
    TZemlarExpertDataFolders folders;
    folders.DataLocalDir = FEnvironment.DataLocalDir;
    // Files are appended object by object in parameter order, each object's files sorted by date.
    for (const TZemlarExpertObjectHandle &object : params.Objects) {
        TZemlarExpertObjectDataFileList list(odftMDAT, odfpLocal, object.ServerID, object.ObjectNumber, folders);
        list.ReadFromLocal(params.DateBeg, params.DateEnd);
        list.SortByDate();
        QStringList names;
        list.WriteFullFileNameList(names);
        AList += names;
    }
    if (AList.isEmpty())
        throw EZemlarExpertDataFilesNotFoundError(texts::ReportDataFilesNotFound);
}

void TZemlarExpertReport::ClearTables()
{
    for (auto &table : FTables) {
        table->Close();
        table->Open();
    }
}

void TZemlarExpertReport::EnableTables(bool AEnable)
{
    for (auto &table : FTables) {
        if (AEnable)
            table->EnableControls();
        else
            table->DisableControls();
    }
    if (FReportForm)
        FReportForm->EnableTables(AEnable);
}

void TZemlarExpertReport::FirstRows()
{
    for (auto &table : FTables)
        table->First();
}

QString TZemlarExpertReport::DoBuild()
{
    // The tables are emptied first so a failed build leaves nothing from the last one.
    ClearTables();
    EnableTables(false);
    QString message;
    // The intervals of the build, in the route's stage table.
    TZemlarExpertObjectRoute route;
    try {
        // Prepare is called without silent, so invalid parameters throw and reach the catch below.
        FParams->Prepare(FReportForm, false);
        if (FReportForm)
            FReportForm->WriteStored();
        QStringList files;
        CollectDataFiles(files);
        QElapsedTimer timer;
        // The timer starts after the download, so the shown time covers only the build itself.
        timer.start();
        BuildStages(files, route);
        FillDetail(route);
        FillTotals();
        const qint64 elapsed = timer.elapsed();
        // Every table is moved to its first row before the controls are turned back on.
        FirstRows();
        message = texts::ReportBuilt + QStringLiteral("\r\n") + texts::ReportElapsed + ElapsedText(elapsed);
    } catch (...) {
        ClearTables();
        EnableTables(true);
        throw;
    }
    EnableTables(true);
    return message;
}

void TZemlarExpertReport::CheckCancel() const
{
    // Once FCancel is set, the next CheckCancel ends the build with EZemlarExpertUserCancelError.
    if (FCancel)
        throw EZemlarExpertUserCancelError();
}

void TZemlarExpertReport::Progress(TZemlarExpertReportProgressBar ABar, int AMin, int AMax, int APosition,
                                   bool AVisible) const
{
    // With no handler set, progress and message pumping do nothing.
    if (FEnvironment.OnProgress)
        FEnvironment.OnProgress(ABar, AMin, AMax, APosition, AVisible);
}

void TZemlarExpertReport::ProcessMessages(int AMs) const
{
    if (FEnvironment.ProcessMessages)
        FEnvironment.ProcessMessages(AMs);
}

} // namespace zemlar
