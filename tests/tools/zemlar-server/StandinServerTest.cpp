// The stand-in server driven by a scripted client over a real socket. The
// client side is written from the client's algorithms with the codec alone.

#include "StandinLines.h"
#include "StandinServer.h"

#include "link/ClientPoket.h"
#include "link/Codec.h"
#include "link/DataRecord.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <optional>

using namespace zemlar;
using namespace zemlar::standin;

namespace {

constexpr int Timeout = 3000; // ms; every wait ends as soon as its condition holds

class TScriptClient {
public:
    enum class TLogin { Ok, WrongProof, Refused };

    explicit TScriptClient(quint16 port)
    {
        FSocket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(QTest::qWaitFor([&] { return FSocket.state() == QAbstractSocket::ConnectedState; }, Timeout));
    }

    void Send(const QByteArray &text)
    {
        FSocket.write(text + "\r\n");
        FSocket.flush();
    }
    void SendEnciphered(const QByteArray &plain) { Send(EncryptMessage(SessionKey, plain)); }

    // The next line without its CR LF.
    std::optional<QByteArray> Next(int timeoutMs = Timeout)
    {
        // A closed connection brings no more lines.
        (void)QTest::qWaitFor(
            [&] {
                Pump();
                return !FLines.isEmpty() || FSocket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        Pump();
        if (FLines.isEmpty())
            return std::nullopt;
        return FLines.takeFirst();
    }

    // The next session line deciphered.
    std::optional<QByteArray> NextSession(int timeoutMs = Timeout)
    {
        const auto line = Next(timeoutMs);
        if (!line)
            return std::nullopt;
        return DecryptMessage(SessionKey, *line);
    }

    // Every line that arrives within the time.
    QList<QByteArray> Collect(int ms)
    {
        QTest::qWait(ms);
        Pump();
        return std::exchange(FLines, {});
    }

    bool WaitClosed()
    {
        return QTest::qWaitFor([&] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, Timeout);
    }

    // The client's handshake: login request, proof check and answer, session key, key acknowledgement.
    TLogin Login(const QString &login, const QString &password, bool correctAnswer = true)
    {
        const QByteArray passwordKey = MD5Digest(TextToBytes(password));
        // A fixed challenge whose proof the client can read.
        QByteArray challenge = "74185296307418529630741852963074";
        for (int i = 0;; ++i) {
            const QByteArray proof = EncryptMessage(passwordKey, challenge).mid(1);
            if (!proof.contains('|') && !proof.contains("\r\n"))
                break;
            challenge = QByteArray::number(i).rightJustified(32, '7');
        }
        TClientPoket poket;
        TextToAnsiBytes(poket, "CE|" + login + "|" + BytesToText(challenge));
        Send(poket.Data);

        const auto grb = Next();
        if (!grb)
            return TLogin::Refused;
        EXPECT_TRUE(grb->startsWith("auth|grb|"));
        const QByteArray rest = grb->mid(9);
        const QByteArray proof = rest.left(rest.indexOf('|'));
        const QByteArray serverChallenge = rest.mid(rest.indexOf('|') + 1);
        if (proof != EncryptMessage(passwordKey, challenge).mid(1))
            return TLogin::WrongProof;
        QByteArray answer = EncryptMessage(passwordKey, serverChallenge).mid(1);
        if (!correctAnswer)
            answer[0] = char(answer[0] ^ 1);
        Send("CE|grb|" + TextToBytes(login) + "|" + answer);

        const auto yes = Next();
        if (!yes)
            return TLogin::Refused;
        EXPECT_TRUE(yes->startsWith("auth|yes|"));
        SessionKey = DecryptMessage(passwordKey, yes->mid(9));
        EXPECT_EQ(SessionKey.size(), 16);
        Send("CE|" + TextToBytes(login) + "|keyok");
        SendEnciphered("c|" + TextToBytes(login) + "|s|s|cobj|all");
        return TLogin::Ok;
    }

    QTcpSocket &Socket() { return FSocket; }
    QByteArray SessionKey;

private:
    void Pump()
    {
        FHeld += FSocket.readAll();
        qsizetype at;
        while ((at = FHeld.indexOf("\r\n")) >= 0) {
            FLines.append(FHeld.left(at));
            FHeld.remove(0, at + 2);
        }
    }

    QTcpSocket FSocket;
    QByteArray FHeld;
    QList<QByteArray> FLines;
};

TConfig QuietConfig()
{
    TConfig config;
    config.ChannelTestIntervalMs = 0;
    config.DataIntervalMs = 0;
    config.PhotoStepMs = 1;
    config.KeySeed = 2011; // the same cipher texts in every run
    return config;
}

class StandinServerTest : public ::testing::Test {
protected:
    void StartServer(const TConfig &config = QuietConfig())
    {
        FServer = std::make_unique<TServer>(config);
        ASSERT_TRUE(FServer->Start()) << FServer->ErrorText().toStdString();
        ASSERT_NE(FServer->Port(), 0);
    }

    // A client past the login with the object list answered.
    std::unique_ptr<TScriptClient> LoggedIn(const QString &login = "kvarnoplit",
                                            const QString &password = "kvarnoplit")
    {
        auto client = std::make_unique<TScriptClient>(FServer->Port());
        EXPECT_EQ(client->Login(login, password), TScriptClient::TLogin::Ok);
        EXPECT_EQ(client->Next().value_or("none"), "server|version_2");
        // Periodic lines may come before the answer to the object list request.
        bool listed = false;
        for (int i = 0; i < 100 && !listed; ++i) {
            const auto plain = client->NextSession();
            listed = plain && ClientReadingOf(*plain) == ReadsConnectedObjects;
        }
        EXPECT_TRUE(listed);
        return client;
    }

    std::unique_ptr<TServer> FServer;
};

// The client's reading of a connection event: object number and letter.
std::pair<int, char> ClientEvent(const QByteArray &plain)
{
    const qsizetype bar = plain.indexOf('|', 2);
    return {DigitsToInt(plain.mid(2, bar - 2)), plain.at(plain.lastIndexOf('|') + 1)};
}

std::optional<TObjectDataParseResult> ParseDataLine(const QByteArray &plain)
{
    const auto message = SplitObjectDataMessage(plain);
    if (!message)
        return std::nullopt;
    return ParseObjectDataPayload(message->Payload);
}

} // namespace

TEST_F(StandinServerTest, HandshakeGivesSessionKeyVersionAndObjectList)
{
    StartServer();
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::Ok);
    EXPECT_EQ(client.Next().value_or("none"), "server|version_2");
    const auto cobj = client.NextSession();
    ASSERT_TRUE(cobj);
    // The client keeps what follows the last "|".
    EXPECT_EQ(cobj->mid(cobj->lastIndexOf('|') + 1), "12,15,20");
    EXPECT_EQ(ClientReadingOf(*cobj), ReadsConnectedObjects);
    EXPECT_EQ(FServer->AuthorisedConnections(), 1);
    EXPECT_EQ(FServer->SessionTexts(), QStringList({"c|kvarnoplit|s|s|cobj|all"}));
    const QList<TReceivedLine> received = FServer->Received();
    ASSERT_GE(received.size(), 3);
    EXPECT_TRUE(received[0].Text.startsWith("CE|kvarnoplit|"));
    EXPECT_EQ(received[2].Text, "CE|kvarnoplit|keyok");
}

TEST_F(StandinServerTest, SessionKeysDifferPerConnection)
{
    StartServer();
    auto a = LoggedIn(), b = LoggedIn();
    EXPECT_NE(a->SessionKey, b->SessionKey);
    EXPECT_EQ(FServer->ConnectionCount(), 2);
    EXPECT_EQ(FServer->OpenConnections(), 2);
    a->Socket().disconnectFromHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return FServer->OpenConnections() == 1; }, Timeout));
    EXPECT_EQ(FServer->AuthorisedConnections(), 1);
}

TEST_F(StandinServerTest, CyrillicLoginTravelsAsWindows1251)
{
    TConfig config = QuietConfig();
    config.Accounts.insert(QStringLiteral("водитель"), {QStringLiteral("пароль1"), {7}});
    StartServer(config);
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login(QStringLiteral("водитель"), QStringLiteral("пароль1")), TScriptClient::TLogin::Ok);
    EXPECT_EQ(client.Next().value_or("none"), "server|version_2");
    const auto cobj = client.NextSession();
    ASSERT_TRUE(cobj);
    EXPECT_TRUE(cobj->endsWith("|7"));
}

TEST_F(StandinServerTest, WrongAnswerOrUnknownLoginCloses)
{
    StartServer();
    {
        TScriptClient client(FServer->Port());
        EXPECT_EQ(client.Login("kvarnoplit", "kvarnoplit", false), TScriptClient::TLogin::Refused);
        EXPECT_TRUE(client.WaitClosed());
    }
    {
        // The server cannot prove a password it does not know.
        TScriptClient client(FServer->Port());
        EXPECT_EQ(client.Login("nobody", "kvarnoplit"), TScriptClient::TLogin::WrongProof);
        EXPECT_TRUE(client.WaitClosed());
    }
    {
        TScriptClient client(FServer->Port());
        EXPECT_EQ(client.Login("kvarnoplit", "not the password"), TScriptClient::TLogin::WrongProof);
    }
    EXPECT_EQ(FServer->AuthorisedConnections(), 0);
}

TEST_F(StandinServerTest, ChannelTestAndReply)
{
    StartServer();
    auto client = LoggedIn();
    EXPECT_EQ(FServer->SendChannelTest(), 1);
    const auto line = client->Next();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->at(0) >= '0' && line->at(0) <= '9');
    EXPECT_EQ(quint8(DecryptMessage(client->SessionKey, *line).at(0)), 213);
    // The client's reply: the enciphered empty text, the digit 0.
    client->SendEnciphered({});
    EXPECT_TRUE(QTest::qWaitFor([&] { return FServer->ChannelTestReplies() == 1; }, Timeout));
}

TEST_F(StandinServerTest, ChannelTestsComeByTheClock)
{
    TConfig config = QuietConfig();
    config.ChannelTestIntervalMs = 20;
    StartServer(config);
    auto client = LoggedIn();
    for (int i = 0; i < 3; ++i) {
        const auto plain = client->NextSession();
        ASSERT_TRUE(plain);
        EXPECT_EQ(quint8(plain->at(0)), 213);
    }
}

TEST_F(StandinServerTest, ConnectionEventsReidAndObjectList)
{
    StartServer();
    auto client = LoggedIn();
    EXPECT_EQ(FServer->SendConnectionEvent(15, false), 1);
    auto plain = client->NextSession();
    ASSERT_TRUE(plain);
    EXPECT_EQ(ClientReadingOf(*plain), ReadsConnectionEvent);
    EXPECT_EQ(ClientEvent(*plain), std::make_pair(15, 'd'));
    EXPECT_FALSE(FServer->IsObjectOnline(15));

    EXPECT_EQ(FServer->SendReid(), 1);
    plain = client->NextSession();
    ASSERT_TRUE(plain);
    EXPECT_EQ(ClientReadingOf(*plain), ReadsReid);
    // The client asks again and hears the objects still on line.
    client->SendEnciphered("c|kvarnoplit|s|s|cobj|all");
    plain = client->NextSession();
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->endsWith("|cobj|12,20"));

    EXPECT_EQ(FServer->SendConnectionEvent(15, true), 1);
    plain = client->NextSession();
    ASSERT_TRUE(plain);
    EXPECT_EQ(ClientEvent(*plain), std::make_pair(15, 'c'));
    // An object of no account of this connection is not announced.
    EXPECT_EQ(FServer->SendConnectionEvent(99, false), 0);
}

TEST_F(StandinServerTest, ObjectListOfAnAccountWithoutObjectsIsNull)
{
    TConfig config = QuietConfig();
    config.Accounts.insert("empty", {"pass12", {}});
    StartServer(config);
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login("empty", "pass12"), TScriptClient::TLogin::Ok);
    client.Next();
    const auto cobj = client.NextSession();
    ASSERT_TRUE(cobj);
    EXPECT_TRUE(cobj->endsWith("|cobj|null"));
}

TEST_F(StandinServerTest, DataRecordWithGivenContentReadsBack)
{
    StartServer();
    auto client = LoggedIn();
    TObjectDataBuild record;
    record.DeviceTime = 40709.5; // 15.06.2011 12:00:00
    record.Points = {{55.75, 37.62}, {55.7502, 37.6201}};
    record.DeviceStatus = QByteArray::fromHex("0e1100000802640232" "00de00");
    EXPECT_EQ(FServer->SendObjectData(12, record), 1);
    const auto plain = client->NextSession();
    ASSERT_TRUE(plain);
    const auto message = SplitObjectDataMessage(*plain);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->ObjectNumber, 12);
    const auto parsed = ParseObjectDataPayload(message->Payload);
    ASSERT_TRUE(parsed.Accepted) << parsed.LogText.toStdString();
    ASSERT_EQ(parsed.Record.Points.size(), 2);
    EXPECT_NEAR(double(parsed.Record.Points[1].GeoCoords.Latitude), 55.7502, 1e-5);
    EXPECT_NEAR(parsed.Record.Points[1].DT, 40709.5 + 2.0 / 86400, 1e-9);
    EXPECT_EQ(parsed.Record.StatusBytes.chopped(2), record.DeviceStatus);

    // A raw payload goes out as it is, bad checksum and all.
    QByteArray payload = BuildObjectDataPayload(record);
    payload[payload.size() - 3] = char(payload[payload.size() - 3] ^ 1);
    EXPECT_EQ(FServer->SendObjectDataPayload(20, payload), 1);
    const auto raw = client->NextSession();
    ASSERT_TRUE(raw);
    EXPECT_EQ(SplitObjectDataMessage(*raw)->Payload, payload);
    // Not an object of this account: nothing is sent.
    EXPECT_EQ(FServer->SendObjectData(99, record), 0);
}

TEST_F(StandinServerTest, GeneratedDataForEveryObjectOnLine)
{
    TConfig config = QuietConfig();
    config.DataIntervalMs = 10;
    StartServer(config);
    EXPECT_EQ(FServer->SendConnectionEvent(20, false), 0);
    auto client = LoggedIn();
    QMap<int, int> records;
    (void)QTest::qWaitFor(
        [&] {
            const auto plain = client->NextSession(50);
            if (plain && ClientReadingOf(*plain) == ReadsObjectData) {
                const auto message = SplitObjectDataMessage(*plain);
                const auto parsed = ParseObjectDataPayload(message->Payload);
                EXPECT_TRUE(parsed.Accepted) << parsed.LogText.toStdString();
                EXPECT_EQ(parsed.Record.StatusBytes.size(), 14);
                ++records[message->ObjectNumber];
            }
            return records.value(12) >= 3 && records.value(15) >= 3;
        },
        Timeout);
    EXPECT_GE(records.value(12), 3);
    EXPECT_GE(records.value(15), 3);
    EXPECT_EQ(records.value(20), 0) << "object 20 is off line";
}

TEST_F(StandinServerTest, RelayCommandIsRecordedConfirmedAndShownInStatus)
{
    StartServer();
    auto client = LoggedIn();
    client->SendEnciphered("c|kvarnoplit|o|12|cmd|lock3");
    EXPECT_EQ(client->Next().value_or("none"), "action|confirm");
    EXPECT_TRUE(FServer->SessionTexts().contains("c|kvarnoplit|o|12|cmd|lock3"));
    ASSERT_EQ(FServer->Commands().size(), 1);
    EXPECT_EQ(FServer->Commands()[0].Object, 12);
    EXPECT_EQ(FServer->Commands()[0].Word, "lock3");
    EXPECT_TRUE(FServer->Relay(12, 3));

    // The next record of object 12 reports relay 3 (byte 0, bit 2).
    EXPECT_EQ(FServer->SendGeneratedData(12), 1);
    const auto plain = client->NextSession();
    ASSERT_TRUE(plain);
    const auto parsed = ParseDataLine(*plain);
    ASSERT_TRUE(parsed && parsed->Accepted);
    EXPECT_TRUE(parsed->Record.StatusBytes[0] & 4);

    client->SendEnciphered("c|kvarnoplit|o|12|cmd|unlock3");
    EXPECT_EQ(client->Next().value_or("none"), "action|confirm");
    EXPECT_FALSE(FServer->Relay(12, 3));
    EXPECT_TRUE(FServer->SessionTexts().contains("c|kvarnoplit|o|12|cmd|unlock3"));
}

TEST_F(StandinServerTest, PasswordChange)
{
    StartServer();
    auto client = LoggedIn();
    client->SendEnciphered("chgpswd|kvarnoplit|wrong-old|newpass1");
    client->SendEnciphered("chgpswd|kvarnoplit|kvarnoplit|newpass1");
    // Only the second one is confirmed.
    EXPECT_EQ(client->Next().value_or("none"), "chgpswd|confirm");
    EXPECT_EQ(FServer->Password("kvarnoplit"), "newpass1");
    EXPECT_TRUE(client->Collect(50).isEmpty());

    TScriptClient old(FServer->Port());
    EXPECT_EQ(old.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::WrongProof);
    TScriptClient fresh(FServer->Port());
    EXPECT_EQ(fresh.Login("kvarnoplit", "newpass1"), TScriptClient::TLogin::Ok);
}

TEST_F(StandinServerTest, PhotoRequestsAreAnsweredWithTickets)
{
    StartServer();
    auto client = LoggedIn();
    client->SendEnciphered("c|kvarnoplit|o|12|cmd|camshot1");
    QList<QStringList> tickets;
    while (tickets.size() < 7) {
        const auto line = client->Next();
        ASSERT_TRUE(line) << "after " << tickets.size() << " tickets";
        const QString text = BytesToText(*line);
        QStringList fields = text.mid(text.indexOf('|') + 1).split('|');
        fields.prepend(text.left(text.indexOf('|')));
        tickets.append(fields);
    }
    const QStringList kinds{"PhotoShotTiket",         "PhotoShotTiket",         "ExtendedInfoTiket",
                            "ProgressPhotoLoadTiket", "ProgressPhotoLoadTiket", "ProgressPhotoLoadTiket",
                            "ProgressPhotoLoadTiket"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(tickets[i][0], kinds[i]) << i;
        EXPECT_EQ(tickets[i][1], "12");
        EXPECT_TRUE(QDateTime::fromString(tickets[i][2], "dd.MM.yyyy hh:mm:ss").isValid()) << i;
        EXPECT_EQ(tickets[i][3], "1");
    }
    EXPECT_EQ(tickets[0][4], "2"); // queued
    EXPECT_EQ(tickets[1][4], "0"); // done
    EXPECT_EQ(tickets[2][4], "4"); // blocks in all
    EXPECT_EQ(tickets[3][5], "3");
    EXPECT_EQ(tickets[6][5], "0");
    EXPECT_EQ(FServer->Commands().last().Word, "camshot1");

    // A camera the vehicle does not have.
    client->SendEnciphered("c|kvarnoplit|o|12|cmd|camshot5");
    const auto none = client->Next();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->startsWith("PhotoShotTiket|12|"));
    EXPECT_TRUE(none->endsWith("|5|3"));

    // Camera 0: every camera, 7 tickets each.
    client->SendEnciphered("c|kvarnoplit|o|12|cmd|camshot0");
    int lines = 0;
    while (lines < 14 && client->Next())
        ++lines;
    EXPECT_EQ(lines, 14);
}

// With a photo folder each shot's picture lies in the archive's folder,
// named by the ticket's time and camera, once its last ticket has arrived.
TEST_F(StandinServerTest, PhotoIsInTheArchiveFolderByItsLastTicket)
{
    QTemporaryDir folder;
    TConfig config = QuietConfig();
    config.PhotoStepMs = 10;
    config.PhotoFolder = folder.path();
    StartServer(config);
    auto client = LoggedIn();
    client->SendEnciphered("c|kvarnoplit|o|15|cmd|camshot0");
    QStringList last;
    for (int i = 0; i < 14; ++i) {
        const auto line = client->Next();
        ASSERT_TRUE(line) << i;
        const QStringList fields = BytesToText(*line).split('|');
        if (fields[0] != "ProgressPhotoLoadTiket" || fields[5] != "0")
            continue;
        const QDateTime when = QDateTime::fromString(fields[2], "dd.MM.yyyy hh:mm:ss");
        const QString name = folder.filePath("15/" + when.toString("yyyyMMddhhmmss") + "_" + fields[3] + ".jpg");
        QImage image;
        EXPECT_TRUE(image.load(name, "JPG")) << name.toStdString();
        EXPECT_EQ(image.size(), QSize(160, 120));
        last << fields[3];
    }
    EXPECT_EQ(last, QStringList({"1", "2"}));
    EXPECT_EQ(QDir(folder.filePath("15")).entryList(QDir::Files).size(), 2);
}

TEST_F(StandinServerTest, ManyLinesNeverCarryCrLfInside)
{
    StartServer();
    auto client = LoggedIn();
    int sent = 0;
    for (int i = 0; i < 300; ++i) {
        sent += FServer->SendGeneratedData(12 + (i % 2) * 3);
        sent += FServer->SendChannelTest();
    }
    int received = 0;
    while (received < sent) {
        const auto line = client->Next();
        ASSERT_TRUE(line) << received << " of " << sent;
        ++received;
        ASSERT_TRUE(line->at(0) >= '0' && line->at(0) <= '9');
        const QByteArray plain = DecryptMessage(client->SessionKey, *line);
        const int reading = ClientReadingOf(plain);
        if (reading == ReadsChannelTest)
            continue;
        ASSERT_EQ(reading, ReadsObjectData) << plain.toHex().toStdString();
        const auto parsed = ParseDataLine(plain);
        ASSERT_TRUE(parsed && parsed->Accepted);
    }
    EXPECT_EQ(received, 600);
    EXPECT_TRUE(client->Collect(20).isEmpty());
}

TEST_F(StandinServerTest, FaultWrongProof)
{
    TConfig config = QuietConfig();
    config.Faults = TFault::WrongProof;
    StartServer(config);
    TScriptClient client(FServer->Port());
    EXPECT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::WrongProof);
}

TEST_F(StandinServerTest, FaultSkipProof)
{
    TConfig config = QuietConfig();
    config.Faults = TFault::SkipProof;
    StartServer(config);
    TScriptClient client(FServer->Port());
    client.Send("CE|kvarnoplit|74185296307418529630741852963074");
    // The session key comes at once, with no "auth|grb" before it.
    const auto yes = client.Next();
    ASSERT_TRUE(yes);
    ASSERT_TRUE(yes->startsWith("auth|yes|"));
    EXPECT_EQ(DecryptMessage(MD5Digest(TextToBytes("kvarnoplit")), yes->mid(9)).size(), 16);
    // A client that takes it anyway is let in.
    client.Send("CE|kvarnoplit|keyok");
    EXPECT_EQ(client.Next().value_or("none"), "server|version_2");
    EXPECT_EQ(FServer->AuthorisedConnections(), 1);
}

TEST_F(StandinServerTest, FaultSilence)
{
    TConfig config = QuietConfig();
    config.ChannelTestIntervalMs = 10;
    config.DataIntervalMs = 10;
    config.ConnectionEventIntervalMs = 10;
    config.Faults = TFault::Silence;
    StartServer(config);
    auto client = LoggedIn();
    EXPECT_TRUE(client->Collect(150).isEmpty());
    // Requests are still answered.
    client->SendEnciphered("c|kvarnoplit|o|12|cmd|lock");
    EXPECT_EQ(client->Next().value_or("none"), "action|confirm");
    // Lifting the fault brings the periodic lines back.
    FServer->SetFaults({});
    EXPECT_TRUE(client->Next());
}

TEST_F(StandinServerTest, FaultGarbage)
{
    TConfig config = QuietConfig();
    config.DataIntervalMs = 10;
    config.Faults = TFault::Garbage;
    StartServer(config);
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::Ok);
    int garbage = 0, data = 0;
    (void)QTest::qWaitFor(
        [&] {
            const auto line = client.Next(50);
            if (!line || line->startsWith("server|version_"))
                return false;
            const bool digit = !line->isEmpty() && line->at(0) >= '0' && line->at(0) <= '9';
            const QByteArray plain = digit && line->size() > 1 ? DecryptMessage(client.SessionKey, *line) : QByteArray();
            const auto parsed = ClientReadingOf(plain) == ReadsObjectData ? ParseDataLine(plain) : std::nullopt;
            if (parsed && parsed->Accepted)
                ++data;
            else if (!plain.contains("cobj"))
                ++garbage;
            return garbage >= 5 && data >= 5;
        },
        Timeout);
    EXPECT_GE(garbage, 5);
    EXPECT_GE(data, 5);
}

TEST_F(StandinServerTest, FaultCloseAfterLogin)
{
    TConfig config = QuietConfig();
    config.Faults = TFault::CloseAfterLogin;
    StartServer(config);
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::Ok);
    EXPECT_EQ(client.Next().value_or("none"), "server|version_2");
    EXPECT_TRUE(client.WaitClosed());
    EXPECT_TRUE(QTest::qWaitFor([&] { return FServer->OpenConnections() == 0; }, Timeout));
}

TEST_F(StandinServerTest, VersionOneIsAnnounced)
{
    TConfig config = QuietConfig();
    config.ServerVersion = 1;
    StartServer(config);
    TScriptClient client(FServer->Port());
    ASSERT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::Ok);
    EXPECT_EQ(client.Next().value_or("none"), "server|version_1");
}

TEST(StandinServerThreadTest, WorksFromABlockingThread)
{
    TServerThread host(QuietConfig());
    ASSERT_TRUE(host.Start());
    const quint16 port = host.Server().Port();
    ASSERT_NE(port, 0);

    // Blocking socket calls: the server runs on in its own thread.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(Timeout));
    QByteArray held;
    auto next = [&]() -> QByteArray {
        while (!held.contains("\r\n"))
            if (!socket.waitForReadyRead(Timeout))
                return {};
            else
                held += socket.readAll();
        const qsizetype at = held.indexOf("\r\n");
        const QByteArray line = held.left(at);
        held.remove(0, at + 2);
        return line;
    };
    const QByteArray key = MD5Digest("kvarnoplit");
    QByteArray challenge = "11111111112222222222333333333344";
    socket.write("CE|kvarnoplit|" + challenge + "\r\n");
    const QByteArray grb = next();
    ASSERT_TRUE(grb.startsWith("auth|grb|"));
    const QByteArray serverChallenge = grb.mid(grb.lastIndexOf('|') + 1);
    socket.write("CE|grb|kvarnoplit|" + EncryptMessage(key, serverChallenge).mid(1) + "\r\n");
    const QByteArray yes = next();
    ASSERT_TRUE(yes.startsWith("auth|yes|"));
    const QByteArray sessionKey = DecryptMessage(key, yes.mid(9));
    socket.write("CE|kvarnoplit|keyok\r\n");
    ASSERT_EQ(next(), "server|version_2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.Server().AuthorisedConnections() == 1; }, Timeout));

    EXPECT_EQ(host.Server().SendReid(), 1);
    EXPECT_EQ(ClientReadingOf(DecryptMessage(sessionKey, next())), ReadsReid);
    socket.write(EncryptMessage(sessionKey, "c|kvarnoplit|o|15|cmd|unlock2") + "\r\n");
    socket.flush();
    ASSERT_EQ(next(), "action|confirm");
    EXPECT_TRUE(host.Server().SessionTexts().contains("c|kvarnoplit|o|15|cmd|unlock2"));
}

TEST(StandinProgramTest, PrintsItsPortAndServes)
{
    QProcess program;
    program.start(QStringLiteral(ZEMLAR_BINARY_DIR "/bin/zemlar-server"),
                  {"--port", "0", "--channel-test-ms", "20", "--data-ms", "0"});
    ASSERT_TRUE(program.waitForStarted(Timeout));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.canReadLine(); }, Timeout));
    const QString first = QString::fromLocal8Bit(program.readLine()).trimmed();
    ASSERT_TRUE(first.startsWith("zemlar-server listening on 127.0.0.1:")) << first.toStdString();
    const quint16 port = first.mid(first.lastIndexOf(':') + 1).toUShort();
    ASSERT_NE(port, 0);

    TScriptClient client(port);
    EXPECT_EQ(client.Login("kvarnoplit", "kvarnoplit"), TScriptClient::TLogin::Ok);
    EXPECT_EQ(client.Next().value_or("none"), "server|version_2");
    // The object list answers the client's request; channel tests (every 20 ms)
    // and noise lines may come before it.
    bool listed = false, tested = false;
    for (int i = 0; i < 50 && !(listed && tested); ++i) {
        const auto plain = client.NextSession();
        ASSERT_TRUE(plain);
        listed = listed || plain->contains("cobj");
        tested = tested || (!plain->isEmpty() && quint8(plain->at(0)) == 213);
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(tested);

    program.kill();
    program.waitForFinished(Timeout);
}

TEST(StandinProgramTest, HelpAndBadArguments)
{
    QProcess program;
    program.start(QStringLiteral(ZEMLAR_BINARY_DIR "/bin/zemlar-server"), {"--help"});
    ASSERT_TRUE(program.waitForFinished(Timeout));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(program.readAllStandardOutput().contains("Zemlar_2011_Personal.ini"));

    program.start(QStringLiteral(ZEMLAR_BINARY_DIR "/bin/zemlar-server"), {"--fault", "fire"});
    ASSERT_TRUE(program.waitForFinished(Timeout));
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(program.readAllStandardError().contains("unknown fault"));
}
