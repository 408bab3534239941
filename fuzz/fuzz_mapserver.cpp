// The map server's answer to whatever a client sends, worked out from the
// bytes alone (TMapRequest::Answer) over a small served folder with a file
// and a link outside it.
//
// Input: two bytes giving the length of a filler header put after the first
// line (so that short inputs also reach the head limit), then the bytes the
// client sends. Checks: only files of the folder are served, with their
// content; error pages stay short; the answer does not change when the
// same bytes arrive in two reads; the response head is well formed.

#define FUZZ_TARGET_NAME "fuzz_mapserver"
#include "FuzzCheck.h"

#include "map/server/MapRequest.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace zemlar;

namespace {

constexpr quint16 Port = 31234;
const QByteArray Secret = "outside-secret";

void Write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "cannot write the served folder");
}

// The folder: "<top>/MAPS" with a page, a picture and a sub-folder; a file
// beside it and a link to that file inside it.
struct TSite {
    QTemporaryDir Top;
    QString Root;

    TSite()
    {
        if (!Top.isValid() || !QDir(Top.path()).mkpath(QStringLiteral("MAPS/sub")))
            zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "no scratch folder");
        const QString maps = Top.path() + QStringLiteral("/MAPS");
        Write(Top.path() + QStringLiteral("/secret.ini"), Secret);
        Write(maps + QStringLiteral("/map_google.html"), "<html>google</html>");
        Write(maps + QStringLiteral("/ParkingMarker.png"), "\x89PNG picture");
        Write(maps + QStringLiteral("/sub/tool.js"), "var a = 1;");
        QFile::link(Top.path() + QStringLiteral("/secret.ini"), maps + QStringLiteral("/link.ini"));
        Root = QFileInfo(maps).canonicalFilePath();
    }
};

const TSite &Site()
{
    static const TSite site;
    return site;
}

void CheckResponse(const TMapAnswer &a)
{
    const QByteArray out = a.ToBytes();
    const qsizetype end = out.indexOf("\r\n\r\n");
    CHECK(end > 0);
    CHECK(out.startsWith("HTTP/1.1 " + QByteArray::number(a.Status) + ' '));
    CHECK(out.size() == end + 4 + (a.HeadOnly ? 0 : a.Body.size()));
    const QByteArray head = out.left(end);
    CHECK(head.contains("\r\nContent-Length: " + QByteArray::number(a.Body.size()) + "\r\n"));
    // Every line break of the head is a CR LF pair.
    CHECK(head.count('\n') == head.count("\r\n") && head.count('\r') == head.count("\r\n"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const TSite &site = Site();
    if (size < 2)
        return 0;
    const qsizetype fillerSize = (qsizetype(data[0]) << 8 | data[1]) % (TMapRequest::MaxHeadSize + 512);
    QByteArray received(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    if (fillerSize > 0) {
        const qsizetype firstLine = received.indexOf("\r\n");
        const QByteArray filler = "X-Filler: " + QByteArray(fillerSize, 'f') + "\r\n";
        received.insert(firstLine < 0 ? received.size() : firstLine + 2, filler);
    }

    const TMapAnswer a = TMapRequest::Answer(received, site.Root, Port);
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (!a.IsComplete()) {
        CHECK(end < 0 && received.size() < TMapRequest::MaxHeadSize);
        return 0;
    }
    if (end < 0 || end + 4 > TMapRequest::MaxHeadSize)
        CHECK(a.Status == 431);

    switch (a.Status) {
    case 200: {
        CHECK(a.File.startsWith(site.Root + QLatin1Char('/')));
        CHECK(!a.File.endsWith(QStringLiteral("link.ini")) && !a.Body.contains(Secret));
        QFile f(a.File);
        CHECK(f.open(QIODevice::ReadOnly) && f.readAll() == a.Body);
        break;
    }
    case 404:
        // "Not found: " and at most MaxShownNameLength characters, each at
        // most 6 bytes once escaped, and "...".
        CHECK(a.File.isEmpty());
        CHECK(a.Body.size() <= 40 + 6 * TMapRequest::MaxShownNameLength + 3);
        break;
    case 400: case 403: case 405: case 431:
        CHECK(a.File.isEmpty() && a.Body.isEmpty());
        break;
    default:
        zemlar::fuzz::Fail(FUZZ_TARGET_NAME, "unknown status");
    }
    CheckResponse(a);

    // The same bytes in two reads: once the head is complete, more bytes
    // change nothing.
    const qsizetype cut = received.isEmpty() ? 0 : qsizetype(data[size - 1]) * received.size() / 256;
    const TMapAnswer first = TMapRequest::Answer(received.left(cut), site.Root, Port);
    if (first.IsComplete())
        CHECK(first.Status == a.Status && first.File == a.File && first.Body == a.Body);
    return 0;
}
