/*
 * Downloads files over FTP or HTTP with libcurl, spreading one shared list of files over several
 * worker threads. TFileDownloadClient drives one easy handle through its own multi handle: Apply
 * sets options from Settings, Perform pumps the transfer with its own silence timeout and
 * heartbeat, and DownloadFile writes to a ".part" file that is renamed into place on success.
 * TThreadFileDownloader owns one client, pops entries from the shared TFileList until it is empty,
 * and reports each file's start and finish through callbacks; it logs on once, or once per file
 * under dcmForceReconnect. DownloadFiles builds the list, starts the threads, watches them, stops
 * them all on the first cancel or error, and rethrows that error with the file names appended.
 */
#include "download/FileDownload.h"

#include "download/FileDownloadTexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zemlar {

namespace {

// Numbers the loaders for their IDs; the pre-increment makes the first ID "1".
std::atomic<quint64> gLoaderCounter{0};
// Counts FTP 230 reply lines seen by any client in the process, read through
// FileDownloadLogonCount.
std::atomic<quint64> gLogonCount{0};

[[noreturn]] void Fail(const QString &text)
{
    throw EFileDownloadError(text);
}

// curl_global_init must run once before any other curl call and is not thread-safe itself, so
// call_once makes concurrent first constructors wait for a single call.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds milliseconds up to whole seconds, with a floor of 1 because curl treats 0 as no limit:
// 1500 gives 2, 1000 gives 1, and 0 gives 1.
long Seconds(int ms)
{
    return std::max(1L, long((ms + 999) / 1000));
}

// The transfer is written beside the target under this name, so a partial file never carries the
// final name.
QString PartName(const QString &localName)
{
    return localName + QStringLiteral(".part");
}

} // namespace

quint64 FileDownloadLogonCount()
{
    return gLogonCount.load();
}

// ---------------------------------------------------------------------------
// TFileDownloadClient

struct TFileDownloadClient::TState {
    // One easy handle, run only through its own multi handle so that Perform can poll, wake and
    // stop it.
    CURL *Easy = nullptr;
    CURLM *Multi = nullptr;
    // curl's error buffer. Perform clears it before each run, so a non-empty text belongs to the
    // last transfer.
    char Detail[CURL_ERROR_SIZE] = {};
    QByteArray Url, Login, Password, Proxy, ProxyLogin, ProxyPassword, UserAgent;
    // Not owned. It is set only while DownloadFile runs; when it is null, body bytes are counted
    // and discarded.
    QFile *Out = nullptr;
    // Received counts body bytes of the current run, and Reported counts how many of them have
    // already been passed to OnSocketStatus.
    qint64 Received = 0, Reported = 0;
    qint64 HeaderBytes = 0; // reply lines (FTP) or the response head (HTTP)
    // 0 means no limit.
    qint64 MaxSize = 0;
    bool TooLarge = false;
    bool WriteFailed = false;
    QString LastReply; // the server's last reply line (FTP) or status line (HTTP)

    // libcurl requires the easy handle to be removed from the multi handle before either is
    // cleaned up, and the multi handle to go last.
    ~TState()
    {
        if (Multi && Easy)
            curl_multi_remove_handle(Multi, Easy);
        if (Easy)
            curl_easy_cleanup(Easy);
        if (Multi)
            curl_multi_cleanup(Multi);
    }

    // Returning fewer bytes than given makes curl fail the transfer with a write error, so the two
    // flags record which cause it was. Example: MaxSize 1000, 900 bytes already written and a
    // 200-byte chunk gives 1100 > 1000, so TooLarge is set. Received grows even for a rejected
    // chunk, so the silence count still sees it as activity.
    static size_t Write(char *data, size_t size, size_t count, void *user)
    {
        auto *s = static_cast<TState *>(user);
        const qint64 bytes = qint64(size * count);
        s->Received += bytes;
        if (!s->Out)
            return size * count; // a logon has no body to keep
        if (s->MaxSize > 0 && s->Out->size() + bytes > s->MaxSize) {
            s->TooLarge = true;
            return 0;
        }
        if (s->Out->write(data, bytes) != bytes) {
            s->WriteFailed = true;
            return 0;
        }
        return size * count;
    }

    // Every header byte counts as activity for Perform's silence timeout. Only lines shaped like
    // an HTTP status line or an FTP reply (three digits, then a space or a dash) replace
    // LastReply, so other HTTP header lines do not.
    static size_t Header(char *data, size_t size, size_t count, void *user)
    {
        auto *s = static_cast<TState *>(user);
        s->HeaderBytes += qint64(size * count);
        const QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        if (line.isEmpty())
            return size * count;
        const bool http = line.startsWith(QLatin1String("HTTP/"));
        const bool ftpReply = line.size() >= 4 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit() &&
                              (line[3] == QLatin1Char(' ') || line[3] == QLatin1Char('-'));
        if (http || ftpReply)
            s->LastReply = line;
        // Each reply line that begins with 230, the FTP logged-in code, adds one to the global
        // count.
        if (ftpReply && line.startsWith(QLatin1String("230")))
            ++gLogonCount;
        return size * count;
    }
};

// The port defaults to 80 for HTTP and 21 for FTP. Reset then builds the curl handles and throws
// if they cannot be created.
TFileDownloadClient::TFileDownloadClient(TFileDownloadProtocol protocol) : FProtocol(protocol)
{
    GlobalInit();
    if (protocol == fdpHTTP)
        Settings.Port = 80;
    else
        Settings.Port = 21;
    Reset();
}

TFileDownloadClient::~TFileDownloadClient() = default;

// The new state is built before the lock is taken, so Abort only ever sees a complete old state or
// a complete new one. The old state is destroyed after the lock is released, so the slow close of
// a connection never blocks Abort. Clearing FConnected makes the next FTP Connect log on again.
void TFileDownloadClient::Reset()
{
    auto state = std::make_unique<TState>();
    state->Easy = curl_easy_init();
    state->Multi = curl_multi_init();
    if (!state->Easy || !state->Multi)
        Fail(texts::FdClientTypeBad);
    std::unique_ptr<TState> old;
    {
        std::lock_guard lock(FStateLock);
        old = std::move(F);
        F = std::move(state);
    }
    old.reset(); // closes the old connections (FTP logs off)
    FConnected = false;
}

// Callable from any thread. The flag is set first, so a Perform that the wakeup ends early sees it
// at the top of its loop rather than waiting out its poll timeout.
void TFileDownloadClient::Abort()
{
    FAborted = true;
    std::lock_guard lock(FStateLock);
    if (F && F->Multi)
        curl_multi_wakeup(F->Multi);
}

QByteArray TFileDownloadClient::UrlOf(const QString &serverName) const
{
    QUrl server;
    server.setScheme(FProtocol == fdpHTTP ? QStringLiteral("http") : QStringLiteral("ftp"));
    server.setHost(Settings.Host, QUrl::StrictMode);
    server.setPort(Settings.Port);
    if (FProtocol == fdpHTTP) {
        const QUrl given(serverName, QUrl::StrictMode);
        if (given.isValid() && (given.scheme() == QLatin1String("http") || given.scheme() == QLatin1String("https")))
            return given.toEncoded(QUrl::RemoveUserInfo);
        return server.toEncoded() + '/' +
               QUrl::toPercentEncoding(serverName.startsWith(QLatin1Char('/')) ? serverName.mid(1) : serverName, "/");
    }
    // The name goes to RETR as it is, "\" and all; no CWD is made.
    return server.toEncoded() + '/' + QUrl::toPercentEncoding(serverName);
}

// Applies Settings to the current easy handle. The callbacks receive the current TState, so this
// has to run again after each Reset. It is called for every HTTP download and before each FTP
// logon, so any Settings the init hook sets take effect.
void TFileDownloadClient::Apply()
{
    CURL *c = F->Easy;
    F->Login = Settings.Login.toUtf8();
    F->Password = Settings.Password.toUtf8();
    // Stops curl from using signals for timeouts, which libcurl requires when handles are used
    // from several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, F->Detail);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TState::Write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, F.get());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TState::Header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, F.get());
    // A floor of 1 ms, because 0 would select curl's long default connect timeout.
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::max(1, Settings.ConnectTimeoutMs)));
    // The read timeout is Perform's count of silence: curl's low-speed
    // limit averages over its last five seconds, so it notices a stall
    // after some data about five seconds late. It stays as the guard of
    // the phases Perform does not count (a reused connection that never
    // answers).
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, Seconds(Settings.ReadTimeoutMs));
    // curl rejects a file whose size it learns in advance (CURLE_FILESIZE_EXCEEDED). Write's own
    // check covers bodies whose size is not announced.
    if (Settings.MaxFileSize > 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(Settings.MaxFileSize));
    if (FProtocol == fdpFTP) {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
        curl_easy_setopt(c, CURLOPT_USERNAME, F->Login.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, F->Password.constData());
        curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        // Connects data transfers to the control connection's host rather than to the address in
        // the PASV reply.
        curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
        curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
        // Transfers in binary mode, so file bytes are not altered.
        curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(Settings.ReadTimeoutMs));
    } else {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        if (!Settings.Login.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_USERNAME, F->Login.constData());
            curl_easy_setopt(c, CURLOPT_PASSWORD, F->Password.constData());
        }
        curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, Settings.KeepAlive ? 1L : 0L);
        // Without keep-alive, every request opens a new connection.
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, Settings.KeepAlive ? 0L : 1L);
        if (Settings.KeepAlive && Settings.KeepAliveTimeoutMs > 0)
            curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, Seconds(Settings.KeepAliveTimeoutMs));
        F->UserAgent = Settings.UserAgent.toUtf8();
        if (!F->UserAgent.isEmpty())
            curl_easy_setopt(c, CURLOPT_USERAGENT, F->UserAgent.constData());
        if (Settings.ProxyEnabled && !Settings.ProxyHost.isEmpty()) {
            F->Proxy = Settings.ProxyHost.toUtf8();
            curl_easy_setopt(c, CURLOPT_PROXY, F->Proxy.constData());
            curl_easy_setopt(c, CURLOPT_PROXYPORT, long(Settings.ProxyPort));
            curl_easy_setopt(c, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
            if (!Settings.ProxyLogin.isEmpty()) {
                F->ProxyLogin = Settings.ProxyLogin.toUtf8();
                F->ProxyPassword = Settings.ProxyPassword.toUtf8();
                curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, F->ProxyLogin.constData());
                curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, F->ProxyPassword.constData());
                // Sent only when the proxy asks for it.
                curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
            }
        } else {
            // An empty proxy turns proxies off, including any set through environment variables.
            curl_easy_setopt(c, CURLOPT_PROXY, "");
        }
    }
}

// Runs the configured transfer to its end and returns a CURLcode. Internal stops are mapped onto
// curl codes: abort, multi failure, silence timeout, and curl stopping without a result. Per-run
// counters and texts are reset first, so callers read only this run's values.
int TFileDownloadClient::Perform()
{
    F->Detail[0] = 0;
    F->LastReply.clear();
    F->Received = F->Reported = F->HeaderBytes = 0;
    F->TooLarge = F->WriteFailed = false;
    curl_multi_add_handle(F->Multi, F->Easy);
    // Removes the handle on every return path, so the next Perform can add it again.
    struct TRemove {
        TState *S;
        ~TRemove() { curl_multi_remove_handle(S->Multi, S->Easy); }
    } remove{F.get()};

    // Passes on only the bytes not yet reported. Example: Received 5000 and Reported 3000 report
    // 2000 and set Reported to 5000.
    const auto report = [this] {
        if (F->Received > F->Reported && Hooks.OnSocketStatus) {
            const qint64 bytes = F->Received - F->Reported;
            F->Reported = F->Received;
            Hooks.OnSocketStatus(dsrBytesRead, bytes);
        }
    };
    QElapsedTimer heartbeat, silence;
    heartbeat.start();
    silence.start();
    // The read timeout counts from the connection (the connect timeout is
    // curl's) and from every byte that arrives, on either connection.
    bool connected = false;
    qint64 seen = 0;
    const qint64 readTimeoutMs = std::max(1, Settings.ReadTimeoutMs);
    for (;;) {
        if (FAborted)
            return CURLE_ABORTED_BY_CALLBACK;
        int running = 0;
        if (curl_multi_perform(F->Multi, &running) != CURLM_OK)
            return CURLE_OUT_OF_MEMORY;
        int queued = 0;
        // The done message carries the transfer's final result. The last bytes are reported before
        // returning so they are not lost.
        while (CURLMsg *message = curl_multi_info_read(F->Multi, &queued))
            if (message->msg == CURLMSG_DONE) {
                report();
                return message->data.result;
            }
        report();
        // Header bytes count as activity, so FTP control replies keep the silence timer reset
        // during a transfer.
        const qint64 activity = F->Received + F->HeaderBytes;
        const bool advanced = activity != seen;
        // Silence is not counted until curl reports a connect time or any byte arrives; from then
        // on the timer starts fresh.
        if (!connected) {
            curl_off_t connectTime = 0;
            curl_easy_getinfo(F->Easy, CURLINFO_CONNECT_TIME_T, &connectTime);
            connected = connectTime > 0 || activity > 0;
            if (connected)
                silence.restart();
        } else if (advanced) {
            silence.restart();
        } else if (silence.elapsed() >= readTimeoutMs) {
            std::snprintf(F->Detail, sizeof F->Detail, "Operation timed out: nothing received for %lld ms",
                          static_cast<long long>(silence.elapsed()));
            return CURLE_OPERATION_TIMEDOUT;
        }
        seen = activity;
        // The heartbeat runs on this thread at most once per FileDownloadHeartbeatMs. The hook may
        // call Abort, which is seen at the next pass.
        if (heartbeat.elapsed() >= FileDownloadHeartbeatMs) {
            heartbeat.restart();
            if (Hooks.OnHeartbeat)
                Hooks.OnHeartbeat();
        }
        // curl has stopped without posting a result, which is reported as a receive failure.
        if (running == 0)
            return CURLE_RECV_ERROR;
        // After a reply curl may have a step to take that no socket will
        // announce: an FTP data connection set up from a 229 reply read in
        // the same call is only opened by the next call (curl 7.88 sets no
        // timer for it; its own command line tool waits a second there).
        long timeoutMs = -1;
        curl_multi_timeout(F->Multi, &timeoutMs);
        // Polls only when nothing has happened and curl has no immediate work. Otherwise the next
        // pass calls curl_multi_perform at once.
        if (advanced || timeoutMs == 0)
            continue;
        // The wait is capped at the heartbeat period, so the heartbeat and silence checks keep
        // running. With no curl timeout (-1), the full period is used; Abort's wakeup ends the
        // wait early.
        curl_multi_poll(F->Multi, nullptr, 0,
                        timeoutMs > 0 ? std::min<long>(timeoutMs, FileDownloadHeartbeatMs) : FileDownloadHeartbeatMs,
                        nullptr);
    }
}

// Only FTP needs a logon step; for HTTP this returns at once. The logon is a body-less request on
// the server root. A session whose socket is still open is kept, so dcmKeepLogon reuses one logon
// for many files.
void TFileDownloadClient::Connect()
{
    if (FProtocol != fdpFTP)
        return;
    if (FConnected) {
        // A session that still answers is kept.
        curl_socket_t active = CURL_SOCKET_BAD;
        curl_easy_getinfo(F->Easy, CURLINFO_ACTIVESOCKET, &active);
        if (active != CURL_SOCKET_BAD)
            return;
    }
    Apply();
    const QByteArray url = UrlOf(QString());
    curl_easy_setopt(F->Easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(F->Easy, CURLOPT_NOBODY, 1L);
    F->Out = nullptr;
    const int code = Perform();
    curl_easy_setopt(F->Easy, CURLOPT_NOBODY, 0L);
    if (FAborted)
        throw EZemlarExpertUserCancelError();
    if (code != CURLE_OK) {
        // The server's own refusal, for example a 530 reply, is shown when its last reply is not a
        // 2xx one. Otherwise curl's detail or its code text is shown.
        const QString reply = !F->LastReply.isEmpty() && !F->LastReply.startsWith(QLatin1String("2"))
                                  ? F->LastReply
                                  : QString::fromUtf8(F->Detail[0] ? F->Detail : curl_easy_strerror(CURLcode(code)));
        Fail(texts::FdLogonFailed.arg(reply));
    }
    FConnected = true;
}

// Resetting destroys the handles, which closes the FTP session, and leaves fresh ones for the next
// Connect.
void TFileDownloadClient::Disconnect()
{
    if (FProtocol != fdpFTP || !FConnected)
        return;
    Reset();
}

// Throws on a bad name, a cancel, or any transfer or file failure. On success, localName holds the
// complete body, replacing any older file of that name.
void TFileDownloadClient::DownloadFile(const QString &serverName, const QString &localName)
{
    if (FProtocol == fdpFTP && serverName.isEmpty())
        Fail(texts::FdServerNameBad);
    if (FProtocol == fdpHTTP && serverName.isEmpty())
        Fail(texts::FdUrlBad);
    if (localName.isEmpty())
        Fail(texts::FdLocalNameBad);
    if (FAborted)
        throw EZemlarExpertUserCancelError();
    // A connected FTP session keeps the options set by Connect. HTTP applies them again for every
    // request.
    if (FProtocol == fdpHTTP || !FConnected)
        Apply();

    const QString part = PartName(localName);
    // Creates the target's directory if it is missing, so the part file can be opened.
    QDir().mkpath(QFileInfo(localName).path());
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        Fail(texts::FdWriteFailed.arg(out.errorString()) + texts::FdLocalFile + part);
    // Removes the part file on every exit before Keep is set, including exceptions, so a failed
    // download leaves no partial file.
    struct TDropPart {
        QFile &File;
        bool Keep = false;
        ~TDropPart()
        {
            if (!Keep)
                File.remove();
        }
    } drop{out};

    const QByteArray url = UrlOf(serverName);
    curl_easy_setopt(F->Easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(F->Easy, CURLOPT_NOBODY, 0L);
    if (FProtocol == fdpHTTP)
        curl_easy_setopt(F->Easy, CURLOPT_HTTPGET, 1L);
    F->Out = &out;
    F->MaxSize = Settings.MaxFileSize;
    const int code = Perform();
    F->Out = nullptr;
    // The session counts as alive when the transfer succeeded or the server answered at all. After
    // a failure with no reply, the next DownloadFile applies the options again.
    if (FProtocol == fdpFTP)
        FConnected = code == CURLE_OK || !F->LastReply.isEmpty();
    if (FAborted)
        throw EZemlarExpertUserCancelError();

    // Checked first, because curl's code would only say that the write callback refused data.
    if (F->WriteFailed)
        Fail(texts::FdWriteFailed.arg(out.errorString()));
    const QString detail = QString::fromUtf8(F->Detail[0] ? F->Detail : curl_easy_strerror(CURLcode(code)));
    if (FProtocol == fdpFTP) {
        if (F->TooLarge || code == CURLE_FILESIZE_EXCEEDED)
            Fail(texts::FdProtocolFailed.arg(detail));
        if (code == CURLE_LOGIN_DENIED)
            Fail(texts::FdLogonFailed.arg(F->LastReply.isEmpty() ? detail : F->LastReply));
        if (code != CURLE_OK) {
            // A last reply other than 1xx or 2xx is the server's refusal, for example "550 No such
            // file", and it is shown instead of curl's text.
            const bool replyFailed = !F->LastReply.isEmpty() && !F->LastReply.startsWith(QLatin1Char('1')) &&
                                     !F->LastReply.startsWith(QLatin1Char('2'));
            Fail(texts::FdProtocolFailed.arg(replyFailed ? F->LastReply : detail));
        }
    } else {
        long status = 0;
        curl_easy_getinfo(F->Easy, CURLINFO_RESPONSE_CODE, &status);
        // The request size is reported as bytes written, once per HTTP download.
        curl_off_t sent = 0;
        curl_easy_getinfo(F->Easy, CURLINFO_REQUEST_SIZE, &sent);
        if (sent > 0 && Hooks.OnSocketStatus)
            Hooks.OnSocketStatus(dsrBytesWritten, qint64(sent));
        // Any failure of the exchange, also one after the response head
        // (a body cut or stalled), is a transport failure.
        if (code != CURLE_OK && !(F->TooLarge || code == CURLE_FILESIZE_EXCEEDED))
            Fail(texts::FdHttpTransportFailed.arg(QUrl::fromEncoded(url).toDisplayString(QUrl::RemoveUserInfo),
                                                  detail));
        // Any status other than 200 fails here. An oversized body with status 200 passes on to the
        // protocol failure below.
        if (status != 200) {
            // "HTTP/1.1 404 Not Found": the words after the code.
            const QStringList words = F->LastReply.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            Fail(texts::FdHttpStatusFailed.arg(status).arg(words.mid(2).join(QLatin1Char(' '))));
        }
        if (code != CURLE_OK)
            Fail(texts::FdProtocolFailed.arg(detail));
    }

    // Flushing before close surfaces buffered write errors while they can still be reported.
    if (!out.flush())
        Fail(texts::FdWriteFailed.arg(out.errorString()));
    out.close();
    // QFile::rename does not overwrite an existing file, so the old target is removed first.
    QFile::remove(localName);
    if (!QFile::rename(part, localName))
        Fail(texts::FdWriteFailed.arg(QFileInfo(localName).fileName()) + texts::FdLocalFile + localName);
    // After the rename the part file no longer exists, so the guard must not try to remove it.
    drop.Keep = true;
    if (!QFileInfo::exists(localName))
        Fail(texts::FdLocalFileMissing);
}

// ---------------------------------------------------------------------------
// TThreadFileDownloader

TThreadFileDownloader::TThreadFileDownloader(const QVariant &params, TFileList *fileList,
                                             TFileDownloadProtocol protocol, TFileDownloadInitEvent onInit,
                                             TFileDownloadConnectionMode connectionMode,
                                             TFileDownloadStatusEvent onStatus,
                                             TFileDownloadProgressEvent onProgress,
                                             TFileDownloadFileEvent onDownloadFile)
    : FID(QString::number(++gLoaderCounter)), FParams(params), FFileList(fileList), FProtocol(protocol),
      FConnectionMode(connectionMode), FOnInit(std::move(onInit)), FOnStatus(std::move(onStatus)),
      FOnProgress(std::move(onProgress)), FOnDownloadFile(std::move(onDownloadFile))
{
    SetDateTimeOnErrorText(false);
    // The client exists from construction, so a Cancel that arrives before the thread starts can
    // already abort it.
    CreateClient();
}

TThreadFileDownloader::~TThreadFileDownloader()
{
    Stop();
}

// Callable from any thread. FCancelled is remembered, so a client that CreateClient makes later
// starts out aborted.
void TThreadFileDownloader::Cancel()
{
    SetFinishStatus(fsCancel);
    FCancelled = true;
    std::lock_guard lock(FClientLock);
    if (FProtocolClient)
        FProtocolClient->Abort();
}

void TThreadFileDownloader::Stop()
{
    Cancel();
    TThreadEx::Stop();
}

// The names are read under the lock because DownloadFiles reads them from another thread after
// this loader has failed.
QString TThreadFileDownloader::FileNameServer() const
{
    std::lock_guard lock(FNamesLock);
    return FFileNameServer;
}

QString TThreadFileDownloader::FileNameLocal() const
{
    std::lock_guard lock(FNamesLock);
    return FFileNameLocal;
}

// The hooks forward client events to the loader's callbacks with this loader's FID. A callback
// that sets cancel marks a user cancel and aborts the transfer. The new client replaces the old
// one under FClientLock, so Cancel never reaches a destroyed client.
void TThreadFileDownloader::CreateClient()
{
    auto client = std::make_unique<TFileDownloadClient>(FProtocol);
    client->Hooks.OnSocketStatus = [this](TFileDownloadStatusReason reason, qint64 bytes) {
        if (!FOnStatus)
            return;
        bool cancel = false;
        FOnStatus(FID, reason, QString::number(bytes), cancel);
        if (cancel) {
            FIsCancel = true;
            Cancel();
        }
    };
    client->Hooks.OnHeartbeat = [this] {
        if (!FOnProgress)
            return;
        bool cancel = false;
        FOnProgress(FID, cancel);
        if (cancel) {
            FIsCancel = true;
            Cancel();
        }
    };
    std::lock_guard lock(FClientLock);
    FProtocolClient = std::move(client);
    // Covers a Cancel that came while the new client was being built.
    if (FCancelled)
        FProtocolClient->Abort();
}

// FOnInit fills the client's Settings from FParams on every logon. The client's Connect then does
// the work only for FTP.
void TThreadFileDownloader::Connect()
{
    if (!FOnInit)
        Fail(texts::FdNoInit);
    FOnInit(FID, FParams, FProtocol, FProtocolClient->Settings);
    if (FProtocolClient->Protocol() != FProtocol)
        Fail(texts::FdClientTypeBad);
    FProtocolClient->Connect();
}

// Under dcmKeepLogon the session is left open.
void TThreadFileDownloader::Disconnect()
{
    if (FConnectionMode != dcmKeepLogon && FProtocolClient)
        FProtocolClient->Disconnect();
}

// Marks a user cancel, aborts any transfer, and throws, which ends DoExecute through its catch.
void TThreadFileDownloader::CheckCancel(bool cancel)
{
    if (!cancel)
        return;
    FIsCancel = true;
    Cancel();
    throw EZemlarExpertUserCancelError();
}

// Reports dfsStart, downloads, then reports dfsFinish with the elapsed milliseconds. A failed
// download throws before dfsFinish; the error report is made later by DownloadFiles.
void TThreadFileDownloader::DownloadOne(const TFileInfo &file)
{
    if (Terminated())
        return;
    TFileDownloadFileInfo info;
    info.FileNameServer = file.FileNameServer;
    info.FileNameLocal = file.FileNameLocal;
    info.FileSizeServer = file.FileSizeServer;
    info.FileState = dfsStart;
    bool cancel = false;
    if (FOnDownloadFile)
        FOnDownloadFile(FID, info, cancel);
    CheckCancel(cancel);

    QElapsedTimer took;
    took.start();
    FProtocolClient->DownloadFile(file.FileNameServer, file.FileNameLocal);
    info.FileState = dfsFinish;
    info.DownloadTickCount = quint32(took.elapsed());
    if (FOnDownloadFile)
        FOnDownloadFile(FID, info, cancel);
    CheckCancel(cancel);
}

void TThreadFileDownloader::DoExecute()
{
    if (!FFileList)
        Fail(texts::FdFileListBad);
    try {
        if (FConnectionMode != dcmForceReconnect)
            Connect();
        while (!Terminated()) {
            // The loader takes ownership of the popped entry. A null result means the list is
            // empty, and the loader disconnects and ends.
            std::unique_ptr<TFileInfo> file(FFileList->PopTop());
            if (!file) {
                Disconnect();
                return;
            }
            {
                std::lock_guard lock(FNamesLock);
                FFileNameServer = file->FileNameServer;
                FFileNameLocal = file->FileNameLocal;
            }
            // Each file gets a new client and a new logon.
            if (FConnectionMode == dcmForceReconnect) {
                CreateClient();
                Connect();
            }
            DownloadOne(*file);
            std::lock_guard lock(FNamesLock);
            FFileNameServer.clear();
            FFileNameLocal.clear();
        }
        Disconnect();
    } catch (...) {
        try {
            Disconnect();
        } catch (...) {
        }
        throw;
    }
}

// ---------------------------------------------------------------------------
// DownloadFiles

void DownloadFiles(const QStringList *serverNames, const QList<qint64> &sizes, const QStringList *localNames,
                   TFileDownloadProtocol protocol, const QVariant &params, int threadCount,
                   const TFileDownloadEvents &events, TFileDownloadConnectionMode connectionMode,
                   const TFileDownloadInitEvent &onInit)
{
    if (!serverNames)
        Fail(texts::FdServerListBad);
    if (!localNames)
        Fail(texts::FdLocalListBad);
    if (serverNames->size() != localNames->size())
        Fail(texts::FdListCountsDiffer);
    if (!onInit)
        Fail(texts::FdNoInit);

    // Example: 0 becomes 1, and any count above FileDownloadMaxThreads becomes
    // FileDownloadMaxThreads.
    threadCount = std::clamp(threadCount, 1, FileDownloadMaxThreads);
    TFileList fileList;
    for (qsizetype i = 0; i < serverNames->size(); ++i) {
        auto *file = new TFileInfo;
        file->FileNameServer = serverNames->at(i);
        // A missing size is taken as 0.
        file->FileSizeServer = sizes.value(i, 0);
        file->FileNameLocal = localNames->at(i);
        fileList.PushTail(file);
    }

    // Every loader points at fileList on this stack, so each one is waited for or destroyed before
    // this function returns.
    std::vector<std::unique_ptr<TThreadFileDownloader>> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.push_back(std::make_unique<TThreadFileDownloader>(params, &fileList, protocol, onInit,
                                                                  connectionMode, events.OnStatus,
                                                                  events.OnProgress, events.OnDownloadFile));
    // Cancel aborts any running transfer and RequestStop asks each loop to end.
    const auto stopAll = [&] {
        for (auto &t : threads) {
            t->Cancel();
            t->RequestStop();
        }
    };
    bool userCancel = false;
    try {
        for (auto &t : threads)
            t->Start();
        bool stopped = false;
        // Each pass waits on the first unfinished thread only, then checks all of them again. The
        // first user cancel or failed thread stops them all. After that, waits shrink to 10 ms and
        // OnThreadWait is no longer called.
        for (;;) {
            bool running = false;
            for (auto &t : threads) {
                if (t->IsCancel() && !userCancel) {
                    userCancel = stopped = true;
                    stopAll();
                }
                if (t->Finished()) {
                    if (!stopped && t->FinishStatus() == fsError) {
                        stopped = true;
                        stopAll();
                    }
                    continue;
                }
                running = true;
                bool cancel = false;
                if (events.OnThreadWait) {
                    t->WaitFor(std::chrono::milliseconds(stopped ? 10 : FileDownloadHeartbeatMs));
                    if (!stopped)
                        events.OnThreadWait(cancel);
                } else {
                    t->WaitFor(std::chrono::milliseconds(FileDownloadHeartbeatMs));
                }
                if (cancel && !userCancel) {
                    userCancel = stopped = true;
                    stopAll();
                }
                break; // one wait per pass, then look at every thread again
            }
            if (!running)
                break;
        }
    } catch (...) {
        stopAll();
        threads.clear();
        throw;
    }
    // Also catches a user cancel raised after the watch loop ended.
    for (auto &t : threads)
        userCancel = userCancel || t->IsCancel();
    for (auto &t : threads)
        t->WaitFor();
    if (userCancel)
        throw EZemlarExpertUserCancelError();

    // Only the first failed thread with recorded errors is reported, because Fail throws.
    for (auto &t : threads) {
        if (t->FinishStatus() != fsError || t->ErrorsCount() == 0)
            continue;
        QString text = t->ErrorsText();
        text.remove(QStringLiteral("EFileDownloadError: "));
        // Example: "text\r\n" becomes "text", so the appended names start right after the message.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        const QString server = t->FileNameServer(), local = t->FileNameLocal();
        if (!server.isEmpty())
            text += texts::FdServerFile + server;
        if (!local.isEmpty())
            text += texts::FdLocalFile + local;
        // The failed file gets a dfsError report before the throw. The cancel flag from this
        // callback is ignored.
        if (!server.isEmpty() && events.OnDownloadFile) {
            TFileDownloadFileInfo info;
            info.FileState = dfsError;
            info.FileNameServer = server;
            info.FileNameLocal = local;
            info.FileError = text;
            bool ignored = false;
            events.OnDownloadFile(t->ID(), info, ignored);
        }
        Fail(text);
    }
}

} // namespace zemlar
