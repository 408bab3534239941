// The session class against the stand-in monitoring server on an ephemeral
// loopback port. Ticks are driven by the test; the server runs in the test's
// event loop, the socket thread in its own.

#include "link/Codec.h"
#include "link/Session.h"
#include "link/SessionTexts.h"

#include "common/StandinSession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>

#include <functional>

using namespace zemlar;
using standin::TConfig;
using standin::TFault;
using standin::TServer;

namespace {

using testkit::Account;
using testkit::Pump;

struct Fixture {
    TConfig config;
    std::unique_ptr<TServer> server;
    TMonitorSession session;
    QStringList infoLines;
    QStringList logLines;
    QList<std::pair<int, int>> cells;
    int stopped = 0;
    int authFailures = 0;
    int askCount = 0;
    bool askAnswer = false;

    explicit Fixture(std::function<void(TConfig &)> tune = {})
    {
        config = testkit::QuietServerConfig();
        if (tune)
            tune(config);
        server = std::make_unique<TServer>(config);
        EXPECT_TRUE(server->Start()) << server->ErrorText().toStdString();

        session.SetTimerDriven(false);
        session.SetConnectTimeout(2000);
        session.SetSettings(testkit::SessionSettingsFor(server->Port(), {12, 20, 99}));
        session.SetAskReconnect([this] {
            ++askCount;
            return askAnswer;
        });
        QObject::connect(&session, &TMonitorSession::infoLineChanged, [this](const QString &t) { infoLines << t; });
        QObject::connect(&session, &TMonitorSession::logged, [this](const QString &t) { logLines << t; });
        QObject::connect(&session, &TMonitorSession::channelCellChanged,
                         [this](int index, int image) { cells.append({index, image}); });
        QObject::connect(&session, &TMonitorSession::sessionStopped, [this] { ++stopped; });
        QObject::connect(&session, &TMonitorSession::authorisationFailed, [this] { ++authFailures; });
    }

    // Ticks (pumping the server between them) until the condition holds.
    bool TickUntil(const std::function<bool()> &done, int maxTicks = 400)
    {
        return testkit::TickUntil(session, done, maxTicks);
    }

    bool LogIn()
    {
        session.ConnectToServer();
        return TickUntil([this] { return session.IsAutorised() && server->AuthorisedConnections() > 0; });
    }
};

} // namespace

TEST(Session, HandshakeSendsAFreshChallengeAndEndsInASession)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    const QString first = f.session.AutorisationMessage();
    EXPECT_EQ(first.size(), 32);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](QChar c) { return c.isDigit(); }));

    ASSERT_TRUE(f.TickUntil([&] { return f.server->SessionTexts().contains("c|kvarnoplit|s|s|cobj|all"); }));
    ASSERT_TRUE(f.TickUntil([&] { return f.session.ServerVersion() == 2; }));
    const QList<standin::TReceivedLine> lines = f.server->Received();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].Raw, "CE|kvarnoplit|" + first.toLatin1());
    EXPECT_TRUE(lines[1].Raw.startsWith("CE|grb|kvarnoplit|"));
    EXPECT_EQ(lines[2].Raw, "CE|kvarnoplit|keyok");
    EXPECT_EQ(f.session.SessionKey().isEmpty(), false);
    EXPECT_TRUE(f.infoLines.contains(texts::InfoConnecting));
    EXPECT_TRUE(f.infoLines.contains(texts::InfoAuthorised));
    EXPECT_TRUE(f.infoLines.contains(texts::InfoSessionKey));
    EXPECT_TRUE(f.logLines.contains("Авторизация пройдена"));
    EXPECT_TRUE(f.logLines.contains("Получен сессионный ключ"));

    f.session.Disconnect();
    ASSERT_TRUE(f.LogIn());
    EXPECT_NE(f.session.AutorisationMessage(), first);
}

TEST(Session, WrongProofEndsTheConnectionWithoutRetry)
{
    Fixture f([](TConfig &c) { c.Faults = TFault::WrongProof; });
    f.askAnswer = true;
    f.session.ConnectToServer();
    ASSERT_TRUE(f.TickUntil([&] { return f.authFailures > 0; }));
    EXPECT_FALSE(f.session.HasConnection());
    EXPECT_FALSE(f.session.IsAutorised());
    EXPECT_EQ(f.session.InfoLine(), texts::InfoAuthError);
    EXPECT_EQ(f.stopped, 1);
    EXPECT_TRUE(f.logLines.contains("Ошибка авторизации"));
    for (int i = 0; i < 20; ++i)
        f.TickUntil([] { return true; }, 1);
    EXPECT_EQ(f.askCount, 0);
    EXPECT_EQ(f.server->ConnectionCount(), 1);
}

TEST(Session, ServerThatSkipsTheProofGetsTheAuthorisationFailure)
{
    Fixture f([](TConfig &c) { c.Faults = TFault::SkipProof; });
    f.askAnswer = true;
    f.session.ConnectToServer();
    ASSERT_TRUE(f.TickUntil([&] { return f.authFailures > 0; }));
    EXPECT_FALSE(f.session.IsAutorised());
    EXPECT_TRUE(f.session.SessionKey().isEmpty());
    EXPECT_FALSE(f.session.HasConnection());
    EXPECT_EQ(f.session.InfoLine(), texts::InfoAuthError);
    EXPECT_TRUE(f.logLines.contains(texts::LogAuthError));
    EXPECT_FALSE(f.infoLines.contains(texts::InfoSessionKey));
    EXPECT_EQ(f.askCount, 0);
    // The key was never acknowledged.
    for (int i = 0; i < 600 && f.server->OpenConnections() > 0; ++i)
        Pump();
    EXPECT_EQ(f.server->OpenConnections(), 0);
    for (const standin::TReceivedLine &line : f.server->Received())
        EXPECT_FALSE(line.Raw.endsWith("|keyok"));
    EXPECT_EQ(f.server->AuthorisedConnections(), 0);
}

TEST(Session, ProofHoldingABarIsAccepted)
{
    // A challenge whose proof, escape included, still holds a "|".
    const QByteArray key = MD5Digest(TextToBytes(Account));
    QString challenge;
    for (qint64 n = 10'000'000'000'000'000LL; challenge.isEmpty(); ++n) {
        const QString candidate = QString::number(n) + QStringLiteral("0000000000000");
        const QByteArray proof = EncryptMessage(key, TextToBytes(candidate)).mid(1);
        if (proof.contains('|') && !proof.contains("\r\n"))
            challenge = candidate;
    }
    Fixture f;
    f.session.SetChallengeSource([&] { return challenge; });
    ASSERT_TRUE(f.LogIn());
    EXPECT_EQ(f.authFailures, 0);
}

TEST(Session, ChannelTestIsAnsweredAndResetsTheWatchdog)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    // The answer to the object list request first: it sets the line too.
    ASSERT_TRUE(f.TickUntil([&] { return f.session.InfoLine().startsWith(texts::InfoConnectedObjects); }));
    for (int i = 0; i < 10; ++i)
        f.session.Tick();
    ASSERT_GE(f.session.WatchdogCount(), 10);
    EXPECT_EQ(f.server->SendChannelTest(), 1);
    ASSERT_TRUE(f.TickUntil([&] { return f.server->ChannelTestReplies() == 1; }));
    EXPECT_LE(f.session.WatchdogCount(), 2);
    EXPECT_EQ(f.session.InfoLine(), texts::InfoChannelOk);
    bool sawReply = false;
    for (const auto &line : f.server->Received())
        sawReply = sawReply || line.Raw == "0";
    EXPECT_TRUE(sawReply);
    // Five ticks after the test the line changes to waiting for data.
    ASSERT_TRUE(f.TickUntil([&] { return f.session.WatchdogCount() >= 5; }));
    EXPECT_EQ(f.session.InfoLine(), texts::InfoWaitingData);
}

TEST(Session, ObjectListEventsAndReid)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    // Configured 12, 20, 99; the server has 12, 15, 20 on line.
    ASSERT_TRUE(f.TickUntil([&] { return f.session.InfoLine().startsWith(texts::InfoConnectedObjects); }));
    EXPECT_EQ(f.session.InfoLine(), " Подключен  12 20");
    EXPECT_EQ(f.cells, (QList<std::pair<int, int>>{{0, 2}, {1, 2}}));

    f.cells.clear();
    f.server->SendConnectionEvent(12, false);
    ASSERT_TRUE(f.TickUntil([&] { return !f.cells.isEmpty(); }));
    EXPECT_EQ(f.cells.first(), std::make_pair(0, 0));
    EXPECT_EQ(f.session.InfoLine(), " Отключился объект № 12");
    f.server->SendConnectionEvent(20, true);
    ASSERT_TRUE(f.TickUntil([&] { return f.cells.size() == 2; }));
    EXPECT_EQ(f.cells.last(), std::make_pair(1, 2));
    EXPECT_EQ(f.session.InfoLine(), " Подключился объект № 20");

    const auto requests = [&] { return f.server->SessionTexts().count("c|kvarnoplit|s|s|cobj|all"); };
    EXPECT_EQ(requests(), 1);
    f.server->SendReid();
    ASSERT_TRUE(f.TickUntil([&] { return requests() == 2; }));
}

TEST(Session, DataRecordsReachThePositionStatusAndTimeOutputs)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    QList<std::tuple<int, TCoordStamp, int>> positions;
    QList<std::pair<int, TObjectStatus>> statuses;
    QList<std::pair<int, double>> times;
    QObject::connect(&f.session, &TMonitorSession::objectPosition,
                     [&](int n, const TCoordStamp &p, const TObjectStatus &, const QList<TCoordStamp> &all) {
                         positions.append({n, p, int(all.size())});
                     });
    QObject::connect(&f.session, &TMonitorSession::objectStatus,
                     [&](int n, const TObjectStatus &s) { statuses.append({n, s}); });
    QObject::connect(&f.session, &TMonitorSession::objectTime, [&](int n, double t) { times.append({n, t}); });

    TObjectDataBuild build;
    build.DeviceTime = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(10, 0, 0)));
    build.Points = {TGeoCoords{55.75L, 37.62L}, TGeoCoords{55.7501L, 37.6201L}, TGeoCoords{55.7502L, 37.6203L}};
    build.DeviceStatus = QByteArray("\x0E\x11\x00\x00\x04\x00\x10\x03\xFF\x00\x00\x00", 12);
    ASSERT_EQ(f.server->SendObjectData(12, build), 1);
    ASSERT_TRUE(f.TickUntil([&] { return !positions.isEmpty(); }));
    const auto &[number, newest, count] = positions.first();
    EXPECT_EQ(number, 12);
    EXPECT_EQ(count, 3);
    EXPECT_NEAR(double(newest.GeoCoords.Latitude), 55.7502, 2e-5);
    EXPECT_NEAR(double(newest.GeoCoords.Longitude), 37.6203, 2e-5);
    EXPECT_NEAR(newest.DT, build.DeviceTime + 4.0 / 86400, 1e-7); // two extra points, 2 s apart
    ASSERT_EQ(statuses.size(), 1);
    EXPECT_TRUE(statuses[0].second.DataIsValid);
    EXPECT_EQ(statuses[0].second.ExOut2, 1);
    EXPECT_NEAR(statuses[0].second.BoardVoltage, 22.08578, 1e-9);

    TObjectDataBuild timeOnly = build;
    timeOnly.Points.clear();
    ASSERT_EQ(f.server->SendObjectData(20, timeOnly), 1);
    ASSERT_TRUE(f.TickUntil([&] { return !times.isEmpty(); }));
    EXPECT_EQ(times.first().first, 20);
    EXPECT_NEAR(times.first().second, build.DeviceTime, 1e-7);
    EXPECT_EQ(positions.size(), 1);

    // Records of objects that are not configured change nothing.
    ASSERT_EQ(f.server->SendObjectData(15, build), 1);
    for (int i = 0; i < 20; ++i)
        f.TickUntil([] { return true; }, 1);
    EXPECT_EQ(positions.size(), 1);
}

TEST(Session, WatchdogKeepsTheLinkAtTick90AndDropsItAt91)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    f.server->SendChannelTest();
    ASSERT_TRUE(f.TickUntil([&] { return f.server->ChannelTestReplies() == 1; }));
    Pump(50);
    f.session.Tick();
    while (f.session.WatchdogCount() < 90)
        f.session.Tick();
    EXPECT_TRUE(f.session.HasConnection());
    EXPECT_EQ(f.askCount, 0);

    f.askAnswer = true;
    int flows = 0;
    f.session.SetReconnectFlow([&] {
        ++flows;
        f.session.ConnectToServer();
    });
    f.session.Tick();
    EXPECT_EQ(f.askCount, 1);
    EXPECT_EQ(flows, 1);
    EXPECT_TRUE(f.infoLines.contains(texts::InfoConnectionLost));
    EXPECT_EQ(f.stopped, 1);
    // Yes ran the connect flow again: a second connection logs in.
    ASSERT_TRUE(f.TickUntil([&] { return f.server->AuthorisedConnections() >= 1 && f.session.IsAutorised() &&
                                         f.server->ConnectionCount() == 2; }));
}

TEST(Session, RefusedConnectIsReportedAtOnce)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now

    Fixture f;
    TSessionSettings s = f.session.Settings();
    s.DataServerPort = port;
    f.session.SetSettings(s);
    f.session.ConnectToServer();
    ASSERT_TRUE(f.TickUntil([&] { return f.askCount > 0; }, 40)); // well before the 91-tick watchdog
    EXPECT_EQ(f.session.InfoLine(), texts::InfoConnectError);
    EXPECT_FALSE(f.session.HasConnection());
    EXPECT_EQ(f.stopped, 1);
}

TEST(Session, CommandsGoOutOnlyInsideASession)
{
    Fixture f;
    EXPECT_FALSE(f.session.SendEnciphered(RelayCommandText(Account, 12, "unlock3")));
    ASSERT_TRUE(f.LogIn());
    int confirms = 0;
    QObject::connect(&f.session, &TMonitorSession::actionConfirmed, [&] { ++confirms; });
    ASSERT_TRUE(f.session.SendEnciphered(RelayCommandText(Account, 12, "unlock3")));
    ASSERT_TRUE(f.TickUntil([&] { return f.server->SessionTexts().contains("c|kvarnoplit|o|12|cmd|unlock3"); }));
    ASSERT_TRUE(f.TickUntil([&] { return confirms == 1; }));
}

TEST(Session, TheTickDoesNotRunInsideItself)
{
    Fixture f;
    ASSERT_TRUE(f.LogIn());
    int nestedTicks = 0;
    int confirms = 0;
    // A box shown for a confirmation runs an event loop inside the tick; a
    // tick that fires there must return without touching the connection.
    QObject::connect(&f.session, &TMonitorSession::actionConfirmed, [&] {
        ++confirms;
        const int before = f.session.WatchdogCount();
        f.session.Tick();
        nestedTicks += f.session.WatchdogCount() != before;
        EXPECT_TRUE(f.session.HasConnection());
    });
    ASSERT_TRUE(f.session.SendEnciphered(RelayCommandText(Account, 12, "lock")));
    ASSERT_TRUE(f.TickUntil([&] { return confirms == 1; }));
    EXPECT_EQ(nestedTicks, 0);
    EXPECT_TRUE(f.session.HasConnection());
}
