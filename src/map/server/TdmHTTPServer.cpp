#include "map/server/TdmHTTPServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zemlar {

namespace {

constexpr qsizetype MaxHeadSize = 16 * 1024;
constexpr int IdleTimeoutMs = 10000;
const QByteArray ServerName = "ZemlarClientAutoWebServer";

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

QByteArray HtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

} // namespace

TdmHTTPServer::TdmHTTPServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    m_server->setMaxPendingConnections(1);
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

QString TdmHTTPServer::ContentTypeFor(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
        {"js", "application/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
        {"png", "image/png"}, {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"json", "application/json"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"txt", "text/plain; charset=utf-8"}, {"xml", "application/xml"}};
    return types.value(QFileInfo(fileName).suffix().toLower(),
                       QStringLiteral("application/octet-stream"));
}

void TdmHTTPServer::AcceptPending()
{
    while (m_server->hasPendingConnections()) {
        if (m_connections.size() >= MaxConnections && !DropIdleConnection())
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
        m_connections.append(Connection{socket, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Finish(socket); });
        QTimer::singleShot(IdleTimeoutMs, socket, [this, socket] { Finish(socket); });
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

bool TdmHTTPServer::DropIdleConnection()
{
    QList<QTcpSocket *> holders;
    for (const Connection &c : std::as_const(m_connections))
        holders.append(c.Socket);
    for (QTcpSocket *socket : std::as_const(holders)) {
        if (!Find(socket))
            continue;
        // Take in what has arrived by now; that may answer or close it.
        socket->waitForReadyRead(0);
        const Connection *c = Find(socket);
        if (!c)
            return true;
        if (c->Received.isEmpty()) {
            Finish(socket);
            return true;
        }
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

void TdmHTTPServer::Finish(QTcpSocket *socket)
{
    const auto removed = m_connections.removeIf([socket](const Connection &c) { return c.Socket == socket; });
    if (removed == 0)
        return;
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    QTimer::singleShot(0, this, &TdmHTTPServer::AcceptPending);
}

void TdmHTTPServer::OnReadyRead(QTcpSocket *socket)
{
    Connection *c = Find(socket);
    if (!c)
        return;
    c->Received.append(socket->readAll());
    const qsizetype end = c->Received.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c->Received.size() > MaxHeadSize)
            Respond(socket, 431, "text/plain", {}, false);
        return;
    }
    const QByteArray head = c->Received.left(end);
    HandleRequest(socket, head);
}

void TdmHTTPServer::HandleRequest(QTcpSocket *socket, const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        Respond(socket, 400, "text/plain", {}, false);
        return;
    }
    const QByteArray method = requestLine[0];
    const QByteArray target = requestLine[1];

    QByteArray host;
    int hostCount = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "host") {
            host = line.mid(colon + 1).trimmed().toLower();
            ++hostCount;
        }
    }
    const QByteArray port = QByteArray::number(m_server->serverPort());
    if (hostCount != 1 || (host != "127.0.0.1:" + port && host != "localhost:" + port)) {
        Respond(socket, 403, "text/plain", {}, false);
        return;
    }
    const bool headOnly = method == "HEAD";
    if (method != "GET" && !headOnly) {
        Respond(socket, 405, "text/plain", {}, false, "Allow: GET, HEAD\r\n");
        return;
    }

    QByteArray path = target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (path.size() < 2) {
        Respond(socket, 404, "text/html; charset=utf-8",
                "<b>Error<b><br>Cannot process: " + HtmlEscaped(QString::fromUtf8(path)), headOnly);
        return;
    }
    const QString file = ResolveTarget(path);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        const QString shown = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
        Respond(socket, 404, "text/html; charset=utf-8",
                "<b>Error<b><br>Not found: " + HtmlEscaped(shown), headOnly);
        return;
    }
    const bool page = file.endsWith(u".htm", Qt::CaseInsensitive)
                      || file.endsWith(u".html", Qt::CaseInsensitive);
    Respond(socket, 200, ContentTypeFor(file).toLatin1(), f.readAll(), headOnly,
            page ? "Content-Disposition: inline\r\n" : QByteArray());
}

QString TdmHTTPServer::ResolveTarget(const QByteArray &target) const
{
    if (m_canonicalRoot.isEmpty() || !target.startsWith('/'))
        return {};
    // Encoded separators never name a file here.
    const QByteArray lower = target.toLower();
    if (lower.contains("%2f") || lower.contains("%5c") || lower.contains("%00")
        || target.contains('\\'))
        return {};
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(target.mid(1)));
    if (decoded.isEmpty() || decoded.contains(u'\\') || decoded.contains(QChar(0))
        || decoded.startsWith(u'/') || decoded.contains(u':'))
        return {};

    QDir dir(m_canonicalRoot);
    const QStringList parts = decoded.split(u'/');
    QString current;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        if (part.isEmpty() || part == u"." || part == u"..")
            return {};
        // Exact name first, otherwise the one entry that matches without case.
        QString found;
        if (QFileInfo::exists(dir.filePath(part))) {
            found = part;
        } else {
            const QStringList entries =
                dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries)
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    found = entry;
                    break;
                }
        }
        if (found.isEmpty())
            return {};
        current = dir.filePath(found);
        if (i + 1 < parts.size() && !dir.cd(found))
            return {};
    }
    const QFileInfo info(current);
    const QString canonical = info.canonicalFilePath();
    if (!info.isFile() || canonical.isEmpty() || !canonical.startsWith(m_canonicalRoot + u'/'))
        return {};
    return canonical;
}

void TdmHTTPServer::Respond(QTcpSocket *socket, int status, const QByteArray &contentType,
                            const QByteArray &body, bool headOnly, const QByteArray &extraHeaders)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    out += "Server: " + ServerName + "\r\n";
    out += "Cache-Control: no-cache\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += extraHeaders;
    out += "Connection: close\r\n\r\n";
    if (!headOnly)
        out += body;
    socket->write(out);
    // Close once everything has gone out.
    m_connections.removeIf([socket](const Connection &c) { return c.Socket == socket; });
    socket->disconnect(this);
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(IdleTimeoutMs, socket, [socket] { socket->abort(); });
    QTimer::singleShot(0, this, &TdmHTTPServer::AcceptPending);
}

} // namespace zemlar
