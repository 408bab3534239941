#pragma once
// The history loader without widgets: fetches an object's list of day files
// for a span or a period from the archive server (FTP), then every listed
// file whose local copy is missing or has another size, and hands back a
// TLoadHistoryOptions naming the files. Transfers run on a thread of their
// own; the loader reports what the window shows (progress text and bar,
// busy cursor, closing) and asks and reports through injected hooks.
//
// The three entry points are what the main window calls. Each reloads the
// options from the store, refuses to run without valid options or objects,
// and returns when the run is over. RunForTime and RunForPeriod show the
// window modally (the view) and the user presses "Применить" (Apply);
// RunAutomatic shows the progress alone and applies at once.

#include "history/ArchiveFiles.h"
#include "history/LoadHistoryOptions.h"
#include "net/FtpClient.h"
#include "shell/MessageBoxModel.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace zemlar {

class TOptionsStore;

enum class TLoadHistoryStartMode { RunForTime, RunForPeriod, RunAutomatic };

// The span choices of " Загрузить за период " (AutoLoadIndex).
inline constexpr int LoadHistorySpanCount = 6;
inline constexpr int DefaultLoadHistorySpan = 3; // "За сутки"
// Start of a span choice ending at now; the default span for other indexes.
TDateTime LoadHistorySpanStart(int spanIndex, TDateTime now);

// What the window hands over with "Применить".
struct TLoadHistoryInput {
    int ObjectIndex = -1; // entry of the object list; -1: none selected
    int SpanIndex = DefaultLoadHistorySpan;
    bool AutoLoadTrack = false;
    TDateTime StartDate = 0; // the date edits; 0 when empty
    TDateTime FinishDate = 0;
};

// The window as the loader drives it.
struct TLoadHistoryView {
    // Shows the window for the run just opened and returns once it has closed.
    std::function<void()> ShowModal;
    // Shows it without modality (RunAutomatic), and hides it again.
    std::function<void()> Show;
    std::function<void()> Hide;
};

class THistoryLoader : public QObject {
    Q_OBJECT
public:
    // Same parameters as ShowMessageBox; returns the modal result.
    using TMessageBoxFunction = std::function<int(const QString &text, const QString &caption, int kind,
                                                  bool smallForm, int fadingTimeout, int autoCloseTimeout,
                                                  TqenMessageBoxDefButton defButton, TqenMessageBoxButtons buttons)>;
    // A load that failed after connecting: the application's error handler.
    using TErrorHandler = std::function<void(const std::exception &error)>;
    using TClock = std::function<TDateTime()>;

    // applicationDataFolder ends with "/"; empty: GetApplicationDataFolder().
    explicit THistoryLoader(TOptionsStore &store, const QString &applicationDataFolder = QString(),
                            QObject *parent = nullptr);
    ~THistoryLoader() override;

    // The entry points. The result is valid when every listed file is present.
    TLoadHistoryOptions RunForTime(int ObjectIndex);
    TLoadHistoryOptions RunAutomatic(int ObjectIndex);
    TLoadHistoryOptions RunForPeriod(int ObjectIndex);
    // The period request without a window (programs without a screen):
    // these dates, answered at once; boxes and errors go to the hooks.
    TLoadHistoryOptions LoadPeriod(int ObjectIndex, TDateTime StartDate, TDateTime FinishDate);

    // "<application data>/", where the list and the day files go.
    const QString &ApplicationDataFolder() const { return FApplicationDataFolder; }

    // The run that is open, for the window.
    TLoadHistoryStartMode StartMode() const { return FStartMode; }
    const QList<int> &ObjectNumbers() const { return FObjectNumbers; }
    int ObjectIndex() const { return FObjectIndex; }     // the list's selection when it opens
    int AutoLoadIndex() const { return FAutoLoadIndex; } // the span choice when it opens
    bool AutoLoadTrack() const { return FAutoLoadTrack; }
    TDateTime Now() const;
    // The input the run starts with: the selection and the stored choices,
    // both dates now.
    TLoadHistoryInput InitialInput() const;

    // "Применить". Checks the input, then loads; the load goes on after the
    // call returns and ends with loadFinished.
    void Apply(const TLoadHistoryInput &input);
    // "Закрыть" (or the window's own close): a running load is cancelled at
    // once, and the window closes.
    void Close();
    bool IsLoading() const { return FLoading; }
    const TLoadHistoryOptions &Result() const { return FResult; }
    QString InfoText() const { return FInfoText; }
    int Progress() const { return FProgress; }

    void SetView(TLoadHistoryView view) { FView = std::move(view); }
    void SetMessageBox(TMessageBoxFunction show) { FMessageBox = std::move(show); }
    void SetErrorHandler(TErrorHandler handler) { FErrorHandler = std::move(handler); }
    void SetClock(TClock clock) { FClock = std::move(clock); }
    void SetFtpLimits(int connectTimeoutMs, int stallSeconds);

signals:
    void infoTextChanged(const QString &text);
    void progressChanged(int percent);
    // The progress group (text and bar) is to be shown.
    void progressShown();
    // Hourglass cursor on or off.
    void busyChanged(bool busy);
    // The window closes.
    void closeRequested();
    // A load that got as far as asking the server ended.
    void loadFinished(bool dataIsValid);

private:
    bool Open(TLoadHistoryStartMode mode, int objectIndex);
    TLoadHistoryOptions RunInteractive(TLoadHistoryStartMode mode, int objectIndex);
    void WaitForLoad();
    int ShowBox(const QString &text, const QString &caption, int kind);
    void ReportError(const QString &text);
    void SetInfoText(const QString &text);
    void SetProgress(int percent);
    void SetBusy(bool busy);
    // The next step of the load, from the event loop (the window paints
    // between steps and "Закрыть" is taken at once).
    void Then(std::function<void()> step);
    TFtpRequest Request(const QString &remoteName, qint64 maxSize) const;

    void RequestFileList();
    void ListArrived(const TFtpResult &result);
    void CheckFile(int dots);
    void FileArrived(const TFtpResult &result);
    void NextFile();
    void EndLoad(bool dataIsValid, bool close);
    void TransferFinished(const TFtpResult &result);

    TOptionsStore &FStore;
    QString FApplicationDataFolder;
    TLoadHistoryView FView;
    TMessageBoxFunction FMessageBox;
    TErrorHandler FErrorHandler;
    TClock FClock;
    int FConnectTimeoutMs = 15000;
    int FStallSeconds = 30;

    // The open run: what the options said when it opened.
    TLoadHistoryStartMode FStartMode = TLoadHistoryStartMode::RunForTime;
    QList<int> FObjectNumbers;
    int FObjectIndex = -1;
    int FAutoLoadIndex = DefaultLoadHistorySpan;
    bool FAutoLoadTrack = false;
    QString FServerIP;
    int FServerPort = 0;
    QString FLogin;
    QString FPassword;

    // The load.
    TLoadHistoryOptions FResult;
    bool FLoading = false;
    int FLoadId = 0; // steps of an ended load do nothing
    enum class TStage { None, List, File } FStage = TStage::None;
    int FObjectNumber = 0;
    QString FListFileName;
    QList<THistoryListLine> FFiles;
    int FFileIndex = 0;
    TFtpTransfer FTransfer;
    QString FInfoText;
    int FProgress = 0;
    bool FBusy = false;
};

} // namespace zemlar
