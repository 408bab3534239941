#include "link/Session.h"

#include "link/Codec.h"
#include "link/SessionTexts.h"
#include "shell/OperationLog.h"

#include <QRandomGenerator>

namespace zemlar {

namespace {

constexpr int AuthPrefixLength = 9; // "auth|grb|" and "auth|yes|"
constexpr int MaxSessionKeyLength = 255;
const QByteArray CRLF("\r\n", 2);

QByteArray WithoutCRLF(const QByteArray &line)
{
    return line.endsWith(CRLF) ? line.left(line.size() - 2) : line;
}

// The third "|" field of a deciphered session message, e.g. "data".
QByteArray ThirdField(const QByteArray &message)
{
    const int first = message.indexOf('|');
    if (first < 0)
        return {};
    const int second = message.indexOf('|', first + 1);
    if (second < 0)
        return {};
    const int third = message.indexOf('|', second + 1);
    return message.mid(second + 1, third < 0 ? -1 : third - second - 1);
}

// Object number between the first 2 bytes and the next "|".
std::optional<int> LeadingObjectNumber(const QByteArray &message)
{
    if (message.size() < 2)
        return std::nullopt;
    const QByteArray rest = message.mid(2);
    const int bar = rest.indexOf('|');
    if (bar <= 0)
        return std::nullopt;
    return DigitsToInt(rest.left(bar));
}

} // namespace

QString ObjectListRequestText(const QString &login)
{
    return QStringLiteral("c|") + login + QStringLiteral("|s|s|cobj|all");
}

QString RelayCommandText(const QString &login, int objectNumber, const QString &word)
{
    return QStringLiteral("c|") + login + QStringLiteral("|o|") + QString::number(objectNumber) +
           QStringLiteral("|cmd|") + word;
}

QString PhotoRequestText(const QString &login, int objectNumber, int camera)
{
    return QStringLiteral("c|") + login + QStringLiteral("|o|") + QString::number(objectNumber) +
           QStringLiteral("|cmd|camshot") + QString::number(camera);
}

QString PasswordChangeText(const QString &login, const QString &oldPassword, const QString &newPassword)
{
    return QStringLiteral("chgpswd|") + login + QLatin1Char('|') + oldPassword + QLatin1Char('|') + newPassword;
}

TMonitorSession::TMonitorSession(QObject *parent) : QObject(parent)
{
    GetClientMessageTimer.setInterval(TickIntervalMs);
    connect(&GetClientMessageTimer, &QTimer::timeout, this, &TMonitorSession::Tick);
}

TMonitorSession::~TMonitorSession()
{
    Disconnect();
}

void TMonitorSession::Log(const QString &text)
{
    LogOperations(text, texts::LogCategoryGeneral, 20);
    emit logged(text);
}

void TMonitorSession::SetInfoLine(const QString &text)
{
    FInfoLine = text;
    emit infoLineChanged(text);
}

QByteArray TMonitorSession::PasswordKey() const
{
    return MD5Digest(TextToBytes(FSettings.Password));
}

QString TMonitorSession::NewChallenge() const
{
    // A fresh challenge at every connect, so a recorded server proof cannot
    // be replayed. One whose proof would hold CR LF is picked again: the
    // server's line would be cut in two.
    const QByteArray key = PasswordKey();
    QString challenge;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        challenge.clear();
        for (int i = 0; i < ChallengeDigits; ++i)
            challenge += QChar(u'0' + QRandomGenerator::system()->bounded(10));
        if (!EncryptMessage(key, TextToBytes(challenge)).contains(CRLF))
            break;
    }
    return challenge;
}

bool TMonitorSession::SendBytes(const QByteArray &bytes)
{
    if (!FClient || bytes.size() > TClientPoket::DataSize)
        return false;
    return FClient->SendPoket(TClientPoket{bytes});
}

bool TMonitorSession::SendEnciphered(const QString &plainText)
{
    if (!FClient || !ServerIsAutorisation)
        return false;
    return SendBytes(EncryptMessage(FSessionKey, TextToBytes(plainText)) + CRLF);
}

void TMonitorSession::ConnectToServer()
{
    ServerWatcDogCount = 0;
    FServerVersion = -1;
    FConnectFailureSeen = false;
    DropConnection(); // a connection left over from before is not reused

    FClient = std::make_unique<TTCPClientThread>(FSettings.ServerIP, FSettings.DataServerPort, FConnectTimeoutMs);
    FClient->StartWork();
    if (FTimerDriven)
        GetClientMessageTimer.start();
    StartHandshake();

    TClientPoket poket;
    const QString login = QStringLiteral("CE|") + FSettings.Login + QLatin1Char('|') + FAutorisationMessage +
                          QStringLiteral("\r\n");
    TextToAnsiBytes(poket, login);
    if (!FClient->SendPoket(poket)) {
        StopAfterFailure(texts::InfoConnectError);
        if (FAskReconnect && FAskReconnect())
            ConnectToServer();
        return;
    }
    SetInfoLine(texts::InfoConnecting);
}

void TMonitorSession::StartHandshake()
{
    ServerIsAutorisation = false;
    FProofVerified = false;
    FSessionKey.clear();
    FAutorisationMessage = FChallengeSource ? FChallengeSource() : NewChallenge();
}

void TMonitorSession::DropConnection()
{
    GetClientMessageTimer.stop();
    if (FClient) {
        FClient->StopWork();
        QStringList lines;
        FClient->GetLogMessage(lines);
        LogOperationsList(lines, texts::LogCategoryGeneral, 20);
        FClient.reset();
    }
}

void TMonitorSession::Disconnect()
{
    DropConnection();
    ServerIsAutorisation = false;
    FProofVerified = false;
}

void TMonitorSession::StopAfterFailure(const QString &infoLine)
{
    DropConnection();
    ServerIsAutorisation = false;
    FProofVerified = false;
    emit connectedLookChanged(false);
    emit sessionStopped();
    SetInfoLine(infoLine);
}

void TMonitorSession::Tick()
{
    // A question box shown from here runs a nested event loop; a nested tick
    // must not free the connection under the running one.
    if (FInTick || !FClient)
        return;
    FInTick = true;
    struct Reset {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{FInTick};

    QStringList lines;
    FClient->GetLogMessage(lines);
    LogOperationsList(lines, texts::LogCategoryGeneral, 20);
    for (const QString &line : std::as_const(lines))
        emit logged(line);

    TPoketList pokets;
    FClient->GetPoket(pokets);
    if (!pokets.empty()) {
        emit dispatchBegins();
        struct End {
            TMonitorSession *session;
            ~End() { emit session->dispatchEnds(); }
        } end{this};
        for (const auto &poket : pokets) {
            DispatchLine(poket.Data);
            if (!FClient)
                return; // a handler ended the connection; the rest is dropped
        }
    }

    // A connect that failed is reported at once, not after the watchdog.
    if (FClient->State() == TClientState::Failed && !ServerIsAutorisation) {
        StopAfterFailure(texts::InfoConnectError);
        if (FAskReconnect && FAskReconnect())
            ConnectToServer();
        return;
    }

    ++ServerWatcDogCount;
    if (ServerWatcDogCount == 5 && FInfoLine == texts::InfoChannelOk)
        SetInfoLine(texts::InfoWaitingData);
    if (ServerWatcDogCount > WatchdogLimit) {
        StopAfterFailure(texts::InfoConnectionLost);
        emit watchdogChanged(ServerWatcDogCount);
        if (FAskReconnect && FAskReconnect()) {
            if (FReconnectFlow)
                FReconnectFlow();
            else
                ConnectToServer();
        }
        return;
    }
    emit watchdogChanged(ServerWatcDogCount);
}

bool TMonitorSession::DispatchLine(const QByteArray &line)
{
    if (!ServerIsAutorisation && line.startsWith("auth|grb"))
        return HandleAuthRequest(line);
    if (!ServerIsAutorisation && FindText(QStringLiteral("auth|yes"), line) >= 0)
        return HandleSessionKey(line);
    if (HandleServerVersion(line))
        return true;
    // Confirmations and tickets mean something only inside a session.
    if (ServerIsAutorisation) {
        struct Plain {
            const char *keyword;
            void (TMonitorSession::*signal)(const QByteArray &);
        };
        static const Plain plain[] = {
            {"chgpswd|confirm", &TMonitorSession::passwordConfirmed},
            {"chgnotifi|confirm", &TMonitorSession::notificationConfirmed},
            {"action|confirm", &TMonitorSession::actionConfirmed},
            {"PhotoShotTiket", &TMonitorSession::photoShotTicket},
            {"ExtendedInfoTiket", &TMonitorSession::extendedInfoTicket},
            {"ProgressPhotoLoadTiket", &TMonitorSession::progressPhotoLoadTicket},
        };
        for (const Plain &p : plain) {
            if (FindText(QLatin1String(p.keyword), line) >= 0) {
                Log(BytesToText(WithoutCRLF(line)));
                emit(this->*p.signal)(line);
                return true;
            }
        }
        return IsPoketInformation(line);
    }
    return false;
}

bool TMonitorSession::HandleAuthRequest(const QByteArray &line)
{
    const QByteArray key = PasswordKey();
    const QByteArray expected = EncryptMessage(key, TextToBytes(FAutorisationMessage)).mid(1);
    const QByteArray rest = line.mid(AuthPrefixLength);
    // The proof may itself hold "|": compare it with the bytes that follow
    // the keyword, then take the server's challenge after its "|".
    const bool match = !expected.isEmpty() && rest.size() > expected.size() && rest.startsWith(expected) &&
                       rest.at(expected.size()) == '|';
    if (!match) {
        FailAuthorisation();
        return true;
    }
    QByteArray challenge = rest.mid(expected.size() + 1);
    const int end = challenge.indexOf(CRLF);
    if (end >= 0)
        challenge.truncate(end);
    FProofVerified = true;
    const QByteArray answer = EncryptMessage(key, challenge).mid(1);
    SendBytes(TextToBytes(QStringLiteral("CE|grb|") + FSettings.Login + QLatin1Char('|')) + answer + CRLF);
    Log(texts::LogAuthorised);
    SetInfoLine(texts::InfoAuthorised);
    emit connectedLookChanged(true);
    return true;
}

void TMonitorSession::FailAuthorisation()
{
    Log(texts::LogAuthError);
    StopAfterFailure(texts::InfoAuthError);
    emit authorisationFailed();
}

bool TMonitorSession::HandleSessionKey(const QByteArray &line)
{
    // Only a server that proved it knows the password hands out the key.
    if (!FProofVerified) {
        Log(texts::LogSessionKeyWithoutProof);
        FailAuthorisation();
        return true;
    }
    if (line.size() < AuthPrefixLength + 2) {
        Log(texts::LogShortSessionKey);
        return true;
    }
    const QByteArray envelope = line.mid(AuthPrefixLength, line.size() - AuthPrefixLength - 2);
    const QByteArray key = DecryptMessage(PasswordKey(), envelope);
    if (key.isEmpty() || key.size() > MaxSessionKeyLength) {
        // The key would encipher nothing, or RC5 would refuse it.
        Log(texts::LogBadSessionKey);
        FailAuthorisation();
        return true;
    }
    FSessionKey = key;
    SendBytes(TextToBytes(QStringLiteral("CE|") + FSettings.Login + QStringLiteral("|keyok")) + CRLF);
    ServerIsAutorisation = true;
    Log(texts::LogSessionKey);
    SendEnciphered(ObjectListRequestText(FSettings.Login));
    SetInfoLine(texts::InfoSessionKey);
    return true;
}

bool TMonitorSession::HandleServerVersion(const QByteArray &line)
{
    bool handled = false;
    if (FindText(QStringLiteral("server|version_1"), line) >= 0) {
        FServerVersion = 1;
        handled = true;
    }
    if (FindText(QStringLiteral("server|version_2"), line) >= 0) {
        FServerVersion = 2;
        handled = true;
    }
    if (handled)
        Log(BytesToText(line));
    return handled;
}

bool TMonitorSession::IsPoketInformation(const QByteArray &line)
{
    if (line.size() < 3) {
        Log(texts::LogBadLength);
        return false;
    }
    if (line.size() == 3)
        return true;
    const quint8 pad = quint8(line.at(0));
    if (pad < '0' || pad > '9') {
        Log(texts::LogBadPadPrefix + QString::number(pad) + texts::LogBadPadSuffix);
        return true;
    }
    const QByteArray message = DecryptMessage(FSessionKey, WithoutCRLF(line));
    if (message.isEmpty()) {
        Log(texts::LogBadEnvelope);
        return true;
    }
    // A data record carries binary bytes that may spell other keywords: it
    // goes to the data handler alone.
    if (ThirdField(message) == "data") {
        HandleObjectData(message);
        Log(BytesToText(message));
        return true;
    }
    if (HandleChannelTest(message)) {
        ServerWatcDogCount = 0;
        return true;
    }
    if (HandleReid(message))
        return true;
    HandleSessionData(message);
    Log(BytesToText(message));
    return true;
}

bool TMonitorSession::HandleChannelTest(const QByteArray &message)
{
    if (message.isEmpty() || quint8(message.at(0)) != 213)
        return false;
    SendBytes(EncryptMessage(FSessionKey, QByteArray()) + CRLF);
    SetInfoLine(texts::InfoChannelOk);
    return true;
}

bool TMonitorSession::HandleReid(const QByteArray &message)
{
    if (FindText(QStringLiteral("reid"), message) < 0)
        return false;
    SendEnciphered(ObjectListRequestText(FSettings.Login));
    return true;
}

void TMonitorSession::HandleSessionData(const QByteArray &message)
{
    if (FindText(QStringLiteral("cobj"), message) >= 0)
        HandleConnectedObjects(message);
    if (FindText(QStringLiteral("cnev"), message) >= 0)
        HandleConnectionEvent(message);
    if (FindText(QStringLiteral("data"), message) >= 0)
        HandleObjectData(message);
}

void TMonitorSession::HandleConnectedObjects(const QByteArray &message)
{
    QString result = texts::InfoConnectedObjects;
    const QByteArray list = message.mid(message.lastIndexOf('|') + 1);
    if (list != "null") {
        for (const QByteArray &item : list.split(',')) {
            if (item.isEmpty())
                continue;
            const int number = DigitsToInt(item);
            const int index = ObjectIndex(number);
            if (index < 0)
                continue;
            emit channelCellChanged(index, ciOn);
            result += QLatin1Char(' ') + QString::number(number);
        }
    }
    SetInfoLine(result);
    Log(result);
}

void TMonitorSession::HandleConnectionEvent(const QByteArray &message)
{
    const std::optional<int> number = LeadingObjectNumber(message);
    const int lastBar = message.lastIndexOf('|');
    if (!number || lastBar < 0 || lastBar + 1 >= message.size()) {
        Log(texts::LogBadConnectionEvent);
        return;
    }
    const int index = ObjectIndex(*number);
    if (index < 0)
        return;
    const char event = message.at(lastBar + 1);
    QString text;
    if (event == 'd') {
        emit channelCellChanged(index, ciOff);
        text = texts::InfoObjectDisconnected + QString::number(*number);
    } else if (event == 'c') {
        emit channelCellChanged(index, ciOn);
        text = texts::InfoObjectConnected + QString::number(*number);
    } else {
        return;
    }
    SetInfoLine(text);
    Log(text);
}

void TMonitorSession::HandleObjectData(const QByteArray &message)
{
    const std::optional<TObjectDataMessage> split = SplitObjectDataMessage(message);
    if (!split || ObjectIndex(split->ObjectNumber) < 0)
        return;
    const TObjectDataParseResult parsed = ParseObjectDataPayload(split->Payload);
    if (!parsed.Accepted) {
        if (!parsed.LogText.isEmpty())
            Log(parsed.LogText);
        return;
    }
    const TObjectDataRecord &record = parsed.Record;
    TObjectStatus status;
    DecodeObjectStatus(record.StatusBytes, status);
    if (!record.HasPosition || record.Points.isEmpty())
        emit objectTime(split->ObjectNumber, record.DeviceTime.value_or(0.0));
    else
        emit objectPosition(split->ObjectNumber, record.Points.last(), status, record.Points);
    if (status.DataIsValid)
        emit objectStatus(split->ObjectNumber, status);
}

} // namespace zemlar
