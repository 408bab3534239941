#pragma once
// The stand-in monitoring server: the server side of the live protocol over
// TCP, for trying the client without the real service and for tests.
//
// A TServer lives in one thread (its owner's, or a TServerThread's) and
// needs that thread's event loop. Every public operation may be called from
// any thread: triggers run in the server's thread, records are locked.

#include "StandinConfig.h"
#include "StandinRoute.h"

#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <map>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zemlar::standin {

// One line as the server received it.
struct TReceivedLine {
    int Connection = 0; // 1 for the first connection accepted, and so on
    QString Login;      // empty before the login line was read
    QByteArray Raw;     // without CR LF
    bool Enciphered = false;
    QString Text; // deciphered session text, else the raw bytes as text
};

// A relay or camera command as the client sent it.
struct TCommand {
    QString Login;
    int Object = 0;
    QString Word; // "lock", "unlock3", "camshot0", ...
};

class TServer : public QObject {
    Q_OBJECT
public:
    explicit TServer(const TConfig &config = {}, QObject *parent = nullptr);
    ~TServer() override;

    // Listens on the configured address and port; false with ErrorText.
    bool Start();
    // Closes every connection and stops listening.
    void Stop();
    bool IsListening() const;
    quint16 Port() const;
    QHostAddress Address() const;
    QString ErrorText() const;

    TConfig Config() const;
    // Accounts, intervals and faults take effect at once; address and port at
    // the next Start.
    void SetConfig(const TConfig &config);
    void SetFaults(TFaults faults);

    // Triggers. Each writes to every connection past the login (for an
    // object: of the accounts that own it) and returns how many it wrote to.
    int SendChannelTest();
    // Also marks the object as on or off line for the object list and data.
    int SendConnectionEvent(int object, bool connected);
    int SendReid();
    // A record of the route generator, one with the given content, or a raw payload.
    int SendGeneratedData(int object);
    int SendObjectData(int object, const TObjectDataBuild &record);
    int SendObjectDataPayload(int object, const QByteArray &payload);
    // Any session text, enciphered as is (CR LF permitting), or a plain line.
    int SendEnciphered(const QByteArray &plain);
    int SendPlain(const QByteArray &text);

    // Records.
    QList<TReceivedLine> Received() const;
    QStringList SessionTexts() const; // the deciphered session lines, in order
    QList<TCommand> Commands() const;
    int ChannelTestReplies() const;
    int ConnectionCount() const; // accepted since construction
    int OpenConnections() const;
    int AuthorisedConnections() const; // connections past the key acknowledgement
    QString Password(const QString &login) const;
    bool IsObjectOnline(int object) const;
    bool Relay(int object, int row) const;

signals:
    // What happens, for the program's output.
    void Logged(const QString &text);

private:
    struct TConnection;

    template <typename F> auto InOwnThread(F &&f);
    // Calls f for every connection past the login; counts the true results.
    template <typename F> int ForEachSession(F &&f);
    void OnNewConnection();
    void OnReadyRead(int id);
    void HandleLine(TConnection &c, const QByteArray &line);
    void HandleLogin(TConnection &c, const QByteArray &line);
    void HandleAnswer(TConnection &c, const QByteArray &line);
    void HandleKeyOk(TConnection &c, const QByteArray &line);
    void HandleSession(TConnection &c, const QByteArray &line);
    void HandleCommand(TConnection &c, int object, const QString &word);
    void HandlePasswordChange(TConnection &c, const QList<QByteArray> &fields);
    void ScheduleTickets(TConnection &c, int object, int camera);
    void Write(TConnection &c, const QByteArray &line, const QString &what);
    void Close(TConnection &c, const QString &why);
    void Record(const TConnection &c, const QByteArray &raw, bool enciphered, const QByteArray &plain);
    void RestartTimers();
    void OnChannelTimer();
    void OnDataTimer();
    void OnEventTimer();
    void SendGarbage();
    bool OwnsObject(const TConnection &c, int object) const;
    QList<int> AllObjects() const;
    QList<int> OnlineObjectsOf(const QString &login) const;
    TStandinRoute &Route(int object);
    QByteArray GeneratedPayload(int object);
    int SendDataPayload(int object, const QByteArray &payload, bool strict);
    bool HasFault(TFault fault) const;
    void Log(const QString &text);

    mutable QMutex FMutex; // guards FConfig, the records and FOffline
    TConfig FConfig;
    QList<TReceivedLine> FReceived;
    QList<TCommand> FCommands;
    QSet<int> FOffline;
    int FChannelReplies = 0;
    int FConnectionCount = 0;
    int FAuthorised = 0;
    int FOpen = 0;

    QTcpServer *FServer;
    QTimer *FChannelTimer;
    QTimer *FDataTimer;
    QTimer *FEventTimer;
    QString FErrorText;
    std::map<int, std::unique_ptr<TConnection>> FConnections;
    std::map<int, std::unique_ptr<TStandinRoute>> FRoutes;
    QRandomGenerator FEvents; // which object goes off or on line
};

// A TServer in a thread of its own, for tests whose own thread blocks.
class TServerThread {
public:
    explicit TServerThread(const TConfig &config = {});
    ~TServerThread();
    TServerThread(const TServerThread &) = delete;
    TServerThread &operator=(const TServerThread &) = delete;

    bool Start();
    TServer &Server() { return *FServer; }

private:
    QThread FThread;
    TServer *FServer;
};

} // namespace zemlar::standin
