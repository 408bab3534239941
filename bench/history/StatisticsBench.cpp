// bench_statistics [--year]: the mileage statistics of a week of day files
// at one point a second (604 800 points) and with --year of a year (31.5
// million; target <= 5 s and <= 1.5 GB for the whole path), split into the
// track build (not thinned, as the statistics window builds) and the
// evaluation, with the process's peak resident memory after each; the
// build is the statistics' own (BuildLeanTrack), wall and process CPU time.
// Beside it, gpxpy's get_moving_data() over the same built points (built
// again for drawing, not thinned, after the measurement) written as GPX
// (bench/history/gpxpy_moving.py under /usr/bin/python3), for the week,
// against our build and evaluation together (the build measures the steps);
// --gpxpy-year runs it for the year too (tens of GB: mind the machine).
#include "core/HeapTuning.h"
#include "DayMaker.h"
#include "history/TrackExport.h"
#include "history/statistics/Statistics.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>

using namespace zemlar;
using namespace zemlar::bench;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU time of the process (all its threads).
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

long PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Run(const char *name, int days, bool gpxpy)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const auto w0 = Clock::now();
    const TLoadHistoryOptions request = WriteDays(folder, days);
    std::printf("%s: %d day files, %d points, written in %.1f s; peak RSS %ld MB\n", name, days,
                days * SecondsPerDay, Seconds(w0, Clock::now()), PeakRssMegabytes());

    const TTrackFilter filter; // as the options default: filter off
    const auto b0 = Clock::now();
    const double c0 = CpuSeconds();
    TLeanTrack track = BuildLeanTrack(request, folder, filter);
    const double build = Seconds(b0, Clock::now());
    const double buildCpu = CpuSeconds() - c0;
    const long buildPeak = PeakRssMegabytes();

    const auto e0 = Clock::now();
    const double c1 = CpuSeconds();
    const TStatistics statistics = EvaluateStatistics(track, TWorkHours{0, 1439}, 10);
    const double evaluation = Seconds(e0, Clock::now());
    const double evaluationCpu = CpuSeconds() - c1;
    double km = 0;
    for (const TStatisticsRow &row : statistics.Rows)
        km += row.Mileage;
    std::printf("  build      %7.3f s (CPU %7.3f s)   peak RSS %6ld MB  (%d points, %d segments)\n", build, buildCpu,
                buildPeak, track.PointAmount(), track.TrackInfo.SegmentAmount);
    std::printf("  statistics %7.3f s (CPU %7.3f s)   peak RSS %6ld MB  (%zu rows, %.1f km, moving %d min)\n",
                evaluation, evaluationCpu, PeakRssMegabytes(), statistics.Rows.size(), km,
                statistics.MovementMinutes);
    std::printf("  together   %7.3f s   target <= 5 s and <= 1536 MB for a year\n", build + evaluation);
    if (!gpxpy)
        return;

    track = {};
    const THistoryTrack drawn = BuildTrack(false, request, folder, filter);
    const QString gpx = folder + "track.gpx";
    {
        QFile file(gpx);
        file.open(QIODevice::WriteOnly);
        file.write(TrackGpx(drawn, QStringLiteral("bench")));
    }
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZEMLAR_SOURCE_DIR "/bench/history/gpxpy_moving.py"), gpx,
                  QString::number(build + evaluation, 'f', 4)});
    python.waitForFinished(-1);
}

} // namespace

int main(int argc, char **argv)
{
    TuneHeapForDayFiles(); // as the client and zemlar-cli do
    bool year = false, gpxpyYear = false;
    for (int i = 1; i < argc; ++i) {
        year = year || std::strcmp(argv[i], "--year") == 0;
        gpxpyYear = gpxpyYear || std::strcmp(argv[i], "--gpxpy-year") == 0;
    }
    Run("week", 7, true);
    if (year || gpxpyYear)
        Run("year", 365, gpxpyYear);
    return 0;
}
