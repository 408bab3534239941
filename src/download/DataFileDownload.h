#pragma once
// One run of the data file download window without the window: for a set
// of objects and a period it builds the list of day files or photos to
// fetch, fetches them with the file downloaders, imports fetched day files,
// and reports log lines, progress, counters and per-file events on the
// thread that owns it. The window and the command-line tool show them.
//
// Worker threads never call the owner's hooks: they post TEventProgress and
// TEventFiles through two safe event senders, delivered while the owner's
// thread waits for the transfers (the run lets its event loop run then).

#include "download/FileDownloadTypes.h"
#include "shell/SafeEventSender.h"
#include "store/DatabaseRecords.h"
#include "store/ObjectDataFiles.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

namespace zemlar {

using TFormDataFileDownloadFinalFileFilterEvent =
    std::function<void(const TZemlarExpertObjectDataFileInfo &fileInfo, bool &accepted, bool &cancel)>;

struct TFormDataFileDownloadParams {
    TZemlarExpertObjectDataFileType FileType = odftUnknown; // odftMDAT (fetch and import) or odftJPG
    TZemlarExpertObjectHandles Objects;
    TDateTime DateBeg = 0; // 0: unbounded
    TDateTime DateEnd = 0;
    bool Force = false; // fetch everything, ignoring local copies
    bool AutoCloseOnOK = false;
    int AutoCloseOnOKTimeout = 2000;
    bool AutoCloseOnError = false;
    int AutoCloseOnErrorTimeout = 2000;
    TFormDataFileDownloadFinalFileFilterEvent FinalFileFilter;
};

// Where the run fetches from and puts files.
struct TDataFileDownloadSettings {
    TZemlarExpertDataServer Server; // ThreadCount: DataFilesLoadThreadCount
    TZemlarExpertDataFolders Folders;
};

// The archive server and folders of a run from the system parameters:
// host ServerHost, port ServerPortFTP, the account, FTPTimeout and
// DataFilesLoadThreadCount threads.
TDataFileDownloadSettings DataFileDownloadSettings(const TZemlarExpertSystemParams &params,
                                                   const TZemlarExpertDataFolders &folders);
// Configures a client of the archive server (FTP or HTTP) from the system
// parameters.
void InitProtocolClientDataFiles(const TZemlarExpertSystemParams &params, TFileDownloadProtocol protocol,
                                 TFileDownloadClientSettings &client);

enum TDownloadLogStyle { dlsNormal, dlsBold, dlsGray, dlsGreen, dlsSuccess, dlsError };

struct TEventProgress {
    QString MsgStrGreen;
    QString MsgStrGray;
    bool IsProgress = false;
    int Min = 0, Max = 0, Position = 0;
    bool IsStat = false;
};

enum TEventFilesType { feUnknown, feFileStart, feFileLoading, feFileFinish, feFileError };

struct TEventFiles {
    TEventFilesType EventType = feUnknown;
    QString LoaderID;
    QString FileNameServer;
    qint64 FileSizeServer = 0;
    qint64 BytesReadCount = 0;
    QString FileError;
};

// The window's file table: one row per file started.
class TDownloadFileTable {
public:
    struct TRow {
        int Row = 0;
        QString LoaderID;
        QString FileNameServer;
        qint64 FileSizeServer = 0;
        int FileState = 0; // 0 loading, 1 done, 2 failed
        qint64 BytesReadCount = 0;
        int Progress = 0; // percent
    };
    // Applies a file message; returns the index of the row it changed.
    // Raises EZemlarExpertError for a row that is not there or a message
    // without a type.
    int Apply(const TEventFiles &event);
    const QList<TRow> &Rows() const { return FRows; }
    void Clear() { FRows.clear(); }

    // A list request (its server name starts with "_" or "~").
    static bool IsListRequest(const QString &serverName);
    // A history data file, whose packed size is not known in advance.
    static bool IsHistoryDataFile(const QString &serverName);

private:
    QList<TRow> FRows;
};

// "00:00:01.641".
QString FormatElapsed(qint64 ms);
// "1 234 567".
QString FormatByteCount(qint64 bytes);

class TDataFileDownload {
public:
    explicit TDataFileDownload(const TDataFileDownloadSettings &settings);
    ~TDataFileDownload();

    // Checks the parameters (EZemlarExpertDatabaseError) and resets the state.
    void Init(const TFormDataFileDownloadParams &params);
    const TFormDataFileDownloadParams &Params() const { return FParams; }
    QString Caption() const;

    // The run on the calling thread; returns its error text, empty after
    // success. Raises nothing.
    QString Run();
    // Asks the running transfers to stop (any thread); logs the gray line
    // when called on the owner's thread.
    void Cancel();
    bool IsCancel() const { return FIsCancel.load(); }
    // The last run ended by a user cancel.
    bool UserCancelled() const { return FUserCancelled; }
    QString ErrorStr() const { return FErrorStr; }

    qint64 FileCount() const;
    qint64 FileDone() const;
    qint64 TrafficIn() const;
    qint64 TrafficOut() const;

    // Hooks, all called on the owner's thread.
    std::function<void(const QString &line, TDownloadLogStyle style)> OnLog;
    std::function<void(int min, int max, int position)> OnProgress;
    std::function<void()> OnStat;
    std::function<void(const TEventFiles &event)> OnFiles;
    // While the transfers run, about every 100 ms; without one the event
    // loop of the thread runs pending events.
    std::function<void()> OnIdle;

private:
    void Log(const QString &line, TDownloadLogStyle style);
    void RunSteps();
    TFileDownloadEvents Events();
    void PostProgress(std::unique_ptr<TEventProgress> event, const QString &failText);
    void PostFiles(std::unique_ptr<TEventFiles> event, const QString &failText);
    void HandleProgress(std::unique_ptr<TEventProgress> &event);
    void HandleFiles(std::unique_ptr<TEventFiles> &event);

    const TDataFileDownloadSettings FSettings;
    TFormDataFileDownloadParams FParams;
    mutable std::mutex FLock; // the counters, the object text and the cancel answer
    std::atomic_bool FIsCancel = false;
    qint64 FFileCount = 0, FFileDone = 0, FStatTrafficIn = 0, FStatTrafficOut = 0;
    QString FDownloadFileListObjectNumber;
    QString FErrorStr;
    bool FUserCancelled = false;
    bool FRunning = false;
    std::unique_ptr<TSafeEventSender<TEventProgress>> FSESProgress;
    std::unique_ptr<TSafeEventSender<TEventFiles>> FSESFiles;
};

// The program's downloader (held by the application object): day files
// and photos of objects over a period, with the download window and its
// retry question, configured from the system parameters it is given.
class TZemlarExpertDownloader {
public:
    // Runs one download window over the run's settings and parameters;
    // returns its error text and whether the user asked for a retry.
    struct TWindowResult {
        QString ErrorStr;
        bool RetryOnError = false;
    };
    using TDownloadWindow = std::function<TWindowResult(const TDataFileDownloadSettings &settings,
                                                        const TZemlarExpertSystemParams &params,
                                                        const TFormDataFileDownloadParams &runParams)>;
    using TFoldersSource = std::function<TZemlarExpertDataFolders()>;

    TZemlarExpertDownloader(const TZemlarExpertSystemParams &params, TFoldersSource folders);

    // The window; without one a run goes without a window and without the
    // retry question.
    void SetWindow(TDownloadWindow window) { FWindow = std::move(window); }

    // Shows the download window again while the user asks for a retry;
    // returns the last run's error text, empty after success. A window that
    // cannot be made: its error's class name, CR LF and message.
    QString DownloadDataFiles(TZemlarExpertObjectDataFileType fileType, const TZemlarExpertObjectHandles &objects,
                              TDateTime dateBeg, TDateTime dateEnd, bool force = false, bool autoCloseOnOK = false,
                              int autoCloseOnOKTimeout = 2000, bool autoCloseOnError = false,
                              int autoCloseOnErrorTimeout = 2000,
                              const TFormDataFileDownloadFinalFileFilterEvent &finalFileFilter = {});

private:
    const TZemlarExpertSystemParams &FParams;
    TFoldersSource FFolders;
    TDownloadWindow FWindow;
};

} // namespace zemlar
