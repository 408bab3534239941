// Route building over generated days: the passes with the built-in filter,
// the edges of a day, thinning, the period with its day cache.

#include "player/route/RouteFixture.h"
#include "player/route/RouteTexts.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include <cmath>

namespace zemlar::test {
namespace {

// One LatStep of 0.0008° is about 88.98 m on this sphere, so the fixture's 60-step drive runs 60 ×
// 88.98 ≈ 5338.86 m.
constexpr double Metre = 6372795.0 * M_PI / 180.0; // metres per degree on the route sphere

// The two outputs of one day's build, kept together so each test can check stages against the
// points that carry their IDs.
struct DayRoute {
    TZemlarExpertObjectStageArray Stages;
    TZemlarExpertObjectPointArray Points;
};

// Writes the records as day 6 into fresh temporary folders, reads that day's point table back and
// runs the builder's day pass for the fixed object. The folders are removed when this returns, so
// only the returned arrays may be used.
DayRoute BuildDay(const std::vector<TDataFileRecord> &records, const TZemlarExpertObjectFilter &filter = BuiltInFilter())
{
    RouteFolders folders;
    const QString file = folders.MakeDay(6, records);
    DayRoute route;
    TZemlarExpertFilterBuilderRoute().BuildDay(RouteObject(), filter, DayPoints(file), route.Stages, route.Points);
    return route;
}

// A moment at whole-second resolution on day 6, or on the day given.
TDateTime Time(int hour, int minute, int second, int day = 6)
{
    return At(day, hour, minute, second);
}

// Compares the two moments to the millisecond rather than as raw day fractions, and prints both as
// fixed text when they differ.
void ExpectTime(TDateTime actual, TDateTime expected)
{
    EXPECT_EQ(MillisecondsBetween(actual, expected), 0) << FixedDateTimeText(actual).toStdString() << " != "
                                                        << FixedDateTimeText(expected).toStdString();
}

// The built-in filter frames the stop, the drive and the stop with a no-data stage from midnight
// and one up to 23:59:59, giving five stages with IDs 0 to 4.
TEST(RouteDay, StopDriveStopWithBuiltInFilter)
{
    const DayRoute route = BuildDay(StopDriveStop(6));
    ASSERT_EQ(route.Stages.size(), 5u);
    const TZemlarExpertObjectStageType kinds[] = {ostNoData, ostStop, ostMove, ostStop, ostNoData};
    const TDateTime begins[] = {Time(0, 0, 0), Time(8, 0, 0), Time(8, 10, 10), Time(8, 20, 10), Time(8, 30, 0)};
    const TDateTime ends[] = {Time(8, 0, 0), Time(8, 10, 0), Time(8, 20, 0), Time(8, 30, 0), Time(23, 59, 59)};
    // Each stop keeps a single point and the drive keeps 31, so the point table below holds 1 + 31
    // + 1 = 33.
    const int counts[] = {0, 1, 31, 1, 0};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const TZemlarExpertObjectStage &s = route.Stages[i];
        EXPECT_EQ(s.StageType, kinds[i]);
        EXPECT_EQ(s.StageID, int(i));
        EXPECT_EQ(s.ServerID, 1);
        EXPECT_EQ(s.ObjectNumber, 145);
        ExpectTime(s.DateBeg, begins[i]);
        ExpectTime(s.DateEnd, ends[i]);
        EXPECT_EQ(s.PointCount, counts[i]);
    }
    // Every second point of the drive stays (the smoothing radius of
    // 100 m takes one 89 m step), and the last; the ends sit on the stops.
    const TZemlarExpertObjectStage &move = route.Stages[2];
    // The distance covers all 60 steps from the first stop to the second, although only 31 of the
    // drive's points are kept.
    EXPECT_NEAR(move.Distance, 60 * LatStep * Metre, 0.01); // 5338.86 m
    // The fastest stretch is two steps in 20 s: 177.96 m over 20 s, taken to km and hours, gives
    // 32.033 km/h.
    EXPECT_NEAR(move.SpeedMax, 2 * LatStep * Metre / 1000 / (20 / 3600.0), 0.001); // 32.033
    // The average is the whole 5338.86 m over the stage's 590 s, from 08:10:10 to 08:20:00, which
    // gives 32.576 km/h.
    EXPECT_NEAR(move.SpeedAvg, 60 * LatStep * Metre / 1000 / (590 / 3600.0), 0.001); // 32.576
    EXPECT_EQ(move.SpeedMin, 0);

    ASSERT_EQ(route.Points.size(), 33u);
    // Of equal distances to the stop's centre the later point wins.
    ExpectTime(route.Points[0][opvDateTime].toDouble(), Time(8, 10, 0));
    ExpectTime(route.Points[32][opvDateTime].toDouble(), Time(8, 30, 0));
    EXPECT_DOUBLE_EQ(route.Points[1][opvLat].toDouble(), Lat0); // joined to the first stop
    ExpectTime(route.Points[1][opvDateTime].toDouble(), Time(8, 10, 10));
    ExpectTime(route.Points[2][opvDateTime].toDouble(), Time(8, 10, 30));
    ExpectTime(route.Points[31][opvDateTime].toDouble(), Time(8, 20, 0));
    EXPECT_NEAR(route.Points[31][opvLat].toDouble(), Lat0 + 60 * LatStep, 1e-9);
    for (size_t k = 0; k < route.Points.size(); ++k) {
        // The first point belongs to the first stop (stage 1), the last to the second stop (stage
        // 3), and all others to the drive (stage 2); the no-data stages hold no points.
        const int expected = k == 0 ? 1 : k == 32 ? 3 : 2;
        EXPECT_EQ(route.Points[k][opvStageID].toInt(), expected) << k;
        EXPECT_EQ(route.Points[k][opvObjectNumber].toInt(), 145);
    }
}

// Days whose route the edge rules decide.
TEST(RouteDay, Edges)
{
    struct Case {
        const char *Name;
        std::vector<TDataFileRecord> Records;
        std::vector<TZemlarExpertObjectStageType> Kinds;
    };
    // One record every 10 s, from fromSecond to toSecond after midnight of day 6 inclusive, at one
    // latitude with the ignition off. Seconds over 86400 give the day fraction; stop(1, 3601,
    // Lat0) yields 361 records from 00:00:01 to 01:00:01.
    const auto stop = [](int fromSecond, int toSecond, double lat) {
        std::vector<TDataFileRecord> records;
        for (int s = fromSecond; s <= toSecond; s += 10)
            records.push_back(Record(At(6, 0, 0, 0) + s / 86400.0, lat, Lng0, StatusBlock(false)));
        return records;
    };
    // An empty kind list means that no stage is built at all. A day starting 1 s after midnight
    // gets no leading no-data stage while one starting 3 s after does; ending at 23:59:58 leaves
    // no trailing one while ending at 23:59:50 does.
    std::vector<Case> cases = {
        {"latitude 0 everywhere", stop(8 * 3600, 9 * 3600, 0), {}},
        {"a single point", stop(8 * 3600, 8 * 3600, Lat0), {}},
        {"starts at 00:00:01", stop(1, 3600 + 1, Lat0), {ostStop, ostNoData}},
        {"starts at 00:00:03", stop(3, 3600 + 3, Lat0), {ostNoData, ostStop, ostNoData}},
        {"ends at 23:59:58", stop(86398 - 3600, 86398, Lat0), {ostNoData, ostStop}},
        {"ends at 23:59:50", stop(86390 - 3600, 86390, Lat0), {ostNoData, ostStop, ostNoData}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const DayRoute route = BuildDay(c.Records);
        std::vector<TZemlarExpertObjectStageType> kinds;
        for (const auto &s : route.Stages)
            kinds.push_back(s.StageType);
        EXPECT_EQ(kinds, c.Kinds);
        // A day with no stages must have no points either; other days' points are not checked
        // here.
        if (c.Kinds.empty()) {
            EXPECT_TRUE(route.Points.empty());
        }
    }
}

// A drive, a stop of 3 min 50 s with the engine running, a drive: the
// short stop inside the day becomes movement and the three merge; a point
// 2 km off the road (800 km/h) is dropped and its successor measured from
// the point before it.
TEST(RouteDay, ShortStopInsideMergesAndSpikeDrops)
{
    TZemlarExpertObjectFilter filter = BuiltInFilter();
    // Raising the minimum stage length from 180 s to 300 s makes the 230 s stop (610–840 s) too
    // short to stand on its own.
    filter.StageDurationMinSeconds = 300;
    std::vector<TDataFileRecord> records;
    // Seconds after 08:00:00 on day 6, as a day fraction.
    const auto at = [](int seconds) { return At(6, 8, 0, 0) + seconds / 86400.0; };
    int step = 0;
    // First drive: 61 records at steps 0 to 60. At 300 s the latitude jumps a further 0.02°, about
    // 2224 m within 10 s, far above MaxSpeed.
    for (int s = 0; s <= 600; s += 10, ++step)
        records.push_back(Record(at(s), Lat0 + LatStep * step + (s == 300 ? 0.02 : 0), Lng0));
    // The loop leaves step at 61, one past the last position used, so stepping back puts the stop
    // where the drive ended.
    --step;
    // The stop: 24 records, 610 to 840 s, all at step 60.
    for (int s = 610; s <= 840; s += 10)
        records.push_back(Record(at(s), Lat0 + LatStep * step, Lng0));
    // Second drive: the pre-increment moves one LatStep per record, so 60 records from 850 to 1440
    // s take step from 61 to 120.
    for (int s = 850; s <= 1440; s += 10)
        records.push_back(Record(at(s), Lat0 + LatStep * ++step, Lng0));
    const DayRoute route = BuildDay(records, filter);
    ASSERT_EQ(route.Stages.size(), 3u);
    EXPECT_EQ(route.Stages[1].StageType, ostMove);
    // The first point starts a break (speed 0): a stop of one point, gone.
    ExpectTime(route.Stages[1].DateBeg, at(10));
    ExpectTime(route.Stages[1].DateEnd, at(1440));
    for (const auto &p : route.Points)
        EXPECT_LT(p[opvLat].toDouble(), Lat0 + LatStep * step + 1e-9);
    // The stage runs from step 1, since the step-0 point went with its one-point stop, to step
    // 120. That is 119 × 88.98 ≈ 10589 m; the dropped spike adds nothing.
    EXPECT_NEAR(route.Stages[1].Distance, (step - 1) * LatStep * Metre, 0.01);
}

// A straight run 9.9 m a step with no smoothing radius and 50 m between
// kept points: the first point, every sixth after it and the last.
TEST(RouteDay, ThinningKeepsFirstEverySixthAndLast)
{
    TZemlarExpertObjectFilter filter = BuiltInFilter();
    // A radius of 0 takes smoothing out, so only the 50 m spacing thins the run.
    filter.MaxSmoothRadius = 0;
    filter.MaxPointFromPointDistance = 50;
    std::vector<TDataFileRecord> records;
    // 64 records one second apart; k × 9.9 / Metre turns k steps of 9.9 m into degrees of
    // latitude.
    for (int k = 0; k < 64; ++k)
        records.push_back(Record(At(6, 10, 0, 0) + k / 86400.0, Lat0 + k * 9.9 / Metre, Lng0));
    const DayRoute route = BuildDay(records, filter);
    ASSERT_EQ(route.Stages.size(), 3u);
    ASSERT_EQ(route.Stages[1].StageType, ostMove);
    // The first point starts a break: speed 0, so it opens a stop of one
    // point (0 ms), which goes with it.
    std::vector<int> seconds;
    for (const auto &p : route.Points)
        seconds.push_back(int(std::lround((p[opvDateTime].toDouble() - At(6, 10, 0, 0)) * 86400)));
    // Five steps make 49.5 m, less than 50, while six make 59.4 m. So after the point at 1 s every
    // sixth stays (1, 7 … 61), and then the last at 63: twelve points.
    EXPECT_EQ(seconds, (std::vector<int>{1, 7, 13, 19, 25, 31, 37, 43, 49, 55, 61, 63}));
    EXPECT_EQ(route.Stages[1].PointCount, 12);
}

TEST(RouteDay, MovementWithoutDurationHasNoAverageSpeed)
{
    // Two points at the same moment, one LatStep apart.
    TZemlarExpertObjectPoint a, b;
    a.SetValue(opvDateTime, Time(9, 0, 0));
    b.SetValue(opvDateTime, Time(9, 0, 0));
    a.SetValue(opvLat, Lat0);
    b.SetValue(opvLat, Lat0 + LatStep);
    a.SetValue(opvLng, Lng0);
    b.SetValue(opvLng, Lng0);
    TZemlarExpertObjectStage stage;
    // MovementStatistics fills the stage from the point list alone. With no elapsed time the
    // average is asserted to be 0, while the 88.98 m distance still counts.
    TZemlarExpertFilterBuilderRoute::MovementStatistics({a, b}, stage);
    EXPECT_EQ(stage.SpeedAvg, 0);
    EXPECT_NEAR(stage.Distance, LatStep * Metre, 1e-6);
}

// ------------------------------------------------------------ period

struct PeriodRun {
    TZemlarExpertObjectStageArray Stages;
    TZemlarExpertObjectPointArray Points;
    // Every non-empty step text the progress callback reported, in order.
    QStringList Comments;
};

// Builds from 00:00:00 of firstDay to 23:59:59 of lastDay over this test's folders. When cache is
// false the day is built anew, but its cache file is still written. The callback ignores the two
// numbers and never cancels.
PeriodRun BuildPeriod(const RouteFolders &folders, int firstDay, int lastDay,
                      const TZemlarExpertObjectFilter &filter = BuiltInFilter(), bool cache = true)
{
    PeriodRun run;
    TZemlarExpertFilterBuilderRoute(folders.Folders())
        .BuildPeriod(RouteObject(), At(firstDay, 0, 0, 0), At(lastDay, 23, 59, 59), false, false, filter, cache,
                     run.Stages, run.Points, [&run](int, int, const QString &comment, bool &) {
                         if (!comment.isEmpty())
                             run.Comments << comment;
                     });
    return run;
}

// Lists every file under report/ at any depth, as paths relative to the temporary root. Sorting
// keeps the comparisons independent of directory order.
QStringList CacheFiles(const RouteFolders &folders)
{
    QStringList files;
    QDirIterator it(folders.Path() + "/report", QDir::Files, QDirIterator::Subdirectories);
    // The root and the slash after it are cut off.
    while (it.hasNext())
        files << it.next().mid(folders.Path().size() + 1);
    files.sort();
    return files;
}

TEST(RoutePeriod, DayCacheIsWrittenReadAndKeptPerFilter)
{
    RouteFolders folders;
    folders.MakeDay(6, StopDriveStop(6));
    // The first build constructs the route and leaves exactly one cache file, named by server,
    // object number, day and the filter's ParamsHash.
    const PeriodRun first = BuildPeriod(folders, 6, 6);
    EXPECT_TRUE(first.Comments.contains(texts::StepBuildRoute));
    const QString fingerprint = BuiltInFilter().ParamsHash();
    EXPECT_EQ(CacheFiles(folders),
              QStringList{"report/PlayerOffline/Routes/001-000145/001-000145-20120306-" + fingerprint + ".rcf"});

    // The second run finds that file: it searches the cache, neither builds the route nor loads
    // the day file, and gives equal stages.
    const PeriodRun second = BuildPeriod(folders, 6, 6);
    EXPECT_TRUE(second.Comments.contains(texts::StepCacheSearch));
    EXPECT_FALSE(second.Comments.contains(texts::StepBuildRoute));
    EXPECT_FALSE(second.Comments.contains(texts::StepLoadFile));
    EXPECT_EQ(second.Stages, first.Stages);
    EXPECT_EQ(second.Points.size(), first.Points.size());

    TZemlarExpertObjectFilter other = BuiltInFilter();
    // Changing one filter value changes the hash, so the day is built again into a second file
    // beside the first.
    other.MinMoveSpeed = 5;
    EXPECT_TRUE(BuildPeriod(folders, 6, 6, other).Comments.contains(texts::StepBuildRoute));
    EXPECT_EQ(CacheFiles(folders).size(), 2);
}

// A cache file that does not read, or that was made with another filter,
// is built again and replaced, never taken.
TEST(RoutePeriod, ForeignOrBrokenCacheIsRebuilt)
{
    RouteFolders folders;
    folders.MakeDay(6, StopDriveStop(6));
    const PeriodRun reference = BuildPeriod(folders, 6, 6);
    // After one build the only cache file is the built-in filter's.
    const QString cacheName = folders.Path() + "/" + CacheFiles(folders).value(0);

    TZemlarExpertObjectFilter other = BuiltInFilter();
    other.MinMoveSpeed = 40; // no movement at all
    BuildPeriod(folders, 6, 6, other);
    // The name under which the other filter's file was written.
    const QString otherName = TZemlarExpertFilterBuilderRoute(folders.Folders()).CacheFileName(RouteObject(), At(6, 0, 0, 0), other);
    QFile file(cacheName);
    QFile otherFile(otherName);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QByteArray foreign = otherFile.readAll();

    // Three bad contents in turn: a whole file of the other filter, a few bytes that are no file,
    // and the first half of a valid file. Each one must be rebuilt to the reference stages.
    for (const QByteArray &content : {foreign, QByteArray("TPF0\x07garbage"), foreign.left(foreign.size() / 2)}) {
        ASSERT_TRUE(WriteBytes(cacheName, content));
        const PeriodRun run = BuildPeriod(folders, 6, 6);
        EXPECT_TRUE(run.Comments.contains(texts::StepBuildRoute));
        EXPECT_EQ(run.Stages, reference.Stages);
        // The rebuilt file is taken next time.
        EXPECT_FALSE(BuildPeriod(folders, 6, 6).Comments.contains(texts::StepBuildRoute));
    }

    // A build without the cache replaces the file by a new one: a reader
    // that has the old one open keeps reading it whole.
    ASSERT_TRUE(WriteBytes(cacheName, foreign));
    // Opened before the uncached build, this reader must still get the old bytes whole, so the
    // build replaces the file rather than writing into it.
    QFile reader(cacheName);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    BuildPeriod(folders, 6, 6, BuiltInFilter(), false);
    EXPECT_EQ(reader.readAll(), foreign);
    // The replacing file is the built-in filter's own, and the next run takes it.
    EXPECT_FALSE(BuildPeriod(folders, 6, 6).Comments.contains(texts::StepBuildRoute));
}

// Days read from their cache files join as the built ones do: the same
// stages and points, value for value, identifiers running on.
TEST(RoutePeriod, CachedDaysEqualTheBuiltOnes)
{
    RouteFolders folders;
    folders.MakeDay(6, StopDriveStop(6));
    // Day 7 holds a single record.
    folders.MakeDay(7, {Record(At(7, 9, 0, 0), Lat0, Lng0)});
    std::vector<TDataFileRecord> twice = StopDriveStop(8);
    for (const TDataFileRecord &record : StopDriveStop(8)) {
        twice.push_back(record);
        // The copy is 3.0 / 24 of a day, three hours, later, so day 8 has the stop, drive and stop
        // twice.
        twice.back().DT += 3.0 / 24;
    }
    folders.MakeDay(8, twice);
    folders.MakeDay(9, StopDriveStop(9));
    const PeriodRun built = BuildPeriod(folders, 6, 9);
    ASSERT_GT(built.Stages.size(), 10u);
    const PeriodRun cached = BuildPeriod(folders, 6, 9);
    EXPECT_FALSE(cached.Comments.contains(texts::StepBuildRoute));
    EXPECT_EQ(cached.Stages, built.Stages);
    ASSERT_EQ(cached.Points.size(), built.Points.size());
    for (size_t k = 0; k < built.Points.size(); ++k)
        EXPECT_EQ(cached.Points[k], built.Points[k]) << "point " << k;
    // Each stage's PointCount must equal the number of points carrying its ID, so the IDs stay
    // consistent after the days are joined.
    for (size_t i = 0; i < cached.Stages.size(); ++i)
        EXPECT_EQ(int(PointArrayByStage(cached.Points, int(i)).size()), cached.Stages[i].PointCount) << "stage " << i;
}

// The cache file of the day as it was written before (kept in the tree)
// is read and taken: the file format stays.
TEST(RoutePeriod, CacheFileWrittenBeforeIsTaken)
{
    RouteFolders folders;
    folders.MakeDay(6, StopDriveStop(6));
    // Built without reading the cache, so a fresh file is written and then swapped for the stored
    // one below.
    const PeriodRun built = BuildPeriod(folders, 6, 6, BuiltInFilter(), false);
    const QString cacheName =
        TZemlarExpertFilterBuilderRoute(folders.Folders()).CacheFileName(RouteObject(), At(6, 0, 0, 0), BuiltInFilter());
    ASSERT_TRUE(QFile::remove(cacheName));
    ASSERT_TRUE(QFile::copy(ZEMLAR_ROUTE_DATA "/stop-drive-stop-20120306.rcf", cacheName));
    const PeriodRun cached = BuildPeriod(folders, 6, 6);
    EXPECT_FALSE(cached.Comments.contains(texts::StepBuildRoute));
    ASSERT_EQ(cached.Stages.size(), built.Stages.size());
    // Times and counts must match exactly, and distance and speed to within 1e-6.
    for (size_t i = 0; i < built.Stages.size(); ++i) {
        const TZemlarExpertObjectStage &a = cached.Stages[i], &b = built.Stages[i];
        EXPECT_EQ(a.StageType, b.StageType);
        EXPECT_EQ(a.StageID, b.StageID);
        EXPECT_EQ(a.DateBeg, b.DateBeg);
        EXPECT_EQ(a.DateEnd, b.DateEnd);
        EXPECT_EQ(a.PointCount, b.PointCount);
        EXPECT_NEAR(a.Distance, b.Distance, 1e-6);
        EXPECT_NEAR(a.SpeedAvg, b.SpeedAvg, 1e-6);
    }
    ASSERT_EQ(cached.Points.size(), built.Points.size());
    for (size_t k = 0; k < built.Points.size(); ++k)
        for (const auto v : {opvStageID, opvDateTime, opvLat, opvLng, opvEngineSensor})
            EXPECT_EQ(cached.Points[k][v], built.Points[k][v]) << "point " << k << ", value " << int(v);
}

TEST(RoutePeriod, MissingAndSinglePointDaysKeepIdentifiersRunning)
{
    RouteFolders folders;
    folders.MakeDay(6, StopDriveStop(6));
    folders.MakeDay(7, {Record(At(7, 9, 0, 0), Lat0, Lng0)});
    folders.MakeDay(9, StopDriveStop(9));
    const PeriodRun run = BuildPeriod(folders, 6, 9, BuiltInFilter(), false);
    // Day 6 and day 9 give five stages each. The single point of day 7 gives none, as in the Edges
    // cases, and day 8 has no file.
    ASSERT_EQ(run.Stages.size(), 10u);
    for (size_t i = 0; i < run.Stages.size(); ++i)
        EXPECT_EQ(run.Stages[i].StageID, int(i));
    // Stage 5, the first of day 9, follows day 6's stages 0 to 4 and starts at day 9's midnight.
    ExpectTime(run.Stages[5].DateBeg, At(9, 0, 0, 0));
    // 33 points for each full day, as in the single-day build.
    ASSERT_EQ(run.Points.size(), 66u);
    for (const auto &stage : run.Stages)
        EXPECT_EQ(int(PointArrayByStage(run.Points, stage.StageID).size()), stage.PointCount);
}

TEST(RoutePeriod, FailuresAndCancel)
{
    RouteFolders folders;
    EXPECT_EQ(Raised([&] { BuildPeriod(folders, 6, 6); }),
              "EZemlarExpertFilterBuilderRouteError: " + texts::RouteNoDataFiles);
    // The reversed range reports the date error even though no day file exists.
    EXPECT_EQ(Raised([&] { BuildPeriod(folders, 7, 6); }),
              "EZemlarExpertFilterBuilderRouteError: " + texts::RouteDatesInvalid);
    folders.MakeDay(6, StopDriveStop(6));
    TZemlarExpertObjectStageArray stages;
    TZemlarExpertObjectPointArray points;
    int calls = 0;
    EXPECT_EQ(Raised([&] {
                  TZemlarExpertFilterBuilderRoute(folders.Folders())
                      .BuildPeriod(RouteObject(), At(6, 0, 0, 0), At(6, 0, 0, 0), false, false, BuiltInFilter(),
                                   true, stages, points, [&](int, int, const QString &, bool &cancel) {
                                       // Cancel is set on the fifth progress call.
                                       cancel = ++calls == 5;
                                   });
              }),
              "EZemlarExpertUserCancelError: Процесс прерван пользователем.");
    // No call follows the cancel, and nothing is added to the stages.
    EXPECT_EQ(calls, 5);
    EXPECT_TRUE(stages.empty());
}

} // namespace
} // namespace zemlar::test
