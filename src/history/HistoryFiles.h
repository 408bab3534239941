#pragma once
// History data files ("dat"): one object's track for a day, a sequence of
// records with no header. Little-endian; each record is
//   0  double    time (TDateTime)
//   8  ext80     latitude in minutes of arc, then 6 padding bytes
//  24  ext80     longitude in minutes of arc, then 6 padding bytes
//  40  uint8     N, length of the status block
//  41  N bytes   device status block (DecodeObjectStatus)
// A file is read whole and parsed into two parallel buffers, positions in
// degrees and decoded status, index for index.

#include "link/ObjectStatus.h"
#include "core/GeoTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace zemlar {

using THistoryCoordStamp = std::vector<TCoordStamp>;
using THistoryObjectStatus = std::vector<TObjectStatus>;

// A point for the paths that do not draw: time and position, no status.
// The degrees keep the full long double precision of the buffers above in
// 10 bytes each where long double is the little-endian x87 format (28
// bytes a point instead of the 104 of a position and its status).
class TLeanPoint {
public:
    TDateTime DT() const
    {
        TDateTime value;
        std::memcpy(&value, FDT, sizeof value);
        return value;
    }
    TGeoCoords Coords() const
    {
        TGeoCoords coords;
        std::memcpy(&coords.Latitude, FLatitude, DegreeBytes);
        std::memcpy(&coords.Longitude, FLongitude, DegreeBytes);
        return coords;
    }
    void Set(TDateTime dt, const TGeoCoords &coords)
    {
        std::memcpy(FDT, &dt, sizeof dt);
        std::memcpy(FLatitude, &coords.Latitude, DegreeBytes);
        std::memcpy(FLongitude, &coords.Longitude, DegreeBytes);
    }

private:
    static constexpr size_t DegreeBytes = std::numeric_limits<long double>::digits == 64 &&
                                                  std::numeric_limits<long double>::max_exponent == 16384 &&
                                                  Q_BYTE_ORDER == Q_LITTLE_ENDIAN
                                              ? 10
                                              : sizeof(long double);
    unsigned char FDT[sizeof(TDateTime)];
    unsigned char FLatitude[DegreeBytes];
    unsigned char FLongitude[DegreeBytes];
};
using THistoryLeanPoints = std::vector<TLeanPoint>;

constexpr qsizetype DataFileRecordHeaderSize = 41;
// Capacity of one day file on the server; the buffers grow past it.
constexpr int HistoryFilePointCapacity = 50000;

inline const QString DemoDataFileName = QStringLiteral("DATA/demo.dat");

// One record as stored: coordinates in minutes of arc.
struct TDataFileRecord {
    TDateTime DT = 0;
    long double LatitudeMinutes = 0;
    long double LongitudeMinutes = 0;
    QByteArray Status; // at most 255 bytes

    bool operator==(const TDataFileRecord &) const = default;
};

// One complete record of a file image as stored, its status block not
// decoded; Status points into the image.
struct TDataFileRecordView {
    TDateTime DT = 0;
    long double LatitudeMinutes = 0;
    long double LongitudeMinutes = 0;
    bool Finite = false; // both coordinates decoded to finite numbers
    const std::uint8_t *Status = nullptr;
    qsizetype StatusSize = 0;
    qsizetype Next = 0; // offset of the record after this one
};

// The record at offset; false when fewer bytes than a whole record are
// left (a truncated last record). Never reads past the image.
bool ReadDataFileRecord(const QByteArray &bytes, qsizetype offset, TDataFileRecordView &record);

// Parses a file image. Complete records are stored; a truncated last record
// is ignored. Records whose time or position is not finite or out of range
// (|lat| > 90°, |lon| > 180°) are dropped and do not touch the status. A
// status block under 4 bytes keeps the previous point's status.
int ParseDataFile(const QByteArray &bytes, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses);
// Number of complete records in a file image.
int CountDataFileImageRecords(const QByteArray &bytes);

// Reads the whole file into new buffers (replacing their content) and
// returns the number of points. Throws EZemlarExpertDataFileError when the
// file cannot be opened or read.
int ReadDataFile(const QString &fileName, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses);
// The same, appending to the buffers; returns the number of points appended.
int AppendDataFile(const QString &fileName, THistoryCoordStamp &stamps, THistoryObjectStatus &statuses);
// The points of a file image as lean points, appended; with statuses, the
// decoded status of each point too (as ParseDataFile gives it). Returns the
// number of points appended.
int AppendLeanDataFile(const QByteArray &bytes, THistoryLeanPoints &points, THistoryObjectStatus *statuses);
// The whole file's bytes into `bytes`, whose room is reused; throws like
// ReadDataFile.
void ReadDataFileImage(const QString &fileName, QByteArray &bytes);
// Complete records of a file; throws like ReadDataFile.
int CountDataFileRecords(const QString &fileName);

// Inverse of the reader: record images with zero padding.
void AppendDataFileRecord(QByteArray &out, const TDataFileRecord &record);
QByteArray EncodeDataFile(const std::vector<TDataFileRecord> &records);
// Writes the records to a file; throws EZemlarExpertDataFileError on failure.
void WriteDataFile(const QString &fileName, const std::vector<TDataFileRecord> &records);

// "DATA/demo.dat" under the given application data folder (ends with '/').
int GetDemoData(const QString &applicationDataFolder, THistoryCoordStamp &historyCoordStamp,
                THistoryObjectStatus &historyObjectStatus, int &historyPointAmount);
// The same under "<application data>/Zemlar 2011 Personal/".
int GetDemoData(THistoryCoordStamp &historyCoordStamp, THistoryObjectStatus &historyObjectStatus,
                int &historyPointAmount);

// Element access by index; false (nothing copied) outside the buffer.
bool GetElementCoordStamp(const THistoryCoordStamp &buffer, qsizetype index, TCoordStamp &element);
bool SetElementCoordStamp(THistoryCoordStamp &buffer, qsizetype index, const TCoordStamp &element);
bool GetElementObjectStatus(const THistoryObjectStatus &buffer, qsizetype index, TObjectStatus &element);
bool SetElementObjectStatus(THistoryObjectStatus &buffer, qsizetype index, const TObjectStatus &element);

} // namespace zemlar
