// The discrete sensors report over 20 objects × 31 days of day files with
// 43 200 points each (one every 2 s, the ignition switching every 15 to 45
// minutes): a cold build (every file passed and its cache written) and a
// warm one (every cache read). ZEMLAR_REPORT_BENCH_OBJECTS and
// ZEMLAR_REPORT_BENCH_DAYS make the set smaller for a quick run. The
// joining pass over N intervals shows it linear.

#include "core/HeapTuning.h"
#include "history/HistoryFiles.h"
#include "player/report/ReportDiscreteSensors.h"
#include "store/PointDataFile.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <random>

using namespace zemlar;

namespace {

// At one point every 2 s, 43 200 points cover 86 400 s, a full day.
constexpr int DayPoints = 43200;
const QDate FirstDay(2012, 3, 1);

// Gives the variable's value only when it parses as an integer above zero; "0", "-3", "abc" or an
// unset variable all give the fallback.
int EnvCount(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Holds one generated data set in a temporary folder, shared by the cold and warm benches through
// Set(); it is built once and deleted with the process's static objects.
struct TReportSet {
    QTemporaryDir Dir;
    // Member initializers run before the constructor body, so the loops below already use the
    // counts from the environment.
    int Objects = EnvCount("ZEMLAR_REPORT_BENCH_OBJECTS", 20);
    int Days = EnvCount("ZEMLAR_REPORT_BENCH_DAYS", 31);
    TZemlarExpertReportEnvironment Env;

    TReportSet()
    {
        Env.DataLocalDir = Dir.filePath(QStringLiteral("local/"));
        Env.ReportDir = Dir.filePath(QStringLiteral("report/"));
        // Fixed seed, so the on/off runs come out the same on every run of the bench and timings
        // stay comparable.
        std::mt19937 random(7052012);
        // Run lengths are in points: 450 × 2 s = 900 s (15 min), 1350 × 2 s = 2700 s (45 min).
        std::uniform_int_distribution<int> run(450, 1350); // 15 to 45 minutes of points
        // One scratch raw file is reused for every day: written, imported, then saved into the
        // object's folder.
        const QString dat = Dir.filePath(QStringLiteral("day.dat"));
        for (int object = 1; object <= Objects; ++object) {
            // Object 7 gives the folder "000-000007".
            const QString folder = Env.DataLocalDir + QString::asprintf("000-%.6d", object);
            QDir().mkpath(folder);
            for (int d = 0; d < Days; ++d) {
                const TDateTime day = EncodeDateTime(FirstDay.addDays(d), QTime(0, 0));
                std::vector<TDataFileRecord> records;
                records.reserve(DayPoints);
                // left starts at 0, so the first point flips the state to on and draws a run; a
                // drawn value r then keeps the state for r + 1 points, because the flip happens
                // when left has counted down to 0.
                bool on = false;
                int left = 0;
                for (int i = 0; i < DayPoints; ++i) {
                    if (left-- <= 0) {
                        on = !on;
                        left = run(random);
                    }
                    QByteArray status(12, '\0');
                    // Byte 4 carries 0x08 while the state is on; this is the switching sensor the
                    // report looks at.
                    status[4] = char(on ? 0x08 : 0);
                    status[10] = char(200);
                    // Times are in days: point i is i × 2 s after midnight, so the last one (i =
                    // 43 199) is at 86 398 s. The position stays fixed and is given as degrees
                    // times 60.
                    records.push_back({day + i * 2.0 / 86400, 51.65L * 60, 39.26L * 60, status});
                }
                WriteDataFile(dat, records);
                TZemlarExpertObjectPointDataFile file;
                // The raw file becomes the object's stored day file, which Build later reads.
                file.Import(dat, day, 0, object);
                file.SaveAs(folder, day, 0, object);
            }
        }
    }

    // A fresh report object each time, so no state from an earlier build is carried over; it
    // covers every object from the first to the last generated day.
    std::unique_ptr<TZemlarExpertReportDiscreteSensors> Report() const
    {
        auto report = std::make_unique<TZemlarExpertReportDiscreteSensors>(nullptr, Env);
        auto &p = *report->SensorsParams();
        for (int object = 1; object <= Objects; ++object)
            p.Objects.push_back({0, 0, object}); // id, server, number
        p.DateBeg = EncodeDateTime(FirstDay, QTime(0, 0));
        p.DateEnd = EncodeDateTime(FirstDay.addDays(Days - 1), QTime(0, 0));
        p.DownloadEnabled = false;
        p.BetweenPointMaxSeconds = 600;
        p.StageDurationMinSeconds = 30;
        p.ResultFactor = 10;
        p.ResultSensorState = dssOn;
        return report;
    }
};

// A function-local static is built on the first call. Each bench calls Set() before its timed
// loop, so generating the files is never measured.
TReportSet &Set()
{
    static TReportSet set;
    return set;
}

void BM_ReportCold(benchmark::State &state)
{
    TReportSet &set = Set();
    for (auto _ : state) {
        // Emptying the report folder removes the caches, making every build cold. Only Build
        // itself is timed.
        state.PauseTiming();
        QDir(set.Env.ReportDir).removeRecursively();
        auto report = set.Report();
        state.ResumeTiming();
        report->Build();
        benchmark::DoNotOptimize(report->Table(rlDetail)->RecordCount());
    }
    // With kIsIterationInvariantRate the point count is multiplied by the iterations and divided
    // by the time. For the full set: 20 × 31 × 43 200 = 26 784 000 points over the build's
    // seconds.
    state.counters["files"] = set.Objects * set.Days;
    state.counters["points/s"] =
        benchmark::Counter(double(set.Objects) * set.Days * DayPoints, benchmark::Counter::kIsIterationInvariantRate);
}
// A single timed cold build.
BENCHMARK(BM_ReportCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReportWarm(benchmark::State &state)
{
    TReportSet &set = Set();
    // An untimed build first, so the caches exist even when this bench is run on its own.
    set.Report()->Build(); // the caches are there
    for (auto _ : state) {
        auto report = set.Report();
        report->Build();
        // A nonzero count means at least one day file was passed instead of its cache being read.
        if (report->FilePasses() != 0)
            state.SkipWithError("a cache was not used");
        benchmark::DoNotOptimize(report->Table(rlDetail)->RecordCount());
    }
    state.counters["files"] = set.Objects * set.Days;
}
BENCHMARK(BM_ReportWarm)->Unit(benchmark::kMillisecond);

void BM_JoinIntervals(benchmark::State &state)
{
    const int n = int(state.range(0));
    TZemlarExpertObjectStageArray intervals;
    const TDateTime day = EncodeDateTime(FirstDay, QTime(0, 0));
    for (int i = 0; i < n; ++i) {
        // Pairs of "on" intervals 10 s apart on one object: half of them join.
        const double beg = day + (i % 4000) * 20.0 / 86400;
        TZemlarExpertObjectStage r = TZemlarExpertObjectStage::Make(ostValue, i, 0, 1 + i / 4000, beg, beg + 5.0 / 86400);
        r.ValueType = opvEngineSensor;
        // Values go 0, 0, 1, 1, 0, 0, …, so neighbouring intervals come in equal-valued pairs.
        r.Value = (i / 2) % 2;
        intervals.push_back(std::move(r));
    }
    for (auto _ : state) {
        // A fresh copy every iteration, because the passes change the array in place; without it,
        // later iterations would time already-joined data.
        TZemlarExpertObjectStageArray work = intervals;
        JoinIntervals(work, 30);
        DropShortIntervals(work, 6);
        JoinIntervals(work, 30);
        benchmark::DoNotOptimize(work.size());
    }
    // Lets the library fit the times over n against the linear curve given below.
    state.SetComplexityN(n);
}
// Multiplier 8 gives n = 1024, 8192, 65 536 and 524 288.
BENCHMARK(BM_JoinIntervals)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char **argv)
{
    TuneHeapForDayFiles(); // as the client and zemlar-cli do
    benchmark::Initialize(&argc, argv);
    // An unknown argument ends the program with 1 before any bench runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
