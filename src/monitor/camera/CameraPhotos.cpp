/*
 * Converts photo file names of the form fourteen-digit timestamp, underscore, camera digit, ".jpg"
 * into a time and camera number, and builds such names back. A filter checks those names against
 * an inclusive time range and a set of cameras. AddPhotoRecord validates a file's folder and name,
 * re-encodes its picture as JPEG and appends one row to a memory table. That table must first have
 * its fields defined by CreatePhotoTable. The file also splits '|'-separated ticket lines and maps
 * shot status codes to texts.
 */
#include "monitor/camera/CameraPhotos.h"

#include "link/Codec.h"
#include "monitor/camera/CameraTexts.h"
#include "shell/Errors.h"
#include "store/ObjectDataFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace zemlar {

namespace {

// The fixed length leaves room for exactly one camera digit after the underscore. A camera number
// of two or more digits therefore fails parsing.
constexpr int PhotoStemLength = 16; // "yyyymmddhhnnss_c"
constexpr int JpegQuality = 90;

// Accepts ASCII '0' to '9' only. An empty view counts as not numeric.
bool AllDigits(QStringView text)
{
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

} // namespace

// Accepts only ASCII letters, digits, '_' and '-', and rejects the empty string.
bool IsSafeNameText(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == '-'))
            return false;
    }
    return !text.isEmpty();
}

// Only the part after the last '/' is examined, and a backslash is not treated as a separator. The
// outputs are written only on success, so on failure the caller's variables keep their old values.
bool ParsePhotoFileName(const QString &fileName, QDateTime &time, int &camera)
{
    const QString name = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    if (!name.endsWith(QStringLiteral(".jpg"), Qt::CaseInsensitive))
        return false;
    const QString stem = name.chopped(4);
    if (stem.size() != PhotoStemLength || stem[14] != QLatin1Char('_') || !AllDigits(QStringView(stem).left(14)) ||
        !AllDigits(QStringView(stem).mid(15)))
        return false;
    const int number = stem.mid(15).toInt();
    if (number < MinCameraNumber || number > MaxCameraNumber)
        return false;
    // Stem positions: 0-3 are the year, 4-5 the month, 6-7 the day, 8-9 the hour, 10-11 the minute
    // and 12-13 the second. An invalid value such as month 13 or hour 24 makes the isValid check
    // fail.
    const QDate date(stem.mid(0, 4).toInt(), stem.mid(4, 2).toInt(), stem.mid(6, 2).toInt());
    const QTime clock(stem.mid(8, 2).toInt(), stem.mid(10, 2).toInt(), stem.mid(12, 2).toInt());
    if (!date.isValid() || !clock.isValid())
        return false;
    time = QDateTime(date, clock);
    camera = number;
    return true;
}

// The inverse of ParsePhotoFileName. With no AP marker, "hh" gives a 24-hour value, and the camera
// number is written without padding.
QString PhotoFileName(const QDateTime &time, int camera)
{
    return time.toString(QStringLiteral("yyyyMMddhhmmss")) + QLatin1Char('_') + QString::number(camera) +
           QStringLiteral(".jpg");
}

bool TPhotoNameFilter::Accepts(const QString &fileName) const
{
    QDateTime time;
    int camera = 0;
    // Both time bounds are inclusive. A name that does not parse is rejected before the bounds are
    // compared.
    return ParsePhotoFileName(fileName, time, camera) && time >= From && time <= To && Cameras.contains(camera);
}

// An unchecked start time means midnight of dateBeg. An unchecked end time means the last
// millisecond of dateEnd, so that whole day is included. An empty camera set makes Accepts reject
// every name.
TPhotoNameFilter MakePhotoNameFilter(const QDate &dateBeg, const QTime &timeBeg, bool timeBegOn, const QDate &dateEnd,
                                     const QTime &timeEnd, bool timeEndOn, const QSet<int> &cameras)
{
    TPhotoNameFilter filter;
    filter.From = QDateTime(dateBeg, timeBegOn ? timeBeg : QTime(0, 0));
    filter.To = QDateTime(dateEnd, timeEndOn ? timeEnd : QTime(23, 59, 59, 999));
    filter.Cameras = cameras;
    return filter;
}

void CreatePhotoTable(TdxMemDataEx &table)
{
    // Clearing first means a call on an existing table replaces both its fields and its rows.
    table.Clear();
    table.AddField(QStringLiteral("Row"), ftAutoInc);
    table.AddField(QStringLiteral("ImageFileName"), ftString, 500);
    table.AddField(QStringLiteral("ImageJPEG"), ftGraphic);
    table.AddField(QStringLiteral("ImageOK"), ftBoolean);
    table.AddField(QStringLiteral("ObjectStr"), ftString, 50);
    table.AddField(QStringLiteral("DateStr"), ftString, 50);
    table.AddField(QStringLiteral("CameraStr"), ftString, 50);
}

TPhotoRecordResult AddPhotoRecord(TdxMemDataEx &table, const QString &fileName, const QByteArray &brokenPicture)
{
    // ShortName is set before any check, so every failure result still names its folder and file.
    TPhotoRecordResult result;
    try {
        const QFileInfo info(fileName);
        const QString folder = info.absoluteDir().dirName();
        result.ShortName = folder + QLatin1Char('\\') + info.fileName();
        if (info.suffix().compare(QStringLiteral("jpg"), Qt::CaseInsensitive) != 0) {
            result.ErrorText = texts::PhotoExtensionBad;
            return result;
        }
        // The parent folder must be "server-object". For example, "12-345" gives ids "12" and
        // "345". A missing or extra '-' fails the server check.
        const QStringList ids = folder.split(QLatin1Char('-'));
        const bool serverOk = ids.size() == 2 && AllDigits(ids[0]) && IsValidServerID(ids[0].toInt());
        if (!serverOk) {
            result.ErrorText = texts::PhotoServerBad;
            return result;
        }
        // The six-digit limit is checked before toInt, so a long digit run is rejected without
        // being converted.
        if (!AllDigits(ids[1]) || ids[1].size() > 6 || !IsValidObjectNumber(ids[1].toInt())) {
            result.ErrorText = texts::PhotoObjectBad;
            return result;
        }
        QDateTime time;
        int camera = 0;
        if (!ParsePhotoFileName(info.fileName(), time, camera)) {
            result.ErrorText = texts::PhotoNameFormatBad;
            return result;
        }

        // A picture that is not a JPEG, or a damaged one, is listed with the
        // broken-picture image.
        QByteArray picture;
        bool imageOK = false;
        QFile file(fileName);
        if (file.open(QIODevice::ReadOnly)) {
            QBuffer source;
            source.setData(file.readAll());
            source.open(QIODevice::ReadOnly);
            // The format is forced to JPEG, so data in any other format reads as a null image.
            QImageReader reader(&source, "jpg");
            const QImage image = reader.read();
            if (!image.isNull()) {
                QBuffer target(&picture);
                target.open(QIODevice::WriteOnly);
                // Even a good picture is decoded and saved again at quality 90. The stored bytes
                // are therefore not the file's original bytes.
                imageOK = image.save(&target, "JPG", JpegQuality);
            }
        }
        if (!imageOK) {
            picture = brokenPicture;
            result.ErrorText = texts::PhotoImageBad;
        }

        // Row is filled from the count of rows before the append. For example, a table holding 4
        // rows gives the new one Row 5.
        const int row = table.RecordCount() + 1;
        table.Append();
        table.SetValue(QStringLiteral("Row"), row);
        table.SetValue(QStringLiteral("ObjectStr"), texts::PhotoObjectStr.arg(ids[0], ids[1]));
        table.SetValue(QStringLiteral("DateStr"), texts::PhotoDateStr.arg(time.toString(QStringLiteral("dd.MM.yyyy")),
                                                                          time.toString(QStringLiteral("hh:mm:ss"))));
        table.SetValue(QStringLiteral("CameraStr"), texts::PhotoCameraStr.arg(camera));
        table.SetValue(QStringLiteral("ImageFileName"), fileName);
        table.SetValue(QStringLiteral("ImageOK"), imageOK);
        table.SetValue(QStringLiteral("ImageJPEG"), picture);
        table.Post();
    } catch (const std::exception &error) {
        // An exception after Append would leave the table in insert state. Cancelling it drops the
        // partial row.
        if (table.State() == dsInsert)
            table.Cancel();
        result.ErrorText = DescribeException(error);
    }
    return result;
}

// The trailing CR LF is removed only when both bytes are present. Everything up to the first '|'
// is discarded. For example, "X|1|2" gives "1" and "2", and a line with no '|' gives an empty
// list.
QStringList PhotoTicketFields(const QByteArray &line)
{
    QByteArray bytes = line;
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    const QString text = BytesToText(bytes);
    const qsizetype bar = text.indexOf(QLatin1Char('|'));
    return bar < 0 ? QStringList() : text.mid(bar + 1).split(QLatin1Char('|'));
}

QString PhotoShotStatusText(int status)
{
    // Codes 0 to 5 each have their own text, and any other value, negative ones included, falls to
    // the unknown-status text.
    switch (status) {
    case 0: return texts::TicketStatusOK;
    case 1: return texts::TicketStatusError;
    case 2: return texts::TicketStatusQueued;
    case 3: return texts::TicketStatusNoCamera;
    case 4: return texts::TicketStatusQueueFull;
    case 5: return texts::TicketStatusCameraLink;
    default: return texts::TicketStatusUnknown;
    }
}

} // namespace zemlar
