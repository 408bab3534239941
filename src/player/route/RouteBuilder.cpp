/*
 * Builds an object's route for a day or a period: a sequence of stop, movement and no-data stages,
 * with their points, derived from recorded positions. BuildDayRows runs the day's passes in order.
 * It reads points and drops outliers, splits them into primary stages, turns short stops into
 * movement, merges neighbours, drops the points of deleted stages, outputs stages with no-data
 * gaps between them and at the day's ends, and finally stamps the object on everything. TTableRows
 * and TArrayRows let the same passes run over a point table or an array. BuildPeriod walks the
 * object's local data files day by day, taking each day from a cache file when its header matches,
 * otherwise building and caching it, and appends the days with stage identifiers renumbered. Each
 * progress report is a point where the callback can cancel.
 */
#include "player/route/RouteBuilder.h"

#include "player/route/RouteTexts.h"
#include "store/ObjectDataFiles.h"
#include "store/PointDataFile.h"
#include "store/ValueStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace zemlar {

namespace {

constexpr qint64 EdgeToleranceMs = 2000; // gaps between stages of a kind and at the day's ends
// Start value for two minimum searches: the nearest distance in RepresentativePoint and the
// minimum speed in Statistics.
constexpr double NearestStartDistance = 4294967295.0;
constexpr double MsPerDay = 86400000.0;
// Written as the ident of every cache header and compared on reading, so a file without it is
// rejected.
const QString BuilderClassName = QStringLiteral("TZemlarExpertFilterBuilderRoute");
// Buffer size of the cache reader and writer.
constexpr int CacheBufSize = 32768;

[[noreturn]] void Fail(const QString &text)
{
    throw EZemlarExpertFilterBuilderRouteError(text);
}

TDateTime DayOf(TDateTime value)
{
    // The code treats TDateTime as days with the time as a fraction. Flooring gives the day's
    // midnight, and DayOf + 1 gives the next midnight.
    return std::floor(value);
}

// km/h over a distance in metres and a time in ms.
double Speed(double distance, qint64 ms)
{
    // No elapsed time gives 0 instead of a division by zero. For example, 1000 m in 60000 ms is 1
    // km in 1/60 h, which is 60 km/h.
    return ms > 0 ? distance / 1000.0 / (double(ms) / 3600000.0) : 0.0;
}

void Report(const TZemlarExpertFilterBuilderRouteProgressEvent &onProgress, int count, int done,
            const QString &comment)
{
    // Without a callback nothing is reported and no cancel is possible. A callback that sets
    // cancel aborts the whole build with EZemlarExpertUserCancelError. The day passes pass -1 for
    // both count and done.
    if (!onProgress)
        return;
    bool cancel = false;
    onProgress(count, done, comment, cancel);
    if (cancel)
        throw EZemlarExpertUserCancelError();
}

// A point while the day is built: its row in the day's table and what the
// passes compute of it.
struct TWorkPoint {
    int Row = 0;
    TDateTime Time = 0;
    TGeoPointTrig Pos;
    double Distance = 0;
    double Azimuth = 0;
    double Speed = 0;
    // Index into the primary stages from pass 2. Pass 5 replaces it with the index of the
    // surviving stage.
    int Stage = 0;
    int PreviousRow = -1; // the row distance and azimuth were measured from
};
using TWorkPoints = std::vector<TWorkPoint>;

TGeoDistanceAzimuth DistanceAzimuth(const TWorkPoint &a, const TWorkPoint &b)
{
    return TGeoPoint::DistanceAndAzimuth(a.Pos, b.Pos);
}

// A stage during the passes: its kind and time span. First and Last are only set after pass 5.
struct TWorkStage {
    TZemlarExpertObjectStageType Type = ostUnknown;
    TDateTime DateBeg = 0;
    TDateTime DateEnd = 0;
    int First = 0; // range in the point list after the merges
    int Last = 0;
};

// Distance, azimuth and speed of every point from its predecessor; the
// first point gets distance and speed 0 and keeps its azimuth.
void Recompute(TWorkPoints &points)
{
    if (points.empty())
        return;
    // The first point has no predecessor, so it gets no distance and no speed.
    points.front().Distance = 0;
    points.front().Speed = 0;
    for (size_t k = 1; k < points.size(); ++k) {
        TWorkPoint &p = points[k];
        // Measured from this predecessor already (and not moved since).
        if (p.PreviousRow != points[k - 1].Row) {
            const TGeoDistanceAzimuth da = DistanceAzimuth(points[k - 1], p);
            p.Distance = da.Distance;
            p.Azimuth = da.Azimuth;
            p.PreviousRow = points[k - 1].Row;
        }
        // Speed changes only when time advances. Otherwise the point keeps the speed it already
        // had.
        const qint64 ms = MillisecondsBetween(points[k - 1].Time, p.Time);
        if (ms > 0)
            p.Speed = Speed(p.Distance, ms);
    }
}

// Works on a copy. It keeps the first and last points and drops a middle point near the last kept
// one: within MaxSmoothRadius when its azimuth differs by no more than MaxSmoothAzimuthDelta, or
// beyond that radius but within MaxPointFromPointDistance. Points farther than that are always
// kept.
TWorkPoints Thin(TWorkPoints points, const TZemlarExpertObjectFilter &filter)
{
    Recompute(points);
    TWorkPoints kept;
    if (points.empty())
        return kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    for (size_t k = 1; k < points.size(); ++k) {
        const bool last = k + 1 == points.size();
        if (!last) {
            const double d = TGeoPoint::Distance(kept.back().Pos, points[k].Pos);
            if (d <= filter.MaxSmoothRadius) {
                // For example, with a 10 m radius and a delta of 15, a point 8 m away whose
                // azimuth differs by 20 is kept, while one differing by 10 is dropped.
                if (std::fabs(points[k].Azimuth - kept.back().Azimuth) <= filter.MaxSmoothAzimuthDelta)
                    continue;
            } else if (d <= filter.MaxPointFromPointDistance) {
                continue;
            }
        }
        kept.push_back(points[k]);
    }
    // Recomputed over the kept points, so distances and speeds run from one kept neighbour to the
    // next.
    Recompute(kept);
    return kept;
}

// The statistics of a movement over points given by accessors.
template <class TPoints, class TTime, class TPos, class TSpeed>
void Statistics(const TPoints &points, TZemlarExpertObjectStage &stage, TTime time, TPos position, TSpeed speed)
{
    // Fewer than two points is an error rather than a zero-length movement.
    if (points.size() < 2)
        Fail(texts::RouteMoveTooFewPoints);
    stage.DateBeg = time(points.front());
    stage.DateEnd = time(points.back());
    double distance = 0;
    double speedMin = NearestStartDistance;
    double speedMax = 0;
    // Distance adds up the legs between consecutive points. Minimum and maximum speed take every
    // point into account, the first one included.
    for (size_t k = 0; k < points.size(); ++k) {
        if (k > 0)
            distance += TGeoPoint::DistanceAndAzimuth(position(points[k - 1]), position(points[k])).Distance;
        speedMin = std::min(speedMin, speed(points[k]));
        speedMax = std::max(speedMax, speed(points[k]));
    }
    stage.Distance = distance;
    // The average comes from the total distance over the stage's span, not from the points'
    // speeds.
    stage.SpeedAvg = Speed(distance, StageDurationMs(stage.DateBeg, stage.DateEnd));
    stage.SpeedMin = speedMin;
    stage.SpeedMax = speedMax;
}

void WorkStatistics(const TWorkPoints &points, TZemlarExpertObjectStage &stage)
{
    Statistics(
        points, stage, [](const TWorkPoint &p) { return p.Time; },
        [](const TWorkPoint &p) { return p.Pos; }, [](const TWorkPoint &p) { return p.Speed; });
}

// The stop's point nearest to the mean of its positions, the later one of
// equal distances.
int RepresentativePoint(const TWorkPoints &points, int first, int last)
{
    // Mean latitude and longitude over the range [first, last). last is exclusive, and the range
    // must not be empty because count divides.
    double lat = 0, lng = 0;
    for (int k = first; k < last; ++k) {
        lat += points[size_t(k)].Pos.Lat;
        lng += points[size_t(k)].Pos.Lng;
    }
    const int count = last - first;
    const TGeoPointTrig centre = TGeoPointTrig::Of(lat / count, lng / count);
    double best = NearestStartDistance;
    int index = first;
    for (int k = first; k < last; ++k) {
        const double d = TGeoPoint::Distance(points[size_t(k)].Pos, centre);
        if (d <= best) {
            best = d;
            index = k;
        }
    }
    return index;
}

// The day's rows, from the point table or an array of points.
class TTableRows {
public:
    // Keeps a reference to the table, which must outlive this wrapper.
    explicit TTableRows(const TZemlarExpertObjectPointDataSet &table) : FTable(table) {}
    int Count() const { return FTable.RecordCount(); }
    // The value as a number; false for a null one (then 0).
    bool Number(int row, TZemlarExpertObjectPointValue value, double &number) const
    {
        // Forwards to CellNumber, with the value's enumerator used as the column index.
        return FTable.CellNumber(row, int(value), number);
    }
    TZemlarExpertObjectPoint Point(int row) const { return FTable.RowData(row); }

private:
    const TZemlarExpertObjectPointDataSet &FTable;
};

class TArrayRows {
public:
    // Keeps a reference to the array, which must outlive this wrapper.
    explicit TArrayRows(const TZemlarExpertObjectPointArray &points) : FPoints(points) {}
    int Count() const { return int(FPoints.size()); }
    bool Number(int row, TZemlarExpertObjectPointValue value, double &number) const
    {
        // The number and the null flag are read separately. A null value returns false.
        number = FPoints[size_t(row)].Number(value);
        return !FPoints[size_t(row)].IsNull(value);
    }
    const TZemlarExpertObjectPoint &Point(int row) const { return FPoints[size_t(row)]; }

private:
    const TZemlarExpertObjectPointArray &FPoints;
};

// Building one day (the passes in order) over its rows.
template <class TRows>
void BuildDayRows(const TZemlarExpertObjectHandle &AObject, const TZemlarExpertObjectFilter &AFilter,
                  const TRows &ARows, TZemlarExpertObjectStageArray &AStageArray,
                  TZemlarExpertObjectPointArray &APointArray,
                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress)
{
    // One point makes no stage: the day is empty.
    if (ARows.Count() < 2)
        return;
    // The largest allowed time between neighbouring points of one stage, in ms: 60 seconds gives
    // 60000.
    const qint64 gapMs = qint64(AFilter.BetweenPointMaxSeconds) * 1000;

    // 1. The points with a position, their distance, azimuth and speed;
    // outliers dropped.
    Report(AOnProgress, -1, -1, texts::PassPreparePoints);
    TWorkPoints points;
    points.reserve(size_t(ARows.Count()));
    for (int row = 0; row < ARows.Count(); ++row) {
        TWorkPoint p;
        p.Row = row;
        double lat, lng;
        ARows.Number(row, opvLat, lat);
        ARows.Number(row, opvLng, lng);
        // A coordinate of 0 counts as no position, so the row is skipped.
        if (lat == 0 || lng == 0)
            continue;
        p.Pos = TGeoPointTrig::Of(lat, lng);
        ARows.Number(row, opvDateTime, p.Time);
        const TWorkPoint *previous = points.empty() ? nullptr : &points.back();
        const qint64 ms = previous ? MillisecondsBetween(previous->Time, p.Time) : 0;
        // A point breaks the chain when it is the first, falls on another day than the last kept
        // point, or comes more than gapMs after it. Such a point keeps distance, azimuth and speed
        // at 0 and is always kept.
        const bool breaks = !previous || DayOf(p.Time) != DayOf(previous->Time) || ms > gapMs;
        if (!breaks) {
            const TGeoDistanceAzimuth da = DistanceAzimuth(*previous, p);
            p.Distance = da.Distance;
            p.Azimuth = da.Azimuth;
            p.PreviousRow = previous->Row;
            if (ms > 0)
                p.Speed = Speed(da.Distance, ms);
            double engine, voltage;
            // When the filter asks for it, an engine reading of 0 or a board voltage below
            // MinBoardVoltage counts as standing still, whatever distance was covered. A null
            // reading changes nothing.
            if (AFilter.IsStopEngineOff && ARows.Number(row, opvEngineSensor, engine) && engine == 0)
                p.Speed = 0;
            if (AFilter.IsStopByBoardVoltage && ARows.Number(row, opvBoardVoltage, voltage) &&
                voltage < AFilter.MinBoardVoltage)
                p.Speed = 0;
            // Outliers are dropped: no time advance, or a speed over MaxSpeed. The next point is
            // then measured from the last kept one.
            if (ms <= 0 || p.Speed > AFilter.MaxSpeed)
                continue;
        }
        points.push_back(p);
    }

    // 2. Stages by kind, day and gaps.
    Report(AOnProgress, -1, -1, texts::PassPrimaryStages);
    std::vector<TWorkStage> stages;
    for (size_t k = 0; k < points.size(); ++k) {
        TWorkPoint &p = points[k];
        // A point below MinMoveSpeed is a stop, otherwise movement: with a minimum of 3 km/h, a
        // speed of 2.5 is a stop.
        const TZemlarExpertObjectStageType type = p.Speed < AFilter.MinMoveSpeed ? ostStop : ostMove;
        // A new stage starts when the kind or the day changes, or after a gap longer than gapMs.
        // The previous stage ends at the point just before.
        const bool starts = k == 0 || type != stages.back().Type || DayOf(p.Time) != DayOf(points[k - 1].Time) ||
                            MillisecondsBetween(points[k - 1].Time, p.Time) > gapMs;
        if (starts) {
            if (!stages.empty())
                stages.back().DateEnd = points[k - 1].Time;
            // The stage begins and ends at this point. Later points extend its end, and First and
            // Last are filled in after pass 5.
            stages.push_back({type, p.Time, p.Time, 0, 0});
        }
        p.Stage = int(stages.size()) - 1;
    }
    if (!stages.empty())
        stages.back().DateEnd = points.back().Time;

    // 3. Short stops inside the day become movement; empty stages go.
    Report(AOnProgress, -1, -1, texts::PassOptimizeStops);
    const int stageCount = int(stages.size());
    const qint64 stopMinMs = qint64(AFilter.StageDurationMinSeconds) * 1000;
    // Only inner stages are checked, so the day's first and last stages stay stops however short
    // they are. A stop shorter than StageDurationMinSeconds becomes movement: with 120 s, a 90 s
    // stop turns into movement.
    for (int i = 1; i + 1 < stageCount; ++i) {
        TWorkStage &s = stages[size_t(i)];
        if (s.Type == ostStop && StageDurationMs(s.DateBeg, s.DateEnd) < stopMinMs)
            s.Type = ostMove;
    }
    // survivor[i]: the stage stage i now belongs to, −1 when deleted.
    std::vector<int> survivor(size_t(stageCount), 0);
    // A stage whose begin equals its end, such as a single point, is marked deleted, and its
    // points go in pass 5.
    for (int i = 0; i < stageCount; ++i)
        survivor[size_t(i)] = StageDurationMs(stages[size_t(i)].DateBeg, stages[size_t(i)].DateEnd) == 0 ? -1 : i;

    // 4. Neighbours of one kind close enough in time merge.
    Report(AOnProgress, -1, -1, texts::PassMergeStages);
    // keeper is the last surviving stage that was not merged away. A later stage of the same kind
    // starting within gapMs of keeper's end is absorbed and extends keeper's end. Deleted stages
    // are skipped, so stages on both sides of one can merge. For example, a movement, a short stop
    // turned into movement, and another movement become one movement.
    int keeper = -1;
    for (int i = 0; i < stageCount; ++i) {
        if (survivor[size_t(i)] < 0)
            continue;
        TWorkStage &s = stages[size_t(i)];
        if (keeper >= 0) {
            TWorkStage &k = stages[size_t(keeper)];
            if (k.Type == s.Type && MillisecondsBetween(k.DateEnd, s.DateBeg) <= gapMs) {
                k.DateEnd = s.DateEnd;
                survivor[size_t(i)] = keeper;
                continue;
            }
        }
        keeper = i;
    }

    // 5. Points of deleted stages go, those of merged ones follow their
    // survivor; each surviving stage owns a run of the points.
    Report(AOnProgress, -1, -1, texts::PassDropPoints);
    {
        // Compacts the points in place, keeping their order, and points each one at its surviving
        // stage.
        size_t out = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const int s = survivor[size_t(points[k].Stage)];
            if (s < 0)
                continue;
            points[k].Stage = s;
            points[out++] = points[k];
        }
        points.resize(out);
    }
    std::vector<TWorkStage> route;
    // A stage only absorbs later stages, so the points of one survivor form a contiguous run. Each
    // run becomes one route stage covering [First, Last).
    for (size_t k = 0; k < points.size(); ++k) {
        if (k == 0 || points[k].Stage != points[k - 1].Stage) {
            if (!route.empty())
                route.back().Last = int(k);
            // Copied from the survivor, so the route stage carries the merged time span.
            TWorkStage s = stages[size_t(points[k].Stage)];
            s.First = int(k);
            route.push_back(s);
        }
    }
    if (!route.empty())
        route.back().Last = int(points.size());

    // 6. Output stages and points.
    Report(AOnProgress, -1, -1, texts::PassStageParams);
    // Stops that have points get the index of their representative point. Movements keep -1.
    std::vector<int> representative(route.size(), -1);
    for (size_t i = 0; i < route.size(); ++i)
        if (route[i].Type == ostStop && route[i].Last - route[i].First > 0)
            representative[i] = RepresentativePoint(points, route[i].First, route[i].Last);

    TZemlarExpertObjectStageArray outStages;
    TZemlarExpertObjectPointArray outPoints;
    // The largest result: a gap stage before each stage and one at each
    // end of the day; one point per stop, a movement's points, two for
    // each gap.
    outStages.reserve(route.size() * 2 + 2);
    {
        size_t most = route.size() * 2;
        for (const TWorkStage &s : route)
            most += s.Type == ostStop ? 1 : size_t(s.Last - s.First);
        outPoints.reserve(most);
    }
    // Copies the source row and overwrites its stage, position, distance, azimuth and speed with
    // the results of the passes.
    const auto outPoint = [&](const TWorkPoint &p, int stageID) {
        TZemlarExpertObjectPoint point = ARows.Point(p.Row);
        point.SetNumber(opvStageID, stageID);
        point.SetNumber(opvLat, p.Pos.Lat);
        point.SetNumber(opvLng, p.Pos.Lng);
        point.SetNumber(opvDistance, p.Distance);
        point.SetNumber(opvAzimuth, p.Azimuth);
        point.SetNumber(opvSpeed, p.Speed);
        return point;
    };
    const auto newStage = [&](TZemlarExpertObjectStageType type, TDateTime beg, TDateTime end) {
        // The current count is passed as the new stage's identifier, so identifiers equal indexes
        // in outStages, which ReadCache checks.
        outStages.push_back(TZemlarExpertObjectStage::Make(type, int(outStages.size()), AObject.ServerID,
                                                           AObject.ObjectNumber, beg, end));
        return int(outStages.size()) - 1;
    };
    // A gap between the last output point and the next stage's first one.
    const auto gapStage = [&](const TZemlarExpertObjectPoint &next, TDateTime nextBeg) {
        // At least one stage and one output point must already exist. The gap starts at the last
        // stage's end and runs from a copy of the last output point to next.
        const int id = newStage(ostNoData, outStages.back().DateEnd, nextBeg);
        TZemlarExpertObjectPoint from = outPoints.back();
        TZemlarExpertObjectPoint to = next;
        from.SetNumber(opvStageID, id);
        to.SetNumber(opvStageID, id);
        // The gap's distance is the straight line between its two points.
        outStages.back().Distance =
            TGeoPoint::DistanceAndAzimuth(TGeoPoint(from.Number(opvLat), from.Number(opvLng)),
                                          TGeoPoint(to.Number(opvLat), to.Number(opvLng)))
                .Distance;
        outStages.back().PointCount = 2;
        outPoints.push_back(std::move(from));
        outPoints.push_back(std::move(to));
    };

    // previousType starts as ostUnknown, so no gap stage is placed before the day's first stage.
    TZemlarExpertObjectStageType previousType = ostUnknown;
    TDateTime previousEnd = 0;
    for (size_t i = 0; i < route.size(); ++i) {
        const TWorkStage &s = route[i];
        if (s.Type != ostStop && s.Type != ostMove)
            Fail(texts::RouteStageTypeInvalid);
        // A stage needs at least two points, otherwise the whole day fails.
        if (s.Last - s.First < 2)
            Fail(texts::RouteStageTooFewPoints);
        const TDateTime firstTime = points[size_t(s.First)].Time;
        // Before the first stage, a no-data stage covers the time from midnight to the first point
        // when that is more than EdgeToleranceMs after midnight. A first point at 06:00 gets 00:00
        // to 06:00, while one at 00:00:01 gets none.
        if (i == 0 && MillisecondsBetween(DayOf(firstTime), firstTime) > EdgeToleranceMs)
            newStage(ostNoData, DayOf(firstTime), firstTime);

        if (s.Type == ostStop) {
            const TDateTime beg = firstTime;
            const TDateTime end = points[size_t(s.Last - 1)].Time;
            const TWorkPoint &rep = points[size_t(representative[i])];
            const qint64 gap = MillisecondsBetween(previousEnd, beg);
            // Between stages of the same kind, any gap over EdgeToleranceMs gets a no-data stage.
            // Between different kinds, only a gap over gapMs does. The gap joins the last output
            // point to this stop's representative.
            if ((previousType == ostStop && gap > EdgeToleranceMs) || (previousType == ostMove && gap > gapMs))
                gapStage(outPoint(rep, 0), beg);
            const int id = newStage(ostStop, beg, end);
            // A stop is output as its single representative point, spanning the stop's full time.
            outStages.back().PointCount = 1;
            outPoints.push_back(outPoint(rep, id));
            previousEnd = end;
        } else {
            // Thins a copy of the stage's run of points.
            TWorkPoints thinned = Thin(TWorkPoints(points.begin() + s.First, points.begin() + s.Last), AFilter);
            if (thinned.size() < 2)
                Fail(texts::RouteMoveFinalTooFewPoints);
            TZemlarExpertObjectStage stage;
            WorkStatistics(thinned, stage);
            const qint64 gap = MillisecondsBetween(previousEnd, stage.DateBeg);
            bool moved = false;
            // A movement that follows a stop within gapMs starts at that stop's output point. One
            // that precedes a stop within gapMs ends at that stop's representative. The drawn line
            // then joins the stops, and the statistics are recomputed with the moved ends.
            if (previousType == ostStop && gap > 0 && gap <= gapMs) {
                thinned.front().Pos =
                    TGeoPointTrig::Of(outPoints.back().Number(opvLat), outPoints.back().Number(opvLng));
                moved = true;
            }
            if (i + 1 < route.size() && route[i + 1].Type == ostStop) {
                const qint64 gapNext = MillisecondsBetween(stage.DateEnd, route[i + 1].DateBeg);
                if (gapNext > 0 && gapNext <= gapMs) {
                    const TWorkPoint &rep = points[size_t(representative[i + 1])];
                    thinned.back().Pos = rep.Pos;
                    moved = true;
                }
            }
            if (moved)
                WorkStatistics(thinned, stage);
            // Same gap rule as for stops, seen from a movement: after a movement, any gap over
            // EdgeToleranceMs; after a stop, only one over gapMs.
            if ((previousType == ostMove && gap > EdgeToleranceMs) || (previousType == ostStop && gap > gapMs))
                gapStage(outPoint(thinned.front(), 0), stage.DateBeg);
            const int id = newStage(ostMove, stage.DateBeg, stage.DateEnd);
            // The output stage takes the statistics of the thinned, and possibly moved, points.
            TZemlarExpertObjectStage &out = outStages.back();
            out.Distance = stage.Distance;
            out.SpeedMin = stage.SpeedMin;
            out.SpeedMax = stage.SpeedMax;
            out.SpeedAvg = stage.SpeedAvg;
            out.PointCount = int(thinned.size());
            for (const TWorkPoint &p : thinned)
                outPoints.push_back(outPoint(p, id));
            previousEnd = stage.DateEnd;
        }
        previousType = s.Type;

        // After the last stage, a no-data stage runs to 23:59:59 of that day when the end is more
        // than EdgeToleranceMs before the next midnight.
        if (i + 1 == route.size()) {
            const TDateTime end = outStages.back().DateEnd;
            if (MillisecondsBetween(end, DayOf(end) + 1) > EdgeToleranceMs)
                newStage(ostNoData, end, DayOf(end) + 86399.0 / 86400.0);
        }
    }

    // 7. The object's server and number on everything.
    Report(AOnProgress, -1, -1, texts::PassBindObject);
    // Pass 7 sets the server and number on every output stage and point, gap points included.
    for (TZemlarExpertObjectStage &stage : outStages) {
        stage.ServerID = AObject.ServerID;
        stage.ObjectNumber = AObject.ObjectNumber;
    }
    for (TZemlarExpertObjectPoint &point : outPoints) {
        point.SetNumber(opvServerID, AObject.ServerID);
        point.SetNumber(opvObjectNumber, AObject.ObjectNumber);
    }
    // When the day has fewer than two rows, the early return leaves the outputs as the callers
    // cleared them.
    AStageArray = std::move(outStages);
    APointArray = std::move(outPoints);
}


} // namespace

TZemlarExpertFilterBuilderRoute::TZemlarExpertFilterBuilderRoute(TZemlarExpertRouteFolders folders)
    : FFolders(std::move(folders))
{
}

// Computes the same statistics as for work points, but reads the date, position and speed from an
// array's values. Fewer than two points fails.
void TZemlarExpertFilterBuilderRoute::MovementStatistics(const TZemlarExpertObjectPointArray &APoints,
                                                         TZemlarExpertObjectStage &AStage)
{
    Statistics(
        APoints, AStage, [](const TZemlarExpertObjectPoint &p) { return p.Number(opvDateTime); },
        [](const TZemlarExpertObjectPoint &p) { return TGeoPoint(p.Number(opvLat), p.Number(opvLng)); },
        [](const TZemlarExpertObjectPoint &p) { return p.Number(opvSpeed); });
}

void TZemlarExpertFilterBuilderRoute::BuildDay(const TZemlarExpertObjectHandle &AObject,
                                               const TZemlarExpertObjectFilter &AFilter,
                                               TZemlarExpertObjectPointDataSet *APoints,
                                               TZemlarExpertObjectRoute *ARoute,
                                               const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress) const
{
    // ARoute is checked before anything else is done.
    if (!ARoute)
        throw EZemlarExpertObjectRouteError(QStringLiteral("Маршрут объекта не определен (null)."));
    TZemlarExpertObjectStageArray stages;
    TZemlarExpertObjectPointArray points;
    // The day is built into arrays first, so a failure throws before the route is touched.
    BuildDay(AObject, AFilter, APoints, stages, points, AOnProgress);
    ARoute->Init(0, AObject.ServerID, AObject.ObjectNumber);
    // Controls stay disabled while both tables load and are re-enabled in reverse order.
    ARoute->Stages()->DisableControls();
    ARoute->Points()->DisableControls();
    ARoute->Stages()->FromArray(stages);
    ARoute->Points()->FromArray(points);
    ARoute->Points()->EnableControls();
    ARoute->Stages()->EnableControls();
}

void TZemlarExpertFilterBuilderRoute::BuildDay(const TZemlarExpertObjectHandle &AObject,
                                               const TZemlarExpertObjectFilter &AFilter,
                                               TZemlarExpertObjectPointDataSet *APoints,
                                               TZemlarExpertObjectStageArray &AStageArray,
                                               TZemlarExpertObjectPointArray &APointArray,
                                               const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress) const
{
    // All checks come before the outputs are cleared, so a failed check leaves them as they were.
    if (!APoints)
        Fail(texts::RoutePointsNull);
    if (!APoints->Active())
        Fail(texts::RoutePointsInactive);
    if (!AObject.IsValid())
        Fail(texts::RouteHandleInvalid);
    AStageArray.clear();
    APointArray.clear();
    // Rows are read in place: the table's current row stays.
    BuildDayRows(AObject, AFilter, TTableRows(*APoints), AStageArray, APointArray, AOnProgress);
}

void TZemlarExpertFilterBuilderRoute::BuildDay(const TZemlarExpertObjectHandle &AObject,
                                               const TZemlarExpertObjectFilter &AFilter,
                                               const TZemlarExpertObjectPointArray &ARows,
                                               TZemlarExpertObjectStageArray &AStageArray,
                                               TZemlarExpertObjectPointArray &APointArray,
                                               const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress) const
{
    // The array variant has no table to check, only the handle.
    if (!AObject.IsValid())
        Fail(texts::RouteHandleInvalid);
    AStageArray.clear();
    APointArray.clear();
    BuildDayRows(AObject, AFilter, TArrayRows(ARows), AStageArray, APointArray, AOnProgress);
}

// ------------------------------------------------------------ period

QString TZemlarExpertFilterBuilderRoute::CacheFileName(const TZemlarExpertObjectHandle &AObject, TDateTime ADay,
                                                       const TZemlarExpertObjectFilter &AFilter) const
{
    // The name is built the same way as a local MDAT data file's for this object and day, with the
    // filter's hash as suffix. Its extension is then swapped for .rcf, so each filter setting gets
    // a cache file of its own.
    TZemlarExpertObjectDataFileInfo info(odftMDAT, odfpLocal);
    info.ServerID = AObject.ServerID;
    info.ObjectNumber = AObject.ObjectNumber;
    info.FileDate = DayOf(ADay);
    info.FileNameSuffix = QLatin1Char('-') + AFilter.ParamsHash();
    QString name = info.FileName();
    name = name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".rcf");
    // The parts are joined directly, so ReportDir must end with a separator.
    return FFolders.ReportDir + QStringLiteral("PlayerOffline/Routes/") + AObject.ToText() + QLatin1Char('/') + name;
}

bool TZemlarExpertFilterBuilderRoute::ReadCache(const QString &AFileName, const TZemlarExpertObjectHandle &AObject,
                                                TDateTime ADay, const QString &AFingerprint,
                                                const TZemlarExpertObjectPointDataFile &ADataFile,
                                                TZemlarExpertObjectStageArray &AStages,
                                                TZemlarExpertObjectPointArray &APoints) const
{
    // A missing file is a plain miss: nothing is removed.
    if (!QFileInfo::exists(AFileName))
        return false;
    // The sizes are taken first, because the arrays may already hold earlier days. A rejected
    // cache is rolled back to these sizes.
    const size_t stagesBefore = AStages.size();
    const size_t pointsBefore = APoints.size();
    bool valid = false;
    try {
        QFile file(AFileName);
        if (file.open(QIODevice::ReadOnly)) {
            TValueReader reader(file, CacheBufSize);
            reader.ReadSignature();
            // The header fields are only read when the ident matches. Otherwise they keep
            // placeholder values and valid stays false.
            const bool ours = reader.ReadIdent() == BuilderClassName;
            const int server = ours ? reader.ReadInteger() : -1;
            const int object = ours ? reader.ReadInteger() : -1;
            const TDateTime day = ours ? reader.ReadDate() : 0;
            const QString fingerprint = ours ? reader.ReadString() : QString();
            const int recordCount = ours ? reader.ReadInteger() : -1;
            if (ours) {
                reader.ReadString(); // the source file's name
            }
            const qint64 sourceSize = ours ? reader.ReadInteger() : -1;
            const QString sourceHash = ours ? reader.ReadString() : QString();
            // The header must match both the request and the opened data file: server, object,
            // day, filter fingerprint, record count, source size and hash. Any change to the data
            // file or to the filter invalidates the cache.
            valid = ours && server == AObject.ServerID && server == ADataFile.ServerID() &&
                    object == AObject.ObjectNumber && object == ADataFile.ObjectNumber() &&
                    day == DayOf(ADay) && day == DayOf(ADataFile.ObjectDate()) && fingerprint == AFingerprint &&
                    recordCount == ADataFile.RecordCount() && sourceSize == ADataFile.OriginalFileSize() &&
                    sourceHash == ADataFile.OriginalFileHash();
            if (valid) {
                reader.Finish();
                TZemlarExpertObjectRoute route;
                // The route is read from the file right after the header, in the same order as
                // WriteCache's Flush followed by WriteToStream.
                route.ReadFromStream(&file);
                const TZemlarExpertObjectStageArray stages = route.Stages()->ToArray();
                // What the consolidation relies on: identifiers are the
                // indexes, the points follow their stages in order.
                qint64 counted = 0;
                // Stage identifiers must equal their indexes and point counts must not be
                // negative. The counts must also add up to the number of points.
                for (size_t i = 0; i < stages.size() && valid; ++i) {
                    valid = stages[i].StageID == int(i) && stages[i].PointCount >= 0;
                    counted += stages[i].PointCount;
                }
                valid = valid && counted == route.Points()->RecordCount();
                if (valid) {
                    // Points are appended before they are checked. Each appended point's stage
                    // identifier must be present, inside the stage range, and never lower than the
                    // one before.
                    route.Points()->AppendToArray(APoints);
                    int previous = 0;
                    for (size_t k = pointsBefore; k < APoints.size() && valid; ++k) {
                        const int id = int(APoints[k].Number(opvStageID));
                        valid = !APoints[k].IsNull(opvStageID) && id >= previous && id < int(stages.size());
                        if (valid)
                            previous = id;
                    }
                }
                // Stages are appended only once every check has passed.
                if (valid)
                    AStages.insert(AStages.end(), stages.begin(), stages.end());
            }
        }
    } catch (const EException &) {
        // Any EException while reading marks the cache as invalid.
        valid = false;
    }
    // An invalid cache is rolled back from both arrays and its file is removed, so the next build
    // writes it again.
    if (!valid) {
        AStages.resize(stagesBefore);
        APoints.resize(pointsBefore);
        QFile::remove(AFileName);
    }
    return valid;
}

void TZemlarExpertFilterBuilderRoute::WriteCache(const QString &AFileName, const TZemlarExpertObjectHandle &AObject,
                                                 TDateTime ADay, const QString &AFingerprint,
                                                 const TZemlarExpertObjectPointDataFile &ADataFile,
                                                 const TZemlarExpertObjectStageArray &AStages,
                                                 const TZemlarExpertObjectPointArray &APoints) const
{
    const QString folder = QFileInfo(AFileName).path();
    // Creates the object's cache folder and any missing parents.
    if (!QDir().mkpath(folder))
        Fail(texts::RouteCacheFolderFailed.arg(folder));
    TZemlarExpertObjectRoute route(0, AObject.ServerID, AObject.ObjectNumber);
    route.Stages()->FromArray(AStages);
    route.Points()->FromArray(APoints);
    // A QSaveFile, so a failed write leaves any earlier cache file in place. Errors raised inside
    // the try are reported as RouteCacheWriteFailed, with the name and the description.
    QSaveFile file(AFileName);
    try {
        if (!file.open(QIODevice::WriteOnly))
            throw EZemlarExpertFilterBuilderRouteError(file.errorString());
        TValueWriter writer(file, CacheBufSize);
        // The header fields are written in the same order ReadCache reads them.
        writer.WriteSignature();
        writer.WriteIdent(BuilderClassName);
        writer.WriteInteger(AObject.ServerID);
        writer.WriteInteger(AObject.ObjectNumber);
        writer.WriteDate(DayOf(ADay));
        writer.WriteString(AFingerprint);
        writer.WriteInteger(ADataFile.RecordCount());
        writer.WriteString(ADataFile.OriginalFileName());
        writer.WriteInteger(qint32(ADataFile.OriginalFileSize()));
        writer.WriteString(ADataFile.OriginalFileHash());
        // The buffered header must reach the file before the route writes to it directly.
        writer.Flush();
        route.WriteToStream(&file);
        // The cache file only appears under its name once the commit succeeds.
        if (!file.commit())
            throw EZemlarExpertFilterBuilderRouteError(file.errorString());
    } catch (const EException &e) {
        Fail(texts::RouteCacheWriteFailed.arg(AFileName, e.Describe()));
    }
}

void TZemlarExpertFilterBuilderRoute::BuildPeriod(const TZemlarExpertObjectHandle &AObject, TDateTime ADateBeg,
                                                  TDateTime ADateEnd, bool ATimeBegEnabled, bool ATimeEndEnabled,
                                                  const TZemlarExpertObjectFilter &AFilter, bool ARouteCacheEnabled,
                                                  TZemlarExpertObjectRoute *ARoute,
                                                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress) const
{
    if (!ARoute)
        throw EZemlarExpertObjectRouteError(QStringLiteral("Маршрут объекта не определен (null)."));
    // The period is built into arrays first, and ARoute changes only once every day has succeeded.
    TZemlarExpertObjectStageArray stages;
    TZemlarExpertObjectPointArray points;
    BuildPeriod(AObject, ADateBeg, ADateEnd, ATimeBegEnabled, ATimeEndEnabled, AFilter, ARouteCacheEnabled, stages,
                points, AOnProgress);
    ARoute->Init(0, AObject.ServerID, AObject.ObjectNumber);
    ARoute->Stages()->FromArray(stages);
    ARoute->Points()->FromArray(points);
}

void TZemlarExpertFilterBuilderRoute::BuildPeriod(const TZemlarExpertObjectHandle &AObject, TDateTime ADateBeg,
                                                  TDateTime ADateEnd, bool ATimeBegEnabled, bool ATimeEndEnabled,
                                                  const TZemlarExpertObjectFilter &AFilter, bool ARouteCacheEnabled,
                                                  TZemlarExpertObjectStageArray &AStageArray,
                                                  TZemlarExpertObjectPointArray &APointArray,
                                                  const TZemlarExpertFilterBuilderRouteProgressEvent &AOnProgress) const
{
    Q_UNUSED(ATimeBegEnabled);
    Q_UNUSED(ATimeEndEnabled);
    if (!AObject.IsValid())
        Fail(texts::RouteHandleInvalid);
    // An end date before the begin date is an error. Equal dates build a single day.
    if (ADateBeg > ADateEnd)
        Fail(texts::RouteDatesInvalid);

    struct TDay {
        QString FileName;
        TDateTime Day;
    };
    std::vector<TDay> days;
    {
        // Lists the object's local MDAT files for the days from begin to end, sorted by date. The
        // list stays locked only while names and days are copied out.
        TZemlarExpertObjectDataFileList list(odftMDAT, odfpLocal, AObject.ServerID, AObject.ObjectNumber,
                                             {QString(), FFolders.DataLocalDir, QString()});
        list.ReadFromLocal(DayOf(ADateBeg), DayOf(ADateEnd));
        list.SortByDate();
        TZemlarExpertObjectDataFileList::TLocked locked(list);
        for (const TZemlarExpertObjectDataFileInfo *info : locked.List())
            days.push_back({info->FullFileName(list.Folders()), info->FileDate});
    }
    // No files in the range is an error rather than an empty route.
    if (days.empty())
        Fail(texts::RouteNoDataFiles);

    const int n = int(days.size());
    const QString fingerprint = AFilter.ParamsHash();
    TZemlarExpertObjectStageArray stages;
    TZemlarExpertObjectPointArray points;
    for (int i = 0; i < n; ++i) {
        const TDay &day = days[size_t(i)];
        Report(AOnProgress, n, i, texts::StepAnalyseFile);
        TZemlarExpertObjectPointDataFile dataFile;
        // The file is opened first, and Load only runs for days that are not taken from the cache.
        dataFile.Open(day.FileName, false);
        // A file whose server, object or day does not match the one asked for fails the whole
        // period.
        if (dataFile.ServerID() != AObject.ServerID || dataFile.ObjectNumber() != AObject.ObjectNumber ||
            DayOf(dataFile.ObjectDate()) != DayOf(day.Day))
            Fail(texts::RouteDataFileMismatch);
        const QString cacheName = CacheFileName(AObject, day.Day, AFilter);
        // Where this day starts in the period's arrays, used to renumber its identifiers.
        const size_t stageFirst = stages.size();
        const size_t pointFirst = points.size();
        // A day from the cache goes straight to the end of the period's
        // arrays; a built one is moved there.
        bool cached = false;
        if (ARouteCacheEnabled) {
            Report(AOnProgress, n, i, texts::StepCacheSearch);
            // ReadCache appends straight to the period's arrays and rolls itself back when the
            // cache is rejected.
            cached = ReadCache(cacheName, AObject, day.Day, fingerprint, dataFile, stages, points);
        }
        if (!cached) {
            TZemlarExpertObjectStageArray dayStages;
            TZemlarExpertObjectPointArray dayPoints;
            Report(AOnProgress, n, i, texts::StepLoadFile);
            dataFile.Load();
            Report(AOnProgress, n, i, texts::StepBuildRoute);
            BuildDay(AObject, AFilter, dataFile.DataSet(), dayStages, dayPoints, AOnProgress);
            dataFile.Unload();
            Report(AOnProgress, n, i, texts::StepCacheSave);
            // The cache is written whether or not reading from it was enabled.
            WriteCache(cacheName, AObject, day.Day, fingerprint, dataFile, dayStages, dayPoints);
            stages.insert(stages.end(), dayStages.begin(), dayStages.end());
            points.insert(points.end(), std::make_move_iterator(dayPoints.begin()),
                          std::make_move_iterator(dayPoints.end()));
        }
        // Identifiers run on from the days before.
        const int offset = int(stageFirst);
        if (offset != 0) {
            for (size_t k = stageFirst; k < stages.size(); ++k)
                stages[k].StageID += offset;
            for (size_t k = pointFirst; k < points.size(); ++k)
                points[k].SetNumber(opvStageID, int(points[k].Number(opvStageID)) + offset);
        }
        // Room for the other days, at the first one's size and a quarter
        // more: the points are moved at most once more.
        if (i == 0 && n > 1) {
            // For example, 40 stages on the first of 10 days reserve room for 40 * 10 * 5 / 4 + 16
            // = 516.
            stages.reserve(stages.size() * size_t(n) * 5 / 4 + 16);
            points.reserve(points.size() * size_t(n) * 5 / 4 + 16);
        }
        // Reports the day as done, with done = i + 1.
        Report(AOnProgress, n, i + 1, QString());
    }
    // The callback can still cancel here, before the outputs are assigned.
    Report(AOnProgress, n, n, texts::StepFilesLoaded);
    Report(AOnProgress, n, n, texts::StepConsolidate);
    Report(AOnProgress, n, n, texts::StepTimeInterval);
    // The outputs change only here, so a throw anywhere earlier leaves them as they were.
    AStageArray = std::move(stages);
    APointArray = std::move(points);
}

} // namespace zemlar
