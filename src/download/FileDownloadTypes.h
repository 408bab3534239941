#pragma once
// What the file downloaders and their callers share: protocols, connection
// modes, the file states and the events of a download run.

#include <QString>
#include <QVariant>

#include <functional>

namespace zemlar {

enum TFileDownloadProtocol { fdpFTP, fdpHTTP };
// dcmReLogon: one logon per thread, logged off at its end; dcmKeepLogon:
// a session that still answers is reused and never logged off;
// dcmForceReconnect: a new client, connection and logon for every file.
enum TFileDownloadConnectionMode { dcmReLogon, dcmKeepLogon, dcmForceReconnect };
enum TFileDownloadFileState { dfsStart, dfsFinish, dfsError };
// Socket events the status event reports; the value is the byte count
// since the last report, in decimal.
enum TFileDownloadStatusReason { dsrBytesRead, dsrBytesWritten };

struct TFileDownloadFileInfo {
    TFileDownloadFileState FileState = dfsStart;
    QString FileNameServer; // FTP path or URL
    QString FileNameLocal;
    qint64 FileSizeServer = 0; // as the caller's list announced it; -1 unknown
    QString FileError;
    quint32 DownloadTickCount = 0; // ms of the transfer (dfsFinish)
};

// Status, progress and file events come from the download threads, the
// thread-wait event and the final dfsError file event from the calling
// thread. A cancel answer from any of them ends the whole run as a user
// cancel; an exception raised in a file event ends it with that error.
using TFileDownloadStatusEvent =
    std::function<void(const QString &loaderID, TFileDownloadStatusReason reason, const QString &value, bool &cancel)>;
using TFileDownloadProgressEvent = std::function<void(const QString &loaderID, bool &cancel)>;
using TFileDownloadFileEvent =
    std::function<void(const QString &loaderID, const TFileDownloadFileInfo &info, bool &cancel)>;
using TFileDownloadThreadWaitEvent = std::function<void(bool &cancel)>;

// The settings of one protocol client, filled by the init event of a run.
// The account goes to the client apart from any address, never into a URL
// or a text.
struct TFileDownloadClientSettings {
    QString Host;
    int Port = 0;
    QString Login;
    QString Password;
    int ConnectTimeoutMs = 30000;
    // Silence on a connection (no reply, no data) before a transfer is given up.
    int ReadTimeoutMs = 30000;
    bool KeepAlive = true;
    int KeepAliveTimeoutMs = 0;
    QString UserAgent;
    bool ProxyEnabled = false;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyLogin;
    QString ProxyPassword;
    qint64 MaxFileSize = 64 * 1024 * 1024; // a larger file fails
};

// Configures the client a thread is about to connect with.
using TFileDownloadInitEvent = std::function<void(const QString &loaderID, const QVariant &params,
                                                  TFileDownloadProtocol protocol, TFileDownloadClientSettings &client)>;

struct TFileDownloadEvents {
    TFileDownloadStatusEvent OnStatus;
    TFileDownloadProgressEvent OnProgress;       // heartbeat, every 100 ms of a connection at most
    TFileDownloadFileEvent OnDownloadFile;       // start and finish of each file, the error of a failed run
    TFileDownloadThreadWaitEvent OnThreadWait;   // about every 100 ms while the threads run
};

} // namespace zemlar
