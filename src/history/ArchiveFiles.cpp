/*
 * Builds the request name for an object's history list and parses and checks the lines of that
 * list. It also maps listed names to paths under the local data folder and unpacks zlib-packed
 * answers up to a size cap. Both the parser and the path mapping refuse names that could lead
 * outside the data folder. Dates go out as dd.MM.yyyy text and come back as day counts. Unpacking
 * works in fixed 8 KiB chunks and stops before the output would pass the limit.
 */
#include "history/ArchiveFiles.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>

#include <zlib.h>

#include <limits>

namespace zemlar {

namespace {

constexpr int InflateChunk = 8192;

// Uses a fixed format string, so the result does not depend on the locale.
QString RequestDate(TDateTime value)
{
    return DateTimeToQDateTime(value).date().toString(QStringLiteral("dd.MM.yyyy"));
}

// Accepts a null error pointer, and returns false so that callers can return its result directly.
bool Fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString HistoryListRequestName(int objectNumber, TDateTime startDate, TDateTime finishDate)
{
    return QStringLiteral("_%1_%2_%3").arg(objectNumber).arg(RequestDate(startDate), RequestDate(finishDate));
}

bool ParseHistoryListLine(const QString &line, int objectNumber, THistoryListLine &out)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0)
        return false;
    const QString name = line.left(equals);
    const QString sizeText = line.mid(equals + 1).trimmed();

    // The object part is compared as text with QString::number, so "007" does not match object 7.
    static const QRegularExpression form(QStringLiteral("^(\\d+)\\\\(\\d{8})\\.dat$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch() || m.captured(1) != QString::number(objectNumber))
        return false;
    const QDate date = QDate::fromString(m.captured(2), QStringLiteral("yyyyMMdd"));
    if (!date.isValid())
        return false;

    // At most 12 digits keeps toLongLong from overflowing before the range check.
    static const QRegularExpression digits(QStringLiteral("^\\d{1,12}$"));
    if (!digits.match(sizeText).hasMatch())
        return false;
    const qint64 size = sizeText.toLongLong();
    if (size > ArchiveMaxUnpackedSize)
        return false;

    out.Name = name;
    out.Size = size;
    // Counts days from 30 Dec 1899; for example, 1900-01-01 gives 2.
    out.Date = double(QDate(1899, 12, 30).daysTo(date));
    return true;
}

QStringList HistoryListLines(const QByteArray &text)
{
    QStringList lines;
    qsizetype start = 0;
    // The loop runs up to i == size, so that a last line without a terminator is still collected.
    // A CR LF pair yields an empty piece between CR and LF, which is dropped as blank.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n')
            continue;
        const QByteArray line = text.mid(start, i - start);
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line);
        start = i + 1;
    }
    return lines;
}

QString HistoryDataFolder(const QString &applicationDataFolder)
{
    QString folder = applicationDataFolder;
    if (!folder.endsWith(u'/'))
        folder += u'/';
    const QString own = QStringLiteral("DATA");
    const QStringList folders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QString name = own;
    // An exact "DATA" wins. Otherwise the first case-insensitive match in name order is used. With
    // no match at all, "DATA" is returned even though it does not exist.
    if (!folders.contains(own)) {
        for (const QString &entry : folders)
            if (entry.compare(own, Qt::CaseInsensitive) == 0) {
                name = entry;
                break;
            }
    }
    return folder + name + u'/';
}

QString HistoryListFileName(const QString &applicationDataFolder, int objectNumber)
{
    return HistoryDataFolder(applicationDataFolder) + QStringLiteral("%1.txt").arg(objectNumber);
}

QString HistoryObjectFolder(const QString &applicationDataFolder, int objectNumber)
{
    return HistoryDataFolder(applicationDataFolder) + QString::number(objectNumber);
}

QString HistoryLocalFileName(const QString &applicationDataFolder, const QString &listedName)
{
    QString name = listedName;
    name.replace(u'\\', u'/');
    // Backslashes become slashes first, so both separators are checked. A name that cleans to "."
    // or "..", or that starts with "../", is refused; for example, "a/../../x" cleans to "../x".
    if (name.trimmed().isEmpty() || QDir::isAbsolutePath(name))
        return {};
    const QString clean = QDir::cleanPath(name);
    if (clean == QLatin1String(".") || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../")))
        return {};
    return HistoryDataFolder(applicationDataFolder) + clean;
}

QString HistoryDisplayName(const QString &listedName)
{
    const qsizetype slash = listedName.lastIndexOf(QLatin1Char('\\'));
    const QString file = listedName.mid(slash + 1);
    // Drops the last four characters. With no backslash, lastIndexOf gives -1, and mid(0) keeps
    // the whole name.
    return file.left(file.size() - 4);
}

bool InflateArchiveData(const QByteArray &packed, qint64 maxSize, QByteArray &out, QString *error)
{
    out.clear();
    // avail_in is a uInt, so larger input cannot be handed to zlib in one go.
    if (packed.size() > std::numeric_limits<uInt>::max())
        return Fail(error, QStringLiteral("packed data too large"));
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return Fail(error, QStringLiteral("zlib could not start"));
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());

    char chunk[InflateChunk];
    int status = Z_OK;
    QString problem;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(chunk);
        stream.avail_out = InflateChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        const qint64 produced = InflateChunk - stream.avail_out;
        // The limit is checked before appending, so out never grows beyond maxSize.
        if (out.size() + produced > maxSize) {
            problem = QStringLiteral("unpacks to more than %1 bytes").arg(maxSize);
            break;
        }
        out.append(chunk, produced);
        // A buffer error, or all input used up with a partly filled chunk and no stream end, means
        // the input stops short of the end of the stream.
        if (status == Z_BUF_ERROR || (status == Z_OK && stream.avail_in == 0 && produced < InflateChunk)) {
            problem = QStringLiteral("the packed data end before the end of the stream");
            break;
        }
    }
    // Any other non-end status is reported with zlib's own message when zlib gives one.
    if (problem.isEmpty() && status != Z_STREAM_END)
        problem = QStringLiteral("broken packed data (%1)").arg(QString::fromLatin1(stream.msg ? stream.msg : "zlib"));
    // inflateEnd runs on every path after a successful init, so zlib's state is always released.
    inflateEnd(&stream);
    if (!problem.isEmpty()) {
        out.clear();
        return Fail(error, problem);
    }
    return true;
}

} // namespace zemlar
