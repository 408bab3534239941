/*
 * Reads, parses and writes day history files, each a bare run of records made of a 41-byte header
 * and a status block whose length is the header's last byte. ReadDataFileRecord walks an image one
 * record at a time, giving a view and the offset of the next record. ForEachPoint drops
 * implausible points and turns minutes into degrees. AppendParsed and AppendLeanDataFile push the
 * kept points into parallel buffers, after CountDataFileImageRecords has sized them.
 * AppendDataFileRecord writes records back in the same layout, and file failures throw
 * EZemlarExpertDataFileError.
 */
#include "history/HistoryFiles.h"

#include "core/Extended80.h"
#include "shell/Errors.h"

#include <QFile>
#include <QStandardPaths>

#include <cmath>
#include <cstring>
#include <limits>

namespace zemlar {

namespace {

// Byte offsets within a record header: a 10-byte extended value at 8 ends at 18, and 6 bytes of
// padding put longitude at 24.
constexpr qsizetype TimeOffset = 0;
constexpr qsizetype LatitudeOffset = 8;
constexpr qsizetype LongitudeOffset = 24;
constexpr qsizetype StatusSizeOffset = 40;
// Coordinates are stored in minutes of arc, so the limits are 90 × 60 = 5400 and 180 × 60 = 10800
// minutes.
constexpr long double MinutesPerDegree = 60;
constexpr long double MaxLatitudeMinutes = 90 * 60;
constexpr long double MaxLongitudeMinutes = 180 * 60;


const QString DataFolderTitle = QStringLiteral("Zemlar 2011 Personal");

QString OpenErrorText(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Ошибка открытия файла данных \"%1\": %2").arg(fileName, reason);
}

// readAll gives back whatever it managed to read, so a read failure shows only through
// file.error() afterwards.
QByteArray ReadWholeFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZemlarExpertDataFileError(OpenErrorText(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EZemlarExpertDataFileError(OpenErrorText(fileName, file.errorString()));
    return bytes;
}

// Comparisons with NaN are false, so a NaN coordinate fails the range test; only the time needs an
// explicit finiteness check.
inline bool PlausiblePoint(double dt, long double lat, long double lon)
{
    return std::isfinite(dt) && lat >= -MaxLatitudeMinutes && lat <= MaxLatitudeMinutes &&
           lon >= -MaxLongitudeMinutes && lon <= MaxLongitudeMinutes;
}

} // namespace

bool ReadDataFileRecord(const QByteArray &bytes, qsizetype offset, TDataFileRecordView &record)
{
    // Written as a subtraction from the size so that a large offset cannot overflow the check.
    if (offset < 0 || bytes.size() - offset < DataFileRecordHeaderSize)
        return false;
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData()) + offset;
    // One unsigned byte, so a status block holds 0 to 255 bytes.
    const qsizetype statusSize = p[StatusSizeOffset];
    if (bytes.size() - offset - DataFileRecordHeaderSize < statusSize)
        return false;
    std::memcpy(&record.DT, p + TimeOffset, sizeof record.DT);
    // Bitwise & rather than && runs both decodes whatever the first one returns.
    record.Finite = DecodeExtended80(p + LatitudeOffset, record.LatitudeMinutes) &
                    DecodeExtended80(p + LongitudeOffset, record.LongitudeMinutes);
    record.Status = p + DataFileRecordHeaderSize;
    record.StatusSize = statusSize;
    // For example, a record at offset 0 with a 10-byte status gives Next = 0 + 41 + 10 = 51.
    record.Next = offset + DataFileRecordHeaderSize + statusSize;
    return true;
}

// Walks the length bytes only, with no decoding, so the count includes records that ForEachPoint
// later drops; callers use it as an upper bound for reserve.
int CountDataFileImageRecords(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    qsizetype left = bytes.size();
    int count = 0;
    while (left >= DataFileRecordHeaderSize) {
        const qsizetype size = DataFileRecordHeaderSize + p[StatusSizeOffset];
        if (left < size)
            break;
        ++count;
        p += size;
        left -= size;
    }
    return count;
}

namespace {

// Calls point(dt, coords, status, statusSize) for each complete record
// that holds a plausible point, in file order.
template <class Point> void ForEachPoint(const QByteArray &bytes, Point point)
{
    TDataFileRecordView record;
    for (qsizetype offset = 0; ReadDataFileRecord(bytes, offset, record); offset = record.Next) {
        if (record.Finite && PlausiblePoint(record.DT, record.LatitudeMinutes, record.LongitudeMinutes))
            point(record.DT,
                  TGeoCoords{record.LatitudeMinutes / MinutesPerDegree, record.LongitudeMinutes / MinutesPerDegree},
                  record.Status, record.StatusSize);
    }
}

// Appends the points of a file image; returns how many.
int AppendParsed(const QByteArray &bytes, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses)
{
    // Reserving for every complete record means the push_backs below never reallocate, even though
    // fewer points may be kept.
    const size_t before = stamps.size();
    const size_t records = size_t(CountDataFileImageRecords(bytes));
    stamps.reserve(before + records);
    statuses.reserve(statuses.size() + records);
    // Declared outside the lambda so that one TObjectStatus is reused across records, letting
    // DecodeObjectStatus see the previous point's values.
    TObjectStatus status;
    ForEachPoint(bytes, [&](double dt, const TGeoCoords &coords, const std::uint8_t *block, qsizetype size) {
        DecodeObjectStatus(block, size, status);
        stamps.push_back({coords, dt});
        statuses.push_back(status);
    });
    // The difference from the starting size is the number appended, since stamps was only pushed
    // to.
    return static_cast<int>(stamps.size() - before);
}

} // namespace

int ParseDataFile(const QByteArray &bytes, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses)
{
    // Clearing first turns the append into a replacement; both buffers start empty, so they stay
    // index for index.
    stamps.clear();
    statuses.clear();
    return AppendParsed(bytes, stamps, statuses);
}

int ReadDataFile(const QString &fileName, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses)
{
    return ParseDataFile(ReadWholeFile(fileName), stamps, statuses);
}

int AppendDataFile(const QString &fileName, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses)
{
    return AppendParsed(ReadWholeFile(fileName), stamps, statuses);
}

int AppendLeanDataFile(const QByteArray &bytes, THistoryLeanPoints &points, THistoryObjectStatus *statuses)
{
    const size_t before = points.size();
    const size_t records = size_t(CountDataFileImageRecords(bytes));
    points.reserve(before + records);
    // Without a status buffer the status blocks are skipped entirely and DecodeObjectStatus is
    // never called.
    if (!statuses) {
        ForEachPoint(bytes, [&](double dt, const TGeoCoords &coords, const std::uint8_t *, qsizetype) {
            points.emplace_back().Set(dt, coords);
        });
        return static_cast<int>(points.size() - before);
    }
    statuses->reserve(statuses->size() + records);
    TObjectStatus status;
    ForEachPoint(bytes, [&](double dt, const TGeoCoords &coords, const std::uint8_t *block, qsizetype size) {
        DecodeObjectStatus(block, size, status);
        points.emplace_back().Set(dt, coords);
        statuses->push_back(status);
    });
    return static_cast<int>(points.size() - before);
}

void ReadDataFileImage(const QString &fileName, QByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZemlarExpertDataFileError(OpenErrorText(fileName, file.errorString()));
    // Sized by what is read, so a file that changes meanwhile is read as it is.
    const qint64 size = file.size();
    bytes.resize(qsizetype(size));
    qint64 got = 0;
    // A read of 0 (end of file) or -1 (error) ends the loop; an error is reported by the check
    // after the resize.
    while (got < size) {
        const qint64 read = file.read(bytes.data() + got, size - got);
        if (read <= 0)
            break;
        got += read;
    }
    // Shrinks the buffer to what was actually read, for example when the file got shorter after
    // size() was taken.
    bytes.resize(qsizetype(got));
    if (file.error() != QFileDevice::NoError)
        throw EZemlarExpertDataFileError(OpenErrorText(fileName, file.errorString()));
}

int CountDataFileRecords(const QString &fileName)
{
    return CountDataFileImageRecords(ReadWholeFile(fileName));
}

void AppendDataFileRecord(QByteArray &out, const TDataFileRecord &record)
{
    // The length field is one byte, so a longer status is cut to its first 255 bytes.
    const qsizetype statusSize = std::min<qsizetype>(record.Status.size(), 255);
    const qsizetype start = out.size();
    // Filling with '\0' makes the padding after each extended value zero.
    out.resize(start + DataFileRecordHeaderSize + statusSize, '\0');
    auto *p = reinterpret_cast<std::uint8_t *>(out.data()) + start;
    std::memcpy(p + TimeOffset, &record.DT, sizeof record.DT);
    const TExtended80Bytes lat = EncodeExtended80(record.LatitudeMinutes);
    const TExtended80Bytes lon = EncodeExtended80(record.LongitudeMinutes);
    std::memcpy(p + LatitudeOffset, lat.data(), lat.size());
    std::memcpy(p + LongitudeOffset, lon.data(), lon.size());
    p[StatusSizeOffset] = std::uint8_t(statusSize);
    std::memcpy(p + DataFileRecordHeaderSize, record.Status.constData(), statusSize);
}

QByteArray EncodeDataFile(const std::vector<TDataFileRecord> &records)
{
    QByteArray out;
    // Uses the same clamped sizes as AppendDataFileRecord, so the reserve matches the final size
    // exactly.
    qsizetype total = 0;
    for (const auto &r : records)
        total += DataFileRecordHeaderSize + std::min<qsizetype>(r.Status.size(), 255);
    out.reserve(total);
    for (const auto &r : records)
        AppendDataFileRecord(out, r);
    return out;
}

void WriteDataFile(const QString &fileName, const std::vector<TDataFileRecord> &records)
{
    const QByteArray bytes = EncodeDataFile(records);
    QFile file(fileName);
    // A short write counts as failure just as a failed open does.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EZemlarExpertDataFileError(
            QStringLiteral("Ошибка записи файла данных \"%1\": %2").arg(fileName, file.errorString()));
}

int GetDemoData(const QString &applicationDataFolder, THistoryCoordStamp &historyCoordStamp,
                THistoryObjectStatus &historyObjectStatus, int &historyPointAmount)
{
    // The names are joined directly, so the folder must end with '/'.
    historyPointAmount = ReadDataFile(applicationDataFolder + DemoDataFileName, historyCoordStamp, historyObjectStatus);
    return historyPointAmount;
}

int GetDemoData(THistoryCoordStamp &historyCoordStamp, THistoryObjectStatus &historyObjectStatus,
                int &historyPointAmount)
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Builds base + "/" + DataFolderTitle + "/", which gives the trailing slash the other overload
    // needs.
    const QString folder = base + QLatin1Char('/') + DataFolderTitle + QLatin1Char('/');
    return GetDemoData(folder, historyCoordStamp, historyObjectStatus, historyPointAmount);
}

bool GetElementCoordStamp(const THistoryCoordStamp &buffer, qsizetype index, TCoordStamp &element)
{
    // A negative index is rejected before the cast size comparison; in either case the element is
    // left untouched.
    if (index < 0 || index >= qsizetype(buffer.size()))
        return false;
    element = buffer[index];
    return true;
}

bool SetElementCoordStamp(THistoryCoordStamp &buffer, qsizetype index, const TCoordStamp &element)
{
    if (index < 0 || index >= qsizetype(buffer.size()))
        return false;
    buffer[index] = element;
    return true;
}

bool GetElementObjectStatus(const THistoryObjectStatus &buffer, qsizetype index, TObjectStatus &element)
{
    if (index < 0 || index >= qsizetype(buffer.size()))
        return false;
    element = buffer[index];
    return true;
}

bool SetElementObjectStatus(THistoryObjectStatus &buffer, qsizetype index, const TObjectStatus &element)
{
    if (index < 0 || index >= qsizetype(buffer.size()))
        return false;
    buffer[index] = element;
    return true;
}

} // namespace zemlar
