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

// A point: every column's value as the table gives it (integers and bytes
// as int, IS_VALID as bool, floats and DATE_TIME as double), or null.
struct TZemlarExpertObjectPoint {
    std::array<QVariant, ObjectPointValueCount> Values;

    QVariant &operator[](TZemlarExpertObjectPointValue value) { return Values[size_t(value)]; }
    const QVariant &operator[](TZemlarExpertObjectPointValue value) const { return Values[size_t(value)]; }
    friend bool operator==(const TZemlarExpertObjectPoint &, const TZemlarExpertObjectPoint &) = default;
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
    // FromArray's bulk path: false, with nothing appended, when a value is
    // not of the column's own type and range.
    bool AppendPointColumns(const TZemlarExpertObjectPointArray &APoints);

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
