// bench_track_build [--year] [repeats]: BuildTrack over a week of day files
// at one point a second (604 800 points; target <= 0.5 s, thinned for
// drawing, filter on and off), and with --year over 365 such files
// (31.5 million points): time and the process's peak resident memory
// (ru_maxrss; the files are written first, one day in memory at a time, so
// the peak is the build's). Files sit in a temporary folder and are read
// from the page cache after a first build. Best of the repeats, wall and
// thread CPU time.
#include "DayMaker.h"
#include "history/TrackBuilder.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace zemlar;
using Clock = std::chrono::steady_clock;
using namespace zemlar::bench;

namespace {

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU time of this thread: on a machine shared with other work the wall
// time says more about the others.
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

long PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void Report(const char *name, const THistoryTrack &track, double seconds, double cpuSeconds)
{
    int parkings = 0;
    for (int k = 0; k < track.TrackInfo.SegmentAmount; ++k)
        parkings += track.TrackInfo.SegmentType[size_t(k)] == ParkingSegment;
    std::printf("%-30s %7.3f s wall %7.3f s CPU  %8d points out  %5d segments (%d parkings)%s\n", name, seconds,
                cpuSeconds,
                track.HistoryPointAmount, track.TrackInfo.SegmentAmount, parkings,
                track.SegmentLimitReached ? "  segment limit reached" : "");
}

void Measure(const char *name, const TLoadHistoryOptions &request, const QString &folder, bool decimation,
             const TTrackFilter &filter, int repeats)
{
    double best = 1e9, bestCpu = 1e9;
    THistoryTrack track;
    for (int i = 0; i < repeats; ++i) {
        track = {};
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        track = BuildTrack(decimation, request, folder, filter);
        bestCpu = std::min(bestCpu, CpuSeconds() - c0);
        best = std::min(best, Seconds(t0, Clock::now()));
    }
    Report(name, track, best, bestCpu);
}

} // namespace

int main(int argc, char **argv)
{
    bool year = false;
    int repeats = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--year") == 0)
            year = true;
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }
    TTrackFilter off;
    TTrackFilter on;
    on.FiltrEnable = true;

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const TLoadHistoryOptions week = WriteDays(folder, 7);
    BuildTrack(true, week, folder, on); // files into the page cache
    std::printf("week: 7 day files, %d points; best of %d; target <= 0.5 s thinned\n", 7 * SecondsPerDay, repeats);
    Measure("week, thinned, filter off", week, folder, true, off, repeats);
    Measure("week, thinned, filter on", week, folder, true, on, repeats);
    Measure("week, not thinned, filter on", week, folder, false, on, repeats);
    if (!year)
        return 0;

    QTemporaryDir yearDir;
    const QString yearFolder = yearDir.path() + "/";
    const auto w0 = Clock::now();
    const TLoadHistoryOptions request = WriteDays(yearFolder, 365);
    std::printf("year: 365 day files, %d points, written in %.1f s; peak RSS before building %ld MB\n",
                365 * SecondsPerDay, Seconds(w0, Clock::now()), PeakRssMegabytes());
    for (const bool thinned : {true, false}) {
        const auto t0 = Clock::now();
        const double c0 = CpuSeconds();
        const THistoryTrack track = BuildTrack(thinned, request, yearFolder, on);
        Report(thinned ? "year, thinned, filter on" : "year, not thinned, filter on", track,
               Seconds(t0, Clock::now()), CpuSeconds() - c0);
        std::printf("%-30s peak RSS %ld MB\n", "", PeakRssMegabytes());
    }
    return 0;
}
