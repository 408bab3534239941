#pragma once
// The point table of the offline side: one row per track point of an
// object in 27 fixed columns, filled from a history data file ("dat"), with
// the point record the player, route building and the reports work on, the
// nearest-point search and the helpers over arrays of points.

#include "core/GeoTypes.h"
#include "shell/Errors.h"
#include "store/MemData.h"

#include <QByteArray>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

namespace zemlar {

class EZemlarExpertObjectPointDataSetError : public EZemlarExpertError {
public:
    using EZemlarExpertError::EZemlarExpertError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectPointDataSetError"; }
};

class EZemlarExpertObjectPointError : public EZemlarExpertError {
public:
    using EZemlarExpertError::EZemlarExpertError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectPointError"; }
};

// One member per column of the point table, in column order.
enum TZemlarExpertObjectPointValue : int {
    opvServerID,
    opvObjectNumber,
    opvStageID,
    opvDateTime,
    opvLat,
    opvLng,
    opvDistance,
    opvAzimuth,
    opvSpeed,
    opvTemperature,
    opvIsValid,
    opvBoardVoltage,
    opvFuelLevel,
    opvTankSensor,
    opvKungSensor,
    opvEngineSensor,
    opvExtOut1,
    opvExtOut2,
    opvAlertButton,
    opvRelay1,
    opvRelay2,
    opvRelay3,
    opvRelay4,
    opvGuard1,
    opvGuard2,
    opvGuard3,
    opvGuard4
};
inline constexpr int ObjectPointValueCount = opvGuard4 + 1;

struct TZemlarExpertObjectPointValueName {
    QString Name; // the column's caption
    QString ShortName;
    QString Comment;
};

// The column of a value: its name in the table and the stream, its type.
QString ObjectPointFieldName(TZemlarExpertObjectPointValue value);
TFieldType ObjectPointFieldType(TZemlarExpertObjectPointValue value);
const TZemlarExpertObjectPointValueName &ObjectPointValueName(TZemlarExpertObjectPointValue value);

// A point: every column's value or null, kept in the column's own type (a
// point takes about 100 bytes; a route's arrays hold millions) and given
// back as the table gives it: integers and bytes as int, IS_VALID as bool,
// floats and DATE_TIME as double, null as an invalid QVariant. A point
// holds only values its columns can hold: setting any other raises
// EdxMemDataExError "Значение поля некорректно (поле <name>)." and leaves
// the point as it was.
struct TZemlarExpertObjectPoint {
    static constexpr quint32 AllNull = (quint32(1) << ObjectPointValueCount) - 1;

    QVariant operator[](TZemlarExpertObjectPointValue value) const { return Value(value); }
    QVariant Value(TZemlarExpertObjectPointValue value) const;
    // Converted as a row of the point table converts it; an invalid or
    // null QVariant makes the value null.
    void SetValue(TZemlarExpertObjectPointValue value, const QVariant &data);
    // A number: whole and in range for integer and byte columns, finite
    // for DATE_TIME; IS_VALID takes any number as true but 0.
    void SetNumber(TZemlarExpertObjectPointValue value, double number);
    void SetNull(TZemlarExpertObjectPointValue value);
    bool IsNull(TZemlarExpertObjectPointValue value) const { return (FNulls >> value) & 1; }
    // The value as a number; 0 when null.
    double Number(TZemlarExpertObjectPointValue value) const
    {
        const TSlot slot = Slots[size_t(value)];
        switch (slot.Kind) {
        case skReal:
            return FReals[slot.Index];
        case skInt:
            return FInts[slot.Index];
        case skWord:
            return FWord;
        default:
            return FBytes[slot.Index];
        }
    }

    // Equal nulls and values; a NaN equals a NaN.
    friend bool operator==(const TZemlarExpertObjectPoint &a, const TZemlarExpertObjectPoint &b);

private:
    enum TSlotKind : quint8 { skReal, skInt, skWord, skByte };
    struct TSlot {
        TSlotKind Kind;
        quint8 Index;
    };
    // Where each column's value is kept, in column order.
    static constexpr TSlot Slots[ObjectPointValueCount] = {
        {skInt, 0},   {skInt, 1},   {skInt, 2},   {skReal, 0},  {skReal, 1},  {skReal, 2},  {skReal, 3},
        {skReal, 4},  {skReal, 5},  {skReal, 6},  {skByte, 0},  {skReal, 7},  {skWord, 0},  {skByte, 1},
        {skByte, 2},  {skByte, 3},  {skByte, 4},  {skByte, 5},  {skByte, 6},  {skByte, 7},  {skByte, 8},
        {skByte, 9},  {skByte, 10}, {skByte, 11}, {skByte, 12}, {skByte, 13}, {skByte, 14}};

    // 0 where null.
    std::array<double, 8> FReals{};
    std::array<qint32, 3> FInts{};
    quint16 FWord = 0;
    std::array<quint8, 15> FBytes{};
    quint32 FNulls = AllNull; // bit v: value v is null
};

using TZemlarExpertObjectPointArray = std::vector<TZemlarExpertObjectPoint>;

// Row and point: the point's values go into the row being edited or
// appended, column by column (null allowed); reading takes the current row.
// A missing table raises "Объект датасета некорректен.".
void ObjectPointToDataSet(const TZemlarExpertObjectPoint &APoint, TdxMemDataEx *ADataSet);
TZemlarExpertObjectPoint ObjectPointFromDataSet(const TdxMemDataEx *ADataSet);

using TZemlarExpertObjectPointDataSetImportProgressEvent =
    std::function<void(QObject *ASender, int AMin, int AMax, int APosition, bool &ACancel)>;
using TZemlarExpertObjectPointDataSetImportFilterEvent =
    std::function<void(QObject *ASender, TZemlarExpertObjectPoint &AObjectPoint, bool &AAccept)>;

class TZemlarExpertObjectPointDataSet : public TdxMemDataEx {
    Q_OBJECT
public:
    explicit TZemlarExpertObjectPointDataSet(QObject *parent = nullptr);
    ~TZemlarExpertObjectPointDataSet() override;

    static QString StaticClassName() { return QStringLiteral("TZemlarExpertObjectPointDataSet"); }
    QString ClassName() const override { return StaticClassName(); }

    // Drops everything, creates the 27 columns and opens the table.
    void Init();

    // Fills the table from the image of a history data file: the points
    // with a valid time on AObjectDate's day (every day when 0), sorted by
    // time, the table on the first. The status of each point is decoded
    // from its own block alone; a truncated last record is ignored. Errors:
    // EZemlarExpertObjectPointDataSetError; a progress handler's cancel
    // raises EZemlarExpertUserCancelError. A failed import leaves the rows
    // read so far.
    void Import(QIODevice *AStream, TDateTime AObjectDate, int AServerID, int AObjectNumber);
    void Import(const QByteArray &AData, TDateTime AObjectDate, int AServerID, int AObjectNumber);

    bool LocateDateTime(TDateTime AValue, TdxMemDataExSmartLocateDateTimeMode AMode);

    // The current row; all null when the table is closed or empty.
    TZemlarExpertObjectPoint RecordData() const;
    // A row by index (from 0); the current row stays.
    TZemlarExpertObjectPoint RowData(int ARow) const;
    // All rows in order; the current row stays.
    TZemlarExpertObjectPointArray ToArray() const;
    // The same appended to an array, in place.
    void AppendToArray(TZemlarExpertObjectPointArray &APoints) const;
    // Empties the table (reopened) and appends one row per point.
    void FromArray(const TZemlarExpertObjectPointArray &APoints);

    // The row nearest to the position by TGeoPoint distance, the first of
    // equal distances; a null LAT or LNG counts as 0. The current row
    // stays. An index over the rows is built at the first search after a
    // change, so searches over an unchanged table cost about a microsecond.
    TZemlarExpertObjectPoint GetNearestPoint(const TGeoPoint &APoint);
    // The same as a row index (from 0).
    int NearestRow(const TGeoPoint &APoint);

    TZemlarExpertObjectPointDataSetImportProgressEvent OnImportProgress;
    TZemlarExpertObjectPointDataSetImportFilterEvent OnImportFilter;

private:
    // FromArray's bulk path: false, with nothing appended, when the
    // table's columns are not the point's own.
    bool AppendPointColumns(const TZemlarExpertObjectPointArray &APoints);
    // The column exists and keeps the point value's own type.
    bool HasPointColumn(int AField) const;

    class TNearestIndex;

    std::unique_ptr<TNearestIndex> FNearest;
    quint64 FNearestChangeCount = 0;
};

// The import of a history data file image written straight as the point
// table's record stream, with no table between: the bytes are those that
// Import (without a filter) and WriteToStream give. Construction finds the
// points and their order, with Import's errors and progress (the sender is
// null); WriteToStream then converts each point as it writes it.
class TZemlarExpertObjectPointImportWriter {
public:
    TZemlarExpertObjectPointImportWriter(const QByteArray &AData, TDateTime AObjectDate, int AServerID,
                                         int AObjectNumber,
                                         const TZemlarExpertObjectPointDataSetImportProgressEvent &AOnImportProgress = {});

    int RecordCount() const { return int(FPoints.size()); }
    // Time of the first and of the last point; 0 without points.
    TDateTime DateTimeMin() const;
    TDateTime DateTimeMax() const;
    void WriteToStream(TValueWriter &AWriter) const;

private:
    struct TPoint {
        TDateTime DT;
        qsizetype Offset; // of its record in the image
    };

    QByteArray FData;
    int FServerID;
    int FObjectNumber;
    std::vector<TPoint> FPoints; // in table order
};

// Helpers over arrays of points. A null stage counts as −1.
TZemlarExpertObjectPointArray PointArrayByStage(const TZemlarExpertObjectPointArray &APoints, int AStageID);
int PointArrayStageIndex(const TZemlarExpertObjectPointArray &APoints, int AStageID);
// The first point of the same stage and the same time to the millisecond.
int PointArrayIndexOf(const TZemlarExpertObjectPointArray &APoints, const TZemlarExpertObjectPoint &APoint);
// The nearest point, by the rule of GetNearestPoint, searched linearly;
// none (empty array, no finite distance): EZemlarExpertObjectPointError.
int PointArrayNearestIndex(const TZemlarExpertObjectPointArray &APoints, const TGeoPoint &APoint);
double PointArrayPathLength(const TZemlarExpertObjectPointArray &APoints);
// "51.65,39.26,51.66,39.27": the TGeoPoint texts joined by ",", with no
// double quote and no blank.
QString PointArrayPathText(const TZemlarExpertObjectPointArray &APoints);

} // namespace zemlar
