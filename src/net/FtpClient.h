#pragma once
// Fetching one file from an FTP server into memory (libcurl): passive mode,
// binary, the account given to curl apart from the address, a connect
// timeout, a stall limit and a size limit. TFtpClient::Get blocks;
// TFtpTransfer runs one Get on a thread of its own and reports back on the
// owner's thread. Either can be cancelled at once.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace zemlar {

struct TFtpRequest {
    QString Host;       // name or address
    int Port = 21;
    QString Login;      // handed to curl on its own, never part of a URL
    QString Password;
    QString RemoteName; // sent to the server as given (RETR), relative to the login folder
    qint64 MaxSize = 64 * 1024 * 1024; // more bytes than this end the transfer
    int ConnectTimeoutMs = 15000;
    // Seconds without a byte on the data connection, or without a reply
    // on the control connection, before the transfer is given up.
    int StallSeconds = 30;
};

enum class TFtpStatus {
    Ok,
    ConnectFailed,  // no connection, no greeting or the login was refused
    TransferFailed, // logged in, but the file did not arrive (missing, broken off, stalled)
    TooLarge,       // more than MaxSize bytes
    Cancelled,
};

struct TFtpResult {
    TFtpStatus Status = TFtpStatus::TransferFailed;
    QByteArray Data;  // what arrived (whole only with Ok)
    QString ErrorText; // the reason in curl's words and the server's last reply code; empty with Ok
    bool Ok() const { return Status == TFtpStatus::Ok; }
};

// Cancels a Get from any thread: the transfer wakes up and ends at once.
class TFtpCancel {
public:
    void Cancel();
    bool IsCancelled() const { return FCancelled.load(); }

private:
    friend class TFtpClient;
    void Attach(void *multi);
    void Detach();

    std::atomic_bool FCancelled = false;
    std::mutex FMutex;
    void *FMulti = nullptr; // the running Get's curl multi handle
};

class TFtpClient {
public:
    // received and total bytes; total is 0 while the server has not said.
    using TProgress = std::function<void(qint64 received, qint64 total)>;

    static TFtpResult Get(const TFtpRequest &request, const TProgress &progress = {}, TFtpCancel *cancel = nullptr);
};

class TFtpTransfer : public QObject {
    Q_OBJECT
public:
    explicit TFtpTransfer(QObject *parent = nullptr);
    ~TFtpTransfer() override; // cancels a running transfer and waits for its thread

    // Starts a transfer; false while one is running. A cancelled one that
    // has not reported yet is waited for and never reports.
    bool Start(const TFtpRequest &request);
    // Ends the running transfer; finished() then reports Cancelled.
    void Cancel();
    bool IsRunning() const { return FRunning; }

signals:
    // On the owner's thread, at most every 50 ms.
    void progress(qint64 received, qint64 total);
    // On the owner's thread, after the transfer's thread has ended.
    void finished(const zemlar::TFtpResult &result);
    // From the transfer's thread (internal).
    void transferDone(int generation, const zemlar::TFtpResult &result, QPrivateSignal);
    void transferProgress(int generation, qint64 received, qint64 total, QPrivateSignal);

private:
    void OnDone(int generation, const TFtpResult &result);
    void JoinThread();

    QThread *FThread = nullptr;
    int FGeneration = 0; // of the running transfer; reports of older ones are dropped
    std::shared_ptr<TFtpCancel> FCancel;
    bool FRunning = false;
};

} // namespace zemlar
