#include "map/server/MapRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>

namespace zemlar {

namespace {

const QByteArray ServerName = "ZemlarClientAutoWebServer";
const QByteArray HtmlType = "text/html; charset=utf-8";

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

TMapAnswer Plain(int status, const QByteArray &extraHeaders = {})
{
    TMapAnswer a;
    a.Status = status;
    a.ContentType = "text/plain";
    a.ExtraHeaders = extraHeaders;
    return a;
}

TMapAnswer ErrorPage(const QByteArray &text, bool headOnly)
{
    TMapAnswer a;
    a.Status = 404;
    a.ContentType = HtmlType;
    a.Body = text;
    a.HeadOnly = headOnly;
    return a;
}

QByteArray HtmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A long name cut to what an error page repeats.
QString ShortName(const QString &name)
{
    if (name.size() <= TMapRequest::MaxShownNameLength)
        return name;
    qsizetype keep = TMapRequest::MaxShownNameLength;
    if (name.at(keep - 1).isHighSurrogate())
        --keep;
    return name.left(keep) + QStringLiteral("...");
}

} // namespace

QByteArray TMapAnswer::ToBytes() const
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(Status) + ' ' + ReasonPhrase(Status) + "\r\n";
    out += "Server: " + ServerName + "\r\n";
    out += "Cache-Control: no-cache\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Content-Type: " + ContentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(Body.size()) + "\r\n";
    out += ExtraHeaders;
    out += "Connection: close\r\n\r\n";
    if (!HeadOnly)
        out += Body;
    return out;
}

TMapAnswer TMapRequest::Answer(const QByteArray &received, const QString &canonicalRoot, quint16 port)
{
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0)
        return received.size() >= MaxHeadSize ? Plain(431) : TMapAnswer();
    if (end + 4 > MaxHeadSize)
        return Plain(431);
    const QList<QByteArray> lines = received.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
        return Plain(400);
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
    const QByteArray ownPort = QByteArray::number(port);
    if (hostCount != 1 || (host != "127.0.0.1:" + ownPort && host != "localhost:" + ownPort))
        return Plain(403);
    const bool headOnly = method == "HEAD";
    if (method != "GET" && !headOnly)
        return Plain(405, "Allow: GET, HEAD\r\n");

    QByteArray path = target;
    const qsizetype query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    if (path.size() < 2)
        return ErrorPage("<b>Error<b><br>Cannot process: " + HtmlEscaped(QString::fromUtf8(path)), headOnly);
    const QString file = ResolveTarget(path, canonicalRoot);
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(path));
        return ErrorPage("<b>Error<b><br>Not found: " + HtmlEscaped(ShortName(name)), headOnly);
    }
    TMapAnswer a;
    a.Status = 200;
    a.ContentType = ContentTypeFor(file).toLatin1();
    a.Body = f.readAll();
    a.HeadOnly = headOnly;
    a.File = file;
    const bool page = file.endsWith(u".htm", Qt::CaseInsensitive) || file.endsWith(u".html", Qt::CaseInsensitive);
    if (page)
        a.ExtraHeaders = "Content-Disposition: inline\r\n";
    return a;
}

QString TMapRequest::ResolveTarget(const QByteArray &target, const QString &canonicalRoot)
{
    if (canonicalRoot.isEmpty() || !target.startsWith('/'))
        return {};
    // Encoded separators never name a file here.
    const QByteArray lower = target.toLower();
    if (lower.contains("%2f") || lower.contains("%5c") || lower.contains("%00") || target.contains('\\'))
        return {};
    const QString decoded = QString::fromUtf8(QByteArray::fromPercentEncoding(target.mid(1)));
    if (decoded.isEmpty() || decoded.contains(u'\\') || decoded.contains(QChar(0)) || decoded.startsWith(u'/') ||
        decoded.contains(u':'))
        return {};

    QDir dir(canonicalRoot);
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
    if (!info.isFile() || canonical.isEmpty() || !canonical.startsWith(canonicalRoot + u'/'))
        return {};
    return canonical;
}

QString TMapRequest::ContentTypeFor(const QString &fileName)
{
    static const QHash<QString, QString> types = {
        {"html", "text/html; charset=utf-8"}, {"htm", "text/html; charset=utf-8"},
        {"js", "application/javascript; charset=utf-8"}, {"css", "text/css; charset=utf-8"},
        {"png", "image/png"}, {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
        {"json", "application/json"}, {"svg", "image/svg+xml"}, {"ico", "image/x-icon"},
        {"txt", "text/plain; charset=utf-8"}, {"xml", "application/xml"}};
    return types.value(QFileInfo(fileName).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

} // namespace zemlar
