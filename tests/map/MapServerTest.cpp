// The map server over real sockets: files, methods, names outside the
// folder, the Host check, the loopback binding and the port search.

#include "map/server/MapRequest.h"
#include "map/server/TdmHTTPServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using zemlar::TdmHTTPServer;
using zemlar::TMapRequest;

namespace {

// One parsed reply: the status from the status line, the head up to the first blank line, and the
// body after it. A reply that could not be parsed keeps status 0.
struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    // Matches the header name case-insensitively and returns the trimmed value of the first
    // matching line. Trimming also drops the '\r' that remains after splitting on '\n'. An absent
    // header gives an empty array, so comparing with "" cannot tell absent from empty.
    QByteArray Header(const QByteArray &name) const
    {
        for (const QByteArray &line : head.split('\n')) {
            // Requiring colon > 0 skips lines with no colon, such as the status line, and lines
            // that start with one.
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// A failed ASSERT here returns only from this helper, not from the test that called it.
void WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class MapServerTest : public ::testing::Test
{
protected:
    // Builds top/MAPS/sub and puts two files in top, outside the served root, so the escape tests
    // can check that their text never shows up in a reply. The root ends with a slash.
    // StartOnFreePort hands any error text to the lambda and returns 0 on failure, so the
    // assertion prints the reason.
    void SetUp() override
    {
        ASSERT_TRUE(top.isValid());
        ASSERT_TRUE(QDir(top.path()).mkpath("MAPS/sub"));
        root = top.path() + "/MAPS/";
        WriteFile(top.path() + "/Zemlar_2011_Personal.ini", "secret=1\n");
        WriteFile(top.path() + "/x", "outside\n");
        WriteFile(root + "map_yandex.html", "<html>yandex</html>");
        // The image body is built with an explicit length of 8 bytes plus "data", so the test file
        // holds exactly those binary bytes.
        WriteFile(root + "NormalCarMarker7.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + "data");
        WriteFile(root + "sub/tool.js", "var a = 1;");
        port = server.StartOnFreePort(root, [this](const QString &m) { failure = m; });
        ASSERT_NE(port, 0) << failure.toStdString();
    }

    // Writes the raw bytes and then reads until the server closes the socket, so every case relies
    // on the server closing after one reply.
    Reply Send(const QByteArray &request)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        EXPECT_TRUE(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 3000));
        socket.write(request);
        QByteArray all;
        // Reading inside the wait predicate drains data while the socket is still open. The
        // readAll after the loop collects whatever arrived just before the close.
        const bool closed = QTest::qWaitFor([&] {
            all += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 3000);
        EXPECT_TRUE(closed) << request.toStdString();
        all += socket.readAll();
        Reply r;
        // Without a blank line the whole input counts as head and the body is empty.
        const qsizetype end = all.indexOf("\r\n\r\n");
        r.head = end < 0 ? all : all.left(end);
        r.body = end < 0 ? QByteArray() : all.mid(end + 4);
        // The status is the second space-separated token of the first line: "HTTP/1.1 200 OK"
        // gives 200. A missing token gives 0.
        const QList<QByteArray> first = r.head.split('\n').value(0).split(' ');
        r.status = first.value(1).toInt();
        return r;
    }

    Reply Get(const QByteArray &target, const QByteArray &method = "GET")
    {
        return Send(method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
                    + "\r\n\r\n");
    }

    // Members are destroyed in reverse order, so the server is torn down before the temporary
    // folder it serves is removed.
    QTemporaryDir top;
    QString root;
    TdmHTTPServer server;
    int port = 0;
    QString failure;
};

// The mixed-case and query-string targets still get the files, so lookup ignores letter case and
// drops everything from '?' on.
TEST_F(MapServerTest, ServesFilesWithTypeAndNoCache)
{
    struct Case { QByteArray target; QByteArray body; QByteArray type; };
    const std::vector<Case> cases = {
        {"/map_yandex.html", "<html>yandex</html>", "text/html; charset=utf-8"},
        {"/Map_Yandex.html", "<html>yandex</html>", "text/html; charset=utf-8"},
        {"/NormalCarMarker7.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + "data", "image/png"},
        {"/SUB/Tool.js?x=1", "var a = 1;", "application/javascript; charset=utf-8"},
    };
    for (const Case &c : cases) {
        const Reply r = Get(c.target);
        EXPECT_EQ(r.status, 200) << c.target.toStdString();
        EXPECT_EQ(r.body, c.body) << c.target.toStdString();
        EXPECT_EQ(r.Header("Content-Type"), c.type) << c.target.toStdString();
        EXPECT_EQ(r.Header("Cache-Control"), "no-cache");
        EXPECT_EQ(r.Header("Content-Length"), QByteArray::number(c.body.size()));
        EXPECT_EQ(r.Header("Server"), "ZemlarClientAutoWebServer");
    }
    // Only the HTML page is sent with an inline disposition. The PNG carries no such header.
    EXPECT_EQ(Get("/map_yandex.html").Header("Content-Disposition"), "inline");
    EXPECT_EQ(Get("/NormalCarMarker7.png").Header("Content-Disposition"), "");
}

TEST_F(MapServerTest, HeadSendsHeadersOnly)
{
    // 19 is the length of "<html>yandex</html>": 6 + 6 + 7 bytes. So HEAD reports the full size
    // but sends no body.
    const Reply r = Get("/map_yandex.html", "HEAD");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.Header("Content-Length"), "19");
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(MapServerTest, MissingAndOutsideNamesAreNotFound)
{
    // Every target must be refused, whether it uses encoded dots or slashes, backslashes, a NUL, a
    // drive name or a doubled slash. "/./map_yandex.html" and the directory "/sub" are refused
    // too, so dot segments are rejected rather than resolved.
    const QList<QByteArray> targets = {
        "/", "/nothing.png", "/../Zemlar_2011_Personal.ini", "/%2e%2e/x", "/%2E%2E/x", "/%2F..%2Fx",
        "/..%2fx", "/sub/../../x", "/..\\x", "/%5c..%5cx", "//etc/passwd", "/./map_yandex.html",
        "/sub", "/map_yandex.html%00", "/C:/x"};
    for (const QByteArray &t : targets) {
        const Reply r = Get(t);
        EXPECT_EQ(r.status, 404) << t.toStdString();
        EXPECT_FALSE(r.body.contains("secret")) << t.toStdString();
        EXPECT_FALSE(r.body.contains("outside")) << t.toStdString();
    }
    // The bare root gets a "Cannot process" page, while a plain missing file gets "Not found".
    EXPECT_EQ(Get("/").body, "<b>Error<b><br>Cannot process: /");
    EXPECT_EQ(Get("/nothing.png").body, "<b>Error<b><br>Not found: /nothing.png");
}

TEST_F(MapServerTest, SymlinkLeavingTheRootIsNotFound)
{
    // The link lies inside the root but points at the file above it. The 404 shows that the target
    // is judged where the link leads.
    ASSERT_TRUE(QFile::link(top.path() + "/Zemlar_2011_Personal.ini", root + "link.ini"));
    EXPECT_EQ(Get("/link.ini").status, 404);
}

TEST_F(MapServerTest, OnlyGetAndHeadAreAllowed)
{
    // Each method name is copied into a QByteArray so it can be passed to Get.
    for (const QByteArray m : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        const Reply r = Get("/map_yandex.html", m);
        EXPECT_EQ(r.status, 405) << m.toStdString();
        EXPECT_EQ(r.Header("Allow"), "GET, HEAD");
    }
}

TEST_F(MapServerTest, ForeignHostIsForbidden)
{
    const QByteArray p = QByteArray::number(port);
    struct Case { QByteArray hostLines; int status; };
    const std::vector<Case> cases = {
        {"Host: 127.0.0.1:" + p + "\r\n", 200},
        {"Host: localhost:" + p + "\r\n", 200},
        {"host: LOCALHOST:" + p + "\r\n", 200},
        {"Host: evil.example:" + p + "\r\n", 403},
        {"Host: 127.0.0.1\r\n", 403},
        {"Host: 127.0.0.1:" + QByteArray::number(port + 1) + "\r\n", 403},
        {"", 403},
        {"Host: 127.0.0.1:" + p + "\r\nHost: evil.example\r\n", 403},
    };
    for (const Case &c : cases) {
        const Reply r = Send("GET /map_yandex.html HTTP/1.1\r\n" + c.hostLines + "\r\n");
        EXPECT_EQ(r.status, c.status) << c.hostLines.toStdString();
        if (c.status == 403) {
            EXPECT_FALSE(r.body.contains("yandex"));
        }
    }
}

// The port found must lie between 30001 and 40020.
TEST_F(MapServerTest, ListensOnLoopbackOnly)
{
    EXPECT_TRUE(server.IsHTTPServerRunning());
    EXPECT_EQ(server.GetHTTPServerPort(), port);
    EXPECT_GT(port, 30000);
    EXPECT_LE(port, 40020);
    // Connects from every non-loopback IPv4 address of this machine and expects each attempt to
    // fail. Waiting until the socket leaves the lookup and connecting states ensures the result is
    // final.
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol)
            continue;
        QTcpSocket s;
        s.connectToHost(a, quint16(port));
        const bool settled = QTest::qWaitFor([&] {
            return s.state() != QAbstractSocket::ConnectingState
                   && s.state() != QAbstractSocket::HostLookupState;
        }, 2000);
        EXPECT_TRUE(settled);
        EXPECT_NE(s.state(), QAbstractSocket::ConnectedState) << a.toString().toStdString();
    }
    // The second listen fails while the server holds the port and succeeds after StopServer, which
    // shows the port is released.
    QTcpServer other;
    EXPECT_FALSE(other.listen(QHostAddress::LocalHost, quint16(port)));
    server.StopServer();
    EXPECT_FALSE(server.IsHTTPServerRunning());
    EXPECT_TRUE(other.listen(QHostAddress::LocalHost, quint16(port)));
}

// Each busy client sends only a request line without the closing blank line, so the server keeps
// waiting for the rest. The short wait lets the server take them in before the third client
// arrives.
TEST_F(MapServerTest, AtMostTwoConnectionsAreServedAtOnce)
{
    // Two clients inside their requests hold both places.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    std::vector<std::unique_ptr<QTcpSocket>> busy;
    for (int i = 0; i < TdmHTTPServer::MaxConnections; ++i) {
        busy.push_back(std::make_unique<QTcpSocket>());
        busy.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(busy.back()->waitForConnected(3000));
        busy.back()->write("GET /map_yandex.html HTTP/1.1\r\n");
    }
    QTest::qWait(100);
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.state() == QAbstractSocket::ConnectedState; }, 3000));
    third.write("GET /map_yandex.html HTTP/1.1\r\n" + host + "\r\n");
    QTest::qWait(300);
    // After 300 ms the third client has nothing to read, so it waits while both places are held.
    EXPECT_EQ(third.bytesAvailable(), 0);
    // Aborting one busy client frees a place, and the queued third request is answered.
    busy.front()->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.bytesAvailable() > 0; }, 3000));
    EXPECT_TRUE(third.readAll().startsWith("HTTP/1.1 200 "));
    // The other one kept its place and finishes its request.
    busy.back()->write(host + "\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return busy.back()->bytesAvailable() > 0; }, 3000));
    EXPECT_TRUE(busy.back()->readAll().startsWith("HTTP/1.1 200 "));
}

// Clients that connect and say nothing give their places to a request.
TEST_F(MapServerTest, IdleConnectionsDoNotHoldUpARequest)
{
    // Six silent clients are more than the two serving places, yet the request must be answered
    // within 2 s.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(idle.back()->waitForConnected(3000));
    }
    QTest::qWait(300);
    QElapsedTimer clock;
    clock.start();
    const Reply r = Get("/map_yandex.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<html>yandex</html>");
    EXPECT_LT(clock.elapsed(), 2000);
}

// With every connection it keeps open taken by silent clients, the oldest
// of them makes way for a newcomer.
TEST_F(MapServerTest, TheOldestSilentConnectionMakesWayWhenAllAreTaken)
{
    // Fills every open connection the server keeps, then waits past IdleGraceMs so all of them
    // count as silent.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < TdmHTTPServer::MaxOpenConnections; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(idle.back()->waitForConnected(3000));
    }
    QTest::qWait(TdmHTTPServer::IdleGraceMs + 200);
    QElapsedTimer clock;
    clock.start();
    const Reply r = Get("/map_yandex.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(clock.elapsed(), 2000);
    // The first, oldest client was closed to make room, and the newest one is still connected.
    EXPECT_EQ(idle.front()->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(idle.back()->state(), QAbstractSocket::ConnectedState);
}

// Connections that were opened and closed again without a word must not
// keep the two slots: a real request after them is answered at once, not
// after the idle timeout.
TEST_F(MapServerTest, ClosedIdleConnectionsFreeTheirSlotsAtOnce)
{
    // All six connect before any waits for the others. The wait that follows makes sure every one
    // is connected before they hang up together.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 6; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, quint16(port));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto &s : idle)
            if (s->state() != QAbstractSocket::ConnectedState)
                return false;
        return true;
    }, 3000));
    QTest::qWait(300);
    for (const auto &s : idle)
        s->disconnectFromHost();
    QElapsedTimer clock;
    clock.start();
    const Reply r = Get("/map_yandex.html");
    EXPECT_EQ(r.status, 200);
    EXPECT_LT(clock.elapsed(), 2000);
}

// Sends 20 KB and 60 KB targets in one write each. Both get 431, and the long name is never echoed
// in the body.
TEST_F(MapServerTest, OversizedHeadIsRefusedAlsoWhenItArrivesAtOnce)
{
    for (const qsizetype size : {qsizetype(20 * 1024), qsizetype(60 * 1024)}) {
        const QByteArray name = "/" + QByteArray(size, 'a') + ".png";
        const Reply r = Send("GET " + name + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        EXPECT_EQ(r.status, 431) << size;
        EXPECT_FALSE(r.body.contains("aaaa")) << size;
    }
}

// The answer worked out from the bytes alone, without a server.
class MapRequestTest : public ::testing::Test
{
protected:
    // canonicalFilePath resolves links in the temporary path, so root is the folder's real
    // location.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.path() + "/page.html", "<html></html>");
        root = QFileInfo(dir.path()).canonicalFilePath();
    }

    // Answer depends only on the received bytes, the root and the port. A Status of 0 means the
    // head is not complete yet and more bytes are needed.
    zemlar::TMapAnswer Answer(const QByteArray &received)
    {
        return TMapRequest::Answer(received, root, Port);
    }

    // Pads with an X-Filler header so the whole head, including its final blank line, is exactly
    // headSize bytes. The plain head is 48 bytes, so for 100 the filler gets 100 - 48 - 10 - 4 =
    // 38 'f's: 48 + 10 + 38 + 2 + 2 = 100.
    static QByteArray Request(const QByteArray &target, qsizetype headSize = 0)
    {
        QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\n";
        if (headSize > 0) {
            const QByteArray filler = "X-Filler: ";
            head += filler + QByteArray(headSize - head.size() - filler.size() - 4, 'f') + "\r\n";
        }
        return head + "\r\n";
    }

    // No socket is opened here, so this port does not need to be free.
    static constexpr quint16 Port = 31234;
    QTemporaryDir dir;
    QString root;
};

// A head of exactly MaxHeadSize bytes is accepted and one byte more gives 431. Without a blank
// line, limit - 1 bytes still wait (0), but limit bytes are refused. A second request that follows
// an oversized head does not change the 431.
TEST_F(MapRequestTest, HeadLimitHoldsForEveryRequest)
{
    constexpr qsizetype limit = TMapRequest::MaxHeadSize;
    ASSERT_EQ(Request("/page.html", limit).size(), limit);
    struct Case { QByteArray received; int status; };
    const std::vector<Case> cases = {
        {Request("/page.html"), 200},
        {Request("/page.html", limit), 200},
        {Request("/page.html", limit + 1), 431},
        {Request("/page.html", 64 * 1024), 431},
        {Request("/page.html", 64 * 1024) + "GET / HTTP/1.1\r\n\r\n", 431},
        {Request("/page.html").chopped(2), 0},
        {QByteArray(limit - 1, 'a'), 0},
        {QByteArray(limit, 'a'), 431},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Answer(c.received).Status, c.status) << c.received.size();
}

// The not-found page shows the decoded name HTML-escaped. Names of up to MaxShownNameLength
// characters, counting the slash, appear whole. Longer ones are cut to that many characters plus
// "...". The cut happens before escaping, so "%3C" counts as one character: "/<" plus shown - 2
// 'a's.
TEST_F(MapRequestTest, NotFoundPageRepeatsAShortEscapedName)
{
    const QByteArray prefix = "<b>Error<b><br>Not found: ";
    constexpr qsizetype shown = TMapRequest::MaxShownNameLength;
    struct Case { QByteArray target; QByteArray body; };
    const std::vector<Case> cases = {
        {"/nothing.png", prefix + "/nothing.png"},
        {"/%3Cb%3E.png", prefix + "/&lt;b&gt;.png"},
        {"/" + QByteArray(shown - 1, 'a'), prefix + "/" + QByteArray(shown - 1, 'a')},
        {"/" + QByteArray(shown, 'a'), prefix + "/" + QByteArray(shown - 1, 'a') + "..."},
        {"/" + QByteArray(8000, 'a') + ".png", prefix + "/" + QByteArray(shown - 1, 'a') + "..."},
        {"/%3C" + QByteArray(8000, 'a'), prefix + "/&lt;" + QByteArray(shown - 2, 'a') + "..."},
    };
    for (const Case &c : cases) {
        const zemlar::TMapAnswer a = Answer(Request(c.target));
        EXPECT_EQ(a.Status, 404) << c.target.left(40).toStdString();
        EXPECT_EQ(a.Body, c.body) << c.target.left(40).toStdString();
    }
}

// Occupies ports start + 1 through start + 21, moving on in steps of 50 when a bind fails. Partial
// runs are released by taken.clear().
TEST(MapServerPortTest, TriesConsecutivePortsAndReportsTheLast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Find a run of 22 free ports, then take the first 21 of them.
    int base = 0;
    std::vector<std::unique_ptr<QTcpServer>> taken;
    for (int start = 45000; start < 60000 && !base; start += 50) {
        taken.clear();
        bool ok = true;
        for (int p = start + 1; p <= start + 21 && ok; ++p) {
            auto s = std::make_unique<QTcpServer>();
            ok = s->listen(QHostAddress::LocalHost, quint16(p));
            taken.push_back(std::move(s));
        }
        if (ok)
            base = start;
    }
    ASSERT_NE(base, 0);

    TdmHTTPServer server;
    QString message;
    int calls = 0;
    // The third argument supplies the base of the search. With all 21 ports taken, the server
    // returns 0 and reports one error naming base + 21, the last port it tried.
    const int got = server.StartOnFreePort(dir.path(), [&](const QString &m) { message = m; ++calls; },
                                           [&] { return base; });
    EXPECT_EQ(got, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(message, "HTTPServer Error! Port:" + QString::number(base + 21));
    EXPECT_FALSE(server.IsHTTPServerRunning());

    // With the 21st port freed the search ends there, without a message.
    taken.back()->close();
    calls = 0;
    EXPECT_EQ(server.StartOnFreePort(dir.path(), [&](const QString &) { ++calls; }, [&] { return base; }),
              base + 21);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(server.GetHTTPServerPort(), base + 21);
}

// Port 0 fails even with an existing folder, and a folder that does not exist fails too. Neither
// leaves the server running.
TEST(MapServerPortTest, MissingRootDoesNotStart)
{
    TdmHTTPServer server;
    EXPECT_FALSE(server.StartHTTPServer(0, QDir::tempPath()));
    EXPECT_FALSE(server.StartHTTPServer(40123, "/no/such/folder/"));
    EXPECT_FALSE(server.IsHTTPServerRunning());
}

// Extensions are matched case-insensitively. An unknown extension or none gives
// application/octet-stream.
TEST(MapServerContentTypeTest, ByExtension)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"a.HTML", "text/html; charset=utf-8"}, {"a.htm", "text/html; charset=utf-8"},
        {"a.js", "application/javascript; charset=utf-8"}, {"a.css", "text/css; charset=utf-8"},
        {"a.png", "image/png"}, {"a.gif", "image/gif"}, {"a.JPG", "image/jpeg"},
        {"a.json", "application/json"}, {"a.dat", "application/octet-stream"},
        {"noext", "application/octet-stream"}};
    for (const auto &[name, type] : cases)
        EXPECT_EQ(TMapRequest::ContentTypeFor(name), type) << name.toStdString();
}

} // namespace
