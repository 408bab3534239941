#pragma once
// The multi-threaded file downloader: a pool of threads over one shared
// queue of files, each thread with a protocol client of its own (FTP or
// HTTP through libcurl), and DownloadFiles, which runs such a pool on the
// calling thread and waits for it.
//
// A client is one curl easy handle in a multi handle of its own, so a
// transfer waits in curl_multi_poll: a cancel wakes it at once, and the
// heartbeat comes every 100 ms whatever the network does. Files arrive in
// "<local name>.part", renamed to the local name when complete; a failed
// or cancelled transfer leaves no file.

#include "download/FileDownloadTypes.h"
#include "shell/Errors.h"
#include "shell/ObjectQueue.h"
#include "shell/ThreadEx.h"

#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>

namespace zemlar {

// Threads of one run: at least 1, at most this many.
inline constexpr int FileDownloadMaxThreads = 8;
inline constexpr int FileDownloadHeartbeatMs = 100;

// One queued file.
struct TFileInfo {
    QString FileNameServer;
    qint64 FileSizeServer = 0;
    QString FileNameLocal;
    QString FileError;
};
using TFileList = TObjectQueue<TFileInfo>;

// Hooks a client reports through while it works (the thread's own).
struct TFileDownloadClientHooks {
    std::function<void(TFileDownloadStatusReason reason, qint64 bytes)> OnSocketStatus;
    std::function<void()> OnHeartbeat;
};

// A protocol client over libcurl. Its operations block the calling thread
// and raise EFileDownloadError with the texts of the downloader.
class TFileDownloadClient {
public:
    explicit TFileDownloadClient(TFileDownloadProtocol protocol);
    ~TFileDownloadClient(); // logs off (closes its connections)
    TFileDownloadClient(const TFileDownloadClient &) = delete;
    TFileDownloadClient &operator=(const TFileDownloadClient &) = delete;

    TFileDownloadProtocol Protocol() const { return FProtocol; }
    TFileDownloadClientSettings Settings;
    TFileDownloadClientHooks Hooks;

    // FTP: connects and logs on unless a session of this client still
    // answers. HTTP: nothing (the connection comes with the first GET).
    void Connect();
    // Closes the connections (FTP logs off).
    void Disconnect();
    bool Connected() const { return FConnected; }
    // Fetches the server file (FTP path relative to the login folder, or
    // for HTTP a URL or a path on the client's host) into the local file.
    void DownloadFile(const QString &serverName, const QString &localName);
    // From any thread: the running and every later operation fail at once.
    void Abort();
    bool Aborted() const { return FAborted.load(); }

private:
    struct TState;
    void Reset();
    QByteArray UrlOf(const QString &serverName) const;
    void Apply();
    // Runs the prepared transfer; returns curl's code.
    int Perform();

    TFileDownloadProtocol FProtocol;
    std::mutex FStateLock; // Abort against the state being replaced
    std::unique_ptr<TState> F;
    bool FConnected = false;
    std::atomic_bool FAborted = false;
};

// Logons a client made so far in this process (for tests and benchmarks).
quint64 FileDownloadLogonCount();

class TThreadFileDownloader : public TThreadEx {
public:
    TThreadFileDownloader(const QVariant &params, TFileList *fileList, TFileDownloadProtocol protocol,
                          TFileDownloadInitEvent onInit, TFileDownloadConnectionMode connectionMode,
                          TFileDownloadStatusEvent onStatus, TFileDownloadProgressEvent onProgress,
                          TFileDownloadFileEvent onDownloadFile);
    ~TThreadFileDownloader() override;

    QString ID() const { return FID; }
    // Finish status fsCancel and the client aborted at once.
    void Cancel();
    void Stop() override;

    // The file in progress; kept when the thread ended with an error.
    QString FileNameServer() const;
    QString FileNameLocal() const;
    bool IsCancel() const { return FIsCancel.load(); }

protected:
    void DoExecute() override;

private:
    void CreateClient();
    void Connect();
    void Disconnect();
    void DownloadOne(const TFileInfo &file);
    void CheckCancel(bool cancel);

    const QString FID;
    const QVariant FParams;
    std::unique_ptr<TFileDownloadClient> FProtocolClient;
    std::mutex FClientLock; // Abort against a client being replaced
    TFileList *FFileList;
    const TFileDownloadProtocol FProtocol;
    const TFileDownloadConnectionMode FConnectionMode;
    const TFileDownloadInitEvent FOnInit;
    const TFileDownloadStatusEvent FOnStatus;
    const TFileDownloadProgressEvent FOnProgress;
    const TFileDownloadFileEvent FOnDownloadFile;
    mutable std::mutex FNamesLock;
    QString FFileNameServer, FFileNameLocal;
    std::atomic_bool FIsCancel = false;
    std::atomic_bool FCancelled = false;
};

// Downloads serverNames[i] into localNames[i] (sizes[i] announced, 0 when
// missing) with threadCount threads (1…8; 0 or less means 1) on the
// calling thread, which only waits. Raises EFileDownloadError for the
// first failing thread's error, with both file names, and
// EZemlarExpertUserCancelError when an event answered cancel.
void DownloadFiles(const QStringList *serverNames, const QList<qint64> &sizes, const QStringList *localNames,
                   TFileDownloadProtocol protocol, const QVariant &params, int threadCount,
                   const TFileDownloadEvents &events, TFileDownloadConnectionMode connectionMode,
                   const TFileDownloadInitEvent &onInit);

} // namespace zemlar
