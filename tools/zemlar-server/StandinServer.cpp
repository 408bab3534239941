/*
 * Runs a TCP server that plays the server side of the live protocol. It accepts sockets, cuts
 * their input into CR LF lines, and steps each connection through login, challenge answer and key
 * acknowledgement into a session, where it deciphers lines and answers object-list, command and
 * password-change requests. Three timers send channel tests, generated route data and connection
 * events to sessions, and public triggers do the same on demand. Operations that touch sockets,
 * timers or routes run in the server's own thread through InOwnThread, blocking the caller until
 * done, while configuration and records sit behind FMutex. TServerThread gives a server a thread
 * of its own and moves it back to the owner's thread before deleting it.
 */
#include "StandinServer.h"

#include "StandinArchive.h"
#include "StandinLines.h"
#include "link/ClientPoket.h"
#include "link/Codec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <type_traits>

namespace zemlar::standin {

namespace {

constexpr int MaxHeldBytes = 63488; // the client's own receive limit
// The line terminator: used to cut incoming data into lines and to reject outgoing envelopes that
// would split at the client.
const QByteArray CrLf("\r\n");

// Windows-1251 bytes of a login, as the client's first line carries it.
QByteArray AnsiBytes(const QString &text)
{
    // The TClientPoket serves only as a buffer for TextToAnsiBytes. An account matches the first
    // line only if its key encodes to exactly the login field's bytes.
    TClientPoket poket;
    TextToAnsiBytes(poket, text);
    return poket.Data;
}

// Bytes as readable text for the log.
QString Printable(const QByteArray &bytes)
{
    // Bytes 32 to 126 are kept as characters; every other byte becomes \x and two lowercase hex
    // digits, so byte 13 prints as \x0d.
    QString text;
    for (char ch : bytes) {
        const auto b = quint8(ch);
        if (b >= 32 && b < 127)
            text += QChar(b);
        else
            text += QStringLiteral("\\x%1").arg(b, 2, 16, QChar('0'));
    }
    return text;
}

// Relay command words by relay row.
int RelayRow(const QString &word, bool &on)
{
    // The index in either list plus one is the row, so "lock" gives row 1 with on true and
    // "unlock3" gives row 3 with on false. Any other word returns 0 and leaves on unchanged.
    static const QStringList set{"lock", "lock2", "lock3"}, reset{"unlock", "unlock2", "unlock3"};
    if (const qsizetype i = set.indexOf(word); i >= 0) {
        on = true;
        return int(i) + 1;
    }
    if (const qsizetype i = reset.indexOf(word); i >= 0) {
        on = false;
        return int(i) + 1;
    }
    return 0;
}

} // namespace

// Per-socket state, owned by FConnections under its Id. State moves from AwaitLogin through
// AwaitAnswer and AwaitKeyOk to Session, or to Closing from any of them. The SkipProof fault jumps
// from AwaitLogin straight to AwaitKeyOk.
struct TServer::TConnection {
    enum class TState { AwaitLogin, AwaitAnswer, AwaitKeyOk, Session, Closing };

    int Id = 0;
    QTcpSocket *Socket = nullptr;
    // Bytes received but not yet ended by CR LF, kept across readyRead calls.
    QByteArray Held;
    TState State = TState::AwaitLogin;
    QString Login;
    QByteArray PasswordKey;
    // The whole line the client must send back after the challenge, compared byte for byte.
    QByteArray ExpectedAnswer;
    // Set when the key line is written; every enciphered line in and out of the session uses it.
    QByteArray SessionKey;
    QRandomGenerator Keys; // challenges, session keys, garbage
};

// In the server's thread, f runs directly. From any other thread, f is queued to this object's
// thread and the caller blocks until it returns, with the result passed out through a
// default-constructed R. The server's thread must be running its event loop, or the caller waits
// forever.
template <typename F> auto TServer::InOwnThread(F &&f)
{
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == thread())
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(this, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(this, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// The timers are created here but not started; Start and SetConfig start them. FEvents is seeded
// from config.Seed, so a given seed repeats the sequence of objects the event timer picks.
TServer::TServer(const TConfig &config, QObject *parent)
    : QObject(parent), FConfig(config), FServer(new QTcpServer(this)), FChannelTimer(new QTimer(this)),
      FDataTimer(new QTimer(this)), FEventTimer(new QTimer(this)),
      FEvents(config.Seed)
{
    connect(FServer, &QTcpServer::pendingConnectionAvailable, this, &TServer::OnNewConnection);
    connect(FChannelTimer, &QTimer::timeout, this, &TServer::OnChannelTimer);
    connect(FDataTimer, &QTimer::timeout, this, &TServer::OnDataTimer);
    connect(FEventTimer, &QTimer::timeout, this, &TServer::OnEventTimer);
}

TServer::~TServer()
{
    // Aborting reports the disconnection at once: unhook first.
    auto connections = std::move(FConnections);
    // After the move, FConnections is empty, so any disconnected handler that still runs finds no
    // entry and leaves the counters alone.
    FConnections.clear();
    for (auto &[id, c] : connections) {
        c->Socket->disconnect(this);
        c->Socket->abort();
    }
}

// Only connections in Session take part; those in Closing or still logging in are skipped. The
// result counts the connections for which f returned true.
template <typename F> int TServer::ForEachSession(F &&f)
{
    // A write may end a connection; look each one up afresh.
    std::vector<int> ids;
    for (const auto &[id, c] : FConnections)
        ids.push_back(id);
    int count = 0;
    for (int id : ids) {
        const auto it = FConnections.find(id);
        if (it != FConnections.end() && it->second->State == TConnection::TState::Session && f(*it->second))
            ++count;
    }
    return count;
}

bool TServer::Start()
{
    return InOwnThread([this] {
        // A second Start while listening returns true without restarting the timers.
        if (FServer->isListening())
            return true;
        TConfig config = Config();
        if (!FServer->listen(config.ListenAddress, config.Port)) {
            // Kept for ErrorText, which is the only way a caller learns why listen failed.
            FErrorText = FServer->errorString();
            return false;
        }
        RestartTimers();
        return true;
    });
}

// Timers stop first, so none fires during teardown. Signals are unhooked before abort, so the
// disconnected handler cannot decrement the counters; the counters are then zeroed directly.
// Records, routes, FConnectionCount and FOffline are kept.
void TServer::Stop()
{
    InOwnThread([this] {
        FChannelTimer->stop();
        FDataTimer->stop();
        FEventTimer->stop();
        FServer->close();
        auto connections = std::move(FConnections);
        FConnections.clear();
        for (auto &[id, c] : connections) {
            c->Socket->disconnect(this);
            c->Socket->abort();
            c->Socket->deleteLater();
        }
        QMutexLocker lock(&FMutex);
        FOpen = 0;
        FAuthorised = 0;
    });
}

bool TServer::IsListening() const
{
    // The const_cast is needed because InOwnThread is not const; the lambda only reads.
    return const_cast<TServer *>(this)->InOwnThread([this] { return FServer->isListening(); });
}

quint16 TServer::Port() const
{
    return const_cast<TServer *>(this)->InOwnThread([this] { return FServer->serverPort(); });
}

QHostAddress TServer::Address() const
{
    return const_cast<TServer *>(this)->InOwnThread([this] { return FServer->serverAddress(); });
}

QString TServer::ErrorText() const
{
    return const_cast<TServer *>(this)->InOwnThread([this] { return FErrorText; });
}

// Returns a copy under the lock, so callers work on a snapshot that later SetConfig calls do not
// change.
TConfig TServer::Config() const
{
    QMutexLocker lock(&FMutex);
    return FConfig;
}

void TServer::SetConfig(const TConfig &config)
{
    // The config is captured by value because the lambda may run in another thread after this
    // frame's argument could be gone.
    InOwnThread([this, config] {
        {
            // The lock is released in its own block before RestartTimers, which calls Config and
            // takes FMutex again.
            QMutexLocker lock(&FMutex);
            FConfig = config;
        }
        // Timers restart only while listening, so a stopped server stays silent. The address and
        // port are not re-bound here.
        if (FServer->isListening())
            RestartTimers();
    });
}

// Not routed through the server's thread; each later HasFault check sees the new set.
void TServer::SetFaults(TFaults faults)
{
    QMutexLocker lock(&FMutex);
    FConfig.Faults = faults;
}

bool TServer::HasFault(TFault fault) const
{
    QMutexLocker lock(&FMutex);
    return FConfig.Faults.testFlag(fault);
}

void TServer::RestartTimers()
{
    const TConfig config = Config();
    const std::pair<QTimer *, int> timers[] = {{FChannelTimer, config.ChannelTestIntervalMs},
                                               {FDataTimer, config.DataIntervalMs},
                                               {FEventTimer, config.ConnectionEventIntervalMs}};
    // An interval of 0 or less stops that timer. start also restarts the countdown of a timer that
    // is already running.
    for (auto [timer, ms] : timers) {
        if (ms > 0)
            timer->start(ms);
        else
            timer->stop();
    }
}

void TServer::Log(const QString &text)
{
    emit Logged(text);
}

// --- Connections ---

void TServer::OnNewConnection()
{
    // Drains every pending socket, since one signal may stand for several connections.
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        auto c = std::make_unique<TConnection>();
        {
            QMutexLocker lock(&FMutex);
            // Ids start at 1 and are never reused, because FConnectionCount only grows.
            c->Id = ++FConnectionCount;
            // With a KeySeed, each connection's generator depends on that seed and its id, so the
            // same seed and the same order of connections give the same challenges and keys.
            // Without one, each generator is securely seeded.
            c->Keys = FConfig.KeySeed ? QRandomGenerator(FConfig.KeySeed ^ (quint32(c->Id) * 2654435761u))
                                      : QRandomGenerator::securelySeeded();
            ++FOpen;
        }
        c->Socket = socket;
        const int id = c->Id;
        // The handlers capture the id, not the connection, so a signal that arrives after erasure
        // finds nothing and does nothing.
        connect(socket, &QTcpSocket::readyRead, this, [this, id] { OnReadyRead(id); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            auto it = FConnections.find(id);
            if (it == FConnections.end())
                return;
            {
                QMutexLocker lock(&FMutex);
                --FOpen;
                // Close has already decremented FAuthorised and moved the state to Closing, so a
                // session that is closed on purpose is counted off only once.
                if (it->second->State == TConnection::TState::Session)
                    --FAuthorised;
            }
            Log(QStringLiteral("#%1 disconnected").arg(id));
            // deleteLater, because this runs inside the socket's own signal.
            it->second->Socket->deleteLater();
            FConnections.erase(it);
        });
        Log(QStringLiteral("#%1 connected from %2:%3")
                .arg(id)
                .arg(socket->peerAddress().toString())
                .arg(socket->peerPort()));
        FConnections[id] = std::move(c);
    }
}

void TServer::OnReadyRead(int id)
{
    auto it = FConnections.find(id);
    if (it == FConnections.end())
        return;
    TConnection &c = *it->second;
    // Appends to the bytes left over from the previous call, so a line split across TCP reads is
    // joined.
    c.Held += c.Socket->readAll();
    // Cut at every CR LF pair, as the client does.
    qsizetype start = 0;
    for (;;) {
        // For example, Held "ab\r\ncd\r\ne" yields "ab" and "cd". start ends at 8, and the remove
        // below leaves "e" for the next read.
        const qsizetype end = c.Held.indexOf(CrLf, start);
        if (end < 0)
            break;
        const QByteArray line = c.Held.mid(start, end - start);
        start = end + 2;
        // The connection is looked up again before c is touched, since handling may have erased
        // it.
        HandleLine(c, line);
        // The line may have closed the connection.
        if (FConnections.find(id) == FConnections.end() || c.State == TConnection::TState::Closing)
            return;
    }
    c.Held.remove(0, start);
    // The limit applies only to the unfinished tail, after all complete lines have been removed.
    if (c.Held.size() > MaxHeldBytes)
        Close(c, QStringLiteral("line too long"));
}

void TServer::Write(TConnection &c, const QByteArray &line, const QString &what)
{
    // Callers pass complete lines, terminator included, as SendEnciphered shows by appending CrLf.
    // what is used only for the log.
    c.Socket->write(line);
    if (Config().Verbose)
        Log(QStringLiteral("#%1 > %2").arg(c.Id).arg(what));
}

void TServer::Close(TConnection &c, const QString &why)
{
    Log(QStringLiteral("#%1 closing: %2").arg(c.Id).arg(why));
    // Only a connection still in Session counts against FAuthorised. Setting Closing afterwards
    // keeps the disconnected handler from counting it again.
    if (c.State == TConnection::TState::Session) {
        QMutexLocker lock(&FMutex);
        --FAuthorised;
    }
    // From here on, HandleLine drops further lines, and OnReadyRead stops at once.
    c.State = TConnection::TState::Closing;
    // Written lines still go out before the connection ends.
    c.Socket->disconnectFromHost();
}

void TServer::Record(const TConnection &c, const QByteArray &raw, bool enciphered, const QByteArray &plain)
{
    TReceivedLine line;
    line.Connection = c.Id;
    line.Login = c.Login;
    line.Raw = raw;
    line.Enciphered = enciphered;
    // Enciphered lines keep the deciphered text; all other lines keep their raw bytes as text.
    line.Text = BytesToText(enciphered ? plain : raw);
    if (Config().Verbose)
        Log(QStringLiteral("#%1 < %2").arg(c.Id).arg(enciphered ? "[enc] " + Printable(plain) : Printable(raw)));
    // Locked only after Config and Log, because Config takes FMutex itself.
    QMutexLocker lock(&FMutex);
    FReceived.append(line);
}

void TServer::HandleLine(TConnection &c, const QByteArray &line)
{
    // Before the session, each line is recorded raw and then handled. Session lines are recorded
    // by HandleSession, which deciphers them first.
    switch (c.State) {
    case TConnection::TState::AwaitLogin:
        Record(c, line, false, {});
        HandleLogin(c, line);
        break;
    case TConnection::TState::AwaitAnswer:
        Record(c, line, false, {});
        HandleAnswer(c, line);
        break;
    case TConnection::TState::AwaitKeyOk:
        Record(c, line, false, {});
        HandleKeyOk(c, line);
        break;
    case TConnection::TState::Session:
        HandleSession(c, line);
        break;
    case TConnection::TState::Closing:
        break;
    }
}

// "CE|" + login + "|" + challenge, the login in Windows-1251.
void TServer::HandleLogin(TConnection &c, const QByteArray &line)
{
    // The search starts at 3 so the bar of "CE|" is skipped. For example, "CE|op1|77" gives bar 6,
    // login bytes "op1" and challenge "77".
    const qsizetype bar = line.indexOf('|', 3);
    if (!line.startsWith("CE|") || bar < 0) {
        Close(c, QStringLiteral("no login request"));
        return;
    }
    const QByteArray loginBytes = line.mid(3, bar - 3);
    const QByteArray clientChallenge = line.mid(bar + 1);

    std::optional<QString> login;
    QString password;
    {
        // Accounts are scanned in key order under the lock, and the first key whose encoding
        // equals the login bytes wins.
        QMutexLocker lock(&FMutex);
        for (auto it = FConfig.Accounts.cbegin(); it != FConfig.Accounts.cend(); ++it) {
            if (AnsiBytes(it.key()) == loginBytes) {
                login = it.key();
                password = it->Password;
                break;
            }
        }
    }
    if (!login) {
        // A proof under no one's key: the client reports a failed login.
        const TAuthRequest request =
            MakeAuthRequest(PasswordKey(QString::number(c.Keys.generate64())), PasswordKey(QString()), clientChallenge, c.Keys);
        // The reply is written before Close, so it still goes out ahead of the disconnect.
        Write(c, request.Line, "auth|grb (unknown login)");
        Close(c, QStringLiteral("unknown login %1").arg(Printable(loginBytes)));
        return;
    }

    c.Login = *login;
    // The password key is kept for the key line and, in SkipProof, for the session key.
    c.PasswordKey = PasswordKey(password);
    // Under SkipProof, the key line goes out at once and the connection never waits for a
    // challenge answer.
    if (HasFault(TFault::SkipProof)) {
        // As a server that never proves it knows the password would.
        const TSessionKeyLine key = MakeSessionKeyLine(c.PasswordKey, c.Keys);
        c.SessionKey = key.SessionKey;
        c.State = TConnection::TState::AwaitKeyOk;
        Write(c, key.Line, "auth|yes (no proof)");
        return;
    }
    QByteArray proofKey = c.PasswordKey;
    // Under WrongProof, the proof is built from a different password, while the second key passed
    // stays the real one.
    if (HasFault(TFault::WrongProof))
        proofKey = PasswordKey(password + QStringLiteral("\x01wrong"));
    const TAuthRequest request = MakeAuthRequest(proofKey, c.PasswordKey, clientChallenge, c.Keys);
    // The check only logs; the request is sent regardless.
    if (!IsReadableProof(ChallengeAnswer(proofKey, clientChallenge)))
        Log(QStringLiteral("#%1 the proof of this password and challenge holds CR LF or \"|\": the client cannot "
                           "read it")
                .arg(c.Id));
    // For example, login op1 expects "CE|grb|op1|" followed by the request's expected answer, and
    // nothing else.
    c.ExpectedAnswer = "CE|grb|" + TextToBytes(c.Login) + "|" + request.ExpectedAnswer;
    c.State = TConnection::TState::AwaitAnswer;
    Write(c, request.Line, "auth|grb");
}

void TServer::HandleAnswer(TConnection &c, const QByteArray &line)
{
    // Any difference, including extra or missing bytes, ends the connection.
    if (line != c.ExpectedAnswer) {
        Close(c, QStringLiteral("wrong answer to the challenge"));
        return;
    }
    const TSessionKeyLine key = MakeSessionKeyLine(c.PasswordKey, c.Keys);
    c.SessionKey = key.SessionKey;
    c.State = TConnection::TState::AwaitKeyOk;
    Write(c, key.Line, "auth|yes");
}

void TServer::HandleKeyOk(TConnection &c, const QByteArray &line)
{
    // The acknowledgement must be exactly "CE|" + login + "|keyok", with the login encoded by
    // TextToBytes.
    if (line != "CE|" + TextToBytes(c.Login) + "|keyok") {
        Close(c, QStringLiteral("no key acknowledgement"));
        return;
    }
    // Only here does a connection become a session and count towards FAuthorised.
    c.State = TConnection::TState::Session;
    {
        QMutexLocker lock(&FMutex);
        ++FAuthorised;
    }
    Log(QStringLiteral("#%1 logged in as %2").arg(c.Id).arg(c.Login));
    const int version = Config().ServerVersion;
    // The version line is written before the CloseAfterLogin check, so the client sees it even
    // when the server then closes.
    Write(c, ServerVersionLine(version), QStringLiteral("server|version_%1").arg(version));
    if (HasFault(TFault::CloseAfterLogin)) {
        Close(c, QStringLiteral("closing after the login on purpose"));
        return;
    }
    // Under Garbage, three garbage lines follow the login at once, in addition to those on each
    // timer tick.
    if (HasFault(TFault::Garbage))
        for (int i = 0; i < 3; ++i)
            Write(c, GarbageLine(c.Keys), "garbage");
}

void TServer::HandleSession(TConnection &c, const QByteArray &line)
{
    // The enciphered empty text: the reply to a channel test.
    if (line == "0") {
        // Checked before the digit test, because "0" is the channel-test reply. It is recorded as
        // enciphered with empty text.
        Record(c, line, true, {});
        QMutexLocker lock(&FMutex);
        ++FChannelReplies;
        return;
    }
    // Lines that are empty or do not start with a digit are recorded as plain and otherwise
    // ignored.
    if (line.isEmpty() || line[0] < '0' || line[0] > '9') {
        Record(c, line, false, {});
        return;
    }
    const QByteArray plain = DecryptMessage(c.SessionKey, line);
    Record(c, line, true, plain);
    const QByteArray login = TextToBytes(c.Login);

    // The object-list request is answered with the login's online objects. When no line can be
    // built, nothing is written.
    if (plain == "c|" + login + "|s|s|cobj|all") {
        if (const auto out = ConnectedObjectsLine(c.SessionKey, OnlineObjectsOf(c.Login)))
            Write(c, *out, "cobj");
        return;
    }
    const QList<QByteArray> fields = plain.split('|');
    // For example, "c|op1|o|12|cmd|lock" splits into six fields, giving object 12 and word "lock".
    // A non-numeric object field drops the command silently.
    if (fields.size() == 6 && fields[0] == "c" && fields[1] == login && fields[2] == "o" && fields[4] == "cmd") {
        bool ok = false;
        const int object = fields[3].toInt(&ok);
        if (ok)
            HandleCommand(c, object, BytesToText(fields[5]));
        return;
    }
    // The field checks are left to HandlePasswordChange.
    if (fields.size() == 4 && fields[0] == "chgpswd")
        HandlePasswordChange(c, fields);
}

void TServer::HandleCommand(TConnection &c, int object, const QString &word)
{
    {
        QMutexLocker lock(&FMutex);
        // Recorded before the ownership check, so Commands also lists refused commands.
        FCommands.append({c.Login, object, word});
    }
    if (!OwnsObject(c, object)) {
        Log(QStringLiteral("#%1 command for object %2 of another account").arg(c.Id).arg(object));
        return;
    }
    // "camshot0" asks for every camera and "camshot2" for camera 2. A suffix that is not a number,
    // such as "camshotx", schedules nothing.
    if (word.startsWith(QStringLiteral("camshot"))) {
        bool ok = false;
        const int camera = word.mid(7).toInt(&ok);
        if (ok)
            ScheduleTickets(c, object, camera);
        return;
    }
    bool on = false;
    // Route creates the object's route on first use, so a relay command can start one.
    if (const int row = RelayRow(word, on))
        Route(object).SetRelay(row, on);
    // Every owned non-camera command is confirmed, whether or not it is a relay word.
    Write(c, PlainLine("action|confirm"), "action|confirm");
}

// "chgpswd|" + login + "|" + old + "|" + new.
void TServer::HandlePasswordChange(TConnection &c, const QList<QByteArray> &fields)
{
    // The lock covers both the lookup and the update, so the check and the replacement happen as
    // one step. It is released before Log and Write, because Write calls Config.
    QMutexLocker lock(&FMutex);
    auto it = FConfig.Accounts.find(c.Login);
    // Three conditions must hold: the login field matches the session's login, the account still
    // exists, and the old password matches. Any refusal writes nothing back to the client.
    if (fields[1] != TextToBytes(c.Login) || it == FConfig.Accounts.end() || TextToBytes(it->Password) != fields[2]) {
        lock.unlock();
        Log(QStringLiteral("#%1 password change refused").arg(c.Id));
        return;
    }
    // The new password goes into FConfig, so Password and later logins see it at once.
    it->Password = BytesToText(fields[3]);
    lock.unlock();
    Write(c, PlainLine("chgpswd|confirm"), "chgpswd|confirm");
}

// PhotoShotTiket queued then done, ExtendedInfoTiket, then the transfer
// counting down to 0, one ticket a step; camera 0 is every camera. With a
// photo folder the shot's picture is there before its last ticket goes out.
void TServer::ScheduleTickets(TConnection &c, int object, int camera)
{
    const TConfig config = Config();
    QDateTime shot = QDateTime::currentDateTime();
    // Milliseconds are dropped, so the ticket time string and the photo's time agree to the
    // second.
    shot.setTime(QTime(shot.time().hour(), shot.time().minute(), shot.time().second()));
    const QString when = shot.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    struct TStep {
        QByteArray Line;
        int PhotoCamera = 0; // write this camera's photo first
    };
    QList<TStep> steps;
    QList<int> cameras;
    if (camera == 0)
        for (int k = 1; k <= config.CamerasPerObject; ++k)
            cameras.append(k);
    else
        cameras.append(camera);
    for (int k : cameras) {
        // A camera outside 1 to CamerasPerObject gets a single ticket carrying 3, in place of the
        // 2 and 0 a real camera gets, and nothing more.
        if (k < 1 || k > config.CamerasPerObject) {
            steps.append({PhotoShotTicket(object, when, k, 3)});
            continue;
        }
        steps.append({PhotoShotTicket(object, when, k, 2)});
        steps.append({PhotoShotTicket(object, when, k, 0)});
        steps.append({ExtendedInfoTicket(object, when, k, config.PhotoBlocks, config.PhotoBlocks * 4096, 640, 480)});
        // With PhotoBlocks 3, left runs 2, 1, 0, giving one camera 2 + 1 + 3 = 6 steps. Only the
        // step with left 0 carries the camera number, which triggers the photo write.
        for (int left = config.PhotoBlocks - 1; left >= 0; --left)
            steps.append({ProgressPhotoLoadTicket(object, when, k, config.PhotoBlocks, left), left == 0 ? k : 0});
    }
    const int id = c.Id;
    for (int i = 0; i < steps.size(); ++i) {
        // Step i fires i × PhotoStepMs after now. Using the socket as the context drops the
        // pending steps if the socket is deleted.
        QTimer::singleShot(config.PhotoStepMs * i, c.Socket,
                           [this, id, object, shot, folder = config.PhotoFolder, step = steps[i]] {
            // The photo is written even if the session has ended by then. The ticket itself goes
            // out only to a connection still in Session.
            if (step.PhotoCamera != 0 && !folder.isEmpty()) {
                QString error;
                if (WritePhoto(folder, object, step.PhotoCamera, shot, error))
                    Log(QStringLiteral("photo of object %1 camera %2 written").arg(object).arg(step.PhotoCamera));
                else
                    Log(error);
            }
            // The connection is looked up afresh by id, since it may have closed between steps.
            auto it = FConnections.find(id);
            if (it != FConnections.end() && it->second->State == TConnection::TState::Session)
                Write(*it->second, step.Line, BytesToText(step.Line.chopped(2)));
        });
    }
}

// --- Objects and periodic lines ---

bool TServer::OwnsObject(const TConnection &c, int object) const
{
    QMutexLocker lock(&FMutex);
    // A login no longer in Accounts, for example after SetConfig removed it, owns nothing.
    const auto it = FConfig.Accounts.constFind(c.Login);
    return it != FConfig.Accounts.cend() && it->Objects.contains(object);
}

QList<int> TServer::AllObjects() const
{
    QMutexLocker lock(&FMutex);
    QList<int> all;
    // Each object number appears once, in account order and then in the order of each account's
    // objects.
    for (const TAccount &a : FConfig.Accounts)
        for (int n : a.Objects)
            if (!all.contains(n))
                all.append(n);
    return all;
}

QList<int> TServer::OnlineObjectsOf(const QString &login) const
{
    QMutexLocker lock(&FMutex);
    QList<int> online;
    // An unknown login yields an empty account and so no objects.
    for (int n : FConfig.Accounts.value(login).Objects)
        if (!FOffline.contains(n))
            online.append(n);
    return online;
}

TStandinRoute &TServer::Route(int object)
{
    // FRoutes is not guarded by FMutex; every caller shown reaches it in the server's thread. A
    // route is built on first use and kept across SetConfig.
    auto &route = FRoutes[object];
    if (!route) {
        const TConfig config = Config();
        route = std::make_unique<TStandinRoute>(ObjectRoute(config, object));
        // With ArchiveDays above 0, the new route starts where the archive's days begin and is
        // advanced to now.
        if (config.ArchiveDays > 0) {
            // Where the archive's day files have it now.
            const QDateTime now = QDateTime::currentDateTime();
            route->Start(RouteStart(now, config.ArchiveDays));
            route->AdvanceTo(QDateTimeToDateTime(now));
        }
    }
    return *route;
}

// The next record of the object's route, its spare byte picked so that the
// session text reads as data and nothing else.
QByteArray TServer::GeneratedPayload(int object)
{
    // Next advances the route to the current time, so each call moves the route on.
    TObjectDataBuild record = Route(object).Next(QDateTimeToDateTime(QDateTime::currentDateTime()));
    const QByteArray prefix = "a|" + QByteArray::number(object) + "|data|";
    // The first pass tries all 256 spare values. If none reads as object data and the track has
    // several points, the track is cut to its last point and the second pass tries again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (int spare = 0; spare < 256; ++spare) {
            record.SpareByte = quint8(spare);
            const QByteArray payload = BuildObjectDataPayload(record);
            if (!payload.isEmpty() && ClientReadingOf(prefix + payload) == ReadsObjectData)
                return payload;
        }
        // The stray keyword lies in the track run: keep only its newest point.
        if (record.Points.size() > 1) {
            // With 5 points, this adds 2 × 4 / 86400 = 8/86400 to DeviceTime before the track is
            // cut.
            record.DeviceTime += 2.0 * (record.Points.size() - 1) / 86400;
            record.Points = {record.Points.last()};
        }
    }
    // An empty result means no spare value worked. SendGeneratedData then writes nothing and
    // returns 0.
    return {};
}

int TServer::SendDataPayload(int object, const QByteArray &payload, bool strict)
{
    // strict is passed on to ObjectDataLine. Generated data uses true, and caller-given payloads
    // use false.
    return ForEachSession([&](TConnection &c) {
        if (!OwnsObject(c, object))
            return false;
        const auto line = ObjectDataLine(c.SessionKey, object, payload, strict);
        if (!line) {
            Log(QStringLiteral("#%1 no deliverable line for this record of object %2").arg(c.Id).arg(object));
            return false;
        }
        Write(c, *line, QStringLiteral("data %1, %2 bytes").arg(object).arg(payload.size()));
        return true;
    });
}

void TServer::OnChannelTimer()
{
    // Silence suppresses output without stopping the timers, so lines resume on the next tick
    // after the fault is cleared.
    if (HasFault(TFault::Silence))
        return;
    SendChannelTest();
    // Garbage rides on channel-test ticks as well as data ticks.
    SendGarbage();
}

void TServer::OnDataTimer()
{
    // With no session, no payload is built, so the routes do not advance. Offline objects are
    // skipped below.
    if (HasFault(TFault::Silence) || ForEachSession([](TConnection &) { return true; }) == 0)
        return;
    for (int object : AllObjects())
        if (IsObjectOnline(object))
            SendGeneratedData(object);
    SendGarbage();
}

void TServer::OnEventTimer()
{
    if (HasFault(TFault::Silence))
        return;
    const QList<int> all = AllObjects();
    if (all.isEmpty())
        return;
    // One object is picked at random from the list and toggled: an online object goes offline, and
    // an offline one comes back.
    const int object = all[int(FEvents.bounded(quint32(all.size())))];
    SendConnectionEvent(object, !IsObjectOnline(object));
}

void TServer::SendGarbage()
{
    if (!HasFault(TFault::Garbage))
        return;
    ForEachSession([this](TConnection &c) {
        Write(c, GarbageLine(c.Keys), "garbage");
        return true;
    });
}

// --- Triggers ---

int TServer::SendChannelTest()
{
    return InOwnThread([this] {
        return ForEachSession([this](TConnection &c) {
            Write(c, ChannelTestLine(c.SessionKey, c.Keys), "channel test");
            return true;
        });
    });
}

int TServer::SendConnectionEvent(int object, bool connected)
{
    // FOffline changes before any line is written, so IsObjectOnline and the object list reflect
    // the change even when no session receives it.
    return InOwnThread([=, this] {
        {
            QMutexLocker lock(&FMutex);
            if (connected)
                FOffline.remove(object);
            else
                FOffline.insert(object);
        }
        return ForEachSession([&](TConnection &c) {
            if (!OwnsObject(c, object))
                return false;
            const auto line = ConnectionEventLine(c.SessionKey, object, connected);
            if (line)
                Write(c, *line, QStringLiteral("cnev %1 %2").arg(object).arg(connected ? "c" : "d"));
            // Only connections that actually received a line are counted.
            return line.has_value();
        });
    });
}

int TServer::SendReid()
{
    return InOwnThread([this] {
        return ForEachSession([this](TConnection &c) {
            const auto line = ReidLine(c.SessionKey);
            if (line)
                Write(c, *line, "reid");
            return line.has_value();
        });
    });
}

int TServer::SendGeneratedData(int object)
{
    return InOwnThread([=, this] {
        const QByteArray payload = GeneratedPayload(object);
        return payload.isEmpty() ? 0 : SendDataPayload(object, payload, true);
    });
}

int TServer::SendObjectData(int object, const TObjectDataBuild &record)
{
    const QByteArray payload = BuildObjectDataPayload(record);
    // An empty payload returns 0 without reaching the server's thread.
    return payload.isEmpty() ? 0 : SendObjectDataPayload(object, payload);
}

int TServer::SendObjectDataPayload(int object, const QByteArray &payload)
{
    return InOwnThread([=, this] { return SendDataPayload(object, payload, false); });
}

int TServer::SendEnciphered(const QByteArray &plain)
{
    return InOwnThread([=, this] {
        return ForEachSession([&](TConnection &c) {
            const QByteArray envelope = EncryptMessage(c.SessionKey, plain);
            // An envelope holding CR LF would split into two lines at the client, so that
            // connection is skipped and not counted.
            if (envelope.contains(CrLf))
                return false;
            Write(c, envelope + CrLf, "[enc] " + Printable(plain));
            return true;
        });
    });
}

int TServer::SendPlain(const QByteArray &text)
{
    return InOwnThread([=, this] {
        return ForEachSession([&](TConnection &c) {
            Write(c, PlainLine(text), Printable(text));
            return true;
        });
    });
}

// --- Records ---

QList<TReceivedLine> TServer::Received() const
{
    // The record getters below return copies taken under the lock, safe to read while the server
    // keeps appending.
    QMutexLocker lock(&FMutex);
    return FReceived;
}

QStringList TServer::SessionTexts() const
{
    QMutexLocker lock(&FMutex);
    QStringList texts;
    // Only enciphered lines are kept, including empty channel-test replies.
    for (const TReceivedLine &line : FReceived)
        if (line.Enciphered)
            texts.append(line.Text);
    return texts;
}

QList<TCommand> TServer::Commands() const
{
    QMutexLocker lock(&FMutex);
    return FCommands;
}

int TServer::ChannelTestReplies() const
{
    QMutexLocker lock(&FMutex);
    return FChannelReplies;
}

int TServer::ConnectionCount() const
{
    QMutexLocker lock(&FMutex);
    return FConnectionCount;
}

int TServer::OpenConnections() const
{
    QMutexLocker lock(&FMutex);
    return FOpen;
}

int TServer::AuthorisedConnections() const
{
    QMutexLocker lock(&FMutex);
    return FAuthorised;
}

QString TServer::Password(const QString &login) const
{
    QMutexLocker lock(&FMutex);
    // Returns an empty string for an unknown login.
    return FConfig.Accounts.value(login).Password;
}

bool TServer::IsObjectOnline(int object) const
{
    QMutexLocker lock(&FMutex);
    return !FOffline.contains(object);
}

bool TServer::Relay(int object, int row) const
{
    // The second const_cast is needed because Route may create the route, which changes FRoutes.
    return const_cast<TServer *>(this)->InOwnThread(
        [=, this] { return const_cast<TServer *>(this)->Route(object).Relay(row); });
}

// --- TServerThread ---

TServerThread::TServerThread(const TConfig &config) : FServer(new TServer(config))
{
    FThread.setObjectName(QStringLiteral("zemlar-server"));
    // The QTcpServer and the timers are children of the server, so they move to the thread along
    // with it.
    FServer->moveToThread(&FThread);
    FThread.start();
}

TServerThread::~TServerThread()
{
    // Stop runs in the server's thread and blocks until every socket is closed.
    FServer->Stop();
    // Bring the server home before its thread ends, then delete it here.
    QThread *home = QThread::currentThread();
    // moveToThread may only be called from the object's current thread, so the move back is run
    // inside the server's thread.
    QMetaObject::invokeMethod(FServer, [this, home] { FServer->moveToThread(home); }, Qt::BlockingQueuedConnection);
    FThread.quit();
    // The thread has finished before the delete, so no queued call can reach the server
    // afterwards.
    FThread.wait();
    delete FServer;
}

bool TServerThread::Start()
{
    // Blocks until listen has been tried in the server's thread.
    return FServer->Start();
}

} // namespace zemlar::standin
