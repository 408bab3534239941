// history_display_bench [repeats]
//
// "Загрузить" in the main window, as the user does it, for a week whose day
// files are already present: the click on "Применить" (span "За неделю") of
// "Загрузка трека" until the page has drawn the track (it answers a query
// made after the last call with the track's length, and produces two more
// frames). The list comes over loopback FTP from the stand-in archive, the
// day files are checked, read and built with thinning, and the history is
// drawn in the real page. Needs a display (xvfb-run).
//
// Prints the first run (which fetches every file) and the median and best of
// the repeated ones, split into: list request (click to the first check
// text), checks (to the end of the load), window closing, build, display
// (the calls handed to the page) and the page (until it has drawn them).
// Target: at most 1 s from the click to the drawn track.

#include "common/ArchiveServer.h"
#include "common/PageEval.h"
#include "common/StandinSession.h"
#include "common/TempEnv.h"
#include "history/loader/HistoryLoader.h"
#include "history/loader/LoadHistoryForm.h"
#include "monitor/MainForm.h"
#include "monitor/MonitorController.h"
#include "monitor/MonitorWindows.h"
#include "monitor/OptionsStore.h"
#include "shell/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace zemlar;

namespace {

constexpr int ObjectNumber = 12;
constexpr int RecordsPerDay = 20000; // one point every 2 s from 8:00, about 1 MB
constexpr int DriveSeconds = 1500;   // 36 km/h, then a parking
constexpr int ParkSeconds = 900;

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "history_display_bench: %s\n", what);
    std::exit(1);
}

// Days of drives and parkings, the position carried over from day to day.
void WriteWeek(const testkit::ArchiveServer &archive, const QDate &today)
{
    const QString folder = archive.Root() + QStringLiteral("/%1/").arg(ObjectNumber);
    QDir().mkpath(folder);
    long double latitude = 55.75L * 60, longitude = 37.62L * 60;
    for (int d = 7; d >= 0; --d) {
        const QDate date = today.addDays(-d);
        const TDateTime start = QDateTimeToDateTime(QDateTime(date, QTime(8, 0)));
        std::vector<TDataFileRecord> day;
        day.reserve(RecordsPerDay);
        for (int i = 0; i < RecordsPerDay; ++i) {
            const int second = 2 * i;
            const int phase = second % (DriveSeconds + ParkSeconds);
            if (phase < DriveSeconds) {
                // 20 m every 2 s, turning every cycle.
                if ((second / (DriveSeconds + ParkSeconds)) % 2)
                    longitude += 20 / 1044.0L;
                else
                    latitude += 20 / 1855.0L;
            }
            QByteArray status(12, '\0');
            status[4] = char(phase < DriveSeconds ? 8 : 0);
            day.push_back({start + second / 86400.0, latitude, longitude, status});
        }
        WriteDataFile(folder + date.toString("yyyyMMdd") + ".dat", day);
    }
}

struct TRun {
    double List = 0, Checks = 0, Close = 0, Build = 0, Display = 0, Page = 0, Total = 0;
    int TrackPoints = 0, Parkings = 0, Files = 0;
};

class TBench {
public:
    TBench(TMainForm &form) : FForm(form)
    {
        auto *window = form.findChild<TLoadHistoryForm *>();
        if (!window)
            Fail("no window \"Загрузка трека\"");
        FWindow = window;
        FLoader = window->findChild<THistoryLoader *>();
        if (!FLoader)
            Fail("no history loader");
        FClock.start();
        QObject::connect(FLoader, &THistoryLoader::infoTextChanged, [this](const QString &text) {
            if (FListAt < 0 && FApplyAt >= 0 && text.startsWith(QStringLiteral(" Проверка")))
                FListAt = Now();
        });
        QObject::connect(FLoader, &THistoryLoader::loadFinished, [this](bool) { FLoadedAt = Now(); });
        QObject::connect(&form.Controller(), &TMonitorController::busyChanged, [this](bool busy) {
            FBusy.push_back(Now());
            (void)busy;
        });
    }

    TRun Run()
    {
        FApplyAt = FListAt = FLoadedAt = -1;
        FBusy.clear();
        bool applied = false;
        auto *poll = new QTimer;
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, [this, poll, &applied] {
            if (QApplication::activeModalWidget() != FWindow || !FWindow->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            QRadioButton *week = FWindow->SpanRadioButton(5);
            QTest::mouseClick(week, Qt::LeftButton, {}, QPoint(8, week->height() / 2));
            FApplyAt = Now();
            QTest::mouseClick(FWindow->AbplayButton(), Qt::LeftButton);
            applied = true;
        });
        poll->start();
        auto *load = FForm.findChild<QPushButton *>(QStringLiteral("LoadTrackButton"));
        if (!load || !load->isEnabled())
            Fail("\"Загрузить\" is not there");
        QTest::mouseClick(load, Qt::LeftButton); // returns once the history is handed to the page
        const double handed = Now();
        if (!applied || FListAt < 0 || FLoadedAt < 0 || FBusy.size() != 4)
            Fail("the load did not run through");
        QWebEnginePage *page = FForm.WebBrowser()->page();
        const auto eval = [page](const QString &script) {
            const std::optional<QVariant> value = testkit::EvalInPage(page, script, 120000);
            if (!value)
                Fail("the page did not answer");
            return *value;
        };
        while (FForm.Controller().JavaScripts().PendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        TRun run;
        run.TrackPoints = eval(QStringLiteral("TrackBuffer[0].length")).toInt();
        eval(QStringLiteral("window.BenchFrames=0;requestAnimationFrame(function(){"
                            "requestAnimationFrame(function(){window.BenchFrames=1;});});0"));
        while (eval(QStringLiteral("window.BenchFrames")).toInt() != 1)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const double settled = Now();
        run.Parkings = eval(QStringLiteral("ParkingMarker.filter(function(m){return m && map.hasLayer(m);}).length")).toInt();
        run.List = FListAt - FApplyAt;
        run.Checks = FLoadedAt - FListAt;
        run.Close = FBusy[0] - FLoadedAt;
        run.Build = FBusy[1] - FBusy[0];
        run.Display = handed - FBusy[1];
        run.Page = settled - handed;
        run.Total = settled - FApplyAt;
        return run;
    }

private:
    double Now() const { return double(FClock.nsecsElapsed()) / 1e6; }

    TMainForm &FForm;
    TLoadHistoryForm *FWindow = nullptr;
    THistoryLoader *FLoader = nullptr;
    QElapsedTimer FClock;
    double FApplyAt = -1, FListAt = -1, FLoadedAt = -1;
    std::vector<double> FBusy; // build on, off; display on, off
};

void Print(const char *label, const TRun &r)
{
    std::printf("%-9s total %7.1f ms | list %6.1f  checks %6.1f  close %5.1f  build %6.1f  display %6.1f  page %6.1f\n",
                label, r.Total, r.List, r.Checks, r.Close, r.Build, r.Display, r.Page);
}

double Median(std::vector<TRun> runs, double TRun::*field)
{
    std::sort(runs.begin(), runs.end(), [field](const TRun &a, const TRun &b) { return a.*field < b.*field; });
    return runs[runs.size() / 2].*field;
}

} // namespace

int main(int argc, char **argv)
{
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    testkit::TempXdg xdg;
    QApplication app(argc, argv);

    standin::TServer server(testkit::QuietServerConfig({ObjectNumber}));
    if (!server.Start())
        Fail("the stand-in server did not start");
    testkit::ArchiveServer archive;
    WriteWeek(archive, QDate::currentDate());
    if (!archive.Start())
        Fail("the stand-in archive did not start");

    TApplicationOptions options = GetDefaultOptions();
    options.DemoMode = false;
    options.ServerIP = QStringLiteral("127.0.0.1");
    options.DataServerPort = server.Port();
    options.ArchivesServerPort = archive.Port();
    options.Login = options.Password = testkit::Account;
    options.ObjectAmount = 1;
    options.ObjectNumber[0] = ObjectNumber;
    options.ObjectNote[0] = QStringLiteral("Машина 12");
    {
        TOptionsStore store;
        store.SaveOptionsToIniFile(options, true);
        store.Flush();
    }
    QStringList boxes;
    SetMessageBoxHook([&boxes](const TMessageBoxRequest &r) {
        boxes << r.caption + ": " + r.text;
        return int(mrOk);
    });

    TMainForm form;
    WireMonitorWindows(form);
    form.resize(1100, 760);
    form.show();
    QElapsedTimer wait;
    wait.start();
    while (!(form.Controller().ProgramIsStarted() && form.Controller().Session().IsAutorised() &&
             form.Controller().JavaScripts().PendingCount() == 0 && !form.WebBrowser()->page()->isLoading())) {
        if (wait.elapsed() > 60000)
            Fail("the main window did not start");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    TBench bench(form);
    std::printf("a week (8 day files of %d points, %lld bytes each) of object %d over loopback FTP\n",
                RecordsPerDay, qlonglong(QFileInfo(archive.Root() + "/12/" + QDate::currentDate().toString("yyyyMMdd") + ".dat").size()),
                ObjectNumber);
    const TRun first = bench.Run();
    Print("first", first);
    std::printf("          (fetches the files: %d transfers)\n", int(archive.Sent().size()));
    std::vector<TRun> runs;
    for (int i = 0; i < repeats; ++i)
        runs.push_back(bench.Run());
    TRun median;
    median.Total = Median(runs, &TRun::Total);
    median.List = Median(runs, &TRun::List);
    median.Checks = Median(runs, &TRun::Checks);
    median.Close = Median(runs, &TRun::Close);
    median.Build = Median(runs, &TRun::Build);
    median.Display = Median(runs, &TRun::Display);
    median.Page = Median(runs, &TRun::Page);
    TRun best = *std::min_element(runs.begin(), runs.end(), [](const TRun &a, const TRun &b) { return a.Total < b.Total; });
    Print("median", median);
    Print("best", best);
    std::printf("drawn: %d track points, %d parking markers; files present: %d runs, target <= 1000 ms: %s\n",
                runs.back().TrackPoints, runs.back().Parkings, repeats, median.Total <= 1000 ? "met" : "NOT met");
    for (const QString &box : boxes)
        std::printf("box: %s\n", qPrintable(box));
    SetMessageBoxHook(nullptr);
    return boxes.isEmpty() ? 0 : 1;
}
