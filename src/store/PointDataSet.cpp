/*
 * Defines the point table's column layout and turns history data file images into object points,
 * either into the in-memory table or, through the import writer, straight into a record stream.
 * ScanImport walks the bytes and keeps each record of the wanted day, and ImportPoint decodes it
 * into column cells. Import then gathers those cells into whole columns, or, with a filter,
 * appends accepted points row by row. The writer keeps only each record's time and offset and
 * decodes again while writing. NearestRow builds a k-d index over the latitude and longitude
 * columns on demand, rebuilds it when the table's change count moves, and falls back to a linear
 * scan when the index cannot answer.
 */
#include "store/PointDataSet.h"

#include "history/HistoryFiles.h"
#include "link/ObjectStatus.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zemlar {

namespace {

// One column of the point table: the field name, the stored type and the caption. Entry v of
// PointColumns belongs to point value v, and every lookup here indexes it by that value.
struct TPointColumn {
    const char *Name;
    TFieldType DataType;
    const char *Caption;
};

// The order of these entries is the field order that Init and PointFieldDefs build and the cell
// order that WriteToStream writes, so moving an entry moves the column in both the table and the
// record stream.
const std::array<TPointColumn, ObjectPointValueCount> PointColumns = {{
    {"SERVER_ID", ftInteger, "Идентификатор сервера"},
    {"OBJECT_NUMBER", ftInteger, "Номер объекта"},
    {"STAGE_ID", ftInteger, "Идентификатор этапа"},
    {"DATE_TIME", ftDateTime, "Дата и время"},
    {"LAT", ftFloat, "Широта"},
    {"LNG", ftFloat, "Долгота"},
    {"DISTANCE", ftFloat, "Дистанция"},
    {"AZIMUTH", ftFloat, "Азимут"},
    {"SPEED", ftFloat, "Скорость"},
    {"TEMPERATURE", ftFloat, "Температура"},
    {"IS_VALID", ftBoolean, "Значения корректны ?"},
    {"BOARD_VOLTAGE", ftFloat, "Напряжение в бортовой сети"},
    {"FUEL_LEVEL", ftWord, "Уровень топлива"},
    {"TANK_SENSOR", ftByte, "Крышка бензобака"},
    {"KUNG_SENSOR", ftByte, "Датчик открытия двери"},
    {"ENGINE_SENSOR", ftByte, "Зажигание"},
    {"EXT_OUT1", ftByte, "Внешний выход №1"},
    {"EXT_OUT2", ftByte, "Внешний выход №2"},
    {"ALERT_BUTTON", ftByte, "Тревожная кнопка"},
    {"RELAY1", ftByte, "Реле №1"},
    {"RELAY2", ftByte, "Реле №2"},
    {"RELAY3", ftByte, "Реле №3"},
    {"RELAY4", ftByte, "Реле №4"},
    {"GUARD1", ftByte, "Охранный элемент №1"},
    {"GUARD2", ftByte, "Охранный элемент №2"},
    {"GUARD3", ftByte, "Охранный элемент №3"},
    {"GUARD4", ftByte, "Охранный элемент №4"},
}};

// Long double, so that UnitVector converts large degree values to radians with less rounding.
constexpr long double Pi = 3.141592653589793238L;
// History records give coordinates in minutes; ImportPoint divides them by this, so 3330 minutes
// becomes 55.5 degrees.
constexpr long double MinutesPerDegree = 60;
// The best distance the search starts from; only a smaller one replaces it.
constexpr double NoDistance = 4294967295.0;

// Raised by AppendToArray and NearestRow when the table is not active.
const QString NotActiveText = QStringLiteral("Датасет точек объекта не активен.");
const QString NearestFailedText = QStringLiteral("Неожиданная ошибка поиска ближайшей точки.");

// Only the distance part of DistanceAndAzimuth. Both NearestLinear and TNearestIndex measure with
// this, so the two searches compare the same numbers.
inline double PointDistance(double lat, double lng, const TGeoPoint &to)
{
    return TGeoPoint::DistanceAndAzimuth(TGeoPoint(lat, lng), to).Distance;
}

// Rounds to 5 decimals, half to even; 0 for what is not a number or
// cannot be rounded.
double Round5(double value)
{
    // Worked example: 12.345678 scales to 1234567.8, nearbyint gives 1234568 in the default
    // rounding mode, and dividing back gives 12.34568. Scaled magnitudes of 9.2e18 or more return
    // 0.
    const double scaled = value * 1e5;
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        return 0;
    return std::nearbyint(scaled) / 1e5;
}

int FuelLevelOf(double value)
{
    if (std::isnan(value))
        return 0;
    const double level = std::fabs(std::nearbyint(value));
    return level > 65535 ? 65535 : int(level);
}

// A null stage maps to -1, so only a search for stage -1 matches points whose stage is null.
int StageOf(const TZemlarExpertObjectPoint &point)
{
    return point.IsNull(opvStageID) ? -1 : int(point.Number(opvStageID));
}

// Calls the progress event and turns its cancel flag into EZemlarExpertUserCancelError. That error
// unwinds out of ScanImport, so Import's catch and the writer's constructor stop at that record.
void ImportProgress(const TZemlarExpertObjectPointDataSetImportProgressEvent &event, QObject *sender, int min,
                    int max, int position)
{
    if (!event)
        return;
    bool cancel = false;
    event(sender, min, max, position, cancel);
    if (cancel)
        throw EZemlarExpertUserCancelError();
}

// Float and date-time columns are kept as doubles (Reals) and all other columns as integers
// (Ints). Every split between the two storage arrays in this file is decided here.
bool IsRealColumn(size_t value)
{
    const TFieldType type = PointColumns[value].DataType;
    return type == ftFloat || type == ftDateTime;
}

// Builds the field definitions from PointColumns in table order, each with size 0 and its caption
// taken as UTF-8.
std::vector<TFieldDef> PointFieldDefs()
{
    std::vector<TFieldDef> defs;
    for (const TPointColumn &column : PointColumns)
        defs.push_back(TFieldDef{QLatin1String(column.Name), column.DataType, 0, QString::fromUtf8(column.Caption)});
    return defs;
}

// The cells of one imported point, column by column: a null flag and the
// value; integers and Booleans (0 or 1) in Ints, floats and the time in
// Reals.
struct TImportedPoint {
    // Set to 1 where the column is null; ImportPoint then stores 0 as that column's value.
    std::array<quint8, ObjectPointValueCount> Nulls{};
    // Meaningful only for columns that IsRealColumn rejects.
    std::array<qint64, ObjectPointValueCount> Ints{};
    // Meaningful only for float and date-time columns.
    std::array<double, ObjectPointValueCount> Reals{};
};

// A kept record as a point, its status decoded from its own block alone
// (an undecodable block leaves it invalid).
void ImportPoint(const TDataFileRecordView &record, int server, int object, TImportedPoint &point)
{
    // Only the record's own status block is decoded, so no state carries over from one record to
    // the next.
    TObjectStatus status;
    DecodeObjectStatus(record.Status, record.StatusSize, status);
    // A null cell stores 0, so a null cell never carries a stale value from an earlier record into
    // the same reused cells.
    const auto putInt = [&point](TZemlarExpertObjectPointValue v, qint64 value, bool isNull) {
        point.Nulls[size_t(v)] = isNull ? 1 : 0;
        point.Ints[size_t(v)] = isNull ? 0 : value;
    };
    // The null flag defaults to false, so the time, position and temperature calls below are never
    // null.
    const auto putReal = [&point](TZemlarExpertObjectPointValue v, double value, bool isNull = false) {
        point.Nulls[size_t(v)] = isNull ? 1 : 0;
        point.Reals[size_t(v)] = isNull ? 0 : value;
    };
    const bool valid = status.DataIsValid;
    // Server, object and stage are always filled and never null; each imported point has stage 0.
    putInt(opvServerID, server, false);
    putInt(opvObjectNumber, object, false);
    putInt(opvStageID, 0, false);
    putReal(opvDateTime, record.DT);
    // Worked example: a latitude of 3330 minutes gives 3330 / 60 = 55.5 degrees, and a longitude
    // of 2226 minutes gives 37.1 degrees.
    putReal(opvLat, double(record.LatitudeMinutes / MinutesPerDegree));
    putReal(opvLng, double(record.LongitudeMinutes / MinutesPerDegree));
    // Distance, azimuth and speed are stored as 0 rather than null.
    putReal(opvDistance, 0);
    putReal(opvAzimuth, 0);
    putReal(opvSpeed, 0);
    // Temperature is stored whatever the status validity, unlike the readings below, which become
    // null when the status is invalid.
    putReal(opvTemperature, Round5(status.Temperature));
    putInt(opvIsValid, valid ? 1 : 0, false);
    // Without a valid status the readings stay null.
    putReal(opvBoardVoltage, Round5(status.BoardVoltage), !valid);
    putInt(opvFuelLevel, FuelLevelOf(status.FuelLevel), !valid);
    // Sensor and output flags become 0 or 1, while the relay values are passed through as stored.
    putInt(opvTankSensor, status.TankCoverSensor != 0, !valid);
    putInt(opvKungSensor, status.KungTrailer != 0, !valid);
    putInt(opvEngineSensor, status.V24Gen != 0, !valid);
    putInt(opvExtOut1, status.ExOut1 != 0, !valid);
    putInt(opvExtOut2, status.ExOut2 != 0, !valid);
    putInt(opvAlertButton, status.AlertBtn != 0, !valid);
    putInt(opvRelay1, status.Relay[0], !valid);
    putInt(opvRelay2, status.Relay[1], !valid);
    putInt(opvRelay3, status.Relay[2], !valid);
    putInt(opvRelay4, status.Relay[3], !valid);
    // The guard columns are always 0, or null when the status is invalid.
    putInt(opvGuard1, 0, !valid);
    putInt(opvGuard2, 0, !valid);
    putInt(opvGuard3, 0, !valid);
    putInt(opvGuard4, 0, !valid);
}

// The point record of imported cells, values typed as the table gives them.
TZemlarExpertObjectPoint PointOf(const TImportedPoint &cells)
{
    // Null cells are skipped, and integers are widened to double. SetNumber raises when a value
    // does not fit its slot, and that error then passes through Import.
    TZemlarExpertObjectPoint point;
    for (size_t v = 0; v < size_t(ObjectPointValueCount); ++v) {
        if (cells.Nulls[v])
            continue;
        point.SetNumber(TZemlarExpertObjectPointValue(v), IsRealColumn(v) ? cells.Reals[v] : double(cells.Ints[v]));
    }
    return point;
}

// Import calls this before Init, so an empty source raises without clearing the table.
void CheckImportSource(const QByteArray &data)
{
    if (data.isEmpty())
        throw EZemlarExpertObjectPointDataSetError(QStringLiteral("Ошибка импорта (источник пуст)."));
}

// Walks a history data file image as the import reads it: kept(record,
// offset) for every record with a valid time on the object's day (every
// day when 0), in file order, and the progress (0, size − 1, position)
// first and after every record. A record needs more than its 41 bytes of
// header left; a truncated last record is left unread.
template <class Kept>
void ScanImport(const QByteArray &data, TDateTime objectDate,
                const TZemlarExpertObjectPointDataSetImportProgressEvent &progress, QObject *sender, Kept kept)
{
    // The progress maximum is the last byte index; for example, a 1000-byte image reports 0…999.
    const qsizetype size = data.size();
    // Progress positions are ints; a file over 2 GB reports a coarser one.
    const int progressMax = int(std::min<qsizetype>(size - 1, std::numeric_limits<int>::max()));
    QDate objectDay;
    QTime unusedTime;
    // A zero day keeps every record with a valid time; any other day keeps only records whose
    // calendar day matches it.
    const bool everyDay = objectDate == 0;
    if (!everyDay && !DecodeCalendarDateTime(objectDate, objectDay, unusedTime))
        objectDay = QDate(); // no point lies on it
    // The first progress report comes before any record is read, so a cancel here raises before
    // any record is kept.
    ImportProgress(progress, sender, 0, progressMax, 0);
    TDataFileRecordView record;
    qsizetype position = 0;
    // The loop stops when no more than a header's worth of bytes remains or when
    // ReadDataFileRecord fails. Records after a failed read are never reached.
    while (size - position > DataFileRecordHeaderSize && ReadDataFileRecord(data, position, record)) {
        // The offset is taken before advancing, so it is the start of this record. The writer
        // keeps it to read the record again later.
        const qsizetype offset = position;
        position = record.Next;
        QDate day;
        QTime time;
        // A time of zero or below, or one that does not decode to a calendar date, drops the
        // record.
        if (record.DT > 0 && DecodeCalendarDateTime(record.DT, day, time) && (everyDay || day == objectDay))
            kept(record, offset);
        // The position is capped at the maximum. When the last record ends at byte 1000 of 1000,
        // the report is 999.
        ImportProgress(progress, sender, 0, progressMax, int(std::min<qsizetype>(position, progressMax)));
    }
}

// The first of the smallest distances below NoDistance; -1 for none.
template <class LatLng> int NearestLinear(int count, const LatLng &latLng, const TGeoPoint &to)
{
    // The comparison is strict, so ties keep the lowest index. A NaN distance never compares less,
    // so it never wins. If no distance is below NoDistance, the result is -1.
    int best = -1;
    double bestDistance = NoDistance;
    for (int i = 0; i < count; ++i) {
        double lat = 0, lng = 0;
        latLng(i, lat, lng);
        const double distance = PointDistance(lat, lng, to);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

} // namespace

QString ObjectPointFieldName(TZemlarExpertObjectPointValue value)
{
    // The at() call raises std::out_of_range for a value outside the column list.
    return QLatin1String(PointColumns.at(size_t(value)).Name);
}

TFieldType ObjectPointFieldType(TZemlarExpertObjectPointValue value)
{
    return PointColumns.at(size_t(value)).DataType;
}

const TZemlarExpertObjectPointValueName &ObjectPointValueName(TZemlarExpertObjectPointValue value)
{
    // The captions are converted once, on first use, and are shared afterwards.
    static const std::array<TZemlarExpertObjectPointValueName, ObjectPointValueCount> names = [] {
        std::array<TZemlarExpertObjectPointValueName, ObjectPointValueCount> result;
        for (size_t i = 0; i < result.size(); ++i)
            result[i].Name = QString::fromUtf8(PointColumns[i].Caption);
        return result;
    }();
    return names.at(size_t(value));
}

// Returns the value typed by its column: a double for float and date-time, a bool for Boolean, an
// int for everything else, and an invalid QVariant for null.
QVariant TZemlarExpertObjectPoint::Value(TZemlarExpertObjectPointValue value) const
{
    if (IsNull(value))
        return QVariant();
    const double number = Number(value);
    switch (PointColumns.at(size_t(value)).DataType) {
    case ftFloat:
    case ftDateTime:
        return number;
    case ftBoolean:
        return number != 0;
    default:
        return int(number);
    }
}

void TZemlarExpertObjectPoint::SetValue(TZemlarExpertObjectPointValue value, const QVariant &data)
{
    // Definitions built once. NormalizeFieldValue converts the data to the column's type; an
    // invalid result makes the value null.
    static const std::vector<TFieldDef> defs = PointFieldDefs();
    const QVariant normal = NormalizeFieldValue(defs.at(size_t(value)), data);
    if (!normal.isValid())
        SetNull(value);
    else
        SetNumber(value, normal.typeId() == QMetaType::Bool ? (normal.toBool() ? 1 : 0) : normal.toDouble());
}

void TZemlarExpertObjectPoint::SetNumber(TZemlarExpertObjectPointValue value, double number)
{
    // Slots gives each value its storage kind and the index into that kind's array.
    const TSlot slot = Slots[size_t(value)];
    const auto whole = [number](double low, double high) {
        return number >= low && number <= high && number == std::floor(number);
    };
    bool fits = true;
    switch (slot.Kind) {
    case skReal:
        // Only the time must be finite; other real columns accept NaN and infinity.
        fits = value != opvDateTime || std::isfinite(number);
        if (fits)
            FReals[slot.Index] = number;
        break;
    case skInt:
        // Must be a whole number within qint32. For example, 3.5 or 3e9 is refused.
        fits = whole(-2147483648.0, 2147483647.0);
        if (fits)
            FInts[slot.Index] = qint32(number);
        break;
    case skWord:
        fits = whole(0, 65535);
        if (fits)
            FWord = quint16(number);
        break;
    case skByte:
        // IS_VALID accepts any number except NaN and stores it as 0 or 1, so 2 becomes 1.
        if (value == opvIsValid) {
            fits = !std::isnan(number);
            if (fits)
                FBytes[slot.Index] = number != 0 ? 1 : 0;
        } else {
            // Other byte columns need a whole number from 0 to 255. A value of 256 or -1 raises.
            fits = whole(0, 255);
            if (fits)
                FBytes[slot.Index] = quint8(number);
        }
        break;
    }
    // On refusal the slot and the null bit are left unchanged before raising.
    if (!fits)
        throw EdxMemDataExError(QStringLiteral("Значение поля некорректно (поле ") + ObjectPointFieldName(value) +
                                QStringLiteral(")."));
    // The null bit's position is the value's index, so it is cleared only after a successful
    // store.
    FNulls &= ~(quint32(1) << value);
}

// The slot is zeroed as well as flagged, so two nulls compare equal in operator== whatever each
// held before.
void TZemlarExpertObjectPoint::SetNull(TZemlarExpertObjectPointValue value)
{
    const TSlot slot = Slots[size_t(value)];
    switch (slot.Kind) {
    case skReal:
        FReals[slot.Index] = 0;
        break;
    case skInt:
        FInts[slot.Index] = 0;
        break;
    case skWord:
        FWord = 0;
        break;
    case skByte:
        FBytes[slot.Index] = 0;
        break;
    }
    FNulls |= quint32(1) << value;
}

// The integer, word and byte arrays are compared whole, which relies on SetNull zeroing null
// slots.
bool operator==(const TZemlarExpertObjectPoint &a, const TZemlarExpertObjectPoint &b)
{
    if (a.FNulls != b.FNulls || a.FInts != b.FInts || a.FWord != b.FWord || a.FBytes != b.FBytes)
        return false;
    // NaN compares unequal to itself, so two NaN reals are treated as equal here. Without this, a
    // point holding NaN would differ from its own copy.
    for (size_t i = 0; i < a.FReals.size(); ++i)
        if (a.FReals[i] != b.FReals[i] && !(std::isnan(a.FReals[i]) && std::isnan(b.FReals[i])))
            return false;
    return true;
}

// Writes to the current record by position, over as many fields as both sides have. Append and
// Post are left to the caller, as AppendPointRow does.
void ObjectPointToDataSet(const TZemlarExpertObjectPoint &APoint, TdxMemDataEx *ADataSet)
{
    if (!ADataSet)
        throw EZemlarExpertObjectPointError(QStringLiteral("Объект датасета некорректен."));
    for (int field = 0; field < ObjectPointValueCount && field < ADataSet->FieldCount(); ++field)
        ADataSet->SetValue(field, APoint.Value(TZemlarExpertObjectPointValue(field)));
}

namespace {

// Appends the point as a new row; a failed conversion leaves no half row.
void AppendPointRow(const TZemlarExpertObjectPoint &APoint, TdxMemDataEx *ADataSet)
{
    // If any field conversion raises, Cancel drops the appended row before rethrowing, so the
    // table gains either a whole row or none.
    ADataSet->Append();
    try {
        ObjectPointToDataSet(APoint, ADataSet);
    } catch (...) {
        ADataSet->Cancel();
        throw;
    }
    ADataSet->Post();
}

} // namespace

// Reads the current record by position; an inactive table gives a default point.
TZemlarExpertObjectPoint ObjectPointFromDataSet(const TdxMemDataEx *ADataSet)
{
    if (!ADataSet)
        throw EZemlarExpertObjectPointError(QStringLiteral("Объект датасета некорректен."));
    TZemlarExpertObjectPoint point;
    if (!ADataSet->Active())
        return point;
    for (int field = 0; field < ObjectPointValueCount && field < ADataSet->FieldCount(); ++field)
        point.SetValue(TZemlarExpertObjectPointValue(field), ADataSet->Value(field));
    return point;
}

// ---------------------------------------------------------------- nearest

// The rows' positions as unit vectors in a k-d tree (implicit: the node of
// a range is its middle element). Chord length on the unit sphere grows
// with the arc, so the rows within a hair of the smallest chord hold the
// nearest row; their TGeoPoint distances then decide as the linear rule
// does. Rows of one position keep only the first. Positions beyond
// OutlierDegrees, where the angle reduction of the distance and of the
// vector could part, are measured one by one.
class TZemlarExpertObjectPointDataSet::TNearestIndex {
public:
    // Null latitude and longitude count as 0, as they do in NearestRow's linear fallback.
    TNearestIndex(const std::vector<double> &lats, const std::vector<quint8> &latNulls, const std::vector<double> &lngs,
                  const std::vector<quint8> &lngNulls)
    {
        const size_t count = lats.size();
        std::vector<TEntry> entries;
        entries.reserve(count);
        for (size_t row = 0; row < count; ++row) {
            TEntry e;
            e.Lat = latNulls[row] ? 0 : lats[row];
            e.Lng = lngNulls[row] ? 0 : lngs[row];
            e.Row = int(row);
            if (!std::isfinite(e.Lat) || !std::isfinite(e.Lng))
                continue; // its distance is no number: it never wins
            // Both coordinates must be within ±OutlierDegrees to enter the tree; the rest are kept
            // aside and measured one by one in Find.
            if (std::fabs(e.Lat) > OutlierDegrees || std::fabs(e.Lng) > OutlierDegrees) {
                FOutliers.push_back(e);
                continue;
            }
            UnitVector(e.Lat, e.Lng, e.P);
            entries.push_back(e);
        }
        // Sorting by latitude, longitude and then row puts equal positions next to each other with
        // the lowest row first. unique then keeps that row, matching the linear search's
        // first-of-ties.
        std::sort(entries.begin(), entries.end(), [](const TEntry &a, const TEntry &b) {
            return a.Lat != b.Lat ? a.Lat < b.Lat : a.Lng != b.Lng ? a.Lng < b.Lng : a.Row < b.Row;
        });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const TEntry &a, const TEntry &b) { return a.Lat == b.Lat && a.Lng == b.Lng; }),
                      entries.end());
        FNodes = std::move(entries);
        // One axis per node. Only the middle node of each split range is set, and leaf ranges keep
        // 0 unused.
        FAxis.assign(FNodes.size(), 0);
        Build(0, FNodes.size());
    }

    // -1 when no row has a distance.
    int Find(const TGeoPoint &to) const
    {
        // The test is written so that a NaN coordinate fails it. -2, unlike -1, tells NearestRow
        // to scan every row itself.
        if (!(std::fabs(to.Lat.Value) <= OutlierDegrees && std::fabs(to.Lng.Value) <= OutlierDegrees))
            return -2; // not indexable: the caller searches linearly
        double q[3];
        UnitVector(to.Lat, to.Lng, q);
        int best = -1;
        double bestDistance = NoDistance;
        const auto consider = [&](const TEntry &e) {
            const double distance = PointDistance(e.Lat, e.Lng, to);
            // Ties go to the lower row, so the result matches NearestLinear, which keeps the first
            // row of the smallest distance.
            if (distance < bestDistance || (distance == bestDistance && best >= 0 && e.Row < best)) {
                bestDistance = distance;
                best = e.Row;
            }
        };
        if (!FNodes.empty()) {
            // The smallest squared chord from the query to any tree entry.
            double nearestSq = std::numeric_limits<double>::infinity();
            Nearest(0, FNodes.size(), q, nearestSq);
            // Any entry within this chord radius may be the nearest by TGeoPoint distance, so each
            // such entry is measured.
            const double radius = std::sqrt(nearestSq) + ChordMargin;
            // Alone within the margin, the nearest needs no measuring.
            const TEntry *only = nullptr;
            int within = 0;
            // The first hit is only held. It is measured when a second hit appears, then every
            // further hit is measured too.
            Within(0, FNodes.size(), q, radius, [&](const TEntry &e) {
                if (++within == 1)
                    only = &e;
                else if (within == 2)
                    consider(*only);
                if (within >= 2)
                    consider(e);
            });
            // A single candidate and no outliers means it is the nearest, so it is returned
            // without measuring.
            if (within == 1 && FOutliers.empty())
                return only->Row;
            if (within == 1)
                consider(*only);
        }
        // Outliers are always measured, because the chord search did not cover them.
        for (const TEntry &e : FOutliers)
            consider(e);
        return best;
    }

private:
    // Coordinates beyond this are not turned into unit vectors in the constructor and go to
    // FOutliers; Find searches linearly when the query is beyond it.
    static constexpr double OutlierDegrees = 1e6;
    static constexpr double ChordMargin = 1e-9; // about 6 mm on the earth
    // Ranges of this many entries or fewer are scanned directly and not split further.
    static constexpr size_t LeafSize = 8;

    // P is the unit vector searched by chord length. Lat and Lng are kept so the TGeoPoint
    // distance can be measured, and Row is the table row.
    struct TEntry {
        double P[3] = {0, 0, 0};
        double Lat = 0, Lng = 0;
        int Row = 0;
    };

    // Turns degrees into a point on the unit sphere; for example, latitude 0 and longitude 90 give
    // (0, 1, 0).
    static void UnitVector(double lat, double lng, double *p)
    {
        const long double phi = lat * Pi / 180.0L, lambda = lng * Pi / 180.0L;
        const long double c = std::cos(phi);
        p[0] = double(c * std::cos(lambda));
        p[1] = double(c * std::sin(lambda));
        p[2] = double(std::sin(phi));
    }

    // The squared chord, so the search needs no square root until Find computes the radius.
    static double DistanceSq(const double *a, const double *b)
    {
        const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
        return x * x + y * y + z * z;
    }

    // Splits along the axis of widest spread, with the median at the middle index, and recurses on
    // both halves.
    void Build(size_t lo, size_t hi)
    {
        if (hi - lo <= LeafSize)
            return;
        // Start bounds lie outside [-1, 1], so the first entry always sets both.
        double low[3] = {2, 2, 2}, high[3] = {-2, -2, -2};
        for (size_t i = lo; i < hi; ++i)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], FNodes[i].P[k]);
                high[k] = std::max(high[k], FNodes[i].P[k]);
            }
        quint8 axis = 0;
        for (quint8 k = 1; k < 3; ++k)
            if (high[k] - low[k] > high[axis] - low[axis])
                axis = k;
        const size_t mid = lo + (hi - lo) / 2;
        // nth_element puts the median at mid, with entries no greater on that axis before it and
        // no smaller after it. Nearest and Within rely on this when choosing sides.
        std::nth_element(FNodes.begin() + qsizetype(lo), FNodes.begin() + qsizetype(mid), FNodes.begin() + qsizetype(hi),
                         [axis](const TEntry &a, const TEntry &b) { return a.P[axis] < b.P[axis]; });
        FAxis[mid] = axis;
        Build(lo, mid);
        Build(mid + 1, hi);
    }

    // Descends first on the query's side of the split. It enters the other side only when the
    // squared distance to the splitting plane is no more than the best chord so far.
    void Nearest(size_t lo, size_t hi, const double *q, double &bestSq) const
    {
        if (hi - lo <= LeafSize) {
            for (size_t i = lo; i < hi; ++i)
                bestSq = std::min(bestSq, DistanceSq(FNodes[i].P, q));
            return;
        }
        const size_t mid = lo + (hi - lo) / 2;
        const TEntry &node = FNodes[mid];
        bestSq = std::min(bestSq, DistanceSq(node.P, q));
        const double diff = q[FAxis[mid]] - node.P[FAxis[mid]];
        if (diff < 0) {
            Nearest(lo, mid, q, bestSq);
            if (diff * diff <= bestSq)
                Nearest(mid + 1, hi, q, bestSq);
        } else {
            Nearest(mid + 1, hi, q, bestSq);
            if (diff * diff <= bestSq)
                Nearest(lo, mid, q, bestSq);
        }
    }

    // Visits every entry whose chord to q is at most radius. A side is skipped only when the
    // splitting plane lies farther than radius on the other side.
    template <class Visit> void Within(size_t lo, size_t hi, const double *q, double radius, const Visit &visit) const
    {
        const double radiusSq = radius * radius;
        if (hi - lo <= LeafSize) {
            for (size_t i = lo; i < hi; ++i)
                if (DistanceSq(FNodes[i].P, q) <= radiusSq)
                    visit(FNodes[i]);
            return;
        }
        const size_t mid = lo + (hi - lo) / 2;
        const TEntry &node = FNodes[mid];
        if (DistanceSq(node.P, q) <= radiusSq)
            visit(node);
        const double diff = q[FAxis[mid]] - node.P[FAxis[mid]];
        if (diff <= radius)
            Within(lo, mid, q, radius, visit);
        if (diff >= -radius)
            Within(mid + 1, hi, q, radius, visit);
    }

    // The tree, stored in place; each range's node is its middle element.
    std::vector<TEntry> FNodes;
    std::vector<quint8> FAxis;
    // Entries beyond OutlierDegrees, kept outside the tree and measured linearly in Find.
    std::vector<TEntry> FOutliers;
};

// ---------------------------------------------------------------- table

TZemlarExpertObjectPointDataSet::TZemlarExpertObjectPointDataSet(QObject *parent) : TdxMemDataEx(parent)
{
    // A new table already has every point column and is open.
    Init();
}

TZemlarExpertObjectPointDataSet::~TZemlarExpertObjectPointDataSet() = default;

void TZemlarExpertObjectPointDataSet::Init()
{
    // Clear drops all rows and fields, so rows and columns are rebuilt from PointFieldDefs.
    Clear();
    for (const TFieldDef &def : PointFieldDefs())
        AddField(def.Name, def.DataType, def.Size, def.Caption);
    Open();
}

void TZemlarExpertObjectPointDataSet::Import(QIODevice *AStream, TDateTime AObjectDate, int AServerID,
                                             int AObjectNumber)
{
    if (!AStream)
        throw EZemlarExpertObjectPointDataSetError(QStringLiteral("Источник некорректен."));
    // A random-access device is read from its start whatever its current position; a sequential
    // one is read from where it stands.
    if (!AStream->isSequential())
        AStream->seek(0);
    Import(AStream->readAll(), AObjectDate, AServerID, AObjectNumber);
}

void TZemlarExpertObjectPointDataSet::Import(const QByteArray &AData, TDateTime AObjectDate, int AServerID,
                                             int AObjectNumber)
{
    // This check runs before Init, so an empty source leaves the current rows in place.
    CheckImportSource(AData);
    // Every path out of this method that passes this point re-enables controls, including the
    // error path below.
    DisableControls();
    Init();

    // Unfiltered points are gathered column by column, into room for every
    // record, and appended at once.
    TColumns columns(static_cast<size_t>(ObjectPointValueCount));
    // Without a filter, room is made for every record in the image. With a filter, points go
    // straight into rows and nothing is gathered.
    const size_t room = OnImportFilter ? 0 : size_t(CountDataFileImageRecords(AData));
    // Raw pointers into the column buffers. They stay valid because nothing resizes the columns
    // until flushGathered.
    std::array<quint8 *, ObjectPointValueCount> nulls{};
    std::array<qint64 *, ObjectPointValueCount> ints{};
    std::array<double *, ObjectPointValueCount> reals{};
    for (size_t v = 0; v < columns.size(); ++v) {
        TColumn &c = columns[v];
        c.Nulls.resize(room);
        nulls[v] = c.Nulls.data();
        if (IsRealColumn(v)) {
            c.Reals.resize(room);
            reals[v] = c.Reals.data();
        } else {
            c.Ints.resize(room);
            ints[v] = c.Ints.data();
        }
    }
    size_t gathered = 0;
    // Trims the columns to the gathered count and appends them as rows in one step. Setting
    // gathered to 0 makes a second call do nothing.
    const auto flushGathered = [&] {
        if (gathered == 0)
            return;
        for (TColumn &c : columns) {
            c.Nulls.resize(gathered);
            if (!c.Reals.empty())
                c.Reals.resize(gathered);
            if (!c.Ints.empty())
                c.Ints.resize(gathered);
        }
        AppendRows(std::move(columns), int(gathered));
        gathered = 0;
    };

    try {
        TImportedPoint cells;
        // ImportPoint writes every column, so one reused cells object carries nothing from the
        // record before.
        ScanImport(AData, AObjectDate, OnImportProgress, this, [&](const TDataFileRecordView &record, qsizetype) {
            ImportPoint(record, AServerID, AObjectNumber, cells);
            if (!OnImportFilter) {
                for (size_t v = 0; v < cells.Nulls.size(); ++v) {
                    nulls[v][gathered] = cells.Nulls[v];
                    // Only real columns have a reals pointer; every other column writes to its
                    // ints buffer.
                    if (reals[v])
                        reals[v][gathered] = cells.Reals[v];
                    else
                        ints[v][gathered] = cells.Ints[v];
                }
                ++gathered;
                return;
            }
            // With a filter, each kept point is offered to it, and only accepted points are
            // appended, one row each.
            TZemlarExpertObjectPoint point = PointOf(cells);
            bool accept = true;
            OnImportFilter(this, point, accept);
            if (accept)
                AppendPointRow(point, this);
        });
        flushGathered();
    } catch (...) {
        // After a cancel or an error, rows already gathered are still appended before rethrowing,
        // so the table keeps the points read so far.
        flushGathered();
        EnableControls();
        throw;
    }
    // Rows are sorted by time after appending, so the file order of records does not decide the
    // table order.
    SortByField(opvDateTime);
    EnableControls();
    First();
    // The closing report gives the row range; an empty table reports -1 for both values.
    ImportProgress(OnImportProgress, this, 0, RecordCount() - 1, RecordCount() - 1);
}

// ---------------------------------------------------------------- import writer

TZemlarExpertObjectPointImportWriter::TZemlarExpertObjectPointImportWriter(
    const QByteArray &AData, TDateTime AObjectDate, int AServerID, int AObjectNumber,
    const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress)
    : FData(AData), FServerID(AServerID), FObjectNumber(AObjectNumber)
{
    CheckImportSource(AData);
    // Every record takes more than its 41 bytes of header: room for all.
    FPoints.reserve(size_t(AData.size() / DataFileRecordHeaderSize));
    // Only each kept record's time and offset are stored; decoding is repeated in WriteToStream.
    // The sender is null here.
    ScanImport(AData, AObjectDate, AOnImportProgress, nullptr,
               [this](const TDataFileRecordView &record, qsizetype offset) { FPoints.push_back({record.DT, offset}); });
    // The table's order: by time, points of one time in file order.
    const auto earlier = [](const TPoint &a, const TPoint &b) { return a.DT < b.DT; };
    // An image already in time order skips the sort.
    if (!std::is_sorted(FPoints.begin(), FPoints.end(), earlier))
        std::stable_sort(FPoints.begin(), FPoints.end(), earlier);
    ImportProgress(AOnImportProgress, nullptr, 0, RecordCount() - 1, RecordCount() - 1);
}

TDateTime TZemlarExpertObjectPointImportWriter::DateTimeMin() const
{
    // Because FPoints is sorted by time, its first point holds the earliest time. With no points
    // the result is 0.
    return FPoints.empty() ? 0 : FPoints.front().DT;
}

TDateTime TZemlarExpertObjectPointImportWriter::DateTimeMax() const
{
    return FPoints.empty() ? 0 : FPoints.back().DT;
}

void TZemlarExpertObjectPointImportWriter::WriteToStream(TValueWriter &AWriter) const
{
    // The head carries the table's class name, the point field definitions and the row count. The
    // rows that follow must match that count.
    WriteRecordStreamHead(AWriter, TZemlarExpertObjectPointDataSet::StaticClassName(), PointFieldDefs(),
                          RecordCount());
    std::array<bool, ObjectPointValueCount> real{};
    for (size_t v = 0; v < real.size(); ++v)
        real[v] = IsRealColumn(v);
    TDataFileRecordView record;
    TImportedPoint cells;
    for (const TPoint &point : FPoints) {
        // Each offset came from a successful read in the constructor, so the record is read again
        // at the same place.
        ReadDataFileRecord(FData, point.Offset, record);
        ImportPoint(record, FServerID, FObjectNumber, cells);
        // Room for the largest form of every cell in one row. The Put functions write into it and
        // return the end, which Commit takes.
        char *p = AWriter.Reserve(ObjectPointValueCount * MaxNumberCellSize);
        for (size_t v = 0; v < real.size(); ++v) {
            const TFieldType type = PointColumns[v].DataType;
            p = real[v] ? PutRealCell(p, type, cells.Nulls[v], cells.Reals[v])
                        : PutIntegerCell(p, type, cells.Nulls[v], cells.Ints[v]);
        }
        AWriter.Commit(p);
    }
    WriteRecordStreamEnd(AWriter);
}

bool TZemlarExpertObjectPointDataSet::LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode)
{
    return SmartLocateDateTime(AValue, ObjectPointFieldName(opvDateTime), AMode);
}

// An inactive or empty table gives a default point instead of reading a record.
TZemlarExpertObjectPoint TZemlarExpertObjectPointDataSet::RecordData() const
{
    if (!Active() || IsEmpty())
        return {};
    return ObjectPointFromDataSet(this);
}

TZemlarExpertObjectPointArray TZemlarExpertObjectPointDataSet::ToArray() const
{
    TZemlarExpertObjectPointArray points;
    AppendToArray(points);
    return points;
}

// Points are appended after those already in APoints; an inactive table raises before anything is
// added.
void TZemlarExpertObjectPointDataSet::AppendToArray(TZemlarExpertObjectPointArray &APoints) const
{
    if (!Active())
        throw EZemlarExpertObjectPointError(NotActiveText);
    const size_t first = APoints.size();
    const auto count = static_cast<size_t>(RecordCount());
    // With fewer fields than a point has, nothing is appended. When there are rows, row 0 is read
    // until a missing column raises.
    if (FieldCount() < ObjectPointValueCount) {
        // Nothing to read, or a row that raises at the first missing column.
        for (int field = 0; count > 0 && field < ObjectPointValueCount; ++field)
            CellValue(0, field);
        return;
    }
    // New points start as default points; null cells below are skipped, so they keep that default
    // state.
    APoints.resize(first + count);
    TZemlarExpertObjectPoint *points = APoints.data() + first;
    // Column by column from the storage; a column stored in another type
    // than the point's goes through the conversion of a row.
    for (int field = 0; field < ObjectPointValueCount; ++field) {
        const auto v = TZemlarExpertObjectPointValue(field);
        // A column whose type differs from the point's goes through SetValue row by row, which
        // converts the value or raises.
        if (!HasPointColumn(field)) {
            for (size_t row = 0; row < count; ++row)
                points[row].SetValue(v, CellValue(int(row), field));
            continue;
        }
        const TColumn &c = Column(field);
        const bool real = IsRealColumn(size_t(field));
        for (size_t row = 0; row < count; ++row)
            if (!c.Nulls[row])
                points[row].SetNumber(v, real ? c.Reals[row] : double(c.Ints[row]));
    }
}

bool TZemlarExpertObjectPointDataSet::AppendPointColumns(const TZemlarExpertObjectPointArray &APoints)
{
    // The fast path needs exactly the point's columns with the point's types; false sends
    // FromArray to row-by-row appends.
    if (FieldCount() != ObjectPointValueCount)
        return false;
    for (int field = 0; field < ObjectPointValueCount; ++field)
        if (!HasPointColumn(field))
            return false;
    // A point holds only what its columns can hold.
    const size_t count = APoints.size();
    TColumns columns(static_cast<size_t>(ObjectPointValueCount));
    for (int field = 0; field < ObjectPointValueCount; ++field) {
        const auto v = TZemlarExpertObjectPointValue(field);
        TColumn &c = columns[size_t(field)];
        c.Nulls.resize(count);
        if (IsRealColumn(size_t(field))) {
            c.Reals.resize(count);
            for (size_t row = 0; row < count; ++row) {
                c.Nulls[row] = APoints[row].IsNull(v) ? 1 : 0;
                c.Reals[row] = APoints[row].Number(v);
            }
        } else {
            c.Ints.resize(count);
            for (size_t row = 0; row < count; ++row) {
                c.Nulls[row] = APoints[row].IsNull(v) ? 1 : 0;
                // A null value's number is stored too; its null flag, set just above, marks the
                // cell.
                c.Ints[row] = qint64(APoints[row].Number(v));
            }
        }
    }
    if (count > 0)
        AppendRows(std::move(columns), int(count));
    return true;
}

void TZemlarExpertObjectPointDataSet::FromArray(const TZemlarExpertObjectPointArray &APoints)
{
    DisableControls();
    try {
        // Empty(true) removes the existing rows first, so the table ends up holding only APoints.
        Empty(true);
        // Column by column into the point's own columns; into others row
        // by row through SetValue, which converts or refuses.
        if (AppendPointColumns(APoints)) {
            First();
            EnableControls();
            return;
        }
        // Each row is appended whole or not at all; an error stops the loop and leaves the rows
        // already appended.
        for (const TZemlarExpertObjectPoint &point : APoints)
            AppendPointRow(point, this);
        First();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

int TZemlarExpertObjectPointDataSet::NearestRow(const TGeoPoint &APoint)
{
    if (!Active())
        throw EZemlarExpertObjectPointError(NotActiveText);
    // The nearest search reads the latitude and longitude columns' real storage directly.
    const TColumn &lat = Column(opvLat);
    const TColumn &lng = Column(opvLng);
    int row = -2;
    if (IsEmpty()) {
        row = -1;
    } else {
        // The index is cached and rebuilt only when the table's change count differs from the one
        // it was built at.
        if (!FNearest || FNearestChangeCount != ChangeCount()) {
            FNearest = std::make_unique<TNearestIndex>(lat.Reals, lat.Nulls, lng.Reals, lng.Nulls);
            FNearestChangeCount = ChangeCount();
        }
        row = FNearest->Find(APoint);
    }
    // -2 means the query was not indexable, so every row is measured linearly, null coordinates
    // counting as 0.
    if (row == -2)
        row = NearestLinear(
            RecordCount(),
            [&lat, &lng](int i, double &y, double &x) {
                y = lat.Nulls[size_t(i)] ? 0 : lat.Reals[size_t(i)];
                x = lng.Nulls[size_t(i)] ? 0 : lng.Reals[size_t(i)];
            },
            APoint);
    // An empty table gives -1 here and raises, as does a table where no row has a distance below
    // NoDistance.
    if (row < 0)
        throw EZemlarExpertObjectPointError(NearestFailedText);
    return row;
}

TZemlarExpertObjectPoint TZemlarExpertObjectPointDataSet::GetNearestPoint(const TGeoPoint &APoint)
{
    return RowData(NearestRow(APoint));
}

// True when the field exists and is stored in the type the point column expects, so its numbers
// can be read without conversion.
bool TZemlarExpertObjectPointDataSet::HasPointColumn(int AField) const
{
    return AField < FieldCount() && Column(AField).Def.DataType == PointColumns[size_t(AField)].DataType;
}

TZemlarExpertObjectPoint TZemlarExpertObjectPointDataSet::RowData(int ARow) const
{
    TZemlarExpertObjectPoint point;
    for (int field = 0; field < ObjectPointValueCount; ++field) {
        const auto v = TZemlarExpertObjectPointValue(field);
        double number = 0;
        if (HasPointColumn(field)) {
            // When CellNumber reports nothing, the value is left unset in the point.
            if (CellNumber(ARow, field, number))
                point.SetNumber(v, number);
        } else {
            point.SetValue(v, CellValue(ARow, field));
        }
    }
    return point;
}

// ---------------------------------------------------------------- arrays

TZemlarExpertObjectPointArray PointArrayByStage(const TZemlarExpertObjectPointArray &APoints, int AStageID)
{
    // Keeps order. Stage -1 selects points whose stage is null.
    TZemlarExpertObjectPointArray result;
    for (const TZemlarExpertObjectPoint &point : APoints)
        if (StageOf(point) == AStageID)
            result.push_back(point);
    return result;
}

// The index of the first point of that stage, or -1 when none matches.
int PointArrayStageIndex(const TZemlarExpertObjectPointArray &APoints, int AStageID)
{
    for (size_t i = 0; i < APoints.size(); ++i)
        if (StageOf(APoints[i]) == AStageID)
            return int(i);
    return -1;
}

// A point matches when its stage is equal and its time decodes to the same day and QTime. Times
// that fail to decode all compare as the same empty date and time.
int PointArrayIndexOf(const TZemlarExpertObjectPointArray &APoints, const TZemlarExpertObjectPoint &APoint)
{
    const auto moment = [](const TZemlarExpertObjectPoint &point, QDate &day, QTime &time) {
        if (!DecodeDateTime(point.Number(opvDateTime), day, time)) {
            day = QDate();
            time = QTime();
        }
    };
    QDate day;
    QTime time;
    moment(APoint, day, time);
    const int stage = StageOf(APoint);
    for (size_t i = 0; i < APoints.size(); ++i) {
        QDate otherDay;
        QTime otherTime;
        moment(APoints[i], otherDay, otherTime);
        if (StageOf(APoints[i]) == stage && otherDay == day && otherTime == time)
            return int(i);
    }
    return -1;
}

int PointArrayNearestIndex(const TZemlarExpertObjectPointArray &APoints, const TGeoPoint &APoint)
{
    // Latitude and longitude are read as stored, with no null check, and ties keep the first
    // index.
    const int index = NearestLinear(
        int(APoints.size()),
        [&APoints](int i, double &lat, double &lng) {
            lat = APoints[size_t(i)].Number(opvLat);
            lng = APoints[size_t(i)].Number(opvLng);
        },
        APoint);
    if (index < 0)
        throw EZemlarExpertObjectPointError(NearestFailedText);
    return index;
}

namespace {

TGeoPoint GeoPointOf(const TZemlarExpertObjectPoint &point)
{
    return TGeoPoint(point.Number(opvLat), point.Number(opvLng));
}

} // namespace

// Sums the distances between consecutive points, so fewer than two points give 0.
double PointArrayPathLength(const TZemlarExpertObjectPointArray &APoints)
{
    double length = 0;
    for (size_t i = 1; i < APoints.size(); ++i)
        length += TGeoPoint::DistanceAndAzimuth(GeoPointOf(APoints[i - 1]), GeoPointOf(APoints[i])).Distance;
    return length;
}

QString PointArrayPathText(const TZemlarExpertObjectPointArray &APoints)
{
    QStringList texts;
    texts.reserve(qsizetype(APoints.size()));
    for (const TZemlarExpertObjectPoint &point : APoints)
        texts << GeoPointOf(point).ToText();
    // The points' texts are joined with commas, then every quote and space is removed from the
    // whole result.
    QString text = texts.join(QLatin1Char(','));
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char(' '));
    return text;
}

} // namespace zemlar
