// bench_route [--month-only] [repeats]: route building over 31 and 365 day
// files of 43 200 points each (one every 2 s; a working vehicle: parked at
// night, from 07:00 to 19:00 half-hour drives and half-hour stops), with
// the built-in filter, into a temporary
// folder. Cold: the cache folder emptied, so every day file is read, built
// and its cache file written; warm: every day from its cache file. Targets:
// month cold <= 2 s, warm >= 10x faster than cold, year <= 12.5x month.
// The day files are made one at a time, synced, and deleted at the end;
// month and year take the best of the same number of repeats.

#include "core/HeapTuning.h"
#include "history/HistoryFiles.h"
#include "player/route/RouteBuilder.h"
#include "store/PointDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

using namespace zemlar;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int PointsPerDay = 43200;
const TZemlarExpertObjectHandle Object{0, 1, 145};

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU seconds of the process, user and system.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// System CPU seconds alone: mostly the kernel's page faults, which cost
// far more on some virtual machines than on real hardware.
double SystemSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

long PeakRssMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One day: parked with a few metres of jitter, except from 07:00 to 19:00
// the second half of every hour, driving at about 30 km/h on a slowly
// turning course.
std::vector<TDataFileRecord> Day(const QDate &date)
{
    QByteArray on(12, '\0'), off(12, '\0');
    on[4] = char(0x08);
    on[7] = off[7] = char(0x02);
    on[8] = off[8] = char(0x80);
    std::vector<TDataFileRecord> records;
    records.reserve(PointsPerDay);
    const TDateTime midnight = EncodeDateTime(date, QTime(0, 0));
    double lat = 51.6, lng = 39.2, course = 0;
    unsigned seed = unsigned(date.toJulianDay());
    for (int i = 0; i < PointsPerDay; ++i) {
        const int hour = i / 1800;
        const bool stop = hour < 7 || hour >= 19 || i % 1800 < 900;
        seed = seed * 1103515245u + 12345u;
        const double noise = double((seed >> 16) & 0x7fff) / 32768.0 - 0.5;
        if (stop) {
            records.push_back({midnight + i * 2 / 86400.0, (long double)(lat + noise * 2e-5) * 60,
                               (long double)lng * 60, off});
            continue;
        }
        course += 0.01 + noise * 0.2;
        lat += 16.0 / 111200 * std::cos(course);
        lng += 16.0 / 111200 / std::cos(lat * M_PI / 180) * std::sin(course);
        records.push_back({midnight + i * 2 / 86400.0, (long double)lat * 60, (long double)lng * 60, on});
    }
    return records;
}

void WriteDays(const QString &root, const QDate &first, int days)
{
    const QString local = root + "/local/" + Object.ToText();
    QDir().mkpath(local);
    const QString dat = root + "/day.dat";
    for (int d = 0; d < days; ++d) {
        const QDate date = first.addDays(d);
        WriteDataFile(dat, Day(date));
        TZemlarExpertObjectPointDataFile file;
        file.Import(dat, EncodeDateTime(date, QTime(0, 0)), Object.ServerID, Object.ObjectNumber);
        file.SaveAs(local, file.ObjectDate(), Object.ServerID, Object.ObjectNumber);
    }
    QFile::remove(dat);
}

struct TRun {
    double Seconds = 0;
    double Cpu = 0;
    double System = 0;
    std::map<QString, double> StepCpu; // CPU seconds from each progress step to the next
    size_t Stages = 0;
    size_t Points = 0;
};

TRun Build(const QString &root, const QDate &first, int days)
{
    TZemlarExpertObjectFilter filter;
    filter.Defaults(0);
    const TZemlarExpertFilterBuilderRoute builder({root + "/local/", root + "/report/"});
    TZemlarExpertObjectStageArray stages;
    TZemlarExpertObjectPointArray points;
    std::map<QString, double> steps;
    QString step;
    double stepStart = 0;
    const auto progress = [&](int, int, const QString &comment, bool &) {
        if (comment.isEmpty() || comment.endsWith(QStringLiteral("...")) == false)
            return;
        const double now = CpuSeconds();
        if (!step.isEmpty())
            steps[step] += now - stepStart;
        step = comment;
        stepStart = now;
    };
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    const double s0 = SystemSeconds();
    builder.BuildPeriod(Object, EncodeDateTime(first, QTime(0, 0)), EncodeDateTime(first.addDays(days - 1), QTime(23, 59, 59)),
                        false, false, filter, true, stages, points, progress);
    return {Seconds(t0, Clock::now()), CpuSeconds() - c0, SystemSeconds() - s0, std::move(steps), stages.size(),
            points.size()};
}

// Best of the repeats, cold and warm.
std::pair<TRun, TRun> Measure(const char *name, int days, int repeats)
{
    QTemporaryDir dir;
    const QDate first(2012, 1, 1);
    const auto w0 = Clock::now();
    WriteDays(dir.path(), first, days);
    // The files on disk before the builds, so that their write-back does
    // not run (and stall the cache files' writes) during the measurement.
    ::sync();
    std::printf("%s: %d day files of %d points written and synced in %.1f s\n", name, days, PointsPerDay,
                Seconds(w0, Clock::now()));
    TRun cold, warm;
    cold.Seconds = warm.Seconds = 1e9;
    for (int r = 0; r < repeats; ++r) {
        QDir(dir.path() + "/report").removeRecursively();
        const TRun c = Build(dir.path(), first, days);
        const TRun w = Build(dir.path(), first, days);
        if (c.Seconds < cold.Seconds)
            cold = c;
        if (w.Seconds < warm.Seconds)
            warm = w;
    }
    std::printf("  cold %8.3f s, CPU %7.3f s, system %6.3f s  (read, build, cache write; %zu stages, %zu points)\n",
                cold.Seconds, cold.Cpu, cold.System, cold.Stages, cold.Points);
    for (const auto &[step, cpu] : cold.StepCpu)
        if (cpu >= 0.01)
            std::printf("       %7.3f s CPU  %s\n", cpu, step.toUtf8().constData());
    std::printf("  warm %8.3f s, CPU %7.3f s, system %6.3f s  (cache read; %.1fx faster, CPU %.1fx)   peak RSS %ld MB\n",
                warm.Seconds, warm.Cpu, warm.System, cold.Seconds / warm.Seconds, cold.Cpu / warm.Cpu,
                PeakRssMegabytes());
    return {cold, warm};
}

} // namespace

int main(int argc, char **argv)
{
    TuneHeapForDayFiles(); // as the client and zemlar-cli do
    bool monthOnly = false;
    int repeats = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--month-only") == 0)
            monthOnly = true;
        else
            repeats = std::max(1, std::atoi(argv[i]));
    }
    const auto [monthCold, monthWarm] = Measure("month", 31, repeats);
    std::printf("  target: month cold <= 2 s: %s; warm >= 10x faster: %s\n", monthCold.Seconds <= 2 ? "met" : "MISSED",
                monthCold.Seconds >= 10 * monthWarm.Seconds ? "met" : "MISSED");
    if (monthOnly)
        return 0;
    const auto [yearCold, yearWarm] = Measure("year", 365, repeats);
    std::printf("  target: year cold <= 12.5x month (%.1fx): %s; warm %.1fx month\n", yearCold.Seconds / monthCold.Seconds,
                yearCold.Seconds <= 12.5 * monthCold.Seconds ? "met" : "MISSED", yearWarm.Seconds / monthWarm.Seconds);
    return 0;
}
