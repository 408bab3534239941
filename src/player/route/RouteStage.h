#pragma once
// Route stages (stops, movement, gaps without data), their memory table and
// the route container: the stage table and the route's point table, with
// the route stream in which the day cache keeps them.

#include "store/MemData.h"
#include "store/PointDataSet.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class QIODevice;

namespace zemlar {

class EZemlarExpertObjectRouteError : public EZemlarExpertRouteError {
public:
    using EZemlarExpertRouteError::EZemlarExpertRouteError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectRouteError"; }
};

class EZemlarExpertObjectStageError : public EZemlarExpertStageError {
public:
    using EZemlarExpertStageError::EZemlarExpertStageError;
    const char *ClassName() const noexcept override { return "EZemlarExpertObjectStageError"; }
};

enum TZemlarExpertObjectStageType : int { ostUnknown, ostStop, ostMove, ostValue, ostReport, ostNoData };
inline constexpr int ObjectStageTypeCount = ostNoData + 1;

// "Остановка", "Движение", "Данные не поступали", ...; empty out of range.
QString ObjectStageTypeName(TZemlarExpertObjectStageType type);
// "ostStop", ...
QString ObjectStageTypeValueName(TZemlarExpertObjectStageType type);

struct TZemlarExpertObjectStage {
    QString FFilterField;
    QVariant FFilterValue;
    TZemlarExpertObjectStageType StageType = ostUnknown;
    int StageID = 0;
    int ServerID = 0;
    int ObjectNumber = 0;
    TDateTime DateBeg = 0;
    TDateTime DateEnd = 0;
    int ValueType = 1;
    double Value = 0;
    double SpeedMin = 0;
    double SpeedMax = 0;
    double SpeedAvg = 0;
    double SpeedDuration = 0;
    double SpeedDistance = 0;
    double Distance = 0; // m
    int PointCount = 0;

    static TZemlarExpertObjectStage Make(TZemlarExpertObjectStageType type, int stageID, int serverID,
                                         int objectNumber, TDateTime dateBeg, TDateTime dateEnd);
    friend bool operator==(const TZemlarExpertObjectStage &, const TZemlarExpertObjectStage &) = default;
};
using TZemlarExpertObjectStageArray = std::vector<TZemlarExpertObjectStage>;

// Milliseconds between two times, whole and never negative.
qint64 MillisecondsBetween(TDateTime a, TDateTime b);
// A stage's duration: whole milliseconds, one ending in 999 rounded up to
// the next second.
qint64 StageDurationMs(TDateTime dateBeg, TDateTime dateEnd);

class TZemlarExpertObjectStageDataSet : public TdxMemDataEx {
    Q_OBJECT
public:
    explicit TZemlarExpertObjectStageDataSet(QObject *parent = nullptr);

    QString ClassName() const override { return QStringLiteral("TZemlarExpertObjectStageDataSet"); }

    // Drops everything, creates the 15 columns and opens the table.
    void Init();
    void FromArray(const TZemlarExpertObjectStageArray &AStages);
    // All rows from the first; the current row stays.
    TZemlarExpertObjectStageArray ToArray() const;
    // The current row; a default record when closed or empty.
    TZemlarExpertObjectStage GetRecordData() const;

private:
    TZemlarExpertObjectStage RowData(int row) const;
};

class TZemlarExpertObjectRoute {
public:
    TZemlarExpertObjectRoute(int ARouteID = 0, int AServerID = 0, int AObjectNumber = 0);
    ~TZemlarExpertObjectRoute();

    void Init(int ARouteID, int AServerID, int AObjectNumber);
    static int GetNextStageID();

    void WriteToStream(QIODevice *AStream);
    void ReadFromStream(QIODevice *AStream);

    int RouteID() const { return FRouteID; }
    int ServerID() const { return FServerID; }
    int ObjectNumber() const { return FObjectNumber; }
    TZemlarExpertObjectStageDataSet *Stages() const { return FStages.get(); }
    TZemlarExpertObjectPointDataSet *Points() const { return FPoints.get(); }

private:
    int FRouteID = 0;
    int FServerID = 0;
    int FObjectNumber = 0;
    std::unique_ptr<TZemlarExpertObjectStageDataSet> FStages;
    std::unique_ptr<TZemlarExpertObjectPointDataSet> FPoints;
};

} // namespace zemlar
