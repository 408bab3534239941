#pragma once
// Small HTTP server for the map pages: serves the files of one folder to the
// embedded browser on 127.0.0.1. GET and HEAD only; only names inside the
// folder (looked up without regard to case); the Host header must name the
// loopback address and our port. One request per connection; at most two
// requests are taken in at a time, and a connection holds one of the two
// places only once it has sent something, so clients that connect and say
// nothing hold up no request. What a request is answered is TMapRequest's.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace zemlar {

struct TMapAnswer;

class TdmHTTPServer : public QObject
{
    Q_OBJECT

public:
    // Requests taken in at once.
    static constexpr int MaxConnections = 2;
    // Connections held open; past that the oldest one that has sent nothing
    // (and is older than IdleGraceMs) is dropped for one that waits.
    static constexpr int MaxOpenConnections = 32;
    static constexpr int IdleGraceMs = 500;
    static constexpr int PortAttempts = 21;
    static constexpr int DefaultPort = 2223;

    explicit TdmHTTPServer(QObject *parent = nullptr);
    ~TdmHTTPServer() override;

    // Stops a running server, then listens on 127.0.0.1:port with the given
    // document root. False if the port cannot be bound or the root is missing.
    bool StartHTTPServer(int port, const QString &documentRoot);
    void StopServer();
    bool IsHTTPServerRunning() const;
    int GetHTTPServerPort() const;
    QString DocumentRoot() const { return m_documentRoot; }

    // Tries ports firstPort()+1, +2, ... (PortAttempts in all). Returns the
    // port in use, or 0 after calling onFailure with "HTTPServer Error! Port:"
    // and the last port tried. firstPort defaults to a random 30000..39999.
    int StartOnFreePort(const QString &documentRoot,
                        const std::function<void(const QString &)> &onFailure,
                        const std::function<int()> &firstPort = {});

private:
    struct Connection {
        QTcpSocket *Socket = nullptr;
        QByteArray Received;
        qint64 AcceptedAt = 0;
    };

    void AcceptPending();
    // Closes the oldest connection that has sent nothing; false (and a later
    // retry) when there is none or it is still new.
    bool DropIdleConnection();
    Connection *Find(QTcpSocket *socket);
    // Connections that have sent part of their request.
    int RequestsInside() const;
    // A place may have come free: takes in waiting requests and connections.
    void Resume();
    void OnReadyRead(QTcpSocket *socket);
    void Finish(QTcpSocket *socket);
    void Respond(QTcpSocket *socket, const TMapAnswer &answer);

    QTcpServer *m_server = nullptr;
    QString m_documentRoot;
    QString m_canonicalRoot;
    int m_port = DefaultPort;
    // The open connections not yet answered, oldest first.
    QList<Connection> m_connections;
    QElapsedTimer m_clock;
    bool m_retryScheduled = false;
};

} // namespace zemlar
