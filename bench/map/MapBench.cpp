// map_bench [--seconds N] [--objects N] [--repeats N] [--no-live] [--no-track]
//
// The map pages in Qt WebEngine, served by TdmHTTPServer from a scratch map
// folder (pages, Leaflet, car marker pictures), the view shown above the
// object table as in the main window. Needs a display (xvfb-run).
//
// Live load: every second, ApplyObjectPosition for each object into the
// Google page after InitMapObjects and ShowAllCarMarkers. CPU per wall second
// of the client's main thread, the client process and the page processes
// (QtWebEngineProcess descendants), in percent of one core, next to the same
// figures with the page idle.
//
// Both call by call, as the bridge hands them, and in a TScriptBatch.
//
// Track drawing: N times AddPointToTrackBuffer(0, p, false), then
// RedrawCarTrack(0); wall time from the first call until the page answers a
// query made after them with the track's point count (checked), and until
// two more frames have been produced.

#include "common/PageEval.h"
#include "map/JavaScripts.h"
#include "map/MapPages.h"
#include "map/folder/MapFolder.h"
#include "map/markers/CarMarkerImage.h"
#include "map/server/TdmHTTPServer.h"
#include "map/web/WebScriptPage.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/MapPresentation.h"
#include "monitor/ObjectTableModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

using namespace zemlar;

namespace {

// Benchmarks the map pages in a real WebEngine view and reports CPU load and timing. TBench copies
// the pages and Leaflet into a scratch folder and serves them over local HTTP. It lays out the
// view above a table and routes every bridge script through a counting wrapper. RunLive feeds one
// position per object each second and compares Sample snapshots taken before and after; each
// snapshot combines clock_gettime, getrusage and /proc scans, and Figures turns the differences
// into percent of one core. RunTrack times track buffering and redrawing up to the page's answer.
// QApplication must exist before TBench, and Clock must be started before any Sample.
const QString PagesDir = QStringLiteral(ZEMLAR_SOURCE_DIR "/src/map/pages");
// TDateTime counts days, so one second is added as 1 / 86400 of a day.
constexpr double SecondsPerDay = 86400.0;

// ---- CPU accounting ------------------------------------------------------

double ThreadCpuSeconds()
{
    timespec ts{};
    // CPU time of the calling thread only. It is always called on the main thread, so it measures
    // that thread. Example: tv_sec 2 and tv_nsec 500000000 give 2.5 s.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // User plus system time of the whole process. The two microsecond parts are summed before
    // scaling, so a sum above 1000000 still comes out right.
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

QByteArray ReadSmallFile(const QString &path)
{
    QFile f(path);
    // /proc files report size 0, and readAll reads on to end of file regardless. A failed open
    // yields an empty array, which ParseStat rejects because it has no ')'.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return f.readAll();
}

struct TStat {
    long long Ppid = 0;
    long long Ticks = 0; // utime + stime
    // Stays false when the text cannot be parsed, for example when the process exited between
    // listing and reading.
    bool Valid = false;
};

// /proc/<pid>/stat: fields after the command name in parentheses.
TStat ParseStat(const QByteArray &text)
{
    TStat s;
    // The command name may hold spaces or ')', so the last ')' marks its end. The fields resume
    // two characters later, after ") ". f[0] is the state, f[1] the parent pid, and f[11] and
    // f[12] are utime and stime.
    const int close = text.lastIndexOf(')');
    if (close < 0)
        return s;
    const QList<QByteArray> f = text.mid(close + 2).split(' ');
    if (f.size() < 13)
        return s;
    s.Ppid = f[1].toLongLong();
    s.Ticks = f[11].toLongLong() + f[12].toLongLong();
    s.Valid = true;
    return s;
}

double TicksToSeconds(long long ticks)
{
    // Clock ticks per second, read once. With 100 ticks/s, 250 ticks give 2.5 s.
    static const double perSecond = double(sysconf(_SC_CLK_TCK));
    return double(ticks) / perSecond;
}

// The "--type=" of a Chromium child, or its command name.
QString ProcessKind(long long pid)
{
    // cmdline is NUL-separated, so "--type=renderer" comes out as "renderer"; mid(7) drops the
    // seven characters of "--type=". Without that argument, the comm name is used, trimmed of its
    // newline.
    const QList<QByteArray> args = ReadSmallFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
    for (const QByteArray &a : args)
        if (a.startsWith("--type="))
            return QString::fromLatin1(a.mid(7));
    return QString::fromLatin1(ReadSmallFile(QStringLiteral("/proc/%1/comm").arg(pid))).trimmed();
}

struct TUsage {
    QString Name;
    // Cumulative utime plus stime ticks at snapshot time; only differences between snapshots mean
    // anything.
    long long Ticks = 0;
};
using TSnapshot = std::map<long long, TUsage>;

// Every descendant of this process (the WebEngine zygote and its children).
TSnapshot ChildProcesses()
{
    std::map<long long, TStat> all;
    // Collects stat for every numeric /proc entry first, so the tree walk below needs no further
    // reads of stat.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        const long long pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        const TStat s = ParseStat(ReadSmallFile(QStringLiteral("/proc/%1/stat").arg(pid)));
        if (s.Valid)
            all[pid] = s;
    }
    TSnapshot out;
    // Depth-first walk from this process down through parent pids. A direct child of this process
    // is never found in out, so it is always named through ProcessKind.
    std::vector<long long> parents{getpid()};
    while (!parents.empty()) {
        const long long parent = parents.back();
        parents.pop_back();
        for (const auto &[pid, s] : all)
            if (s.Ppid == parent && !out.count(pid)) {
                // Zygote forks keep the zygote's command line.
                const auto p = out.find(parent);
                const bool forked = p != out.end() && p->second.Name == QStringLiteral("zygote");
                out[pid] = {forked ? QStringLiteral("renderer") : ProcessKind(pid), s.Ticks};
                parents.push_back(pid);
            }
    }
    return out;
}

TSnapshot OwnThreads()
{
    TSnapshot out;
    // One entry per thread id, named by comm. ByName later sums threads that share a name.
    const QStringList entries = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        const QString dir = QStringLiteral("/proc/self/task/") + e;
        const TStat s = ParseStat(ReadSmallFile(dir + QStringLiteral("/stat")));
        if (s.Valid)
            out[e.toLongLong()] = {QString::fromLatin1(ReadSmallFile(dir + QStringLiteral("/comm"))).trimmed(), s.Ticks};
    }
    return out;
}

// Seconds of CPU per name between two snapshots, busiest first.
std::vector<std::pair<QString, double>> ByName(const TSnapshot &before, const TSnapshot &after)
{
    std::map<QString, double> sums;
    for (const auto &[id, u] : after) {
        const auto b = before.find(id);
        // An id absent from before counts its full ticks, so a process born during the interval
        // contributes all its CPU. Ids only in before (exited) are dropped. Example at 100
        // ticks/s: two "renderer" processes gaining 30 and 20 ticks give renderer 0.5 s.
        sums[u.Name] += TicksToSeconds(u.Ticks - (b != before.end() ? b->second.Ticks : 0));
    }
    std::vector<std::pair<QString, double>> out(sums.begin(), sums.end());
    // Busiest first, which TopList relies on when it stops early.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    return out;
}

// Sum of the seconds, or of the percents once scaled.
double Total(const std::vector<std::pair<QString, double>> &list)
{
    double t = 0;
    for (const auto &e : list)
        t += e.second;
    return t;
}

struct TCpuSample {
    qint64 WallNs = 0;
    double MainThread = 0;
    double Process = 0;
    // Child processes and own threads in raw ticks, keyed by pid and tid.
    TSnapshot Children;
    TSnapshot Threads;
};

struct TCpuFigures {
    // Wall is in seconds; every other figure is in percent of one core once Figures has scaled it.
    double Wall = 0;
    double MainThread = 0; // percent of one core
    double Process = 0;
    double Pages = 0;
    std::vector<std::pair<QString, double>> PageKinds; // percent
    std::vector<std::pair<QString, double>> Threads;   // percent
};

QString Percent(double p)
{
    // Two decimals below 10, one above: 4.567 gives "4.57 %", 12.34 gives "12.3 %".
    return QString::number(p, 'f', p < 10 ? 2 : 1) + QStringLiteral(" %");
}

QString TopList(const std::vector<std::pair<QString, double>> &list, int count)
{
    QStringList parts;
    for (const auto &[name, p] : list) {
        // Stops after count entries or at the first entry under 0.05 %, since the list is sorted
        // busiest first. If nothing qualifies, the result is "none".
        if (int(parts.size()) == count || p < 0.05)
            break;
        parts << name + u' ' + Percent(p);
    }
    return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

// ---- the page ------------------------------------------------------------

// Counts the calls the bridge hands to the page.
class TCountingPage : public IScriptPage {
public:
    // Does not own inner; TBench keeps the adapter it wraps alive.
    explicit TCountingPage(IScriptPage *inner) : FInner(inner) {}
    bool IsLoaded() const override { return FInner->IsLoaded(); }
    void RunJavaScript(const QString &script) override
    {
        ++Calls;
        // Counts UTF-16 code units; RunLive multiplies by 2 to get bytes.
        Chars += script.size();
        FInner->RunJavaScript(script);
    }
    qint64 Calls = 0;
    qint64 Chars = 0;

private:
    IScriptPage *FInner;
};

[[noreturn]] void Fail(const QString &what)
{
    std::fprintf(stderr, "map_bench: %s\n", qPrintable(what));
    // Exits at once with status 1, without unwinding or closing the window.
    std::exit(1);
}

void Spin(int ms)
{
    // Runs a nested event loop rather than sleeping, so timers, page callbacks and painting keep
    // going during the wait.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class TBench {
public:
    TBench()
        : FBridge([this](const QString &mess, const QString &, int level) {
              // Every error-level message increments Errors, even while ErrorsExpected is set;
              // CheckBatchIsolation counts on this. Only the first five are printed, and only when
              // not expected.
              if (level == TJavaScripts::LogLevelError && ++Errors <= 5 && !ErrorsExpected)
                  std::fprintf(stderr, "page error: %s\n", qPrintable(mess.left(300)));
          })
    {
        if (!FDir.isValid())
            Fail(QStringLiteral("no scratch folder"));
        // The server serves straight from this folder, so pages and Leaflet must be in place
        // before it starts.
        for (const QString &name : MapPageFiles())
            if (!QFile::copy(PagesDir + u'/' + name, FDir.filePath(name)))
                Fail(QStringLiteral("cannot copy ") + name);
        try {
            CopyLeaflet(DefaultLeafletDir(), FDir.path() + u'/');
        } catch (const std::exception &e) {
            Fail(QString::fromUtf8(e.what()));
        }
        // Any server error ends the run through Fail.
        FPort = FServer.StartOnFreePort(FDir.path(), [](const QString &m) { Fail(m); });

        // The window owns the page. The adapter wraps the page and the counter wraps the adapter,
        // and the bridge talks only to the counter, so every script it sends is counted.
        FPage = new QWebEnginePage(&FWindow);
        FAdapter = std::make_unique<TWebScriptPage>(FPage, &FBridge);
        FCounter = std::make_unique<TCountingPage>(FAdapter.get());
        FBridge.Init(0, FCounter.get());

        // The main window's layout: the map above the object table.
        FView = new QWebEngineView(&FWindow);
        FView->setPage(FPage);
        Table = new QTableView(&FWindow);
        Table->verticalHeader()->hide();
        Table->verticalHeader()->setDefaultSectionSize(20);
        Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        Table->setSelectionMode(QAbstractItemView::NoSelection);
        FWindow.addWidget(FView);
        FWindow.addWidget(Table);
        // 500 pixels of height to the map and 200 to the table.
        FWindow.setSizes({500, 200});
        FWindow.resize(1024, 700);
        FWindow.show();
    }

    void MakeMarkers(const QList<int> &numbers)
    {
        if (MakeAllCarMarkerImages(FDir.path(), numbers).isEmpty())
            Fail(QStringLiteral("no car marker pictures written"));
    }

    void Load(const QString &page)
    {
        bool finished = false, ok = false;
        QEventLoop loop;
        // The loop is nested so the caller waits for loadFinished. It also quits after 60 s, and
        // finished then stays false.
        auto c = QObject::connect(FPage, &QWebEnginePage::loadFinished, &loop, [&](bool result) {
            finished = true;
            ok = result;
            loop.quit();
        });
        FPage->load(QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(page)));
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // Disconnected so that a later load cannot reach this loop once it is gone.
        QObject::disconnect(c);
        if (!finished || !ok)
            Fail(QStringLiteral("page did not load: ") + page);
        // The page must have loaded before the bridge is told to make its map, and the global map
        // is checked only afterwards.
        FBridge.InitMap(); // the Yandex page makes its map here
        if (!Eval(QStringLiteral("typeof map === 'object' && map !== null")).toBool())
            Fail(QStringLiteral("no map in ") + page);
    }

    // Answers after every call handed to the page before it.
    QVariant Eval(const QString &script, int timeoutMs = 300000)
    {
        // Gives a value or ends the run. The five-minute default leaves room for queues of 100000
        // track points.
        const std::optional<QVariant> value = testkit::EvalInPage(FPage, script, timeoutMs);
        if (!value)
            Fail(QStringLiteral("page did not answer: ") + script);
        return *value;
    }

    // Returns once the page has produced two more animation frames.
    void WaitFrames()
    {
        // The flag is set inside the second of two nested frame callbacks. The trailing 0 gives
        // Eval a plain value to return.
        Eval(QStringLiteral("window.BenchFrames=0;requestAnimationFrame(function(){"
                            "requestAnimationFrame(function(){window.BenchFrames=1;});});0"));
        QElapsedTimer t;
        t.start();
        // Polls roughly every millisecond until the flag is set, giving up after 60 s.
        while (Eval(QStringLiteral("window.BenchFrames")).toInt() != 1) {
            if (t.elapsed() > 60000)
                Fail(QStringLiteral("no frames"));
            Spin(1);
        }
    }

    TCpuSample Sample() const
    {
        TCpuSample s;
        // The /proc scans run before the counters are read.
        s.Children = ChildProcesses();
        s.Threads = OwnThreads();
        s.MainThread = ThreadCpuSeconds();
        s.Process = ProcessCpuSeconds();
        // Needs Clock started, as main does right after creating the bench.
        s.WallNs = Clock.nsecsElapsed();
        return s;
    }

    static TCpuFigures Figures(const TCpuSample &a, const TCpuSample &b)
    {
        TCpuFigures f;
        f.Wall = double(b.WallNs - a.WallNs) * 1e-9;
        // Scales seconds of CPU over the wall interval to percent of one core: 0.5 s of CPU over
        // 10 s wall gives k = 10, so 5 %.
        const double k = 100.0 / f.Wall;
        f.MainThread = (b.MainThread - a.MainThread) * k;
        f.Process = (b.Process - a.Process) * k;
        f.PageKinds = ByName(a.Children, b.Children);
        // The page total is summed from the raw seconds, then each kind is scaled.
        f.Pages = Total(f.PageKinds) * k;
        for (auto &e : f.PageKinds)
            e.second *= k;
        f.Threads = ByName(a.Threads, b.Threads);
        for (auto &e : f.Threads)
            e.second *= k;
        return f;
    }

    TJavaScripts &Bridge() { return FBridge; }
    QWebEnginePage *Page() const { return FPage; }
    const TCountingPage &Counter() const { return *FCounter; }

    int Errors = 0;
    bool ErrorsExpected = false;
    QTableView *Table = nullptr;
    QElapsedTimer Clock;

private:
    // Declared before the server and the bridge, so it is destroyed after them. FAdapter and
    // FCounter are destroyed before FWindow deletes the page they wrap.
    QTemporaryDir FDir;
    TdmHTTPServer FServer;
    int FPort = 0;
    TJavaScripts FBridge;
    QSplitter FWindow{Qt::Vertical};
    QWebEngineView *FView = nullptr;
    QWebEnginePage *FPage = nullptr;
    std::unique_ptr<TWebScriptPage> FAdapter;
    std::unique_ptr<TCountingPage> FCounter;
};

double Median(std::vector<double> v)
{
    // Empty gives 0. An even count takes the upper middle: {1, 2, 3, 4} gives 3. The vector is a
    // copy, so sorting leaves the caller's order alone.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- live load -----------------------------------------------------------

TGeoCoords ObjectPosition(int index, int second)
{
    // 25 columns of objects 0.02° apart, each driving east at about 45 km/h.
    return {55.5L + (index / 25) * 0.02L, 37.3L + (index % 25) * 0.02L + second * 0.0002L};
}

struct TLiveSetup {
    int Objects = MaxObjectAmount;
    int Seconds = 20;
    // Only the first run in main measures the idle page; main clears this before the batched run.
    bool Idle = true;
};

void RunLive(TBench &bench, const TLiveSetup &setup, bool batched)
{
    const int objects = setup.Objects;
    const int seconds = setup.Seconds;
    // The stored last activity is one second before start at the tick -1 position, so tick 0 is
    // already newer.
    const TDateTime start = QDateTimeToDateTime(QDateTime::currentDateTime());
    TApplicationOptions options;
    SetDefaultColumns(options);
    options.ObjectAmount = objects;
    options.CurrentObjectIndex = 0;
    for (int i = 0; i < objects; ++i) {
        // Numbers start at 1001, matching the marker pictures main writes.
        options.ObjectNumber[size_t(i)] = 1001 + i;
        options.ObjectNote[size_t(i)] = QStringLiteral("Машина %1").arg(i + 1);
        options.LastActivity[size_t(i)] = {ObjectPosition(i, -1), start - 1 / SecondsPerDay};
    }

    TObjectTableModel model;
    model.FillObjectGrid(options);
    // The model is local, so it is detached from the table at the end of this function.
    bench.Table->setModel(&model);
    TMapPresentation presentation(options, bench.Bridge(), &model, nullptr);

    bench.Load(QStringLiteral("map_google.html"));
    presentation.InitMapObjects();
    presentation.ShowAllCarMarkers();
    const int shown = bench.Eval(QStringLiteral("NormalCarMarker.filter(IsShown).length + "
                                                "FocusedCarMarker.filter(IsShown).length")).toInt();
    // Every object needs a shown marker, normal or focused, or the load figures would not cover
    // all of them.
    if (shown != objects)
        Fail(QStringLiteral("%1 markers shown, %2 expected").arg(shown).arg(objects));
    Spin(3000); // marker pictures and tiles settle

    if (setup.Idle) {
        const TCpuSample idle0 = bench.Sample();
        Spin(5000);
        const TCpuFigures idle = TBench::Figures(idle0, bench.Sample());
        std::printf("idle Google page with %d markers and the table (%.0f s): client main thread %s, "
                    "client process %s, page processes %s\n",
                    objects, idle.Wall, qPrintable(Percent(idle.MainThread)), qPrintable(Percent(idle.Process)),
                    qPrintable(Percent(idle.Pages)));
    }

    const TObjectStatus status;
    // Baselines, so that each run reports only its own calls, characters and errors.
    const qint64 calls0 = bench.Counter().Calls;
    const qint64 chars0 = bench.Counter().Chars;
    const int errors0 = bench.Errors;
    double applyCpu = 0;
    std::vector<double> applyMs, catchUpMs;
    QEventLoop loop;
    TCpuSample begin, end;
    qint64 t0 = 0;
    int tick = 0;
    std::function<void()> schedule;
    auto applySecond = [&] {
        const qint64 tickNs = bench.Clock.nsecsElapsed();
        const double c = ThreadCpuSeconds();
        {
            // The batch lives inside these braces, so its destruction, and whatever it sends then,
            // falls inside the timed CPU and wall span.
            std::unique_ptr<TScriptBatch> batch;
            if (batched)
                batch = std::make_unique<TScriptBatch>(bench.Bridge());
            for (int i = 0; i < objects; ++i) {
                const TCoordStamp stamp{ObjectPosition(i, tick), start + tick / SecondsPerDay};
                presentation.ApplyObjectPosition(options.ObjectNumber[size_t(i)], stamp, true, true, status, true);
            }
        }
        applyCpu += ThreadCpuSeconds() - c;
        applyMs.push_back(double(bench.Clock.nsecsElapsed() - tickNs) * 1e-6);
        // The page has caught up with this second once it answers.
        bench.Page()->runJavaScript(QStringLiteral("0"), [&catchUpMs, &bench, tickNs](const QVariant &) {
            catchUpMs.push_back(double(bench.Clock.nsecsElapsed() - tickNs) * 1e-6);
        });
        ++tick;
        schedule();
    };
    schedule = [&] {
        // Ticks are due at fixed offsets from t0, so a late tick does not push the later ones.
        // Tick 3 is due at t0 + 3 s; if the clock reads t0 + 3.2 s, waitMs is 0 and it fires at
        // once.
        const qint64 due = t0 + qint64(tick) * 1000000000LL;
        const int waitMs = int(std::max<qint64>(0, (due - bench.Clock.nsecsElapsed()) / 1000000));
        // After the last tick, one more timer at the next due time takes the closing sample, so
        // the interval spans seconds full seconds.
        if (tick < seconds)
            QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, applySecond);
        else
            QTimer::singleShot(waitMs, Qt::PreciseTimer, &loop, [&] {
                end = bench.Sample();
                loop.quit();
            });
    };
    begin = bench.Sample();
    t0 = begin.WallNs;
    schedule();
    // The lambdas capture locals by reference; this stays valid because exec blocks until the
    // closing sample quits the loop.
    loop.exec();
    const qint64 drain0 = bench.Clock.nsecsElapsed();
    // Drain is how long the page takes to answer after the closing sample, when every position
    // call has already been handed over.
    bench.Eval(QStringLiteral("0"));
    const double drainMs = double(bench.Clock.nsecsElapsed() - drain0) * 1e-6;
    const TCpuFigures live = TBench::Figures(begin, end);

    // The page holds the last positions.
    const int last = objects - 1;
    const double lng = bench.Eval(QStringLiteral("(NormalCarMarker[%1]||FocusedCarMarker[%1]).getLatLng().lng")
                                      .arg(last)).toDouble();
    // The last object's marker must sit within 1e-7° of where tick seconds-1 put it.
    const bool moved = std::abs(lng - double(ObjectPosition(last, seconds - 1).Longitude)) < 1e-7;
    // Reported, not checked.
    const int trackPoints = bench.Eval(QStringLiteral("TrackBuffer[0].length")).toInt();
    const qint64 calls = bench.Counter().Calls - calls0;
    const qint64 chars = bench.Counter().Chars - chars0;

    // Share of one core spent inside the apply calls alone, part of the main thread figure.
    const double applyShare = applyCpu * 100.0 / live.Wall;
    std::printf("live load %d objects/s, %d s, Google page, table shown, %s:\n", objects, seconds,
                batched ? "each second's positions in one TScriptBatch" : "one page call per bridge call");
    std::printf("  client main thread %s of one core (target <= 5 %%: %s), of which ApplyObjectPosition %s\n",
                qPrintable(Percent(live.MainThread)), live.MainThread <= 5.0 ? "met" : "MISSED",
                qPrintable(Percent(applyShare)));
    std::printf("  client process %s, page processes %s (%s)\n", qPrintable(Percent(live.Process)),
                qPrintable(Percent(live.Pages)), qPrintable(TopList(live.PageKinds, 4)));
    std::printf("  busiest client threads: %s\n", qPrintable(TopList(live.Threads, 5)));
    // Characters times 2 over 1024 gives KB of UTF-16 script per second.
    std::printf("  %.0f page calls/s (%.0f KB/s of script); one second's positions applied in median %.1f ms, "
                "max %.1f ms; page caught up after median %.0f ms, max %.0f ms; final drain %.0f ms\n",
                double(calls) / live.Wall, double(chars) * 2 / 1024 / live.Wall, Median(applyMs),
                applyMs.empty() ? 0.0 : *std::max_element(applyMs.begin(), applyMs.end()), Median(catchUpMs),
                catchUpMs.empty() ? 0.0 : *std::max_element(catchUpMs.begin(), catchUpMs.end()), drainMs);
    std::printf("  check: last object's marker at its last position: %s; track 0 points: %d; page errors: %d\n",
                moved ? "yes" : "NO", trackPoints, bench.Errors - errors0);
    std::fflush(stdout);
    // Detached before the local model is destroyed.
    bench.Table->setModel(nullptr);
}

// ---- track drawing -------------------------------------------------------

TGeoCoords TrackPoint(int i, int count)
{
    // f runs from 0 to just under 1. Latitude rises by 0.1°, while longitude swings 0.05° either
    // way on a sine of f*60, about 9.5 periods.
    const double f = double(i) / count;
    return {55.70L + 0.10L * f, 37.55L + 0.05L * std::sin(f * 60.0)};
}

void RunTrack(TBench &bench, const QString &page, const char *title, int repeats)
{
    bench.Load(page);
    TJavaScripts &js = bench.Bridge();
    // The view is set once per page, then track 0 is created in blue for all sizes and modes.
    js.MapCentering({55.75L, 37.575L});
    js.MapZooming(11);
    js.CreateCarTrack(0, QStringLiteral("0000FF"));
    bench.Eval(QStringLiteral("0"));
    Spin(1000);

    struct Size {
        int Points;
        double TargetSeconds;
    };
    // Four passes: call by call, then batched, each with 10000 and 100000 points and its own
    // target.
    for (const bool batched : {false, true})
        for (const Size size : {Size{10000, 0.5}, Size{100000, 3.0}}) {
            std::vector<double> done, painted, handed, handedCpu;
            for (int r = 0; r < repeats; ++r) {
                // Each repeat starts from an empty track, waits for two frames and then a further
                // 300 ms, so earlier drawing does not spill into the timing.
                js.ClearCarTrack(0);
                bench.Eval(QStringLiteral("0"));
                bench.WaitFrames();
                Spin(300);

                const qint64 t0 = bench.Clock.nsecsElapsed();
                const double c0 = ThreadCpuSeconds();
                {
                    std::unique_ptr<TScriptBatch> batch;
                    if (batched)
                        batch = std::make_unique<TScriptBatch>(js);
                    for (int i = 0; i < size.Points; ++i)
                        js.AddPointToTrackBuffer(0, TrackPoint(i, size.Points), false);
                    js.RedrawCarTrack(0);
                }
                // t1 - t0 is the client handing the calls, including batch teardown. t2 is when
                // the page has answered the count query, and t3 is after two more frames.
                const qint64 t1 = bench.Clock.nsecsElapsed();
                handedCpu.push_back(ThreadCpuSeconds() - c0);
                const QString counts =
                    bench.Eval(QStringLiteral("TrackBuffer[0].length + ',' + CarTrack[0].getLatLngs().length"))
                        .toString();
                const qint64 t2 = bench.Clock.nsecsElapsed();
                bench.WaitFrames();
                const qint64 t3 = bench.Clock.nsecsElapsed();
                const QString expected = QStringLiteral("%1,%1").arg(size.Points);
                // The buffer and the drawn polyline must both hold exactly the number of points
                // sent.
                if (counts != expected)
                    Fail(QStringLiteral("%1: page has %2 points, %3 expected").arg(page, counts, expected));
                handed.push_back(double(t1 - t0) * 1e-9);
                done.push_back(double(t2 - t0) * 1e-9);
                painted.push_back(double(t3 - t0) * 1e-9);
            }
            const double best = *std::min_element(done.begin(), done.end());
            // The target is judged on the median, not the best.
            const double median = Median(done);
            std::printf("track %6d points, %s page, %s: page done in %.3f s median, %.3f s best of %d "
                        "(target <= %.1f s: %s); with two frames %.3f s; client handing the calls %.3f s "
                        "(%.3f s CPU); point counts checked\n",
                        size.Points, title, batched ? "in TScriptBatch" : "call by call  ", median, best, repeats,
                        size.TargetSeconds, median <= size.TargetSeconds ? "met" : "MISSED", Median(painted),
                        Median(handed), Median(handedCpu));
            std::fflush(stdout);
        }
    js.ClearCarTrack(0);
    bench.Eval(QStringLiteral("0"));
}

// A call that throws inside a batch leaves the others to run and is reported.
void CheckBatchIsolation(TBench &bench)
{
    TJavaScripts &js = bench.Bridge();
    js.ClearCarTrack(0);
    const int errors0 = bench.Errors;
    // Suppresses printing of the expected error; it is still counted.
    bench.ErrorsExpected = true;
    {
        TScriptBatch batch(js);
        js.AddPointToTrackBuffer(MaxObjectAmount + 5, TrackPoint(0, 1), false); // no such track: throws
        js.AddPointToTrackBuffer(0, TrackPoint(0, 1), false);
    }
    const int points = bench.Eval(QStringLiteral("TrackBuffer[0].length")).toInt();
    const int errors = bench.Errors - errors0;
    bench.ErrorsExpected = false;
    std::printf("check: batch with a failing call: %d point(s) added after it (1 expected), %d error(s) "
                "reported (1 expected)\n",
                points, errors);
    if (points != 1 || errors != 1)
        Fail(QStringLiteral("batch isolation check failed"));
    // The expected error is removed from the count, so main's exit status reflects only unexpected
    // page errors.
    bench.Errors = errors0;
    js.ClearCarTrack(0);
}

} // namespace

int main(int argc, char **argv)
{
    TLiveSetup setup;
    int repeats = 3;
    bool live = true, track = true;
    for (int i = 1; i < argc; ++i) {
        // An option that needs a value but comes last falls through to usage and exit code 2.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--seconds") && hasValue)
            setup.Seconds = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--objects") && hasValue)
            setup.Objects = std::clamp(std::atoi(argv[++i]), 1, MaxObjectAmount);
        else if (!std::strcmp(argv[i], "--repeats") && hasValue)
            repeats = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--no-live"))
            live = false;
        else if (!std::strcmp(argv[i], "--no-track"))
            track = false;
        else {
            std::fprintf(stderr, "usage: map_bench [--seconds N] [--objects N] [--repeats N] [--no-live] "
                                 "[--no-track]\n");
            return 2;
        }
    }
    // WebEngine wants shared GL contexts before the application exists; as
    // root its sandbox cannot start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Set only when running as root and the variable is not already set, before QApplication
    // starts WebEngine.
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    // Widgets need the application, so the bench comes after it.
    TBench bench;
    bench.Clock.start();
    if (live) {
        QList<int> numbers;
        for (int i = 0; i < setup.Objects; ++i)
            numbers << 1001 + i;
        // Marker pictures are needed only for the live runs.
        bench.MakeMarkers(numbers);
        RunLive(bench, setup, false);
        // The idle page was measured in the first run; the batched run skips it.
        setup.Idle = false;
        RunLive(bench, setup, true);
    }
    if (track) {
        RunTrack(bench, QStringLiteral("map_google.html"), "Google", repeats);
        CheckBatchIsolation(bench);
        RunTrack(bench, QStringLiteral("map_yandex.html"), "Yandex", repeats);
    }
    // Any page error left counted makes the exit status 1.
    return bench.Errors ? 1 : 0;
}
