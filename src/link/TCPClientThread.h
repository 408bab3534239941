#pragma once
// The one TCP connection of the monitoring client to its server. A thread of
// its own resolves the host, connects, reads and cuts the stream into lines
// (TLineAssembler) and writes what SendPoket could not write at once. The
// owner polls GetPoket and GetLogMessage; nothing here raises.
//
// Received lines wait for the owner in a bounded queue: past a count or a
// byte budget the lines already queued are kept and later ones are dropped,
// with one log line, until the owner takes the queue.

#include "link/ClientPoket.h"
#include "link/LineAssembler.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zemlar {

// "Ошибка № " + code + ": " + the system's text for an errno value.
QString FormatSystemError(int code);
// The same for a getaddrinfo result code (EAI_SYSTEM reads systemErrno).
QString FormatLookupError(int code, int systemErrno = 0);

enum class TClientState {
    Idle,       // not started
    Connecting, // resolving the host or waiting for the connect
    Connected,
    Failed,     // lookup or connect failed
    Closed,     // the server closed, a read or write failed, or StopWork
};

class TTCPClientThread {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int DefaultConnectTimeoutMs = 15000;
    static constexpr int DefaultSilenceTimeoutMs = 600000;
    // Far above what a busy account sends between two ticks of the owner.
    static constexpr int DefaultMaxQueuedLines = 50000;
    static constexpr std::int64_t DefaultMaxQueuedBytes = 16 * 1024 * 1024;

    TTCPClientThread(const QString &host, int port, int connectTimeoutMs = DefaultConnectTimeoutMs);
    ~TTCPClientThread();
    TTCPClientThread(const TTCPClientThread &) = delete;
    TTCPClientThread &operator=(const TTCPClientThread &) = delete;

    void StartWork();
    void StopWork();
    // Drops the current connection and connects again on the link thread.
    void Reconnect();

    // Writes the first Length bytes of Data, or queues what the socket does
    // not take now; the link thread writes the queue in order. True when the
    // bytes were written or queued, false (with a log line) when they cannot go.
    bool SendPoket(const TClientPoket &poket);
    // Appends every received line in arrival order; the caller owns them.
    void GetPoket(TPoketList &poket);
    // Appends every pending log line in the order they were logged.
    void GetLogMessage(QStringList &logMessage);

    bool Active() const { return FActive.load(); }
    TClientState State() const { return FState.load(); }
    const QString &Host() const { return ShieldHost; }
    int Port() const { return ShieldPort; }
    // Bytes accepted by SendPoket and not yet written.
    std::size_t PendingSendBytes() const;

    void SetConnectTimeout(int ms) { FConnectTimeoutMs.store(ms); }
    void SetSilenceTimeout(int ms) { FSilenceTimeoutMs.store(ms); }
    void SetReceiveQueueLimits(int lines, std::int64_t bytes);

    // Logged when the receive queue first overflows between two GetPoket calls.
    static QString QueueFullText();

private:
    struct TPendingSend {
        QByteArray Bytes;
        std::size_t Sent = 0;
    };
    enum class TWaitResult { Ready, Timeout, Stop };

    void Execute();
    void ConnectToHost();
    void CloseConnection();
    void ReceiveData();
    void QueueReceived();
    void CheckSocketTimeOut();
    void FlushSendQueue();
    void DropConnection(TClientState state);
    void DropSendQueueLocked();
    void AddLogMessage(const QString &text);
    void Wake();
    void DrainWake();
    TWaitResult WaitFor(int fd, short events, Clock::time_point deadline);
    QString SendErrorText(int code) const;

    const QString ShieldHost;
    const int ShieldPort;
    std::atomic<int> FConnectTimeoutMs;
    std::atomic<int> FSilenceTimeoutMs{DefaultSilenceTimeoutMs};
    std::atomic<int> FMaxQueuedLines{DefaultMaxQueuedLines};
    std::atomic<std::int64_t> FMaxQueuedBytes{DefaultMaxQueuedBytes};

    std::atomic<bool> FActive{false};
    std::atomic<bool> FStopRequested{false};
    std::atomic<bool> FReconnectRequested{false};
    std::atomic<bool> FSendFailed{false};
    std::atomic<TClientState> FState{TClientState::Idle};
    std::thread FThread;
    int FWakeFd = -1; // eventfd that wakes the link thread for sends, reconnect and stop

    std::mutex LogCriticalSection;
    QStringList LogStringList;
    std::mutex PoketCriticalSection;
    TPoketList PoketList;
    std::int64_t FQueuedBytes = 0;
    bool FQueueFull = false; // dropping until the owner takes the queue

    // Guards ShieldSocket against closing while SendPoket writes, and the queue.
    mutable std::mutex FSendLock;
    int ShieldSocket = -1;
    std::deque<TPendingSend> FSendQueue;
    std::size_t FPendingBytes = 0;

    // Link thread only.
    Clock::time_point TimeOfConnect{};
    bool FSilenceLogged = false;
    TLineAssembler FAssembler;
    TPoketList FReceived;
    QStringList FAssemblerLog;
};

} // namespace zemlar
