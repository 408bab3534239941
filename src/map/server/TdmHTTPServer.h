#pragma once
// Small HTTP server for the map pages: serves the files of one folder to the
// embedded browser on 127.0.0.1. GET and HEAD only; only names inside the
// folder (looked up without regard to case); the Host header must name the
// loopback address and our port. One request per connection, at most two
// connections at a time; a connection that has sent nothing yet gives its
// place to one that waits. What a request is answered is TMapRequest's.

#include <QByteArray>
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
    static constexpr int MaxConnections = 2;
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
    };

    void AcceptPending();
    // Closes the oldest connection that has sent nothing; false if every
    // connection is inside its request.
    bool DropIdleConnection();
    Connection *Find(QTcpSocket *socket);
    void OnReadyRead(QTcpSocket *socket);
    void Finish(QTcpSocket *socket);
    void Respond(QTcpSocket *socket, const TMapAnswer &answer);

    QTcpServer *m_server = nullptr;
    QString m_documentRoot;
    QString m_canonicalRoot;
    int m_port = DefaultPort;
    // The connections that hold a place, oldest first.
    QList<Connection> m_connections;
};

} // namespace zemlar
