/*
 * Runs one TCP client on its own thread. StartWork spawns Execute, which first connects, using
 * either a numeric address or a helper-thread name lookup, within one deadline. It then polls the
 * socket and an eventfd wake descriptor, feeds received bytes to a line assembler, queues the
 * finished lines for GetPoket and flushes outgoing bytes. Other threads share two mutex-guarded
 * areas: the log and received-line lists, and the socket, state and send queue under FSendLock.
 * Wake makes poll return at once for stop, reconnect or new outgoing data. StopWork and the
 * destructor always join the thread before they close the socket.
 */
#include "link/TCPClientThread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

namespace zemlar {

namespace {

// Without an eventfd, poll timeouts are capped at this value, so the stop and reconnect flags are
// still seen within 100 ms.
constexpr int FallbackPollMs = 100; // without a wake descriptor the thread polls

// One name lookup on a helper thread. The link thread waits for it with a
// deadline and may walk away; whichever side lets go last frees the result.
struct TLookup {
    std::string Host;
    // Written by RunLookup only after Done is set, so the woken waiter always finds the result
    // published.
    int EventFd = -1;
    // Guards Done, Code, SystemErrno and Result between the helper thread and the link thread.
    std::mutex Lock;
    bool Done = false;
    int Code = 0;
    int SystemErrno = 0;
    // Owned by the struct and freed in its destructor, so the result is released even when the
    // link thread has given up waiting.
    addrinfo *Result = nullptr;

    ~TLookup()
    {
        if (Result)
            freeaddrinfo(Result);
        if (EventFd >= 0)
            ::close(EventFd);
    }
};

void RunLookup(const std::shared_ptr<TLookup> &lookup)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *result = nullptr;
    // errno is read right after the call, because FormatLookupError needs it for EAI_SYSTEM and
    // later calls may change it.
    const int code = getaddrinfo(lookup->Host.c_str(), nullptr, &hints, &result);
    const int systemErrno = errno;
    {
        std::lock_guard guard(lookup->Lock);
        lookup->Result = result;
        lookup->Code = code;
        lookup->SystemErrno = systemErrno;
        lookup->Done = true;
    }
    const std::uint64_t one = 1;
    // The result of the write is ignored: a nonzero eventfd counter is all the waiter needs to see
    // POLLIN.
    [[maybe_unused]] ssize_t n = ::write(lookup->EventFd, &one, sizeof one);
}

// IPv4 first, as the server speaks it; an IPv6 address only when there is no other.
const addrinfo *PickAddress(const addrinfo *list)
{
    // The address-length checks ensure the entry is large enough to be read later as a sockaddr_in
    // or a sockaddr_in6.
    for (const addrinfo *ai = list; ai; ai = ai->ai_next)
        if (ai->ai_family == AF_INET && ai->ai_addrlen >= sizeof(sockaddr_in))
            return ai;
    for (const addrinfo *ai = list; ai; ai = ai->ai_next)
        if (ai->ai_family == AF_INET6 && ai->ai_addrlen >= sizeof(sockaddr_in6))
            return ai;
    // No usable family found; ConnectToHost reports this through EAI_FAMILY.
    return nullptr;
}

QString AddressText(const sockaddr *addr)
{
    char text[INET6_ADDRSTRLEN] = {};
    // Any family other than AF_INET is read as IPv6; PickAddress returns only these two families,
    // and INET6_ADDRSTRLEN fits either text form.
    const void *raw = addr->sa_family == AF_INET
                          ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(addr)->sin_addr)
                          : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr);
    if (!inet_ntop(addr->sa_family, raw, text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

void SetPort(sockaddr_storage &addr, int port)
{
    // The port is range-checked before this call, so the uint16 cast cannot truncate; htons puts
    // it into network byte order.
    if (addr.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in &>(addr).sin_port = htons(static_cast<std::uint16_t>(port));
    else
        reinterpret_cast<sockaddr_in6 &>(addr).sin6_port = htons(static_cast<std::uint16_t>(port));
}

QString BytesNotSentText(std::size_t asked, std::size_t sent)
{
    // asked is the packet's size and sent is how many of its bytes got out.
    return QStringLiteral("Не удалось отправить пакет полностью: на отправку") + QString::number(asked) +
           QStringLiteral(" байт. Удалось отправлено ") + QString::number(sent) + QStringLiteral("байт.");
}

} // namespace

QString FormatSystemError(int code)
{
    // Uses the system_category message, decoded from the local 8-bit encoding.
    return QStringLiteral("Ошибка № ") + QString::number(code) + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::system_category().message(code));
}

QString FormatLookupError(int code, int systemErrno)
{
    // EAI_SYSTEM means the cause is in errno, so that code gets the system text; all other codes
    // use gai_strerror.
    if (code == EAI_SYSTEM)
        return FormatSystemError(systemErrno);
    return QStringLiteral("Ошибка № ") + QString::number(code) + QStringLiteral(": ") +
           QString::fromLocal8Bit(gai_strerror(code));
}

TTCPClientThread::TTCPClientThread(const QString &host, int port, int connectTimeoutMs)
    : ShieldHost(host), ShieldPort(port), FConnectTimeoutMs(connectTimeoutMs)
{
    // Nonblocking, so DrainWake never blocks. If creation fails, FWakeFd stays negative, and the
    // thread then polls at FallbackPollMs instead of waiting for wakes.
    FWakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    AddLogMessage(QStringLiteral("Объект клиента создан"));
}

TTCPClientThread::~TTCPClientThread()
{
    // Stop, wake and join all happen first, so the link thread has stopped using the descriptors
    // before they are closed.
    FStopRequested = true;
    Wake();
    if (FThread.joinable())
        FThread.join();
    if (ShieldSocket >= 0)
        ::close(ShieldSocket);
    if (FWakeFd >= 0)
        ::close(FWakeFd);
}

void TTCPClientThread::AddLogMessage(const QString &text)
{
    // Empty texts are dropped. This may be called from the link thread or from the owner's thread.
    if (text.isEmpty())
        return;
    std::lock_guard guard(LogCriticalSection);
    LogStringList.append(text);
}

void TTCPClientThread::GetLogMessage(QStringList &logMessage)
{
    std::lock_guard guard(LogCriticalSection);
    // Appends the messages and then clears them, so each message reaches the caller only once.
    logMessage.append(LogStringList);
    LogStringList.clear();
}

void TTCPClientThread::GetPoket(TPoketList &poket)
{
    std::lock_guard guard(PoketCriticalSection);
    // Swapping into an empty list avoids moving lines one by one; otherwise new lines go after the
    // caller's lines, in order.
    if (poket.empty())
        poket.swap(PoketList);
    else
        poket.insert(poket.end(), std::make_move_iterator(PoketList.begin()), std::make_move_iterator(PoketList.end()));
    PoketList.clear();
    // Resetting the counters reopens the queue, so QueueReceived accepts lines again once the
    // owner has collected them.
    FQueuedBytes = 0;
    FQueueFull = false;
}

void TTCPClientThread::SetReceiveQueueLimits(int lines, std::int64_t bytes)
{
    // Atomic, so the limits can change while the link thread runs; they are read afresh on each
    // QueueReceived call.
    FMaxQueuedLines.store(lines);
    FMaxQueuedBytes.store(bytes);
}

QString TTCPClientThread::QueueFullText()
{
    return QStringLiteral("ReceiveData : Переполнение очереди принятых сообщений. Сообщения отброшены до ее разбора");
}

// Moves the lines cut from the last read into the owner's queue, oldest
// first, as far as the limits allow.
void TTCPClientThread::QueueReceived()
{
    // A negative line limit becomes 0, so every line then overflows.
    const std::size_t maxLines = std::size_t(std::max(0, FMaxQueuedLines.load()));
    const std::int64_t maxBytes = FMaxQueuedBytes.load();
    bool overflowed = false;
    {
        std::lock_guard guard(PoketCriticalSection);
        for (TClientPoket &p : FReceived) {
            // Example: with maxBytes 100, 90 bytes already queued and a 20-byte line, 110 > 100,
            // so the queue turns full. From then on every line is refused until GetPoket runs.
            if (!FQueueFull && (PoketList.size() >= maxLines || FQueuedBytes + p.Length() > maxBytes)) {
                FQueueFull = true;
                overflowed = true;
            }
            if (FQueueFull)
                break;
            FQueuedBytes += p.Length();
            PoketList.push_back(std::move(p));
        }
    }
    // Lines past the limit are cleared here too, so they are lost rather than kept for later. The
    // log entry is written only when the queue turns full, not for each line refused.
    FReceived.clear();
    if (overflowed)
        AddLogMessage(QueueFullText());
}

std::size_t TTCPClientThread::PendingSendBytes() const
{
    std::lock_guard guard(FSendLock);
    return FPendingBytes;
}

void TTCPClientThread::Wake()
{
    // The eventfd counter adds up, so several wakes before one drain make a single readable event.
    if (FWakeFd < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(FWakeFd, &one, sizeof one);
}

void TTCPClientThread::DrainWake()
{
    std::uint64_t value = 0;
    // A single read resets the counter to zero.
    [[maybe_unused]] ssize_t n = ::read(FWakeFd, &value, sizeof value);
}

QString TTCPClientThread::SendErrorText(int code) const
{
    return QStringLiteral("WriteDataMessageToClient : Соединение \"") + ShieldHost +
           QStringLiteral("\" отправка даных. ") + FormatSystemError(code);
}

void TTCPClientThread::StartWork()
{
    // FActive prevents a second thread for the same client.
    if (FActive) {
        AddLogMessage(QStringLiteral("Start : Клиент уже запущен!"));
        return;
    }
    // A thread that has already ended must be joined before FThread can be assigned a new one.
    if (FThread.joinable())
        FThread.join();
    FStopRequested = false;
    FReconnectRequested = false;
    FSendFailed = false;
    {
        std::lock_guard guard(FSendLock);
        // Set under FSendLock because SendPoket reads FState under it. Connecting lets data sent
        // before the connection exists be queued and flushed later.
        FState = TClientState::Connecting;
    }
    FActive = true;
    try {
        FThread = std::thread(&TTCPClientThread::Execute, this);
    } catch (const std::exception &e) {
        // If the thread cannot start, queued data is discarded and the state becomes Failed.
        FActive = false;
        {
            std::lock_guard guard(FSendLock);
            DropSendQueueLocked();
            FState = TClientState::Failed;
        }
        AddLogMessage(QStringLiteral("Ошибка в потоке TCP-клиента: ") + QString::fromLocal8Bit(e.what()));
    }
}

void TTCPClientThread::StopWork()
{
    if (!FActive) {
        AddLogMessage(QStringLiteral("Stop : Клиент уже остановлен!"));
        return;
    }
    FActive = false;
    FStopRequested = true;
    Wake();
    // The join comes before CloseConnection, so the socket is closed only after the link thread
    // has ended.
    if (FThread.joinable())
        FThread.join();
    CloseConnection();
}

void TTCPClientThread::Reconnect()
{
    if (!FActive)
        return;
    // Only sets a flag: the link thread drops the connection and connects again, and WaitFor
    // breaks off any pending lookup or connect when it sees the flag.
    FReconnectRequested = true;
    Wake();
}

bool TTCPClientThread::SendPoket(const TClientPoket &poket)
{
    if (poket.Data.size() > TClientPoket::DataSize) {
        AddLogMessage(QStringLiteral("SendPoket : Неверная длина пакета ") + QString::number(poket.Data.size()));
        return false;
    }
    const int length = poket.Length();
    // An empty packet counts as sent and never touches the socket.
    if (length == 0)
        return true;

    std::unique_lock guard(FSendLock);
    const TClientState state = FState;
    // Sending is allowed while Connecting, where data is only queued, or while Connected with an
    // open socket.
    if (state != TClientState::Connecting && (state != TClientState::Connected || ShieldSocket < 0)) {
        guard.unlock();
        AddLogMessage(SendErrorText(ENOTCONN));
        return false;
    }

    std::size_t sent = 0;
    // A direct send happens only when nothing is queued, so bytes always leave in the order they
    // were given.
    if (state == TClientState::Connected && FSendQueue.empty()) {
        while (sent < static_cast<std::size_t>(length)) {
            // MSG_NOSIGNAL keeps a broken connection from raising SIGPIPE, and MSG_DONTWAIT keeps
            // the caller from blocking.
            const ssize_t n =
                ::send(ShieldSocket, poket.Data.constData() + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            const int error = errno;
            if (n < 0 && error == EINTR)
                continue;
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK))
                break;
            // The connection is broken; the link thread closes it.
            FState = TClientState::Closed;
            FSendFailed = true;
            guard.unlock();
            AddLogMessage(SendErrorText(n < 0 ? error : EPIPE));
            if (sent > 0)
                AddLogMessage(BytesNotSentText(length, sent));
            Wake();
            return false;
        }
        if (sent == static_cast<std::size_t>(length))
            return true;
    }

    // Example: for 100 bytes, if send takes 60 and then returns EAGAIN, the entry keeps Sent 60
    // and FPendingBytes grows by 40. The link thread then waits for POLLOUT to send the rest.
    TPendingSend pending;
    pending.Bytes = poket.Data;
    pending.Sent = sent;
    FSendQueue.push_back(std::move(pending));
    FPendingBytes += static_cast<std::size_t>(length) - sent;
    guard.unlock();
    Wake();
    return true;
}

void TTCPClientThread::DropSendQueueLocked()
{
    // The caller must hold FSendLock. Each discarded packet is logged with its size and the bytes
    // already sent.
    for (const TPendingSend &pending : FSendQueue)
        AddLogMessage(BytesNotSentText(std::size_t(pending.Bytes.size()), pending.Sent));
    FSendQueue.clear();
    FPendingBytes = 0;
}

void TTCPClientThread::FlushSendQueue()
{
    int error = 0;
    {
        std::lock_guard guard(FSendLock);
        if (ShieldSocket < 0 || FState != TClientState::Connected)
            return;
        // Sends head entries in order and pops each one once it is complete. On EAGAIN it stops
        // and keeps the remainder for the next POLLOUT.
        while (!FSendQueue.empty()) {
            TPendingSend &head = FSendQueue.front();
            const std::size_t size = std::size_t(head.Bytes.size());
            const ssize_t n =
                ::send(ShieldSocket, head.Bytes.constData() + head.Sent, size - head.Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                head.Sent += static_cast<std::size_t>(n);
                FPendingBytes -= static_cast<std::size_t>(n);
                if (head.Sent == size)
                    FSendQueue.pop_front();
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            error = n < 0 ? errno : EPIPE;
            break;
        }
    }
    // DropConnection takes FSendLock itself, so it runs only after the guarded block has ended.
    if (error) {
        AddLogMessage(SendErrorText(error));
        DropConnection(TClientState::Closed);
    }
}

void TTCPClientThread::DropConnection(TClientState state)
{
    {
        std::lock_guard guard(FSendLock);
        if (ShieldSocket >= 0)
            ::close(ShieldSocket);
        ShieldSocket = -1;
        DropSendQueueLocked();
        FState = state;
    }
    // Clearing the assembler keeps a partial line from the old connection from being joined to new
    // data.
    FAssembler.Clear();
}

void TTCPClientThread::CloseConnection()
{
    // Sets Closed. A reconnect passes Connecting instead, so SendPoket keeps queueing data.
    DropConnection(TClientState::Closed);
    AddLogMessage(QStringLiteral("Клиент остановлен"));
}

TTCPClientThread::TWaitResult TTCPClientThread::WaitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        // The flags are checked on every pass, so a wake that comes while waiting ends the wait
        // with Stop.
        if (FStopRequested || FReconnectRequested)
            return TWaitResult::Stop;
        // Rounded up, so 0.4 ms left counts as 1 ms instead of ending the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return TWaitResult::Timeout;
        int timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
        if (FWakeFd < 0)
            timeout = std::min(timeout, FallbackPollMs);
        pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {fd, events, 0}};
        const int n = ::poll(fds, 2, timeout);
        // A poll failure other than EINTR ends the wait as a Timeout.
        if (n < 0 && errno != EINTR)
            return TWaitResult::Timeout;
        if (n > 0 && fds[0].revents)
            DrainWake();
        // Any revents, error bits included, count as Ready. For a connect, SO_ERROR then gives the
        // real outcome.
        if (n > 0 && fds[1].revents)
            return TWaitResult::Ready;
    }
}

void TTCPClientThread::ConnectToHost()
{
    // One deadline covers both the name lookup and the connect.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, FConnectTimeoutMs.load()));
    // On failure the queued data is discarded and the state becomes Failed. Execute then waits
    // only on the wake descriptor until Reconnect or a stop.
    auto fail = [this](const QString &text) {
        AddLogMessage(text);
        std::lock_guard guard(FSendLock);
        DropSendQueueLocked();
        FState = TClientState::Failed;
    };

    const QByteArray host = ShieldHost.toLocal8Bit();
    sockaddr_storage address{};
    socklen_t addressLength = 0;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST parses a literal address without any DNS query. If the host is not a literal,
    // or has no usable family, the lookup below runs.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *numeric = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &numeric) == 0) {
        const addrinfo *ai = PickAddress(numeric);
        if (ai) {
            std::memcpy(&address, ai->ai_addr, ai->ai_addrlen);
            addressLength = ai->ai_addrlen;
        }
        freeaddrinfo(numeric);
    }

    if (addressLength == 0) {
        // Shared ownership lets the link thread walk away on timeout or stop. The detached helper
        // keeps the struct, and its eventfd, alive until it has written to it.
        auto lookup = std::make_shared<TLookup>();
        lookup->Host = host.toStdString();
        lookup->EventFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (lookup->EventFd < 0) {
            fail(QStringLiteral("Ошибка, неверное DNS-имя ") + ShieldHost + QStringLiteral(": ") +
                 FormatSystemError(errno));
            return;
        }
        std::thread(RunLookup, lookup).detach();
        const TWaitResult wait = WaitFor(lookup->EventFd, POLLIN, deadline);
        // On stop or reconnect the state is left as it is; the loop then ends or starts a new
        // connect.
        if (wait == TWaitResult::Stop)
            return;
        std::lock_guard guard(lookup->Lock);
        // A lookup still running at the deadline is reported as EAI_AGAIN.
        if (!lookup->Done) {
            fail(QStringLiteral("Ошибка, неверное DNS-имя ") + ShieldHost + QStringLiteral(": ") +
                 FormatLookupError(EAI_AGAIN));
            return;
        }
        if (lookup->Code != 0) {
            fail(QStringLiteral("Ошибка, неверное DNS-имя ") + ShieldHost + QStringLiteral(": ") +
                 FormatLookupError(lookup->Code, lookup->SystemErrno));
            return;
        }
        const addrinfo *ai = PickAddress(lookup->Result);
        if (!ai) {
            fail(QStringLiteral("Не удалось получить IP4 адрес хоста ") + ShieldHost + QStringLiteral(": ") +
                 FormatLookupError(EAI_FAMILY));
            return;
        }
        std::memcpy(&address, ai->ai_addr, ai->ai_addrlen);
        addressLength = ai->ai_addrlen;
        AddLogMessage(QStringLiteral("Адрес хоста ") + ShieldHost + QStringLiteral(": ") +
                      AddressText(reinterpret_cast<const sockaddr *>(&address)));
    }

    if (ShieldPort < 1 || ShieldPort > 65535) {
        fail(QStringLiteral("Ошибка подключения: ") + FormatSystemError(EINVAL));
        return;
    }
    SetPort(address, ShieldPort);

    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(QStringLiteral("Невозможно создать сокет. ") + FormatSystemError(errno));
        return;
    }
    int error = 0;
    // The socket is nonblocking, so EINPROGRESS is the usual answer: the code waits for POLLOUT
    // and then reads SO_ERROR. An immediate success leaves error at 0.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), addressLength) < 0) {
        error = errno;
        if (error == EINPROGRESS || error == EINTR) {
            const TWaitResult wait = WaitFor(fd, POLLOUT, deadline);
            if (wait == TWaitResult::Stop) {
                ::close(fd);
                return;
            }
            if (wait == TWaitResult::Timeout) {
                error = ETIMEDOUT;
            } else {
                socklen_t length = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
                    error = errno;
            }
        }
    }
    if (error) {
        ::close(fd);
        fail(QStringLiteral("Ошибка подключения: ") + FormatSystemError(error));
        return;
    }

    {
        // The socket and the Connected state are published together, so SendPoket always sees a
        // matching pair.
        std::lock_guard guard(FSendLock);
        ShieldSocket = fd;
        FState = TClientState::Connected;
    }
    // TimeOfConnect marks the last activity and starts the silence timer. FlushSendQueue then
    // sends whatever was queued while connecting.
    TimeOfConnect = Clock::now();
    FSilenceLogged = false;
    AddLogMessage(QStringLiteral("Клиент запущен (порт ") + ShieldHost + QStringLiteral(":") +
                  QString::number(ShieldPort) + QStringLiteral(")"));
    FlushSendQueue();
}

void TTCPClientThread::ReceiveData()
{
    // Reads no more than both MaxReadSize and the assembler's free space allow. Commit cuts the
    // bytes into lines in FReceived and collects its own log lines.
    const int room = std::min(TLineAssembler::MaxReadSize, FAssembler.FreeSpace());
    const ssize_t n = ::recv(ShieldSocket, FAssembler.WritePointer(), room, MSG_DONTWAIT);
    if (n > 0) {
        // Every received byte restarts the silence timer and allows a new silence log entry.
        TimeOfConnect = Clock::now();
        FSilenceLogged = false;
        FAssembler.Commit(static_cast<std::size_t>(n), FReceived, FAssemblerLog);
        for (const QString &line : FAssemblerLog)
            AddLogMessage(line);
        FAssemblerLog.clear();
        if (!FReceived.empty())
            QueueReceived();
        return;
    }
    // A return of 0 means the server closed the connection in order, and it is logged with code 0.
    // EAGAIN, EWOULDBLOCK and EINTR only mean that nothing was read.
    const int error = n == 0 ? 0 : errno;
    if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
        return;
    // Closed by the server or broken: said once, and the socket is not read again.
    AddLogMessage(QStringLiteral("Ошибка приема данных. ") + FormatSystemError(error));
    DropConnection(TClientState::Closed);
}

void TTCPClientThread::CheckSocketTimeOut()
{
    // Logs at most once per silent stretch; FSilenceLogged is cleared again by new data or a new
    // connect.
    if (FState != TClientState::Connected || FSilenceLogged)
        return;
    if (Clock::now() - TimeOfConnect > std::chrono::milliseconds(FSilenceTimeoutMs.load())) {
        AddLogMessage(
            QStringLiteral("CheckSocketTimeOut : Превышение по таймауту. Будет произведен разрыв соединения"));
        FSilenceLogged = true;
    }
}

void TTCPClientThread::Execute()
{
    AddLogMessage(QStringLiteral("Поток клиента запущен"));
    bool connect = true;
    while (!FStopRequested) {
        try {
            // Each pass first handles a reconnect request, then a connect attempt, then a failed
            // send, and only then polls.
            if (FReconnectRequested.exchange(false)) {
                DropConnection(TClientState::Connecting);
                connect = true;
            }
            if (connect) {
                connect = false;
                ConnectToHost();
                continue;
            }
            if (FSendFailed.exchange(false))
                DropConnection(TClientState::Closed);

            const bool connected = FState == TClientState::Connected;
            int timeout = -1;
            short events = 0;
            if (connected) {
                events = POLLIN;
                {
                    std::lock_guard guard(FSendLock);
                    if (!FSendQueue.empty())
                        events |= POLLOUT;
                }
                // The poll wakes just past the silence deadline, clamped to 0..1000 ms. Example:
                // with a 30000 ms limit and 29.5 s of silence, left is 501, so CheckSocketTimeOut
                // runs about 1 ms past the limit.
                if (!FSilenceLogged) {
                    const auto due = TimeOfConnect + std::chrono::milliseconds(FSilenceTimeoutMs.load()) +
                                     std::chrono::milliseconds(1);
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
                    timeout = static_cast<int>(std::clamp<long long>(left, 0, 1000));
                }
            }
            if (FWakeFd < 0)
                timeout = timeout < 0 ? FallbackPollMs : std::min(timeout, FallbackPollMs);

            // Without a connection the socket entry is -1, which poll ignores, so only the wake
            // descriptor is watched.
            pollfd fds[2] = {{FWakeFd, POLLIN, 0}, {connected ? ShieldSocket : -1, events, 0}};
            const int n = ::poll(fds, 2, timeout);
            if (n < 0 && errno != EINTR) {
                AddLogMessage(QStringLiteral("Ошибка в потоке TCP-клиента: ") + FormatSystemError(errno));
                ::poll(nullptr, 0, FallbackPollMs);
                continue;
            }
            if (n > 0 && fds[0].revents)
                DrainWake();
            if (n > 0 && connected) {
                const short revents = fds[1].revents;
                // Error and hang-up bits also go to ReceiveData, whose recv then reports the cause
                // and drops the connection.
                if (revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL))
                    ReceiveData();
                // The state is checked again because ReceiveData may just have dropped the
                // connection.
                if ((revents & POLLOUT) && FState == TClientState::Connected)
                    FlushSendQueue();
            }
            CheckSocketTimeOut();
        } catch (const std::exception &e) {
            AddLogMessage(QStringLiteral("Ошибка в потоке TCP-клиента: ") + QString::fromLocal8Bit(e.what()));
            // An exception thrown while connecting leaves the state Failed, so the loop goes idle
            // instead of retrying.
            if (FState == TClientState::Connecting) {
                std::lock_guard guard(FSendLock);
                DropSendQueueLocked();
                FState = TClientState::Failed;
            }
        }
    }
}

} // namespace zemlar
