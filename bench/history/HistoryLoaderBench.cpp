// bench_history_loader [repeats]: a week's span request ("За неделю") whose
// day files are all present already, against the stand-in archive on a
// loopback port: the list over FTP, unpacking it and checking the local
// sizes. Prints the first (fetching) request, then the best and median of
// the repeated ones. Target: well under 1 s.
#include "common/ArchiveServer.h"
#include "common/TempEnv.h"
#include "history/loader/HistoryLoader.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/OptionsStore.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zemlar;
using Clock = std::chrono::steady_clock;

namespace {

double Since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    testkit::TempXdg xdg;
    testkit::ArchiveServer archive;
    const QDate today(2026, 5, 7);
    for (int d = 7; d >= 0; --d)
        archive.AddDayFile(12, today.addDays(-d), 20000); // about 1 MB a day
    if (!archive.Start()) {
        std::fprintf(stderr, "the stand-in archive did not start\n");
        return 1;
    }

    TOptionsStore store(xdg.Path() + "/Zemlar_2011_Personal.ini");
    TApplicationOptions options = GetDefaultOptions();
    options.DemoMode = false;
    options.ObjectNumber[0] = 12;
    options.ServerIP = QStringLiteral("127.0.0.1");
    options.ArchivesServerPort = archive.Port();
    options.AutoLoadIndex = 5; // "За неделю"
    options.AutoLoadTrack = true;
    store.SaveOptionsToIniFile(options, true);

    THistoryLoader loader(store, xdg.Path() + "/app/");
    loader.SetClock([&] { return QDateTimeToDateTime(QDateTime(today, QTime(12, 0))); });
    auto request = [&] {
        const auto start = Clock::now();
        const TLoadHistoryOptions result = loader.RunAutomatic(0);
        const double ms = Since(start);
        if (!result.DataIsValid || result.HistoryFileAmount != 8) {
            std::fprintf(stderr, "the request failed\n");
            std::exit(1);
        }
        return ms;
    };

    std::printf("a week of day files (8 files, %lld bytes each) over loopback FTP\n",
                qlonglong(QFileInfo(archive.Root() + "/12/20260507.dat").size()));
    std::printf("first request (fetches all):        %8.1f ms\n", request());
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i)
        times.push_back(request());
    std::sort(times.begin(), times.end());
    std::printf("files present, list and checks:     best %6.1f ms  median %6.1f ms  (%d runs; target < 1000 ms)\n",
                times.front(), times[times.size() / 2], repeats);
    return 0;
}
