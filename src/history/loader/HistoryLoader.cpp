/*
 * Drives one history load as a chain of event-loop steps. Open reads the options into the run's
 * fields. Apply checks the input and requests the list, ListArrived validates the list, and
 * CheckFile and FileArrived walk FFiles until NextFile finds none left. TransferFinished routes
 * each transfer result by FStage, and steps queued by Then carry FLoadId, so once EndLoad or a new
 * Apply bumps it, stale steps and late results do nothing. EndLoad is the one way a started load
 * ends: it cancels the transfer, emits loadFinished, which ends WaitForLoad's nested loop, and may
 * emit closeRequested.
 */
#include "history/loader/HistoryLoader.h"

#include "history/loader/LoadHistoryTexts.h"
#include "monitor/MonitorController.h"
#include "monitor/OptionsStore.h"
#include "shell/Errors.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>

namespace zemlar {

namespace {

// TDateTime counts in days, so one hour is 1/24 and 4 * Hour is 1/6 of a day.
constexpr double Hour = 1.0 / 24;

// Length of each span choice in days.
constexpr double SpanDays[LoadHistorySpanCount] = {Hour, 4 * Hour, 12 * Hour, 1, 3, 7};

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
// short write leaves an earlier copy untouched; error takes the message of the first failing step.
bool WriteWholeFile(const QString &fileName, const QByteArray &data, QString &error)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

} // namespace

// An index out of range falls back to the default span rather than reading past SpanDays; index 1
// with now = 100.5 gives 100.5 - 1/6, about 100.333.
TDateTime LoadHistorySpanStart(int spanIndex, TDateTime now)
{
    if (spanIndex < 0 || spanIndex >= LoadHistorySpanCount)
        spanIndex = DefaultLoadHistorySpan;
    return now - SpanDays[spanIndex];
}

THistoryLoader::THistoryLoader(TOptionsStore &store, const QString &applicationDataFolder, QObject *parent)
    : QObject(parent), FStore(store),
      FApplicationDataFolder(applicationDataFolder.isEmpty() ? GetApplicationDataFolder() : applicationDataFolder)
{
    connect(&FTransfer, &TFtpTransfer::finished, this, &THistoryLoader::TransferFinished);
    // Progress is reported only while a day file is in flight, not for the list; 512 of 2048 bytes
    // gives 25, and a zero or unknown total leaves the bar as it is.
    connect(&FTransfer, &TFtpTransfer::progress, this, [this](qint64 received, qint64 total) {
        if (FLoading && FStage == TStage::File && total > 0)
            SetProgress(int(std::clamp<qint64>(received * 100 / total, 0, 100)));
    });
}

THistoryLoader::~THistoryLoader() = default;

TDateTime THistoryLoader::Now() const
{
    // When a clock is injected it replaces the system time for every span and date the loader
    // computes.
    return FClock ? FClock() : QDateTimeToDateTime(QDateTime::currentDateTime());
}

void THistoryLoader::SetFtpLimits(int connectTimeoutMs, int stallSeconds)
{
    FConnectTimeoutMs = connectTimeoutMs;
    FStallSeconds = stallSeconds;
}

TLoadHistoryInput THistoryLoader::InitialInput() const
{
    TLoadHistoryInput input;
    input.ObjectIndex = FObjectIndex;
    input.SpanIndex = FAutoLoadIndex;
    input.AutoLoadTrack = FAutoLoadTrack;
    // Both dates start as now; the window's date edits replace them in a period run, and
    // LoadPeriod overwrites them with its arguments.
    input.StartDate = input.FinishDate = Now();
    return input;
}

bool THistoryLoader::Open(TLoadHistoryStartMode mode, int objectIndex)
{
    // A running load is ended first, so the fields below are never reset under a live transfer.
    if (FLoading)
        Close();
    FStartMode = mode;
    FResult = TLoadHistoryOptions();
    FResult.ObjectIndex = objectIndex;
    FInfoText.clear();
    FProgress = 0;

    // The options are read afresh on every open; the object count is clamped to 0..MaxObjectAmount
    // before the numbers are copied.
    const TApplicationOptions options = FStore.GetApplicationOptions();
    FObjectNumbers.clear();
    for (int i = 0; i < std::clamp(options.ObjectAmount, 0, MaxObjectAmount); ++i)
        FObjectNumbers << options.ObjectNumber[size_t(i)];
    // An index outside the list becomes -1, which leaves the window with no object selected.
    FObjectIndex = objectIndex >= 0 && objectIndex < FObjectNumbers.size() ? objectIndex : -1;
    FAutoLoadIndex = options.AutoLoadIndex >= 0 && options.AutoLoadIndex < LoadHistorySpanCount
                         ? options.AutoLoadIndex
                         : DefaultLoadHistorySpan;
    FAutoLoadTrack = options.AutoLoadTrack;
    FServerIP = options.ServerIP;
    FServerPort = options.ArchivesServerPort;
    FLogin = options.Login;
    FPassword = options.Password;

    // Automatic runs stop without a box when auto-loading is off or in demo mode. The fields above
    // are already filled, so the getters reflect these options even when the open is refused.
    if (mode == TLoadHistoryStartMode::RunAutomatic && (!options.AutoLoadTrack || options.DemoMode))
        return false;
    if (!options.DataIsValid) {
        ShowBox(texts::LoadHistoryOptionsInvalid, texts::LoadHistoryAttention, qmbkInformation);
        return false;
    }
    if (FObjectNumbers.isEmpty()) {
        ShowBox(texts::LoadHistoryNoObjects, texts::LoadHistoryAttention, qmbkInformation);
        return false;
    }
    return true;
}

TLoadHistoryOptions THistoryLoader::RunForTime(int ObjectIndex)
{
    return RunInteractive(TLoadHistoryStartMode::RunForTime, ObjectIndex);
}

TLoadHistoryOptions THistoryLoader::RunForPeriod(int ObjectIndex)
{
    return RunInteractive(TLoadHistoryStartMode::RunForPeriod, ObjectIndex);
}

// The window's run: modal where a window is attached, else straight through
// with the initial input.
TLoadHistoryOptions THistoryLoader::RunInteractive(TLoadHistoryStartMode mode, int ObjectIndex)
{
    if (!Open(mode, ObjectIndex))
        return FResult;
    // Without a ShowModal hook the run applies InitialInput at once; in a period run both dates
    // are then now, which passes the period check.
    if (FView.ShowModal) {
        FView.ShowModal();
        // Once the modal window has returned, a load still marked running is ended, so no step
        // goes on after the result is handed back.
        if (FLoading)
            Close();
    } else {
        Apply(InitialInput());
        WaitForLoad();
    }
    return FResult;
}

TLoadHistoryOptions THistoryLoader::LoadPeriod(int ObjectIndex, TDateTime StartDate, TDateTime FinishDate)
{
    if (!Open(TLoadHistoryStartMode::RunForPeriod, ObjectIndex))
        return FResult;
    TLoadHistoryInput input = InitialInput();
    input.StartDate = StartDate;
    input.FinishDate = FinishDate;
    Apply(input);
    WaitForLoad();
    return FResult;
}

TLoadHistoryOptions THistoryLoader::RunAutomatic(int ObjectIndex)
{
    if (!Open(TLoadHistoryStartMode::RunAutomatic, ObjectIndex))
        return FResult;
    if (FView.Show)
        FView.Show();
    Apply(InitialInput());
    WaitForLoad();
    // Without buttons the window cannot stay: it goes whatever the outcome.
    if (FView.Hide)
        FView.Hide();
    return FResult;
}

void THistoryLoader::WaitForLoad()
{
    // Apply can return without starting a load (missing dates, no object). Otherwise a nested loop
    // runs until loadFinished and keeps transfers and queued steps going.
    if (!FLoading)
        return;
    QEventLoop loop;
    connect(this, &THistoryLoader::loadFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

int THistoryLoader::ShowBox(const QString &text, const QString &caption, int kind)
{
    // Without a hook no box is shown and mrNone is returned.
    return FMessageBox ? FMessageBox(text, caption, kind, false, 0, 0, qmbdbButton1, qmbbOK) : mrNone;
}

void THistoryLoader::ReportError(const QString &text)
{
    if (FErrorHandler)
        FErrorHandler(EFileDownloadError(text));
}

void THistoryLoader::SetInfoText(const QString &text)
{
    FInfoText = text;
    emit infoTextChanged(text);
}

void THistoryLoader::SetProgress(int percent)
{
    if (percent == FProgress)
        return;
    FProgress = percent;
    emit progressChanged(percent);
}

void THistoryLoader::SetBusy(bool busy)
{
    if (busy == FBusy)
        return;
    FBusy = busy;
    emit busyChanged(busy);
}

void THistoryLoader::Then(std::function<void()> step)
{
    // The step runs on the next turn of the event loop and only if the same load still runs:
    // EndLoad and Apply both bump FLoadId, so a step queued before a cancel is dropped.
    QTimer::singleShot(0, this, [this, id = FLoadId, step = std::move(step)] {
        if (FLoading && id == FLoadId)
            step();
    });
}

TFtpRequest THistoryLoader::Request(const QString &remoteName, qint64 maxSize) const
{
    TFtpRequest request;
    request.Host = FServerIP;
    request.Port = FServerPort;
    request.Login = FLogin;
    request.Password = FPassword;
    request.RemoteName = remoteName;
    request.MaxSize = maxSize;
    request.ConnectTimeoutMs = FConnectTimeoutMs;
    request.StallSeconds = FStallSeconds;
    return request;
}

void THistoryLoader::Apply(const TLoadHistoryInput &input)
{
    if (FLoading)
        return;
    // The result stays invalid until NextFile finds every file present; each early return below
    // leaves it so.
    FResult.DataIsValid = false;
    FResult.StartDate = input.StartDate;
    FResult.FinishDate = input.FinishDate;
    FResult.DateIsInitialized = true;
    FResult.SpanThreshold = 0;

    if (FStartMode == TLoadHistoryStartMode::RunForPeriod) {
        // A zero date is an empty edit. No load starts, so FLoading stays false and WaitForLoad
        // returns at once.
        if (input.StartDate == 0 || input.FinishDate == 0) {
            ShowBox(texts::LoadHistoryNoDates, texts::LoadHistoryAttention, qmbkInformation);
            return;
        }
    } else {
        const TDateTime now = Now();
        FResult.FinishDate = now;
        // Timed and automatic runs ignore the edits: SpanIndex 1 with now 100.5 gives StartDate
        // about 100.333, which is also kept as SpanThreshold.
        FResult.StartDate = LoadHistorySpanStart(input.SpanIndex, now);
        FResult.SpanThreshold = FResult.StartDate;
        if (FStartMode == TLoadHistoryStartMode::RunForTime) {
            // Only the interactive timed run stores the span and auto-load choice for later
            // openings and automatic runs.
            FAutoLoadIndex = std::clamp(input.SpanIndex, 0, LoadHistorySpanCount - 1);
            FAutoLoadTrack = input.AutoLoadTrack;
            FStore.SaveAutoLoad(FAutoLoadTrack, FAutoLoadIndex);
        }
    }

    // The window's combo box gives -1 when nothing is selected, so this check refuses that case
    // too.
    if (input.ObjectIndex < 0 || input.ObjectIndex >= FObjectNumbers.size()) {
        ShowBox(texts::LoadHistoryBadObject, texts::LoadHistoryError, qmbkError);
        return;
    }
    FResult.ObjectIndex = input.ObjectIndex;
    FObjectNumber = FObjectNumbers[input.ObjectIndex];
    FListFileName = HistoryListFileName(FApplicationDataFolder, FObjectNumber);

    // The load counts as started only here. The FLoadId bump makes steps left from an earlier load
    // do nothing.
    FLoading = true;
    ++FLoadId;
    SetBusy(true);
    RequestFileList();
}

void THistoryLoader::RequestFileList()
{
    // With the old list removed first, the exists check in ListArrived can only find a list that
    // this run wrote.
    QFile::remove(FListFileName);
    FStage = TStage::List;
    FTransfer.Start(Request(HistoryListRequestName(FObjectNumber, FResult.StartDate, FResult.FinishDate),
                            ArchiveMaxUnpackedSize));
}

void THistoryLoader::TransferFinished(const TFtpResult &result)
{
    if (!FLoading || result.Status == TFtpStatus::Cancelled)
        return;
    if (FStage == TStage::List)
        ListArrived(result);
    else if (FStage == TStage::File)
        FileArrived(result);
}

void THistoryLoader::ListArrived(const TFtpResult &result)
{
    const QString listName = HistoryListRequestName(FObjectNumber, FResult.StartDate, FResult.FinishDate);
    // A failed connection shows a box and closes the window. Other failures end the load but keep
    // the window open, and they reach the error handler only after EndLoad has cleared the busy
    // state.
    if (result.Status == TFtpStatus::ConnectFailed) {
        ShowBox(texts::LoadHistoryConnectFailed, texts::LoadHistoryError, qmbkError);
        EndLoad(false, true);
        return;
    }
    if (!result.Ok()) {
        EndLoad(false, false);
        ReportError(texts::LoadHistoryTransferFailed.arg(listName, result.ErrorText));
        return;
    }
    SetProgress(100);

    // An empty answer leaves no list file.
    QByteArray listText;
    // An empty answer writes nothing; the old file was removed in RequestFileList, so the exists
    // check below reports that there is no list.
    if (!result.Data.isEmpty()) {
        QString error;
        if (!InflateArchiveData(result.Data, ArchiveMaxUnpackedSize, listText, &error)) {
            EndLoad(false, false);
            ReportError(texts::LoadHistoryBrokenFile.arg(listName, error));
            return;
        }
        QDir().mkpath(QFileInfo(FListFileName).absolutePath());
        if (!WriteWholeFile(FListFileName, listText, error)) {
            EndLoad(false, false);
            ReportError(texts::LoadHistoryWriteFailed.arg(FListFileName, error));
            return;
        }
    }
    SetProgress(0);

    if (!QFileInfo::exists(FListFileName)) {
        ShowBox(texts::LoadHistoryNoList, texts::LoadHistoryError, qmbkError);
        EndLoad(false, true);
        return;
    }
    const QStringList lines = HistoryListLines(listText);
    // A list that inflates to no lines ends the load as invalid but keeps the window open.
    if (lines.isEmpty()) {
        EndLoad(false, false);
        ShowBox(texts::LoadHistoryEmptyList, texts::LoadHistoryAttention, qmbkInformation);
        return;
    }
    // Every line is checked before anything is fetched: a list that names
    // anything but this object's day files is refused as a whole.
    FFiles.clear();
    for (const QString &line : lines) {
        THistoryListLine file;
        if (!ParseHistoryListLine(line, FObjectNumber, file)) {
            EndLoad(false, false);
            ReportError(texts::LoadHistoryBadListLine.arg(line));
            return;
        }
        FFiles << file;
    }

    // The object's folder is made before any day file is written into it.
    QDir().mkpath(HistoryObjectFolder(FApplicationDataFolder, FObjectNumber));
    emit progressShown();
    // The result names every listed file in list order, whether or not it still has to be fetched.
    FResult.HistoryFileAmount = int(FFiles.size());
    FResult.HistoryFileList.clear();
    FResult.HistoryFileDate.clear();
    for (const THistoryListLine &file : std::as_const(FFiles)) {
        FResult.HistoryFileList << file.Name;
        FResult.HistoryFileDate << file.Date;
    }
    FFileIndex = 0;
    NextFile();
}

void THistoryLoader::NextFile()
{
    // ListArrived refuses an empty list, so at least one file has been checked or fetched before
    // this branch reports the data valid.
    if (FFileIndex >= FFiles.size()) {
        SetInfoText(texts::LoadHistoryDone);
        FResult.DataIsValid = true;
        EndLoad(true, true);
        return;
    }
    CheckFile(1);
}

void THistoryLoader::CheckFile(int dots)
{
    const THistoryListLine &file = FFiles[FFileIndex];
    const QString displayName = HistoryDisplayName(file.Name);
    // Calls 1 to 3 each add a dot and yield to the event loop, so the window repaints and Close is
    // taken between them; the check itself runs on the fourth call.
    if (dots <= 3) {
        SetInfoText(texts::LoadHistoryChecking + displayName + QString(dots, QLatin1Char('.')));
        Then([this, dots] { CheckFile(dots + 1); });
        return;
    }
    const QFileInfo local(HistoryLocalFileName(FApplicationDataFolder, file.Name));
    // A local file of exactly the listed size counts as present and is not fetched again; a
    // missing file or any other size is downloaded.
    if (local.isFile() && local.size() == file.Size) {
        SetInfoText(texts::LoadHistoryChecking + displayName + texts::LoadHistoryCheckOk);
        Then([this] {
            ++FFileIndex;
            NextFile();
        });
        return;
    }
    SetInfoText(texts::LoadHistoryLoading + file.Name);
    SetProgress(0);
    FStage = TStage::File;
    // The limit is the listed size plus ArchiveSizeMargin, capped at ArchiveMaxUnpackedSize;
    // FileArrived inflates under the same limit.
    FTransfer.Start(Request(file.Name, std::min(file.Size + ArchiveSizeMargin, ArchiveMaxUnpackedSize)));
}

void THistoryLoader::FileArrived(const TFtpResult &result)
{
    // FFileIndex still points at the file in flight, because it only advances after the write.
    const THistoryListLine &file = FFiles[FFileIndex];
    if (result.Status == TFtpStatus::ConnectFailed) {
        ShowBox(texts::LoadHistoryConnectFailed, texts::LoadHistoryError, qmbkError);
        EndLoad(false, true);
        return;
    }
    if (!result.Ok()) {
        EndLoad(false, false);
        ReportError(texts::LoadHistoryTransferFailed.arg(file.Name, result.ErrorText));
        return;
    }
    QByteArray data;
    QString error;
    if (!InflateArchiveData(result.Data, std::min(file.Size + ArchiveSizeMargin, ArchiveMaxUnpackedSize), data,
                            &error)) {
        EndLoad(false, false);
        ReportError(texts::LoadHistoryBrokenFile.arg(file.Name, error));
        return;
    }
    const QString localName = HistoryLocalFileName(FApplicationDataFolder, file.Name);
    if (!WriteWholeFile(localName, data, error)) {
        EndLoad(false, false);
        ReportError(texts::LoadHistoryWriteFailed.arg(localName, error));
        return;
    }
    SetProgress(100);
    // The bar stays at 100 for one event-loop turn before it is reset, so the finished state is
    // painted.
    Then([this] {
        SetProgress(0);
        ++FFileIndex;
        NextFile();
    });
}

void THistoryLoader::EndLoad(bool dataIsValid, bool close)
{
    // FLoading drops before Cancel, so TransferFinished ignores any result the cancel produces,
    // and the FLoadId bump drops queued steps.
    FLoading = false;
    ++FLoadId;
    FStage = TStage::None;
    FTransfer.Cancel();
    FResult.DataIsValid = dataIsValid;
    SetBusy(false);
    // loadFinished ends WaitForLoad's nested loop; closeRequested makes the form close the window.
    emit loadFinished(dataIsValid);
    if (close)
        emit closeRequested();
}

void THistoryLoader::Close()
{
    // EndLoad gets close false here, so closeRequested goes out exactly once.
    if (FLoading)
        EndLoad(false, false);
    emit closeRequested();
}

} // namespace zemlar
