// bench_track_build [--year] [repeats]: BuildTrack over a week of day files
// at one point a second (604 800 points; target <= 0.5 s, thinned for
// drawing, filter on and off), and with --year over 365 such files
// (31.5 million points): time and the process's peak resident memory
// (ru_maxrss; the files are written first, one day in memory at a time, so
// the peak is the build's). Files sit in a temporary folder and are read
// from the page cache after a first build. Best of the repeats, wall and
// thread CPU time.
#include "history/ArchiveFiles.h"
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
#include <random>
#include <vector>

using namespace zemlar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SecondsPerDay = 86400;
constexpr double Second = 1.0 / SecondsPerDay;
const TDateTime FirstDay = 40659; // 26.04.2011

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

// A day at one point a second: trips of 5 to 40 minutes at 20 to 90 km/h
// with turns, parkings of 2 to 90 minutes, the night parked. Noise of a
// metre or two on every fix.
class TDayMaker {
public:
    explicit TDayMaker(std::uint32_t seed) : FRandom(seed) {}

    std::vector<TDataFileRecord> Day(int dayIndex)
    {
        std::vector<TDataFileRecord> records;
        records.reserve(SecondsPerDay);
        const TDateTime day = FirstDay + dayIndex;
        int second = 0;
        const auto park = [&](int seconds) {
            for (int i = 0; i < seconds && second < SecondsPerDay; ++i)
                records.push_back(Record(day, second++, 0, false));
        };
        park(7 * 3600 + Int(0, 3600));
        while (second < 20 * 3600) {
            const int trip = Int(5 * 60, 40 * 60);
            double speed = Uniform(20, 90) / 3.6;
            for (int i = 0; i < trip && second < SecondsPerDay; ++i) {
                if (i % 60 == 0) {
                    FHeading += Uniform(-1.2, 1.2);
                    speed = std::clamp(speed + Uniform(-8, 8) / 3.6, 15 / 3.6, 95 / 3.6);
                }
                records.push_back(Record(day, second++, speed, true));
            }
            park(Int(2 * 60, 90 * 60));
        }
        park(SecondsPerDay - second);
        return records;
    }

private:
    TDataFileRecord Record(TDateTime day, int second, double speed, bool ignition)
    {
        FNorth += speed * std::cos(FHeading);
        FEast += speed * std::sin(FHeading);
        TDataFileRecord r;
        r.DT = day + second * Second;
        r.LatitudeMinutes = 55.75L * 60 + (FNorth + Uniform(-1.5, 1.5)) / 1855.0;
        r.LongitudeMinutes = 37.60L * 60 + (FEast + Uniform(-1.5, 1.5)) / 1044.0;
        r.Status = QByteArray(12, '\0');
        r.Status[4] = char(ignition ? 0x08 : 0x00);
        return r;
    }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (FRandom() >> 5) * (1.0 / 134217728.0); }
    int Int(int lo, int hi) { return lo + int(FRandom() % std::uint32_t(hi - lo + 1)); }

    std::mt19937 FRandom;
    double FNorth = 0, FEast = 0, FHeading = 0.3;
};

TLoadHistoryOptions WriteDays(const QString &folder, int days)
{
    QDir().mkpath(folder + "DATA/77");
    TDayMaker maker(20110426);
    TLoadHistoryOptions request;
    request.DataIsValid = true;
    for (int d = 0; d < days; ++d) {
        const QString name = QStringLiteral("77\\day%1.dat").arg(d, 3, 10, QLatin1Char('0'));
        WriteDataFile(HistoryLocalFileName(folder, name), maker.Day(d));
        request.HistoryFileList << name;
    }
    request.HistoryFileAmount = days;
    return request;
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
