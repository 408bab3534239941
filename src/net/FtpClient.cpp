/*
 * Fetches one FTP file into memory with libcurl. It drives a single easy handle through a multi
 * handle so that a TFtpCancel on another thread can wake the wait at once. Get turns curl's
 * result, the reply code and whether the login got through into a TFtpStatus. TFtpTransfer runs
 * Get on its own QThread and reports back through queued signals. Each report carries a generation
 * number, and reports from an older transfer are dropped.
 */
#include "net/FtpClient.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace zemlar {

namespace {

void GlobalInit()
{
    static std::once_flag once;
    // curl_global_init must run once per process before any handle is made. call_once also holds
    // when several threads start at the same time.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by WriteData and TransferInfo through their user pointer, and read by Get after the loop.
struct TGetState {
    QByteArray Data;
    qint64 MaxSize = 0;
    bool TooLarge = false;
    const TFtpClient::TProgress *Progress = nullptr;
    TFtpCancel *Cancel = nullptr;
};

size_t WriteData(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TGetState *>(user);
    const qint64 bytes = qint64(size * count);
    // Example: with MaxSize 100, 90 bytes held and a chunk of 20, 110 is more than 100, so the
    // chunk is refused. TooLarge then tells this write error apart from others.
    if (state->Data.size() + bytes > state->MaxSize) {
        state->TooLarge = true;
        return 0; // curl ends the transfer with a write error
    }
    state->Data.append(data, bytes);
    return size_t(bytes);
}

int TransferInfo(void *user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *state = static_cast<TGetState *>(user);
    // Cancel is checked here as well, so a transfer still inside curl_multi_perform stops without
    // waiting for the loop.
    if (state->Cancel && state->Cancel->IsCancelled())
        return 1; // curl ends the transfer at once
    if (state->Progress && *state->Progress)
        (*state->Progress)(qint64(received), qint64(total));
    return 0;
}

// Failures that happen before the server has accepted the login.
bool IsConnectError(CURLcode code)
{
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_LOGIN_DENIED:
        return true;
    default:
        return false;
    }
}

QString ErrorTextOf(CURLcode code, const char *detail, long reply)
{
    // curl's detailed error buffer is preferred when it is not empty. A server reply such as 530
    // is then appended as " (530)".
    QString text = QString::fromUtf8(detail && *detail ? detail : curl_easy_strerror(code));
    if (reply > 0)
        text += QStringLiteral(" (%1)").arg(reply);
    return text;
}

} // namespace

void TFtpCancel::Cancel()
{
    FCancelled = true;
    std::lock_guard lock(FMutex);
    if (FMulti)
        curl_multi_wakeup(static_cast<CURLM *>(FMulti));
}

void TFtpCancel::Attach(void *multi)
{
    std::lock_guard lock(FMutex);
    FMulti = multi;
}

void TFtpCancel::Detach()
{
    std::lock_guard lock(FMutex);
    FMulti = nullptr;
}

TFtpResult TFtpClient::Get(const TFtpRequest &request, const TProgress &progress, TFtpCancel *cancel)
{
    GlobalInit();
    TFtpResult result;

    QUrl server;
    server.setScheme(QStringLiteral("ftp"));
    server.setHost(request.Host, QUrl::StrictMode);
    server.setPort(request.Port);
    // The port check is needed because QUrl does not reject an empty host, and an out-of-range
    // port only makes it unset.
    if (request.Host.isEmpty() || !server.isValid() || request.Port <= 0 || request.Port > 65535) {
        result.Status = TFtpStatus::ConnectFailed;
        result.ErrorText = QStringLiteral("not a server address: %1:%2").arg(request.Host).arg(request.Port);
        return result;
    }
    // The name goes to RETR as it is, "\" and all; no CWD is made.
    const QByteArray url = server.toEncoded() + '/' + QUrl::toPercentEncoding(request.RemoteName);
    const QByteArray login = request.Login.toUtf8(), password = request.Password.toUtf8();

    TGetState state;
    state.MaxSize = request.MaxSize;
    state.Progress = &progress;
    state.Cancel = cancel;

    // A multi handle is used rather than curl_easy_perform because curl_multi_wakeup can interrupt
    // its poll.
    CURL *curl = curl_easy_init();
    CURLM *multi = curl_multi_init();
    if (!curl || !multi) {
        curl_easy_cleanup(curl);
        curl_multi_cleanup(multi);
        result.ErrorText = QStringLiteral("curl could not start");
        return result;
    }
    // curl writes into this buffer until the handle is cleaned up, so it must outlive the loop.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, login.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // The data connection goes to the control connection's address and not to the one the server
    // sends in its PASV reply.
    curl_easy_setopt(curl, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.ConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(request.StallSeconds));
    // Less than 1 byte per second for StallSeconds ends the transfer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(request.StallSeconds));
    // This stops a file whose size the server announces. WriteData covers files whose size is not
    // announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.MaxSize));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    // The transfer-info callback, and with it cancel and progress, is only called with progress
    // turned on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &TransferInfo);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);

    curl_multi_add_handle(multi, curl);
    // The cancel object is attached after the handle is added, so a Cancel from now on wakes this
    // loop's poll.
    if (cancel)
        cancel->Attach(multi);
    CURLcode code = CURLE_OK;
    bool done = false;
    while (!done) {
        if (cancel && cancel->IsCancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        // A multi failure is recorded as CURLE_OUT_OF_MEMORY. It ends as ConnectFailed if the
        // login never finished, otherwise as TransferFailed.
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        }
        // No handle is running yet no DONE message came, so waiting longer would never end.
        if (!done && running == 0) {
            code = CURLE_RECV_ERROR;
            break;
        }
        if (!done)
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Detach happens before cleanup, so a later Cancel never wakes a freed multi handle.
    if (cancel)
        cancel->Detach();

    long reply = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply);
    // curl asks for the working folder right after the login: with no
    // answer to that the server never let us in.
    const char *entryPath = nullptr;
    curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &entryPath);
    const bool loggedIn = entryPath != nullptr;

    // Cancellation is checked first, so a transfer cancelled just as it finished still reports
    // Cancelled.
    if (cancel && cancel->IsCancelled()) {
        result.Status = TFtpStatus::Cancelled;
        result.ErrorText = QStringLiteral("cancelled");
    } else if (code == CURLE_OK) {
        result.Status = TFtpStatus::Ok;
    } else if (state.TooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.Status = TFtpStatus::TooLarge;
        result.ErrorText = QStringLiteral("%1 is larger than %2 bytes").arg(request.RemoteName).arg(request.MaxSize);
    } else if (IsConnectError(code) || !loggedIn) {
        result.Status = TFtpStatus::ConnectFailed;
        result.ErrorText = ErrorTextOf(code, detail, reply);
    } else {
        result.Status = TFtpStatus::TransferFailed;
        result.ErrorText = ErrorTextOf(code, detail, reply);
    }
    // Whatever arrived is handed back whatever the status, partial on failure.
    result.Data = std::move(state.Data);

    // The easy handle must leave the multi handle before either is cleaned up.
    curl_multi_remove_handle(multi, curl);
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi);
    return result;
}

TFtpTransfer::TFtpTransfer(QObject *parent) : QObject(parent)
{
    // The queued connection makes OnDone, and so finished(), run on this object's thread, not on
    // the transfer's thread.
    connect(this, &TFtpTransfer::transferDone, this, &TFtpTransfer::OnDone, Qt::QueuedConnection);
    connect(
        this, &TFtpTransfer::transferProgress, this,
        [this](int generation, qint64 received, qint64 total) {
            // Progress from an earlier transfer, or arriving after OnDone, is dropped.
            if (generation == FGeneration && FRunning)
                emit progress(received, total);
        },
        Qt::QueuedConnection);
}

TFtpTransfer::~TFtpTransfer()
{
    // The thread is told to cancel first, so the join below does not wait for a whole download.
    if (FCancel)
        FCancel->Cancel();
    JoinThread();
}

bool TFtpTransfer::Start(const TFtpRequest &request)
{
    // A running transfer that has been cancelled may be replaced. Its late report then fails the
    // generation check.
    if (FRunning && !FCancel->IsCancelled())
        return false;
    JoinThread(); // a cancelled transfer's thread may still be winding down
    FRunning = true;
    const int generation = ++FGeneration;
    FCancel = std::make_shared<TFtpCancel>();
    // The lambda holds its own shared_ptr to the cancel object, so that object lives as long as
    // the thread even after FCancel points to a newer one.
    FThread = QThread::create([this, request, generation, cancel = FCancel] {
        QElapsedTimer sinceReport;
        sinceReport.start();
        qint64 lastReceived = -1;
        const TFtpClient::TProgress report = [&](qint64 received, qint64 total) {
            // Example: with total 0 (size unknown) "received < total" is false, so every new byte
            // count is reported at once. With a known total, reports come at most every 50 ms
            // until received reaches total.
            if (received == lastReceived || (sinceReport.elapsed() < 50 && received < total))
                return;
            lastReceived = received;
            sinceReport.restart();
            emit transferProgress(generation, received, total, QPrivateSignal());
        };
        const TFtpResult result = TFtpClient::Get(request, report, cancel.get());
        emit transferDone(generation, result, QPrivateSignal());
    });
    FThread->start();
    return true;
}

void TFtpTransfer::Cancel()
{
    if (FRunning && FCancel)
        FCancel->Cancel();
}

void TFtpTransfer::OnDone(int generation, const TFtpResult &result)
{
    // The result of a replaced transfer is dropped here, after Start has already waited for its
    // thread.
    if (generation != FGeneration)
        return;
    // The thread has already emitted, so this wait is short. FRunning is cleared only after it, so
    // Start cannot overlap a live thread.
    JoinThread();
    FRunning = false;
    emit finished(result);
}

void TFtpTransfer::JoinThread()
{
    if (!FThread)
        return;
    // Blocks the calling thread until the transfer's thread function has returned.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
}

} // namespace zemlar
