#pragma once
// What the map server answers to the bytes a client has sent, without
// sockets: the request head is parsed and checked, and its path resolved to
// a file of the served folder.

#include <QByteArray>
#include <QString>

namespace zemlar {

struct TMapAnswer {
    // 0 while the request head is not complete.
    int Status = 0;
    QByteArray ContentType;
    QByteArray Body;
    QByteArray ExtraHeaders;
    bool HeadOnly = false;
    // The served file (canonical path), empty for an error.
    QString File;

    bool IsComplete() const { return Status != 0; }
    // Status line, headers and, unless HEAD, the body.
    QByteArray ToBytes() const;
};

class TMapRequest {
public:
    // The request head with its closing blank line.
    static constexpr qsizetype MaxHeadSize = 16 * 1024;
    // Longest name an error page repeats.
    static constexpr qsizetype MaxShownNameLength = 100;

    // The answer to what one connection has received so far. canonicalRoot is
    // the served folder without a trailing separator; port the one the Host
    // header must name.
    static TMapAnswer Answer(const QByteArray &received, const QString &canonicalRoot, quint16 port);

    // The file under canonicalRoot named by a request path ("/Map_Google.html"),
    // looked up without regard to case; empty if there is none or the name
    // would leave the folder.
    static QString ResolveTarget(const QByteArray &path, const QString &canonicalRoot);

    static QString ContentTypeFor(const QString &fileName);
};

} // namespace zemlar
