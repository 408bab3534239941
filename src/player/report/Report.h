#pragma once
// The report framework of the offline side: parameters that are read from
// the report window and checked, and a report whose build runs in
// overridable steps (collect the data files, build the intervals, fill the
// detail level, fill the totals) into its four result tables. No widgets:
// the window reaches the report through TZemlarExpertReportForm and the
// hooks of TZemlarExpertReportEnvironment.

#include "core/GeoTypes.h"
#include "shell/Errors.h"
#include "store/DatabaseRecords.h"
#include "store/MemData.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace zemlar {


class EZemlarExpertReportParamsError : public EZemlarExpertReportError {
public:
    using EZemlarExpertReportError::EZemlarExpertReportError;
    const char *ClassName() const noexcept override { return "EZemlarExpertReportParamsError"; }
};

class TZemlarExpertReportParams;
class TZemlarExpertObjectRoute;

// What a report asks of its window.
class TZemlarExpertReportForm {
public:
    virtual ~TZemlarExpertReportForm() = default;
    // Puts the window's fields into the parameters.
    virtual void ReadParams(TZemlarExpertReportParams &AParams) = 0;
    // Keeps the window's parameter values in the store.
    virtual void WriteStored() {}
    // Enables or disables the controls of the result tables.
    virtual void EnableTables(bool AEnable) {}
};

class TZemlarExpertReportParams {
public:
    TZemlarExpertReportParams() = default;
    virtual ~TZemlarExpertReportParams() = default;

    // Sets the defaults.
    void Init() { SetDefaults(); }
    // Validate; an error is raised, or with ASilent the result is false.
    bool Check(bool ASilent);
    // ReadFromForm, then Validate, errors as in Check.
    bool Prepare(TZemlarExpertReportForm *AForm, bool ASilent);

    virtual void SetDefaults();
    virtual void ReadFromForm(TZemlarExpertReportForm *AForm);
    virtual void Validate() const;

    TZemlarExpertObjectHandleArray Objects; // sorted by server id and object number
    TDateTime DateBeg = -1;
    TDateTime DateEnd = -1;
    bool DownloadEnabled = true;
    // "Кэш отчетов": read the first pass over each data file from its cache.
    bool CacheEnabled = true;
};

// Fetches the missing data files of the objects for the period; returns
// the error text, empty when done.
using TZemlarExpertReportDownload =
    std::function<QString(const TZemlarExpertObjectHandleArray &AObjects, TDateTime ADateBeg, TDateTime ADateEnd)>;

enum TZemlarExpertReportProgressBar { rpbMain, rpbFile };

// Folders and hooks of a report.
struct TZemlarExpertReportEnvironment {
    QString DataLocalDir; // the local day files, ending in "/"
    QString ReportDir;    // the report caches, ending in "/"
    TZemlarExpertReportDownload Download;
    // A progress bar: range, position and visibility.
    std::function<void(TZemlarExpertReportProgressBar ABar, int AMin, int AMax, int APosition, bool AVisible)>
        OnProgress;
    // Waits AMs milliseconds while processing pending messages.
    std::function<void(int AMs)> ProcessMessages;
};

// The four result tables (grid levels) of a report.
enum TZemlarExpertReportLevel { rlDetail, rlTotalDay, rlTotalMonth, rlTotalYear };
inline constexpr int ReportLevelCount = 4;

class TZemlarExpertReport {
public:
    TZemlarExpertReport(TZemlarExpertReportForm *AReportForm, TZemlarExpertReportEnvironment AEnvironment);
    virtual ~TZemlarExpertReport();
    TZemlarExpertReport(const TZemlarExpertReport &) = delete;
    TZemlarExpertReport &operator=(const TZemlarExpertReport &) = delete;

    QString ReportID() const { return FReportID; }
    QString ReportFormName() const { return FReportFormName; }
    TZemlarExpertReportParams *Params() const { return FParams.get(); }
    TdxMemDataEx *Table(TZemlarExpertReportLevel ALevel) const { return FTables[size_t(ALevel)].get(); }
    TZemlarExpertReportEnvironment &Environment() { return FEnvironment; }

    bool PrepareParams(bool ASilent);
    // Builds the report; returns the text of the success message. Failures
    // are raised, the tables then cleared.
    QString Build();

    // Set by the cancel command; polled after every file and every 1000
    // records.
    void Cancel() { FCancel = true; }
    bool Cancelled() const { return FCancel; }
    void ClearCancel() { FCancel = false; }

    // "hh:mm:ss.zzz" of milliseconds.
    static QString ElapsedText(qint64 AMs);

protected:
    // Called by the descendant's constructor: the steps that depend on it.
    void Initialize();

    virtual QString GetReportID() const = 0;
    virtual QString GetReportFormName() const = 0;
    virtual std::unique_ptr<TZemlarExpertReportParams> CreateParams() const = 0;
    // The columns of the four result tables.
    virtual void CreateTables() = 0;
    virtual void CollectDataFiles(QStringList &AList);
    // The intervals go into the route's stage table.
    virtual void BuildStages(const QStringList &AList, TZemlarExpertObjectRoute &ARoute) = 0;
    virtual void FillDetail(TZemlarExpertObjectRoute &ARoute) = 0;
    virtual void FillTotals() = 0;
    virtual void ClearTables();
    virtual void EnableTables(bool AEnable);
    virtual void FirstRows();
    virtual QString DoBuild();

    void CheckCancel() const;
    void Progress(TZemlarExpertReportProgressBar ABar, int AMin, int AMax, int APosition, bool AVisible) const;
    void ProcessMessages(int AMs) const;

    QString FReportID;
    QString FReportFormName;
    TZemlarExpertReportForm *FReportForm = nullptr; // not owned
    std::unique_ptr<TZemlarExpertReportParams> FParams;
    std::array<std::unique_ptr<TdxMemDataEx>, ReportLevelCount> FTables;
    TZemlarExpertReportEnvironment FEnvironment;
    bool FCancel = false;
};

} // namespace zemlar
