#pragma once
// The discrete sensors report: when one two-state sensor of the objects was
// on and when off, every interval with its length, the sums per day, month
// and year, and a computed quantity from the time in one chosen state.
//
// The first pass over a day file (its points into intervals, a gap of
// 4 s splitting them) is kept per day file and sensor in a cache file
// (".scf"); joining and dropping by the user's thresholds run on the
// cached intervals at every build.

#include "player/report/Report.h"
#include "player/route/RouteStage.h"
#include "store/PointDataSet.h"

#include <vector>

namespace zemlar {

class TZemlarExpertObjectPointDataFile;

enum TDiscreteSensorState { dssUnknown, dssOff, dssOn };
inline constexpr int DiscreteSensorStateCount = 3;
// "Не выбрано", "Выключено", "Включено".
QString DiscreteSensorStateText(TDiscreteSensorState AState);

// The sensors the report accepts, in list order, and their enumerator names
// ("opvEngineSensor", …); the caption is the point value's name.
const std::vector<TZemlarExpertObjectPointValue> &DiscreteSensorValues();
bool IsDiscreteSensor(TZemlarExpertObjectPointValue AValue);
QString DiscreteSensorEnumName(TZemlarExpertObjectPointValue AValue);
// The sensor of an enumerator name; false when it is none of them.
bool DiscreteSensorFromEnumName(const QString &AName, TZemlarExpertObjectPointValue &AValue);

// The intervals of a sensor's state are value stages (ostValue) of the
// route's stage table: the sensor in ValueType, 0 or 1 in Value.

// Joins each interval to the last kept one of the same kind, object,
// sensor and value when it starts on that one's day at most
// AMaxGapSeconds after its end. One pass, in table order.
void JoinIntervals(TZemlarExpertObjectStageArray &AIntervals, int AMaxGapSeconds);
// Removes the intervals shorter than AMinSeconds.
void DropShortIntervals(TZemlarExpertObjectStageArray &AIntervals, int AMinSeconds);

// The cache file of a day file's first pass for one sensor.
class TDiscreteSensorsCache {
public:
    // The values of the day file a cache is valid for.
    struct TKey {
        TDateTime Day = 0;
        int ServerID = 0;
        int ObjectNumber = 0;
        int RecordCount = 0;
        QString SourceName;
        qint64 SourceSize = 0;
        QString SourceHash;
    };
    static TKey KeyOf(const TZemlarExpertObjectPointDataFile &AFile);

    // <report dir>DiscreteSensors/<sss>-<oooooo>/<day file name>-<sensor>.scf
    static QString FileName(const QString &AReportDir, const QString &ADataFileName, int AServerID,
                            int AObjectNumber, TZemlarExpertObjectPointValue ASensor);
    // The intervals of a valid cache file into the work table. A missing
    // file gives false; one that does not read, is foreign, is stale or
    // holds intervals that do not fit its day file is deleted and gives
    // false.
    static bool Read(const QString &AFileName, const TKey &AKey, TZemlarExpertObjectPointValue ASensor,
                     TZemlarExpertObjectStageDataSet &AWork);
    // The value stage columns of the work table (the first eight of the
    // stage table), written through a temporary file beside it, which
    // replaces it at the end; creates the folder.
    static void Write(const QString &AFileName, const TKey &AKey, const TZemlarExpertObjectStageDataSet &AWork);
};

class TZemlarExpertReportDiscreteSensorsParams : public TZemlarExpertReportParams {
public:
    void SetDefaults() override;
    void Validate() const override;

    int BetweenPointMaxSeconds = 0;
    int StageDurationMinSeconds = 0;
    TZemlarExpertObjectPointValue ValueType = opvEngineSensor;
    double ResultFactor = 0;
    TDiscreteSensorState ResultSensorState = dssUnknown;
};

class TZemlarExpertReportDiscreteSensors : public TZemlarExpertReport {
public:
    TZemlarExpertReportDiscreteSensors(TZemlarExpertReportForm *AReportForm,
                                       TZemlarExpertReportEnvironment AEnvironment);

    TZemlarExpertReportDiscreteSensorsParams *SensorsParams() const
    {
        return static_cast<TZemlarExpertReportDiscreteSensorsParams *>(FParams.get());
    }

    // The file pass of one day file (gap ASeconds) into AIntervals.
    void ReadDataFile(const QString &AFileName, int AGapSeconds, TZemlarExpertObjectStageArray &AIntervals);
    // How the last build got each file's intervals.
    int CacheHits() const { return FCacheHits; }
    int FilePasses() const { return FFilePasses; }

protected:
    QString GetReportID() const override;
    QString GetReportFormName() const override;
    std::unique_ptr<TZemlarExpertReportParams> CreateParams() const override;
    void CreateTables() override;
    void BuildStages(const QStringList &AList, TZemlarExpertObjectRoute &ARoute) override;
    void FillDetail(TZemlarExpertObjectRoute &ARoute) override;
    void FillTotals() override;

private:
    int FCacheHits = 0;
    int FFilePasses = 0;
};

} // namespace zemlar
