// The dispatcher on lines handed to it directly, without a connection.

#include "link/Codec.h"
#include "link/DataRecord.h"
#include "link/Session.h"
#include "link/SessionTexts.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zemlar;

namespace {

const QByteArray Key("0123456789abcdef", 16);
const QString Password = QStringLiteral("secret");

const QString Challenge = QStringLiteral("74185296307418529630741852963074");

QByteArray PasswordKey()
{
    return MD5Digest(TextToBytes(Password));
}

// The server's "auth|grb": its proof of the login challenge, then its own challenge.
QByteArray ProofLine()
{
    return "auth|grb|" + EncryptMessage(PasswordKey(), TextToBytes(Challenge)).mid(1) + "|5555\r\n";
}

QByteArray SessionKeyLine(const QByteArray &key = Key)
{
    return "auth|yes|" + EncryptMessage(PasswordKey(), key) + "\r\n";
}

struct Dispatch {
    TMonitorSession session;
    QStringList log;
    QList<std::pair<int, int>> cells;
    int authFailures = 0;
    int confirms = 0;

    Dispatch()
    {
        session.SetTimerDriven(false);
        TSessionSettings s;
        s.Login = "u";
        s.Password = Password;
        s.ObjectNumbers = {12, 15};
        session.SetSettings(s);
        session.SetChallengeSource([] { return Challenge; });
        session.StartHandshake();
        QObject::connect(&session, &TMonitorSession::logged, [this](const QString &t) { log << t; });
        QObject::connect(&session, &TMonitorSession::channelCellChanged,
                         [this](int i, int image) { cells.append({i, image}); });
        QObject::connect(&session, &TMonitorSession::authorisationFailed, [this] { ++authFailures; });
        QObject::connect(&session, &TMonitorSession::actionConfirmed, [this] { ++confirms; });
    }
    bool Authorise(const QByteArray &key = Key)
    {
        session.DispatchLine(ProofLine());
        session.DispatchLine(SessionKeyLine(key));
        return session.IsAutorised();
    }
    bool Send(const QByteArray &plain) { return session.DispatchLine(EncryptMessage(Key, plain) + "\r\n"); }
};

} // namespace

TEST(SessionDispatch, SessionKeyOnlyAfterThisConnectionsProof)
{
    ASSERT_FALSE(ProofLine().chopped(2).contains("\r\n"));
    struct Case {
        const char *name;
        std::function<void(Dispatch &)> before;
    };
    const std::vector<Case> cases = {
        {"no proof", [](Dispatch &) {}},
        {"proof of the last connection",
         [](Dispatch &d) {
             ASSERT_TRUE(d.Authorise());
             d.session.StartHandshake();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QByteArray &line : {SessionKeyLine(), QByteArray("auth|yes")}) {
            Dispatch d;
            c.before(d);
            EXPECT_TRUE(d.session.DispatchLine(line));
            EXPECT_FALSE(d.session.IsAutorised());
            EXPECT_TRUE(d.session.SessionKey().isEmpty());
            EXPECT_EQ(d.authFailures, 1);
            EXPECT_TRUE(d.log.contains(texts::LogSessionKeyWithoutProof));
        }
    }
    Dispatch ok;
    EXPECT_TRUE(ok.session.DispatchLine(ProofLine()));
    EXPECT_FALSE(ok.session.IsAutorised());
    EXPECT_TRUE(ok.session.DispatchLine(SessionKeyLine()));
    EXPECT_TRUE(ok.session.IsAutorised());
    EXPECT_EQ(ok.session.SessionKey(), Key);
    EXPECT_EQ(ok.authFailures, 0);
}

TEST(SessionDispatch, SessionKeyLinesThatCannotAuthorise)
{
    struct Case {
        const char *name;
        QByteArray line;
        bool failsLogin;
    };
    const QByteArray longKey(256, 'k');
    const std::vector<Case> cases = {
        {"short", "auth|yes", false},
        {"nothing after the keyword", "auth|yes|\r\n", true},
        {"empty key", "auth|yes|" + EncryptMessage(PasswordKey(), QByteArray()) + "\r\n", true},
        {"key over 255 bytes", "auth|yes|" + EncryptMessage(PasswordKey(), longKey) + "\r\n", true},
        {"pad digit 9", "auth|yes|9" + EncryptMessage(PasswordKey(), Key).mid(1) + "\r\n", true},
    };
    for (const Case &c : cases) {
        Dispatch d;
        ASSERT_TRUE(d.session.DispatchLine(ProofLine())) << c.name;
        EXPECT_TRUE(d.session.DispatchLine(c.line)) << c.name;
        EXPECT_FALSE(d.session.IsAutorised()) << c.name;
        EXPECT_EQ(d.authFailures, c.failsLogin ? 1 : 0) << c.name;
    }
    Dispatch ok;
    EXPECT_TRUE(ok.Authorise(QByteArray(255, 'k')));
    EXPECT_EQ(ok.session.SessionKey(), QByteArray(255, 'k'));
}

TEST(SessionDispatch, LinesAfterAuthorisation)
{
    Dispatch d;
    ASSERT_TRUE(d.Authorise());

    // "auth|grb" is no login message any more: its first byte is no digit.
    EXPECT_TRUE(d.session.DispatchLine("auth|grb|x|y\r\n"));
    EXPECT_EQ(d.authFailures, 0);
    EXPECT_EQ(d.log.last(), texts::LogBadPadPrefix + "97" + texts::LogBadPadSuffix);

    EXPECT_FALSE(d.session.DispatchLine("0\r"));
    EXPECT_EQ(d.log.last(), texts::LogBadLength);
    const int logged = d.log.size();
    EXPECT_TRUE(d.session.DispatchLine("0\r\n")); // an enciphered empty text
    EXPECT_EQ(d.log.size(), logged);

    EXPECT_TRUE(d.session.DispatchLine("8ABCDEFGH\r\n")); // pad digit beyond 7
    EXPECT_EQ(d.log.last(), texts::LogBadEnvelope);

    // A "cnev" line ending in "|" carries no event letter.
    EXPECT_TRUE(d.Send("x|12|cnev|"));
    EXPECT_TRUE(d.cells.isEmpty());
    EXPECT_TRUE(d.log.contains(texts::LogBadConnectionEvent));
    EXPECT_TRUE(d.Send("x|12|cnev|c"));
    EXPECT_EQ(d.cells, (QList<std::pair<int, int>>{{0, 2}}));

    // "cobj" with "null" marks nothing but still shows the prefix.
    d.cells.clear();
    EXPECT_TRUE(d.Send("x|u|cobj|null"));
    EXPECT_TRUE(d.cells.isEmpty());
    EXPECT_EQ(d.session.InfoLine(), texts::InfoConnectedObjects);
}

TEST(SessionDispatch, DataPayloadsDoNotFakeEvents)
{
    Dispatch d;
    ASSERT_TRUE(d.Authorise());
    int positions = 0;
    QObject::connect(&d.session, &TMonitorSession::objectPosition, [&] { ++positions; });
    TObjectDataBuild build;
    build.DeviceTime = 40659.5;
    build.Points = {TGeoCoords{55.75L, 37.62L}};
    // Status bytes that spell session keywords.
    build.DeviceStatus = QByteArray("cnev|creidcobj|d", 16);
    const QByteArray payload = BuildObjectDataPayload(build);
    ASSERT_FALSE(payload.isEmpty());
    EXPECT_TRUE(d.Send("x|15|data|" + payload));
    EXPECT_EQ(positions, 1);
    EXPECT_TRUE(d.cells.isEmpty());
    EXPECT_FALSE(d.session.InfoLine().startsWith(texts::InfoConnectedObjects));

    // A data line whose free first byte is 213 is still data, not a channel test.
    EXPECT_TRUE(d.Send("\xD5|15|data|" + payload));
    EXPECT_EQ(positions, 2);
    EXPECT_NE(d.session.InfoLine(), texts::InfoChannelOk);
}

TEST(SessionDispatch, ConfirmationsCountOnlyInsideASession)
{
    Dispatch d;
    EXPECT_FALSE(d.session.DispatchLine("action|confirm\r\n"));
    EXPECT_EQ(d.confirms, 0);
    ASSERT_TRUE(d.Authorise());
    EXPECT_TRUE(d.session.DispatchLine("action|confirm\r\n"));
    EXPECT_EQ(d.confirms, 1);
}
