#pragma once
// The device data record of the live protocol: the payload of a session
// message "x|N|data|...". Read by the client, written by the stand-in server
// and the tests.
//
// Payload layout (L = payload length):
//   0        record type, 8 or 9
//   1…6      device time: hour+48, minute+48, second+48, day+48, month+48,
//            year−2000+27 (present when L > 9)
//   then     207 and two spare bytes (no position), or
//            8 position bytes (latitude, longitude: degrees+27, minutes+48,
//            hundredths+27, ten-thousandths+27 of a minute), then
//            207 (no track extension) or scale code, N+27, N delta pairs,
//            then one spare byte
//   then     device status bytes
//   L−3      checksum: (XOR of bytes 0…L−4) AND 31, 1 instead of 0, OR 64
//   L−2, L−1 CR LF, the device's own line end inside the payload
// The reader drops only the payload's last byte, so the status bytes it hands
// on end with the checksum and the CR; the status decoder never reads them
// in the layouts the devices send.

#include "core/GeoTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zemlar {

namespace DataRecordTexts {
inline const QString BadDate = QStringLiteral("Неправильный формат даты в пакете");
// Followed by the value; the double spaces belong to the texts.
inline const QString BadLatGrad = QStringLiteral("Недопустимое значение iarr[0]  GeoGrad = ");
inline const QString BadLatMin = QStringLiteral("Недопустимое значение iarr[1]  GeoMin = ");
inline const QString BadLatHi = QStringLiteral("Недопустимое значение iarr[2]  HiDecade = ");
inline const QString BadLatLo = QStringLiteral("Недопустимое значение iarr[3]  LoDecade = ");
inline const QString BadLonGrad = QStringLiteral("Недопустимое значение iarr[4] GeoGrad = ");
inline const QString BadLonMin = QStringLiteral("Недопустимое значение iarr[5]  GeoMin = ");
inline const QString BadLonHi = QStringLiteral("Недопустимое значение iarr[6]  HiDecade = ");
inline const QString BadLonLo = QStringLiteral("Недопустимое значение iarr[7]  LoDecade = ");
// A record that ends before its parts do.
inline const QString Truncated = QStringLiteral("Недопустимая длина пакета данных");
// Followed by the count of extra track points (negative below the count byte's base).
inline const QString BadPointCount = QStringLiteral("Недопустимое количество точек трека = ");
} // namespace DataRecordTexts

namespace DataRecord {
constexpr quint8 NoPositionMarker = 207;
constexpr quint8 CoarseScaleCode = 51; // the digit 3: steps of 1/500 minute
constexpr quint8 FineScaleCode = 50;   // any other code: steps of 1/5000 minute
constexpr int MaxExtraPoints = 124;
// Positions are carried in ten-thousandths of a minute of arc.
constexpr int UnitsPerMinute = 10000;
constexpr int UnitsPerDegree = 60 * UnitsPerMinute;
constexpr int CoarseStepUnits = 20;
constexpr int FineStepUnits = 2;
constexpr int ExtraPointSeconds = 2;
} // namespace DataRecord

// The object number and payload of a deciphered "data" session message.
struct TObjectDataMessage {
    int ObjectNumber = 0;
    QByteArray Payload;
};

// Drops the first 2 bytes, reads the object number from the digits up to the
// next "|" and takes the payload after the first "data|". None when the
// message has no "data|" or no "|" after its first 2 bytes.
std::optional<TObjectDataMessage> SplitObjectDataMessage(const QByteArray &message);

struct TObjectDataRecord {
    quint8 RecordType = 8;
    std::optional<TDateTime> DeviceTime; // none when the payload has no time bytes
    bool HasPosition = false;
    QList<TCoordStamp> Points; // the first point, then the extra ones; the newest is last
    QByteArray StatusBytes;    // for DecodeObjectStatus
};

struct TObjectDataParseResult {
    bool Accepted = false;
    TObjectDataRecord Record; // valid when accepted
    QString LogText;          // why it was dropped; empty for a silent drop
};

TObjectDataParseResult ParseObjectDataPayload(const QByteArray &payload);

// The checksum byte for bytes 0…L−4 of a payload of length L (L >= 3).
quint8 ObjectDataChecksum(const QByteArray &payload);

enum class TExtraPointScale { Auto, Fine, Coarse };

struct TObjectDataBuild {
    quint8 RecordType = 8;
    TDateTime DeviceTime = 0;  // rounded to whole seconds; the time of the first point
    QList<TGeoCoords> Points;  // empty: a record without position; extra points follow at 2 s
    TExtraPointScale Scale = TExtraPointScale::Auto; // Auto: fine when every step fits
    QByteArray DeviceStatus;   // status bytes as the device sends them
    quint8 SpareByte = 0;      // the unused byte(s) after the position part
};

// The payload for the record, CR LF included. Positions are quantised to
// 1/10000 minute and extra points to the scale's steps, each step counted from
// the previous quantised point (a step beyond −78…177 is cut to that range).
// Empty when the record cannot be encoded: a time outside 1973…2228, a
// coordinate outside 0…180°59.9999', or more than 125 points.
QByteArray BuildObjectDataPayload(const TObjectDataBuild &record);

} // namespace zemlar
