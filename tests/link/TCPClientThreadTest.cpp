#include "link/TCPClientThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace zemlar;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto Deadline = 5s;

bool WaitUntil(const std::function<bool()> &done, Clock::duration limit = Deadline)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A listener on 127.0.0.1 made by the test, served from the test's own thread.
class TLoopbackServer {
public:
    explicit TLoopbackServer(int backlog = 8, int receiveBuffer = 0)
    {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0)
            ::setsockopt(FListen, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(FListen, backlog);
        socklen_t length = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&addr), &length);
        FPort = ntohs(addr.sin_port);
    }
    ~TLoopbackServer()
    {
        for (int fd : FPeers)
            ::close(fd);
        if (FListen >= 0)
            ::close(FListen);
    }

    int Port() const { return FPort; }
    int Peer() const { return FPeers.empty() ? -1 : FPeers.back(); }

    bool Accept()
    {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        const int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return false;
        FPeers.push_back(fd);
        return true;
    }

    // Reads exactly count bytes from fd, or what came before the deadline.
    static std::string Read(int fd, std::size_t count, Clock::duration limit = Deadline)
    {
        std::string out;
        std::vector<char> buffer(1 << 16);
        const auto end = Clock::now() + limit;
        while (out.size() < count && Clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            const ssize_t n = ::recv(fd, buffer.data(), std::min(buffer.size(), count - out.size()), 0);
            if (n <= 0)
                break;
            out.append(buffer.data(), n);
        }
        return out;
    }

    // True when the peer closed fd (a read returns 0) before the deadline.
    static bool SeesClose(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1)
            return false;
        char c;
        return ::recv(fd, &c, 1, 0) == 0;
    }

    void Send(const std::string &bytes) { ASSERT_EQ(::send(Peer(), bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }

    void ClosePeer(bool reset)
    {
        const int fd = Peer();
        if (reset) {
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(fd);
        FPeers.pop_back();
    }

    int ListenFd() const { return FListen; }

private:
    int FListen = -1;
    int FPort = 0;
    std::vector<int> FPeers;
};

// A port bound but not listening: connects to it are refused, and no other
// test can take it meanwhile.
struct TRefusingPort {
    int Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Port = 0;
    TRefusingPort()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        ::getsockname(Fd, reinterpret_cast<sockaddr *>(&addr), &length);
        Port = ntohs(addr.sin_port);
    }
    ~TRefusingPort() { ::close(Fd); }
};

// Keeps every log line of the client; GetLogMessage hands each line over once.
struct TLogTap {
    TTCPClientThread &Client;
    QStringList All;

    QStringList &Pull()
    {
        Client.GetLogMessage(All);
        return All;
    }
    bool WaitFor(const QString &line, Clock::duration limit = Deadline)
    {
        return WaitUntil([&] { return Pull().contains(line); }, limit);
    }
    int CountStartingWith(const QString &prefix)
    {
        Pull();
        return static_cast<int>(std::count_if(All.begin(), All.end(), [&](const QString &s) { return s.startsWith(prefix); }));
    }
};

TClientPoket MakePoket(const std::string &bytes)
{
    return TClientPoket{QByteArray::fromStdString(bytes)};
}

std::vector<std::string> CollectLines(TTCPClientThread &client, std::size_t count)
{
    std::vector<std::string> lines;
    WaitUntil([&] {
        TPoketList got;
        client.GetPoket(got);
        for (const TClientPoket &p : got)
            lines.push_back(p.Data.toStdString());
        return lines.size() >= count;
    });
    return lines;
}

QString StartedText(int port)
{
    return QStringLiteral("Клиент запущен (порт 127.0.0.1:%1)").arg(port);
}

TEST(TCPClientThread, StartConnectStopLogsInOrder)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    TLogTap log{client, {}};
    EXPECT_EQ(log.Pull(), QStringList{"Объект клиента создан"});
    EXPECT_EQ(client.State(), TClientState::Idle);

    client.StartWork();
    EXPECT_TRUE(client.Active());
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));
    ASSERT_TRUE(log.WaitFor(StartedText(server.Port())));

    client.StopWork();
    EXPECT_FALSE(client.Active());
    EXPECT_EQ(client.State(), TClientState::Closed);
    EXPECT_TRUE(TLoopbackServer::SeesClose(server.Peer()));
    EXPECT_EQ(log.Pull(), (QStringList{"Объект клиента создан", "Поток клиента запущен", StartedText(server.Port()),
                                       "Клиент остановлен"}));
}

TEST(TCPClientThread, StartTwiceAndStopTwiceOnlyLogTheirRefusal)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    TLogTap log{client, {}};
    client.StopWork();
    EXPECT_EQ(log.Pull().last(), "Stop : Клиент уже остановлен!");

    client.StartWork();
    client.StartWork();
    EXPECT_EQ(log.CountStartingWith("Start : Клиент уже запущен!"), 1);
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(log.WaitFor(StartedText(server.Port())));
    EXPECT_EQ(log.CountStartingWith("Поток клиента запущен"), 1);

    client.StopWork();
    client.StopWork();
    log.Pull();
    ASSERT_GE(log.All.size(), 2);
    EXPECT_EQ(log.All[log.All.size() - 2], "Клиент остановлен");
    EXPECT_EQ(log.All.last(), "Stop : Клиент уже остановлен!");
    EXPECT_EQ(log.CountStartingWith("Клиент остановлен"), 1);
}

TEST(TCPClientThread, EmptyQueuesAppendNothing)
{
    TTCPClientThread client("127.0.0.1", 1);
    QStringList first;
    client.GetLogMessage(first);
    ASSERT_EQ(first, QStringList{"Объект клиента создан"});

    QStringList lines{"kept"};
    client.GetLogMessage(lines);
    EXPECT_EQ(lines, QStringList{"kept"});

    TPoketList pokets;
    pokets.push_back(MakePoket("kept\r\n"));
    client.GetPoket(pokets);
    ASSERT_EQ(pokets.size(), 1u);
    EXPECT_EQ(pokets.front().Data, "kept\r\n");
}

TEST(TCPClientThread, ReceivesJoinedAndSplitLinesInOrder)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    client.StartWork();
    ASSERT_TRUE(server.Accept());

    server.Send("L1\r\nL2\r\n");
    for (const char *part : {"Par", "t3\r", "\nTai"}) {
        server.Send(part);
        std::this_thread::sleep_for(10ms);
    }
    server.Send("l\r\n");
    EXPECT_EQ(CollectLines(client, 4), (std::vector<std::string>{"L1\r\n", "L2\r\n", "Part3\r\n", "Tail\r\n"}));
    client.StopWork();
}

struct TQueueBoundCase {
    const char *Name;
    int MaxLines;
    std::int64_t MaxBytes;
    int Sent; // numbered lines of 8 bytes, fewer than twice the kept ones
    int Kept;
};

TEST(TCPClientThread, ReceiveQueueKeepsTheOldestLinesUntilTheOwnerTakesIt)
{
    const std::vector<TQueueBoundCase> cases = {
        {"DefaultCount", TTCPClientThread::DefaultMaxQueuedLines, TTCPClientThread::DefaultMaxQueuedBytes,
         TTCPClientThread::DefaultMaxQueuedLines + 10000, TTCPClientThread::DefaultMaxQueuedLines},
        {"Count", 10, 1 << 20, 15, 10},
        {"Bytes", 1000, 7000, 1500, 875},
    };
    auto numbered = [](int from, int to) {
        std::string lines;
        char text[16];
        for (int i = from; i < to; ++i) {
            std::snprintf(text, sizeof text, "%06d\r\n", i);
            lines += text;
        }
        return lines;
    };
    for (const TQueueBoundCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TLoopbackServer server;
        TTCPClientThread client("127.0.0.1", server.Port());
        client.SetReceiveQueueLimits(c.MaxLines, c.MaxBytes);
        TLogTap log{client, {}};
        client.StartWork();
        ASSERT_TRUE(server.Accept());
        server.Send(numbered(0, c.Sent));
        ASSERT_TRUE(log.WaitFor(TTCPClientThread::QueueFullText()));

        TPoketList kept;
        client.GetPoket(kept);
        std::string joined;
        for (const TClientPoket &p : kept)
            joined += p.Data.toStdString();
        EXPECT_EQ(kept.size(), std::size_t(c.Kept));
        EXPECT_TRUE(joined == numbered(0, c.Kept));

        // Taken: the queue accepts again; the rest of the flood was dropped
        // without another log line.
        server.Send("after\r\n");
        EXPECT_TRUE(WaitUntil([&] {
            TPoketList got;
            client.GetPoket(got);
            return !got.empty() && got.back().Data == "after\r\n";
        }));
        EXPECT_EQ(log.CountStartingWith(TTCPClientThread::QueueFullText()), 1);
        client.StopWork();
    }
}

TEST(TCPClientThread, SendsRightAfterStartAndWhenConnected)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    client.StartWork();
    // Possibly still connecting: the bytes wait for the connection.
    EXPECT_TRUE(client.SendPoket(MakePoket("CE|login|hash\r\n")));
    ASSERT_TRUE(server.Accept());
    EXPECT_EQ(TLoopbackServer::Read(server.Peer(), 15), "CE|login|hash\r\n");

    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));
    EXPECT_TRUE(client.SendPoket(MakePoket("second\r\n")));
    EXPECT_TRUE(client.SendPoket(MakePoket("third\r\n")));
    EXPECT_EQ(TLoopbackServer::Read(server.Peer(), 15), "second\r\nthird\r\n");
    client.StopWork();
}

TEST(TCPClientThread, LargeSendBeyondTheSocketBuffersArrivesWholeAndInOrder)
{
    TLoopbackServer server(8, 4096);
    TTCPClientThread client("127.0.0.1", server.Port());
    client.StartWork();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));

    constexpr int Records = 400;
    std::string expected;
    expected.reserve(std::size_t(Records) * TClientPoket::DataSize);
    for (int r = 0; r < Records; ++r) {
        TClientPoket poket{QByteArray(TClientPoket::DataSize, Qt::Uninitialized)};
        for (int i = 0; i < TClientPoket::DataSize; ++i)
            poket.Data[i] = static_cast<char>((r * 7 + i / 251 + i) & 0xff);
        ASSERT_TRUE(client.SendPoket(poket)) << r;
        expected.append(poket.Data.constData(), poket.Length());
    }
    // The peer reads nothing yet, so most of it waits in the queue.
    EXPECT_GT(client.PendingSendBytes(), 0u);

    const std::string got = TLoopbackServer::Read(server.Peer(), expected.size(), 30s);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
    EXPECT_TRUE(WaitUntil([&] { return client.PendingSendBytes() == 0; }));
    client.StopWork();
}

struct TCloseCase {
    const char *Name;
    bool Reset;
    int Error;
};

class TCPClientThreadServerClose : public ::testing::TestWithParam<TCloseCase> {};

TEST_P(TCPClientThreadServerClose, IsLoggedOnceAndReadingStops)
{
    const TCloseCase &c = GetParam();
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    TLogTap log{client, {}};
    client.StartWork();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));
    if (!c.Reset) {
        server.Send("bye\r\n");
        EXPECT_EQ(CollectLines(client, 1), std::vector<std::string>{"bye\r\n"});
    }
    server.ClosePeer(c.Reset);

    const QString line = QStringLiteral("Ошибка приема данных. ") + FormatSystemError(c.Error);
    ASSERT_TRUE(log.WaitFor(line)) << log.All.join('\n').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return client.State() == TClientState::Closed; }));
    // The old client said this every 100 ms; now it stays one line.
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(log.CountStartingWith("Ошибка приема данных. "), 1);

    EXPECT_FALSE(client.SendPoket(MakePoket("late\r\n")));
    EXPECT_EQ(log.Pull().last(), QStringLiteral("WriteDataMessageToClient : Соединение \"127.0.0.1\" отправка даных. ") +
                                     FormatSystemError(ENOTCONN));
    client.StopWork();
    EXPECT_EQ(log.Pull().last(), "Клиент остановлен");
}

INSTANTIATE_TEST_SUITE_P(Table, TCPClientThreadServerClose,
                         ::testing::Values(TCloseCase{"OrderlyClose", false, 0},
                                           TCloseCase{"Reset", true, ECONNRESET}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST(TCPClientThread, RefusedConnectIsLoggedAtOnceAndFails)
{
    const TRefusingPort refusing;
    const int port = refusing.Port;
    TTCPClientThread client("127.0.0.1", port); // default 15 s budget: the refusal must not wait for it
    TLogTap log{client, {}};
    const auto start = Clock::now();
    client.StartWork();
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Failed; }, 5s));
    EXPECT_LT(Clock::now() - start, 5s);
    EXPECT_TRUE(log.WaitFor(QStringLiteral("Ошибка подключения: ") + FormatSystemError(ECONNREFUSED)));
    EXPECT_FALSE(log.Pull().contains(StartedText(port)));
    EXPECT_TRUE(client.Active());

    EXPECT_FALSE(client.SendPoket(MakePoket("x\r\n")));
    client.StopWork();
    EXPECT_EQ(log.Pull().last(), "Клиент остановлен");
}

// A listener with a full accept queue drops further SYNs, so a connect hangs.
struct TBlackHole {
    TLoopbackServer Server{0};
    std::vector<int> Fillers;
    TBlackHole()
    {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<std::uint16_t>(Server.Port()));
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            Fillers.push_back(fd);
        }
        std::this_thread::sleep_for(20ms);
    }
    ~TBlackHole()
    {
        for (int fd : Fillers)
            ::close(fd);
    }
};

TEST(TCPClientThread, ConnectGivesUpAfterItsTimeout)
{
    TBlackHole hole;
    TTCPClientThread client("127.0.0.1", hole.Server.Port(), 300);
    TLogTap log{client, {}};
    client.StartWork();
    EXPECT_EQ(client.State(), TClientState::Connecting);
    // Queued while connecting, dropped with the connection that never came.
    EXPECT_TRUE(client.SendPoket(MakePoket("queued\r\n")));
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Failed; }));
    EXPECT_TRUE(log.Pull().contains(QStringLiteral("Ошибка подключения: ") + FormatSystemError(ETIMEDOUT)));
    EXPECT_TRUE(log.All.contains("Не удалось отправить пакет полностью: на отправку8 байт. Удалось отправлено 0байт."));
    EXPECT_EQ(client.PendingSendBytes(), 0u);
    client.StopWork();
}

TEST(TCPClientThread, StopWorkDoesNotWaitForAPendingConnect)
{
    TBlackHole hole;
    TTCPClientThread client("127.0.0.1", hole.Server.Port(), 60000);
    client.StartWork();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(client.State(), TClientState::Connecting);
    const auto start = Clock::now();
    client.StopWork();
    EXPECT_LT(Clock::now() - start, 10s);
    EXPECT_EQ(client.State(), TClientState::Closed);
}

TEST(TCPClientThread, DestroyWithoutStopWorkJoinsTheThread)
{
    TBlackHole hole;
    auto client = std::make_unique<TTCPClientThread>("127.0.0.1", hole.Server.Port(), 60000);
    client->StartWork();
    const auto start = Clock::now();
    client.reset();
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(TCPClientThread, HostNameIsLookedUp)
{
    TLoopbackServer server;
    TTCPClientThread client("localhost", server.Port());
    TLogTap log{client, {}};
    client.StartWork();
    ASSERT_TRUE(server.Accept());
    EXPECT_TRUE(log.WaitFor(QStringLiteral("Клиент запущен (порт localhost:%1)").arg(server.Port())));
    EXPECT_TRUE(log.All.contains("Адрес хоста localhost: 127.0.0.1"));
    client.StopWork();
}

TEST(TCPClientThread, BadHostNameFailsWithinTheConnectBudget)
{
    TTCPClientThread client("no-such-host.invalid", 5000, 500);
    TLogTap log{client, {}};
    client.StartWork();
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Failed; }));
    EXPECT_EQ(log.CountStartingWith("Ошибка, неверное DNS-имя no-such-host.invalid: Ошибка № "), 1);
    client.StopWork();
}

TEST(TCPClientThread, SilenceIsLoggedOncePerPeriod)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    client.SetSilenceTimeout(100);
    TLogTap log{client, {}};
    const QString silence = "CheckSocketTimeOut : Превышение по таймауту. Будет произведен разрыв соединения";
    client.StartWork();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(log.WaitFor(silence));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(log.CountStartingWith(silence), 1);

    server.Send("ping\r\n");
    EXPECT_EQ(CollectLines(client, 1), std::vector<std::string>{"ping\r\n"});
    EXPECT_TRUE(WaitUntil([&] { return log.CountStartingWith(silence) == 2; }));
    EXPECT_EQ(client.State(), TClientState::Connected);
    client.StopWork();
}

TEST(TCPClientThread, ReconnectOpensAFreshConnection)
{
    TLoopbackServer server;
    TTCPClientThread client("127.0.0.1", server.Port());
    TLogTap log{client, {}};
    client.StartWork();
    ASSERT_TRUE(server.Accept());
    const int first = server.Peer();
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));

    client.Reconnect();
    EXPECT_TRUE(TLoopbackServer::SeesClose(first));
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(WaitUntil([&] { return client.State() == TClientState::Connected; }));
    EXPECT_TRUE(client.SendPoket(MakePoket("again\r\n")));
    EXPECT_EQ(TLoopbackServer::Read(server.Peer(), 7), "again\r\n");
    server.Send("back\r\n");
    EXPECT_EQ(CollectLines(client, 1), std::vector<std::string>{"back\r\n"});
    EXPECT_EQ(log.CountStartingWith(StartedText(server.Port())), 2);
    client.StopWork();
}

struct TRefusedSendCase {
    const char *Name;
    qsizetype Length;
    QString Log;
};

TEST(TCPClientThread, SendsThatCannotGoAreRefused)
{
    const std::vector<TRefusedSendCase> cases = {
        {"LengthAboveRecord", TClientPoket::DataSize + 1, "SendPoket : Неверная длина пакета 32769"},
        {"NotStarted", 5,
         QStringLiteral("WriteDataMessageToClient : Соединение \"127.0.0.1\" отправка даных. ") + FormatSystemError(ENOTCONN)},
    };
    for (const TRefusedSendCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTCPClientThread client("127.0.0.1", 1);
        TLogTap log{client, {}};
        EXPECT_FALSE(client.SendPoket(TClientPoket{QByteArray(c.Length, 'a')}));
        EXPECT_EQ(log.Pull().last(), c.Log);
    }
    TTCPClientThread client("127.0.0.1", 1);
    EXPECT_TRUE(client.SendPoket(MakePoket("")));
}

} // namespace
