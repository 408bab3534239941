#include "map/server/TdmHTTPServer.h"

#include "map/server/MapRequest.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zemlar {

namespace {

constexpr int IdleTimeoutMs = 10000;

} // namespace

TdmHTTPServer::TdmHTTPServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(1);
    m_clock.start();
    connect(m_server, &QTcpServer::newConnection, this, &TdmHTTPServer::AcceptPending);
}

TdmHTTPServer::~TdmHTTPServer() = default;

bool TdmHTTPServer::StartHTTPServer(int port, const QString &documentRoot)
{
    StopServer();
    m_documentRoot = documentRoot;
    if (!m_documentRoot.isEmpty() && !m_documentRoot.endsWith(u'/'))
        m_documentRoot += u'/';
    m_port = port;
    const QFileInfo root(documentRoot);
    if (port <= 0 || port > 65535 || !root.isDir())
        return false;
    m_canonicalRoot = root.canonicalFilePath();
    if (!m_server->listen(QHostAddress::LocalHost, quint16(port)))
        return false;
    return m_server->isListening();
}

void TdmHTTPServer::StopServer()
{
    if (m_server->isListening())
        m_server->close();
    while (!m_connections.isEmpty())
        Finish(m_connections.constFirst().Socket);
}

bool TdmHTTPServer::IsHTTPServerRunning() const
{
    return m_server->isListening();
}

int TdmHTTPServer::GetHTTPServerPort() const
{
    return m_port;
}

int TdmHTTPServer::StartOnFreePort(const QString &documentRoot,
                                   const std::function<void(const QString &)> &onFailure,
                                   const std::function<int()> &firstPort)
{
    int port = firstPort ? firstPort() : 30000 + int(QRandomGenerator::global()->bounded(10000));
    for (int attempt = 0; attempt < PortAttempts; ++attempt) {
        ++port;
        if (StartHTTPServer(port, documentRoot))
            return port;
    }
    if (onFailure)
        onFailure(QStringLiteral("HTTPServer Error! Port:") + QString::number(port));
    return 0;
}

void TdmHTTPServer::AcceptPending()
{
    while (m_server->hasPendingConnections()) {
        if (m_connections.size() >= MaxOpenConnections && !DropIdleConnection())
            break;
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        // A client that gave up while it waited was closed in the queue;
        // its disconnected signal has already gone.
        if (socket->state() != QAbstractSocket::ConnectedState) {
            socket->deleteLater();
            continue;
        }
        m_connections.append(Connection{socket, {}, m_clock.elapsed()});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Finish(socket); });
        QTimer::singleShot(IdleTimeoutMs, socket, [this, socket] { Finish(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

bool TdmHTTPServer::DropIdleConnection()
{
    const qint64 now = m_clock.elapsed();
    for (const Connection &c : std::as_const(m_connections)) {
        if (!c.Received.isEmpty() || c.Socket->bytesAvailable() > 0)
            continue;
        // A browser sends its request right after connecting; give a new
        // connection that long before it counts as idle.
        if (now - c.AcceptedAt < IdleGraceMs) {
            if (!m_retryScheduled) {
                m_retryScheduled = true;
                QTimer::singleShot(int(c.AcceptedAt + IdleGraceMs - now), this, [this] {
                    m_retryScheduled = false;
                    AcceptPending();
                });
            }
            return false;
        }
        Finish(c.Socket);
        return true;
    }
    return false;
}

TdmHTTPServer::Connection *TdmHTTPServer::Find(QTcpSocket *socket)
{
    for (Connection &c : m_connections)
        if (c.Socket == socket)
            return &c;
    return nullptr;
}

int TdmHTTPServer::RequestsInside() const
{
    int n = 0;
    for (const Connection &c : m_connections)
        n += c.Received.isEmpty() ? 0 : 1;
    return n;
}

void TdmHTTPServer::Finish(QTcpSocket *socket)
{
    const auto removed = m_connections.removeIf([socket](const Connection &c) { return c.Socket == socket; });
    if (removed == 0)
        return;
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    QTimer::singleShot(0, this, &TdmHTTPServer::Resume);
}

void TdmHTTPServer::Resume()
{
    // Requests that waited for a place, in the order they connected.
    QList<QTcpSocket *> waiting;
    for (const Connection &c : std::as_const(m_connections))
        if (c.Received.isEmpty() && c.Socket->bytesAvailable() > 0)
            waiting.append(c.Socket);
    for (QTcpSocket *socket : std::as_const(waiting))
        OnReadyRead(socket);
    AcceptPending();
}

void TdmHTTPServer::OnReadyRead(QTcpSocket *socket)
{
    Connection *c = Find(socket);
    if (!c)
        return;
    // Both places taken: the bytes stay in the socket until one is free.
    if (c->Received.isEmpty() && RequestsInside() >= MaxConnections)
        return;
    c->Received.append(socket->readAll());
    const TMapAnswer answer = TMapRequest::Answer(c->Received, m_canonicalRoot, m_server->serverPort());
    if (answer.IsComplete())
        Respond(socket, answer);
}

void TdmHTTPServer::Respond(QTcpSocket *socket, const TMapAnswer &answer)
{
    socket->write(answer.ToBytes());
    // Close once everything has gone out.
    m_connections.removeIf([socket](const Connection &c) { return c.Socket == socket; });
    socket->disconnect(this);
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(IdleTimeoutMs, socket, [socket] { socket->abort(); });
    QTimer::singleShot(0, this, &TdmHTTPServer::Resume);
}

} // namespace zemlar
