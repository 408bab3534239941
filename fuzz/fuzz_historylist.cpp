// The archive's answers on arbitrary bytes: the bounded inflation, then the
// list file lines of whatever it gives (or of the bytes themselves). Nothing
// may crash, inflation never gives more than its limit and a packed copy of
// the bytes always unpacks to them, and an accepted list line names exactly
// one of the object's day files under its own data folder.

#define FUZZ_TARGET_NAME "fuzz_historylist"
#include "FuzzCheck.h"

#include "history/ArchiveFiles.h"

#include <QDate>
#include <QRegularExpression>

#include <zlib.h>

#include <cstddef>
#include <cstdint>

using namespace zemlar;

namespace {

constexpr int Object = 12;
constexpr qint64 Limit = 1 << 20;
const QString Folder = QStringLiteral("/data/Zemlar 2011 Personal/");

void CheckList(const QByteArray &text)
{
    static const QRegularExpression dayFile(QStringLiteral("^12\\\\\\d{8}\\.dat$"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QString &line : HistoryListLines(text)) {
        CHECK(!line.isEmpty() && !line.contains(QLatin1Char('\n')) && !line.endsWith(QLatin1Char('\r')));
        THistoryListLine parsed;
        if (!ParseHistoryListLine(line, Object, parsed))
            continue;
        CHECK(dayFile.match(parsed.Name).hasMatch());
        CHECK(line.startsWith(parsed.Name + QLatin1Char('=')));
        CHECK(parsed.Size >= 0 && parsed.Size <= ArchiveMaxUnpackedSize);
        const QDate day = QDate::fromString(parsed.Name.mid(3, 8), QStringLiteral("yyyyMMdd"));
        CHECK(day.isValid() && parsed.Date == double(QDate(1899, 12, 30).daysTo(day)));
        const QString local = HistoryLocalFileName(Folder, parsed.Name);
        CHECK(local.startsWith(Folder + QStringLiteral("DATA/12/")));
        CHECK(!local.contains(QStringLiteral("..")) && !local.contains(QLatin1Char('\\')));
        CHECK(HistoryDisplayName(parsed.Name).size() == 8);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    QByteArray unpacked = "stale";
    QString error;
    if (InflateArchiveData(bytes, Limit, unpacked, &error)) {
        CHECK(unpacked.size() <= Limit && error.isEmpty());
        CheckList(unpacked);
    } else {
        CHECK(unpacked.isEmpty() && !error.isEmpty());
    }
    CheckList(bytes);

    // The bytes packed whole come back whole, and cut short they fail.
    uLongf packedSize = compressBound(uLong(size));
    QByteArray packed(qsizetype(packedSize), '\0');
    CHECK(compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, data, uLong(size)) == Z_OK);
    packed.resize(qsizetype(packedSize));
    CHECK(InflateArchiveData(packed, qint64(size), unpacked) && unpacked == bytes);
    CHECK(!InflateArchiveData(packed.left(packed.size() - 1), qint64(size), unpacked));
    if (size > 0)
        CHECK(!InflateArchiveData(packed, qint64(size) - 1, unpacked));
    return 0;
}
