// The two map pages driven through the bridge in a real browser page: track
// buffer limits per variant and object texts that must stay text.

#include "common/PageEval.h"
#include "common/Screenshots.h"
#include "map/JavaScripts.h"
#include "map/MapPages.h"
#include "map/MapSettings.h"
#include "map/folder/MapFolder.h"
#include "map/server/TdmHTTPServer.h"
#include "map/web/WebScriptPage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>

using namespace zemlar;

namespace {

// Qt WebEngine wants shared GL contexts before the application object exists.
const bool SharedContexts = [] {
    // The lambda runs when this constant is initialized, during static initialization and before
    // the test runner creates the application object; the bool exists only so the call has a
    // variable to initialize.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    return true;
}();

// Records the page's alerts instead of showing them.
class TestPage : public QWebEnginePage {
public:
    // Each alert text the page raised, oldest first; tests check its size to require exactly one
    // alert or none.
    QStringList Alerts;

protected:
    // Replaces the default alert dialog, so an alert only adds its text to Alerts and the test
    // goes on without waiting for a user.
    void javaScriptAlert(const QUrl &, const QString &msg) override { Alerts << msg; }
};

// Turns a script result into std::string so gtest prints both sides readably; the invalid QVariant
// that Eval returns on failure gives an empty string.
std::string Str(const QVariant &value)
{
    return value.toString().toStdString();
}

// One page under test: File names the page under src/map/pages, and TrackBufferMaxLength is the
// track limit the page is expected to keep. The value 10000 also tells the tests and PageName
// which of the two pages runs.
struct PageCase {
    const char *File;
    int TrackBufferMaxLength;
};

// The page's file name instead of raw bytes in test listings.
[[maybe_unused]] void PrintTo(const PageCase &c, std::ostream *os) { *os << c.File; }

// A loopback HTTP server that answers each request as late as the test
// says, chosen by the path and by how often that path was asked for.
class DelayedHttpServer {
public:
    // What the server sends for one request: after DelayMs milliseconds, a 200 response with Type
    // as its Content-Type and Body as its content.
    struct Answer {
        int DelayMs = 0;
        QByteArray Type;
        QByteArray Body;
    };
    using TAnswers = std::function<Answer(const QString &path, int count)>;

    // Listens on a loopback port the system picks, and hands each accepted connection to Serve. A
    // failed listen is reported only through IsListening, so callers check it before use.
    explicit DelayedHttpServer(TAnswers answers) : FAnswers(std::move(answers))
    {
        // Draining until nextPendingConnection returns null takes every waiting connection at this
        // signal, so none is left unserved if several are queued together.
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = FServer.nextPendingConnection())
                Serve(socket);
        });
        // With no port given, the system chooses a free one; Url reads it back through serverPort.
        FServer.listen(QHostAddress::LocalHost);
    }

    bool IsListening() const { return FServer.isListening(); }
    QUrl Url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(FServer.serverPort()).arg(path));
    }

private:
    // Gathers a request's bytes until the empty line that ends its headers, then answers once
    // after the chosen delay and closes the connection. Request bodies are never read.
    void Serve(QTcpSocket *socket)
    {
        // The server becomes the socket's parent, so sockets are destroyed with the server object.
        socket->setParent(&FServer);
        // Held by a shared pointer so the buffer outlives Serve and persists across the several
        // readyRead calls one request may take.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // Headers may arrive in pieces; nothing is parsed until the blank line has been seen.
            if (!request->contains("\r\n\r\n"))
                return;
            // The target is the request line's second space-separated word, e.g.
            // "/search?format=jsonv2&q=x" from "GET /search?format=jsonv2&q=x HTTP/1.1"; the query
            // stays in the target kept in Targets.
            const QByteArray target = request->left(request->indexOf("\r\n")).split(' ').value(1);
            Targets << target;
            QString path = QString::fromLatin1(target);
            // Drops the leading slash and any query: in "/search?q=x" the '?' is at 7, so mid(1,
            // 6) gives "search"; with no '?' mid(1, -1) keeps the rest, so "/map.html" gives
            // "map.html".
            path = path.mid(1, path.indexOf(u'?') < 0 ? -1 : path.indexOf(u'?') - 1);
            // Cleared so that bytes arriving later on this socket are read as a new request and do
            // not match the old header end again.
            request->clear();
            // Counts are kept per path and start at 1, so the first request for "search" passes
            // count 1 and the second passes 2.
            const Answer answer = FAnswers(path, ++FCounts[path]);
            // The socket is the timer's context object, so the reply is skipped if the socket is
            // destroyed before the delay ends.
            QTimer::singleShot(answer.DelayMs, socket, [socket, answer] {
                // Content-Length and Connection: close tell the client where the body ends.
                // no-store keeps the browser from answering a repeated request from its cache,
                // which would hide it from Targets and from the counts.
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.Type + "\r\nContent-Length: " +
                              QByteArray::number(answer.Body.size()) +
                              "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + answer.Body);
                socket->disconnectFromHost();
            });
        });
    }

public:
    // Raw targets with their queries, so a test can read back the parameters the page sent.
    QList<QByteArray> Targets; // every request target, in order

private:
    QTcpServer FServer;
    TAnswers FAnswers;
    // Requests seen so far for each path; the answer function receives this count.
    QHash<QString, int> FCounts;
};

// Polls done, processing events in slices of up to 20 ms between checks, and returns false once
// more than timeoutMs has passed without it becoming true. Because events keep flowing, page
// loads, network replies and script results can arrive while it waits.
bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Copies one page and the common page script into a temporary folder, opens it in a shown view
// wired to the bridge and, unless a subclass says otherwise, starts the map. Subclasses change
// what is copied and how the page is reached through WithLeaflet, SettingsScript and Served.
class MapPageTest : public ::testing::TestWithParam<PageCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        const QString name = QString::fromLatin1(GetParam().File);
        // Each page needs the shared script beside it; a failed copy stops setup at once.
        for (const QString &file : {name, CommonPageScriptFile})
            ASSERT_TRUE(QFile::copy(QStringLiteral(ZEMLAR_SOURCE_DIR "/src/map/pages/") + file, FDir.filePath(file)));
        // A settings file is written only when the hook returns text; with an empty script the
        // page runs on its own defaults.
        if (const QString script = SettingsScript(); !script.isEmpty()) {
            QFile settings(FDir.filePath(MapSettingsFileName));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
            ASSERT_GT(settings.write(script.toUtf8()), 0);
        }
        // The library files are copied next to the page; the offline fixture skips this, so the
        // page finds no library.
        if (WithLeaflet()) {
            ASSERT_NO_THROW(CopyLeaflet(DefaultLeafletDir(), FDir.path() + u'/'));
        }

        // The log callback keeps only error-level messages. Most tests end by requiring FErrors to
        // be empty, so any failure the page reports to the bridge fails them.
        FBridge = std::make_unique<TJavaScripts>([this](const QString &mess, const QString &, int level) {
            if (level == TJavaScripts::LogLevelError)
                FErrors << mess;
        });
        FPage = std::make_unique<TestPage>();
        // The adapter receives raw pointers to the page and the bridge; TearDown destroys it
        // before the page.
        FAdapter = std::make_unique<TWebScriptPage>(FPage.get(), FBridge.get());
        // A shown view gives the map a size, so it has a visible area.
        FView = std::make_unique<QWebEngineView>();
        FView->setPage(FPage.get());
        FView->resize(800, 600);
        FView->show();
        // The bridge is bound to the adapter before any load starts, so calls made later go
        // through it.
        FBridge->Init(0, FAdapter.get());

        // By default the page is opened from the temporary folder as a file URL.
        QUrl url = QUrl::fromLocalFile(FDir.filePath(name));
        if (Served()) {
            // Only served fixtures start the map server. It uses the temporary folder as its root
            // on a free port and drops its log messages, and the URL then names the page on that
            // port.
            FServer = std::make_unique<TdmHTTPServer>();
            const int port = FServer->StartOnFreePort(FDir.path(), [](const QString &) {});
            ASSERT_GT(port, 0);
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name));
        }
        // The spy is made before load is called, so a load that finishes quickly is still
        // recorded.
        QSignalSpy loaded(FPage.get(), &QWebEnginePage::loadFinished);
        FPage->load(url);
        ASSERT_TRUE(loaded.wait(60000));
        // The load must have reported success, not just finished; the first argument of the first
        // signal carries that result.
        ASSERT_TRUE(loaded.first().first().toBool());
        // The adapter must also consider the document loaded. Otherwise later bridge calls would
        // be held back, as the late-load test shows with PendingCount.
        ASSERT_TRUE(FAdapter->IsLoaded());
        // Without the library there is nothing to start; the offline tests call InitMap themselves
        // to see how the page gives up.
        if (!WithLeaflet())
            return;
        // Checks that the library's global L exists before InitMap, so a failed library copy shows
        // up here rather than as a page error.
        ASSERT_EQ(Str(Eval(QStringLiteral("typeof L"))), "object");
        FBridge->InitMap();
        // After InitMap the page must not have taken its offline path, and it must have raised no
        // alert.
        ASSERT_EQ(Eval(QStringLiteral("InternetIsUnavailable")).toBool(), false);
        ASSERT_TRUE(FPage->Alerts.isEmpty());
    }

    // Hooks read during SetUp: the library, an optional settings script, and HTTP serving. Each
    // can be overridden separately.
    virtual bool WithLeaflet() const { return true; }
    virtual QString SettingsScript() const { return {}; }
    // Served by the map server over HTTP, as the window has it, instead of
    // read from the folder.
    virtual bool Served() const { return false; }

    void TearDown() override
    {
        // Adapter first, then view, then page: the view shows a page it does not own, and the
        // adapter was given the page's address. The bridge and the folder go later, with the
        // fixture's members.
        FAdapter.reset();
        FView.reset();
        FPage.reset();
        FServer.reset();
    }

    // Runs after every call handed to the page before it, so it also waits
    // for them.
    QVariant Eval(const QString &script)
    {
        // Waits up to 60 seconds. A missing result is a non-fatal failure naming the script and
        // yields an invalid QVariant, so the caller's own check fails as well.
        const std::optional<QVariant> value = testkit::EvalInPage(FPage.get(), script, 60000);
        EXPECT_TRUE(value) << script.toStdString();
        return value.value_or(QVariant());
    }

    void Spin(int ms)
    {
        // A local event loop for ms milliseconds lets timers, painting and page events go on,
        // where a plain sleep would stop them.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // A user's click at a point of the view, not a double click with the one before.
    void Click(const QPoint &at)
    {
        // Mouse and key events go to the view's focus proxy, the widget that takes input for the
        // web content.
        QWidget *input = FView->focusProxy();
        ASSERT_NE(input, nullptr);
        // The pause keeps this click out of the double-click interval of an earlier one, and the
        // move lets the page see the pointer arrive before the button.
        Spin(600);
        QTest::mouseMove(input, at);
        Spin(100);
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, at);
        // A trivial script at the end waits until the page has handled what was queued before it,
        // so the click's effects are in place when Click returns.
        Eval(QStringLiteral("0"));
    }

    // The centre of the page element the selector finds, in view coordinates.
    QPoint ElementCentre(const QString &selector)
    {
        // The selector is placed inside a double-quoted script string, so it must not contain
        // double quotes. If no element matches, the script throws, Eval fails, and the result
        // below is QPoint().
        const QStringList xy =
            Eval(QStringLiteral("(function(){var r=document.querySelector(\"%1\").getBoundingClientRect();"
                                "return Math.round(r.left+r.width/2)+','+Math.round(r.top+r.height/2);})()")
                     .arg(selector))
                .toString()
                .split(u',');
        // Anything but two parts, as after a failed script, gives (0, 0).
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
    }

    // Types the text as key presses on the view, as a keyboard does.
    void Type(const QString &text)
    {
        QWidget *input = FView->focusProxy();
        // Each character is sent as a press and release whose key code is its upper-case form and
        // whose text is the character itself, so Cyrillic letters and spaces reach the field as
        // typed text.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, input, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
        // Waits until the page has taken every key event sent before it.
        Eval(QStringLiteral("0"));
    }

    // Uses the page's own projection, so the pixel follows the current zoom and centre; the map's
    // centre comes out near (400, 300) in the 800×600 view.
    QPoint PointOf(double lat, double lng)
    {
        const QStringList xy = Eval(QStringLiteral("(function(){var p=map.latLngToContainerPoint([%1,%2]);"
                                                   "return Math.round(p.x)+','+Math.round(p.y);})()")
                                        .arg(lat, 0, 'f', 6)
                                        .arg(lng, 0, 'f', 6))
                                   .toString()
                                   .split(u',');
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
    }

    // Removed together with everything copied into it when the fixture is destroyed.
    QTemporaryDir FDir;
    // Set only when Served is true; otherwise the page is read from the folder.
    std::unique_ptr<TdmHTTPServer> FServer;
    QStringList FErrors;
    std::unique_ptr<TJavaScripts> FBridge;
    std::unique_ptr<TestPage> FPage;
    std::unique_ptr<TWebScriptPage> FAdapter;
    std::unique_ptr<QWebEngineView> FView;
};

// Three runs on one track, each from a cleared track: 10001 checked points are cut to the page's
// limit, unchecked ones are all kept, and a run shorter than the limit is left whole.
TEST_P(MapPageTest, TrackBufferKeepsItsLimitOnlyWhenAsked)
{
    const int limit = GetParam().TrackBufferMaxLength;
    struct Case {
        bool CheckMaxLength;
        int Points;
        int Expected;
    };
    const Case cases[] = {
        {true, 10001, limit},
        {false, 10001, 10001},
        {true, 5, 5},
    };
    // The track is created once and cleared before each case, so every case starts from an empty
    // buffer.
    FBridge->CreateCarTrack(0, QStringLiteral("0000FF"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.CheckMaxLength ? "checked" : "unchecked");
        FBridge->ClearCarTrack(0);
        // Point i lies at latitude i × 0.0001, so the latitude of the first kept point shows how
        // many were dropped.
        for (int i = 0; i < c.Points; ++i)
            FBridge->AddPointToTrackBuffer(0, TGeoCoords{i * 0.0001L, 37.5L}, c.CheckMaxLength);
        FBridge->RedrawCarTrack(0);
        EXPECT_EQ(Eval(QStringLiteral("TrackBuffer[0].length")).toInt(), c.Expected);
        // The drawn line must match the buffer after the redraw, not just the buffer itself.
        EXPECT_EQ(Eval(QStringLiteral("CarTrack[0].getLatLngs().length")).toInt(), c.Expected);
        // The oldest points are the ones dropped: the newest stays last.
        const int firstKept = c.Points - c.Expected;
        EXPECT_NEAR(Eval(QStringLiteral("TrackBuffer[0][0].lat")).toDouble(), firstKept * 0.0001, 1e-9);
        EXPECT_NEAR(Eval(QStringLiteral("TrackBuffer[0][TrackBuffer[0].length-1].lat")).toDouble(),
                    (c.Points - 1) * 0.0001, 1e-9);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// A history display adds its points without the limit; the live points after
// it bring the track back to the limit at once and keep it there.
TEST_P(MapPageTest, LivePointsAfterALongHistoryCutTheTrackToItsLimit)
{
    const int limit = GetParam().TrackBufferMaxLength;
    // For example, 10500 points for a limit of 10000, so the history alone is well past the limit.
    const int history = limit + 500;
    FBridge->CreateCarTrack(0, QStringLiteral("0000FF"));
    {
        // The batch ends at the closing brace, before the buffer length is read below. The points
        // are added unchecked, so all of them must stay.
        TScriptBatch batch(*FBridge);
        for (int i = 0; i < history; ++i)
            FBridge->AddPointToTrackBuffer(0, TGeoCoords{i * 0.0001L, 37.5L}, false);
    }
    ASSERT_EQ(Eval(QStringLiteral("TrackBuffer[0].length")).toInt(), history);
    for (int live = 1; live <= 3; ++live) {
        SCOPED_TRACE(live);
        // Index of the point added in this round: history, then history + 1, then history + 2.
        const int newest = history + live - 1;
        FBridge->AddPointToTrackBuffer(0, TGeoCoords{newest * 0.0001L, 37.5L}, true);
        FBridge->RedrawCarTrack(0);
        EXPECT_EQ(Eval(QStringLiteral("TrackBuffer[0].length")).toInt(), limit);
        EXPECT_EQ(Eval(QStringLiteral("CarTrack[0].getLatLngs().length")).toInt(), limit);
        // With limit 10000 and the first live point at index 10500, the buffer starts at 10500 −
        // 10000 + 1 = 501, which is 0.0501 in latitude.
        EXPECT_NEAR(Eval(QStringLiteral("TrackBuffer[0][0].lat")).toDouble(), (newest - limit + 1) * 0.0001, 1e-9);
        EXPECT_NEAR(Eval(QStringLiteral("TrackBuffer[0][TrackBuffer[0].length-1].lat")).toDouble(), newest * 0.0001,
                    1e-9);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Each case puts title and note texts with quotes, line breaks or markup on three marker kinds.
// The titles and popups must read back unchanged as text, and none of the texts may run as script.
TEST_P(MapPageTest, ObjectTextsStayTextAndRunNoScript)
{
    struct Case {
        const char *Title;
        const char *Note;
    };
    const Case cases[] = {
        {"КамАЗ 'Север'", "it's Петра's"},
        {"Line\nbreak", "первая\nвторая"},
        {"<img src=x onerror=\"window.Injected=1\">", "<img src=x onerror=\"window.Injected=2\">"},
        {"</script><script>window.Injected=3</script>", "<script>window.Injected=4</script><svg onload=window.Injected=5>"},
        {"\\' + (window.Injected=6) + '", "\"); window.Injected=7; (\"  \\"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Title);
        const QString title = QString::fromUtf8(c.Title);
        const QString note = QString::fromUtf8(c.Note);
        // The info fragment holds real markup on purpose: one bold element wrapping the number and
        // the note, then two line breaks. infoText is the same text without tags, which is what
        // textContent returns.
        const QString info = QStringLiteral("<b>Объект №%1 %2</b><br>Дата : 01.02.2011 10:00:00<br>").arg(n).arg(note);
        const QString infoText = QStringLiteral("Объект №%1 %2Дата : 01.02.2011 10:00:00").arg(n).arg(note);
        // Each case gets its own index and place, so markers from earlier cases stay distinct.
        const TGeoCoords at{55.75L + n * 0.01L, 37.61L};

        FBridge->CreateFocusedCarMarker(QStringLiteral("car.png"), n, at, title, info);
        FBridge->SetVisibleFocusedCarMarker(n, true);
        // Created with placeholder texts and then given the real ones, so the setters are
        // exercised, not just creation.
        FBridge->CreateNormalCarMarker(QStringLiteral("car.png"), n, at, QStringLiteral("x"), QStringLiteral("x"));
        FBridge->SetTitleNormalCarMarker(n, title);
        FBridge->SetInfoTextNormalCarMarker(n, info);
        FBridge->SetVisibleNormalCarMarker(n, true);
        FBridge->CreateParkingMarker(n, at, title, info);
        const QString focused = QStringLiteral("FocusedCarMarker[%1]").arg(n);
        // A click event on the focused marker opens its popup; the other two kinds are checked
        // through their info windows directly.
        Eval(focused + QStringLiteral(".fire('click')"));
        Spin(200);

        for (const QString &list : {QStringLiteral("FocusedCarMarker"), QStringLiteral("NormalCarMarker"),
                                    QStringLiteral("ParkingMarker")}) {
            SCOPED_TRACE(list.toStdString());
            const QString marker = QStringLiteral("%1[%2]").arg(list).arg(n);
            const QString popup = QStringLiteral("%1InfoWindow[%2].getContent()").arg(list).arg(n);
            EXPECT_EQ(Str(Eval(marker + QStringLiteral(".options.title"))), title.toStdString());
            // The title must equal the raw text both in the marker's options and in the drawn
            // element's title attribute.
            EXPECT_EQ(Str(Eval(marker + QStringLiteral(".getElement().title"))), title.toStdString());
            EXPECT_EQ(Str(Eval(popup + QStringLiteral(".textContent"))), infoText.toStdString());
            // The fragment's own markup is kept, the note adds none.
            EXPECT_EQ(Eval(popup + QStringLiteral(".querySelectorAll('b').length")).toInt(), 1);
            EXPECT_EQ(Eval(popup + QStringLiteral(".querySelectorAll('br').length")).toInt(), 2);
            // Exactly three elements, the b and the two br, so nothing in the note became an
            // element.
            EXPECT_EQ(Eval(popup + QStringLiteral(".querySelectorAll('*').length")).toInt(), 3);
        }
        // window.Injected is set only if one of the texts ran as script or as an event handler.
        EXPECT_EQ(Str(Eval(QStringLiteral("typeof window.Injected"))), "undefined");
        ++n;
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// A second InitMap after things were drawn must keep the same map object with its track and
// marker, must not show the offline heading, and must raise no alert.
TEST_P(MapPageTest, SecondInitKeepsTheMapAndWhatIsOnIt)
{
    FBridge->CreateCarTrack(0, QStringLiteral("0000FF"));
    FBridge->AddPointToTrackBuffer(0, TGeoCoords{55.7L, 37.6L}, true);
    FBridge->CreateFocusedCarMarker(QStringLiteral("car.png"), 0, TGeoCoords{55.7L, 37.6L}, QStringLiteral("t"),
                                    QStringLiteral("i"));
    FBridge->SetVisibleFocusedCarMarker(0, true);
    // The first map object is stored on window so its identity can be compared after the second
    // InitMap.
    Eval(QStringLiteral("window.FirstMap = map"));
    FBridge->InitMap();
    EXPECT_EQ(Eval(QStringLiteral("map === window.FirstMap")).toBool(), true);
    EXPECT_EQ(Eval(QStringLiteral("InternetIsUnavailable")).toBool(), false);
    // The offline map_yandex.html page shows an h1 heading, as the offline test checks, so its
    // absence here means the second InitMap did not take that path.
    EXPECT_EQ(Eval(QStringLiteral("document.querySelector('h1') === null")).toBool(), true);
    EXPECT_EQ(Eval(QStringLiteral("TrackBuffer[0].length")).toInt(), 1);
    EXPECT_EQ(Eval(QStringLiteral("map.hasLayer(FocusedCarMarker[0]) && map.hasLayer(CarTrack[0])")).toBool(), true);
    EXPECT_TRUE(FPage->Alerts.isEmpty()) << FPage->Alerts.join(u'\n').toStdString();
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Clearing a track that does not exist must stay silent, while a call that throws in the page must
// reach the bridge's log as exactly one error.
TEST_P(MapPageTest, FailingCallIsReportedToTheBridge)
{
    FBridge->ClearCarTrack(0);  // no track yet: nothing happens
    Eval(QStringLiteral("0"));
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
    // Run directly through the adapter, so the failing script is exactly the text given here.
    FAdapter->RunJavaScript(QStringLiteral("NoSuchPageFunction(1)"));
    Eval(QStringLiteral("0"));
    ASSERT_EQ(FErrors.size(), 1);
    EXPECT_TRUE(FErrors.first().contains(QStringLiteral("NoSuchPageFunction")));
    // The message ends with a fixed label followed by the failing script's text, so the log shows
    // which call failed.
    EXPECT_TRUE(FErrors.first().endsWith(QStringLiteral(" скрипт : NoSuchPageFunction(1)")));
}

// At zoom 10 in the 800×600 view, a move of 0.01 degrees stays on screen while moves of tens of
// degrees leave it. The view recentres on the marker only when the marker leaves it, and only when
// the call asks for that.
TEST_P(MapPageTest, AutomaticCenteringFollowsOnlyAMarkerLeavingTheView)
{
    // A map of zero size has no visible area, and every position would count as outside it.
    ASSERT_EQ(Eval(QStringLiteral("map.getSize().x > 0 && map.getSize().y > 0")).toBool(), true);
    FBridge->CreateFocusedCarMarker(QStringLiteral("car.png"), 3, TGeoCoords{0, 0}, QStringLiteral("t"), QStringLiteral("i"));
    FBridge->SetVisibleFocusedCarMarker(3, true);
    FBridge->MapZooming(10);
    FBridge->MapCentering(TGeoCoords{0, 0});
    struct Case {
        TGeoCoords To;
        bool Centering;
        double CenterLat, CenterLng;
    };
    const Case cases[] = {
        {{0.01L, 0.01L}, true, 0, 0},     // still inside: the view stays
        {{10, 20}, true, 10, 20},         // outside: the view follows
        {{-30, -40}, false, 10, 20},      // outside but not asked to follow
        {{10.02L, 20.02L}, true, 10, 20}, // back inside
        {{10, 25}, true, 10, 25},
    };
    // Each move starts from the view the previous case left, so expected centres carry over; the
    // third case keeps 10, 20 from the second.
    for (const Case &c : cases) {
        FBridge->MoveFocusedCarMarker(3, c.To, c.Centering);
        EXPECT_NEAR(Eval(QStringLiteral("FocusedCarMarker[3].getLatLng().lat")).toDouble(), double(c.To.Latitude), 1e-9);
        EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lat")).toDouble(), c.CenterLat, 1e-6);
        EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lng")).toDouble(), c.CenterLng, 1e-6);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// From zoom 2 at 0, 0, each way of centring must keep the exact point as the centre, so zooming to
// 11 afterwards still finds it within 1e-6 degrees. A centre snapped to whole pixels at zoom 2,
// where one pixel spans tens of kilometres, would miss by far more.
TEST_P(MapPageTest, CentringAtTheWorldViewIsExactSoThatAZoomLandsOnThePoint)
{
    FBridge->CreateFocusedCarMarker(QStringLiteral("car.png"), 0, TGeoCoords{51.672L, 39.21L}, QStringLiteral("t"),
                                    QStringLiteral("i"));
    FBridge->SetVisibleFocusedCarMarker(0, true);
    const struct {
        const char *Name;
        std::function<void()> Centre;
    } cases[] = {
        {"MapCentering", [this] { FBridge->MapCentering(TGeoCoords{51.672L, 39.21L}); }},
        {"MapCenteringOnFocusedCarPosition", [this] { FBridge->MapCenteringOnFocusedCarPosition(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case restarts from the same world view, so the first case leaves nothing behind for
        // the second.
        FBridge->MapZooming(2);
        FBridge->MapCentering(TGeoCoords{0, 0});
        c.Centre(); // far below one pixel from a pixel centre at zoom 2
        FBridge->MapZooming(11);
        EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lat")).toDouble(), 51.672, 1e-6);
        EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lng")).toDouble(), 39.21, 1e-6);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Sets every template variable in the page directly, then switches types. A type whose template is
// empty, or that the page does not know, must fall back to the road template.
TEST_P(MapPageTest, MapTypesPickTheirTileTemplates)
{
    // The limit 10000 marks the map_google.html page; PageName relies on the same value.
    const bool google = GetParam().TrackBufferMaxLength == 10000;
    // OSMTiles and MailRuTiles are assigned only where the page declares them, so one script
    // serves both pages. HybridTiles and MailRuTiles are set empty to exercise the fallback.
    Eval(QStringLiteral("RoadmapTiles = 'road/{z}/{x}/{y}.png'; SatelliteTiles = 'sat/{z}/{x}/{y}.png';"
                        "HybridTiles = ''; if (typeof OSMTiles != 'undefined') OSMTiles = 'osm/{z}/{x}/{y}.png';"
                        "if (typeof MailRuTiles != 'undefined') MailRuTiles = '';"));
    struct Case {
        TWebMapType Type;
        const char *Google;
        const char *Yandex;
    };
    const Case cases[] = {
        {TWebMapType::wmtSatellite, "sat/{z}/{x}/{y}.png", "sat/{z}/{x}/{y}.png"},
        {TWebMapType::wmtOSM, "osm/{z}/{x}/{y}.png", "road/{z}/{x}/{y}.png"},
        {TWebMapType::wmtHybrid, "road/{z}/{x}/{y}.png", "road/{z}/{x}/{y}.png"},  // no template: road map
        {TWebMapType::wmtMailRu, "road/{z}/{x}/{y}.png", "road/{z}/{x}/{y}.png"},
        {TWebMapType::wmtRoadmap, "road/{z}/{x}/{y}.png", "road/{z}/{x}/{y}.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(WebMapTypeName(c.Type).toStdString());
        EXPECT_TRUE(FBridge->MapSetType(c.Type));
        EXPECT_EQ(Str(Eval(QStringLiteral("CurrentTileTemplate"))), google ? c.Google : c.Yandex);
        // _url is the template of the tile layer the library is actually using, so the layer in
        // use is checked as well as the page variable.
        EXPECT_EQ(Str(Eval(QStringLiteral("CurrentTileLayer._url"))), google ? c.Google : c.Yandex);
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Three track points far apart. A call near each, 0.01 degrees off, must open that point's
// details, with its object text shown as text.
TEST_P(MapPageTest, TrackClickShowsTheNearestTrackPoint)
{
    struct Point {
        double Lat, Lng, Speed;
        const char *Object;
    };
    const Point points[] = {
        {55.1, 37.1, 12.0, "1 'Газель'"},
        {55.2, 37.2, 0.0, "1 <img src=x onerror=window.Injected=1>"},
        {55.3, 37.3, 95.5, "1 Line\nbreak"},
    };
    FBridge->CreateCarTrack(0, QStringLiteral("0000FF"));
    for (const Point &p : points)
        FBridge->AddPointToTrackInfo(0, TCoordStamp{TGeoCoords{p.Lat, p.Lng}, 40660.5 + p.Lat}, QString::fromUtf8(p.Object), p.Speed);
    for (const Point &p : points) {
        SCOPED_TRACE(p.Object);
        // The page's click handler is called directly, 0.01 degrees north and 0.01 degrees west of
        // the point.
        Eval(QStringLiteral("on_track_click(L.latLng(%1, %2))").arg(p.Lat + 0.01).arg(p.Lng - 0.01));
        // The expected text is built with the program's own DateTimeText and SpeedText, so it
        // follows their format. The labels join without separators because textContent
        // concatenates the text of every part.
        const QString expected = QStringLiteral("Объект: ") + QString::fromUtf8(p.Object) + QStringLiteral("Дата: ") +
                                 DateTimeText(40660.5 + p.Lat) + QStringLiteral("Скорость: ") +
                                 TJavaScripts::SpeedText(p.Speed) + QStringLiteral("Широта: ") +
                                 QString::number(p.Lat, 'f', 6) + QStringLiteral("Долгота: ") + QString::number(p.Lng, 'f', 6);
        EXPECT_EQ(Str(Eval(QStringLiteral("InfoWindow.getContent().textContent"))), expected.toStdString());
        EXPECT_EQ(Eval(QStringLiteral("InfoWindow.isOpen()")).toBool(), true);
    }
    // Leaves time for an image error handler to fire if one of the texts had become an element.
    Spin(200);
    EXPECT_EQ(Str(Eval(QStringLiteral("typeof window.Injected"))), "undefined");
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// A user's click on a drawn track, on the line or a few pixels beside it,
// opens the nearest track point's details, and they stay; farther away the
// click is the map's and shows the place.
TEST_P(MapPageTest, ClickOnTheTrackShowsItsNearestPoint)
{
    const bool google = GetParam().TrackBufferMaxLength == 10000;
    const double lat = 55.70;
    // Three points along one parallel, 0.1 degrees apart; clicks aim near the middle one, at
    // 37.60.
    const double lngs[] = {37.50, 37.60, 37.70};
    FBridge->CreateCarTrack(0, QStringLiteral("0000FF"));
    for (int i = 0; i < 3; ++i) {
        const TGeoCoords at{lat, lngs[i]};
        FBridge->AddPointToTrackBuffer(0, at, true);
        // Each point is one hour (1/24 day) later than the one before, with speed 40 + i, so the
        // middle point's details carry the +1/24 time and speed 41.
        FBridge->AddPointToTrackInfo(0, TCoordStamp{at, 40660.5 + i / 24.0}, QStringLiteral("7 Газель"), 40 + i);
    }
    FBridge->RedrawCarTrack(0);
    FBridge->MapCentering(TGeoCoords{lat, 37.60});
    FBridge->MapZooming(11);
    const QString trackInfo = QStringLiteral("Объект: 7 ГазельДата: ") + DateTimeText(40660.5 + 1 / 24.0) +
                              QStringLiteral("Скорость: ") + TJavaScripts::SpeedText(41) +
                              QStringLiteral("Широта: 55.700000Долгота: 37.600000");
    Eval(QStringLiteral("0"));
    // Gives the redrawn line time to be painted before the user clicks on it.
    Spin(300); // drawn

    struct Case {
        const char *Name;
        int Below; // pixels below the middle point
        bool OnTrack;
    };
    const Case cases[] = {
        {"on the line", 0, true},
        {"beside the line", 4, true},
        {"away from the line", 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The popup is closed first, so the wait below sees only the popup from this click.
        Eval(QStringLiteral("map.closePopup()"));
        Click(PointOf(lat, 37.60) + QPoint(0, c.Below));
        // Waits up to about two seconds for any popup to open.
        for (int i = 0; i < 100 && !Eval(QStringLiteral("InfoWindow.isOpen()")).toBool(); ++i)
            Spin(20);
        Spin(300); // a click that reached the map as well would have replaced the details by now
        const QString text = Eval(QStringLiteral("InfoWindow.isOpen() ? InfoWindow.getContent().textContent : ''")).toString();
        if (c.OnTrack) {
            EXPECT_EQ(text.toStdString(), trackInfo.toStdString());
        } else {
            // At zoom 11, 30 pixels south of 55.70 is roughly 0.012 degrees, so the map's own
            // popup gives a latitude of about 55.688, which begins with "55.6".
            EXPECT_TRUE(text.startsWith(QStringLiteral("Широта  : N 55.6"))) << text.toStdString();
        }
        // One screenshot for each page, taken after the click on the line.
        if (c.Below == 0)
            testkit::SaveScreenshot(FView.get(), QStringLiteral("map-track-click-") +
                                                     (google ? QStringLiteral("google") : QStringLiteral("yandex")));
    }
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// PlaceMarker is called directly with each place. The popup must show the hemisphere letter, the
// decimal degrees and degrees-minutes-seconds, e.g. 55.7558 gives 0.7558 × 60 = 45.348 minutes,
// and 0.348 × 60 = 20.9 seconds.
TEST_P(MapPageTest, MapClickShowsDegreesMinutesSeconds)
{
    struct Case {
        double Lat, Lng;
        const char *Expected;
    };
    const Case cases[] = {
        {55.5, 37.25, "Широта  : N 55.500000 = 55°30' 0''Долгота : E 37.250000 = 37°15' 0''"},
        {55.7558, 37.6173, "Широта  : N 55.755800 = 55°45' 20.9''Долгота : E 37.617300 = 37°37' 2.3''"},
        // South and west: the hemisphere letter and the distance from the equator or meridian.
        {-33.8688, 151.2093, "Широта  : S 33.868800 = 33°52' 7.7''Долгота : E 151.209300 = 151°12' 33.5''"},
        {40.7128, -74.006, "Широта  : N 40.712800 = 40°42' 46.1''Долгота : W 74.006000 = 74°0' 21.6''"},
        {-0.5, -0.25, "Широта  : S 0.500000 = 0°30' 0''Долгота : W 0.250000 = 0°15' 0''"},
        // A click on a copy of the world beside the first one names the place itself.
        {10.5, 200.5, "Широта  : N 10.500000 = 10°30' 0''Долгота : W 159.500000 = 159°30' 0''"},
        // Seconds that round up to a whole minute carry into the minutes and degrees.
        {55.99999999, 37.99999, "Широта  : N 56.000000 = 56°0' 0''Долгота : E 37.999990 = 38°0' 0''"},
    };
    for (const Case &c : cases) {
        Eval(QStringLiteral("PlaceMarker(L.latLng(%1, %2))").arg(c.Lat, 0, 'f', 6).arg(c.Lng, 0, 'f', 6));
        EXPECT_EQ(Str(Eval(QStringLiteral("InfoWindow.getContent().textContent"))), c.Expected);
        // Two line breaks: one after the latitude line and one after the longitude line.
        EXPECT_EQ(Eval(QStringLiteral("InfoWindow.getContent().querySelectorAll('br').length")).toInt(), 2);
    }
}

// Debug and calls naming an unknown marker 77 must log nothing. Only moving an unknown focused
// marker differs between the two pages, and Debug raises exactly one alert whose text names the
// page.
TEST_P(MapPageTest, VariantsDifferInDebugAndMissingMarkers)
{
    const bool google = GetParam().TrackBufferMaxLength == 10000;
    FBridge->Debug();
    FBridge->MoveNormalCarMarker(77, TGeoCoords{1, 2});
    FBridge->SetTitleFocusedCarMarker(77, QStringLiteral("t"));
    FBridge->SetVisibleNormalCarMarker(77, true);
    Eval(QStringLiteral("0"));
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
    // Only the Yandex page insists that a moved focused marker exists.
    FBridge->MoveFocusedCarMarker(77, TGeoCoords{1, 2}, true);
    Eval(QStringLiteral("0"));
    EXPECT_EQ(FErrors.size(), google ? 0 : 1);
    ASSERT_EQ(FPage->Alerts.size(), 1);
    EXPECT_EQ(FPage->Alerts.first().toStdString(), google ? "Google Debug" : "Yandex Debud");
}

// The same pages when the map library could not be loaded.
class OfflineMapPageTest : public MapPageTest {
protected:
    // No library files are copied, so SetUp returns right after the load and each test starts the
    // map itself.
    bool WithLeaflet() const override { return false; }
};

// InitMap without the library must mark the page offline and tell the user once. The track, marker
// and zoom calls after it must change nothing and log no error.
TEST_P(OfflineMapPageTest, PageGivesUpOnceAndIgnoresLaterCalls)
{
    const bool google = GetParam().TrackBufferMaxLength == 10000;
    FBridge->InitMap();
    FBridge->AddPointToTrackBuffer(0, TGeoCoords{1, 2}, true);
    FBridge->CreateFocusedCarMarker(QStringLiteral("car.png"), 0, TGeoCoords{1, 2}, QStringLiteral("t"),
                                    QStringLiteral("i"));
    FBridge->MapZooming(5);
    EXPECT_EQ(Eval(QStringLiteral("InternetIsUnavailable")).toBool(), true);
    EXPECT_EQ(Eval(QStringLiteral("TrackBuffer[0].length")).toInt(), 0);
    EXPECT_EQ(Str(Eval(QStringLiteral("typeof FocusedCarMarker[0]"))), "undefined");
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
    // Exactly one alert, even though several calls followed the failed start.
    ASSERT_EQ(FPage->Alerts.size(), 1);
    if (google) {
        EXPECT_EQ(FPage->Alerts.first().toStdString(), "Нет связи с интернет, сервисы Google не доступны!");
    } else {
        EXPECT_EQ(Str(Eval(QStringLiteral("document.body.querySelector('h1').textContent"))),
                  "Нет связи с Internet!");
        // The map_yandex.html page replaces its map container with a heading instead of raising an
        // alert.
        EXPECT_EQ(Eval(QStringLiteral("document.getElementById('YMapsID') === null")).toBool(), true);
    }
}

// The same pages with a settings file beside them.
class SettingsMapPageTest : public MapPageTest {
protected:
    // Values chosen to test quoting: a double quote and a non-ASCII letter, a backslash, a
    // newline, a closing script tag, and U+2028, which older JavaScript did not allow inside
    // string literals.
    static TMapSettings Settings()
    {
        TMapSettings s;
        s.RoadmapTiles = QStringLiteral("road/\"ü\"/{z}/{x}/{y}.png");
        s.SatelliteTiles = QStringLiteral("sat\\{z}\n</script><script>window.Injected=1</script>\u2028");
        s.TileAttribution = QStringLiteral("© участники OpenStreetMap");
        // An address service answering every place at once; the data URL's
        // body is percent-decoded, and plain spaces would be dropped.
        s.GeocoderUrl = QStringLiteral(
            R"(data:application/json,{"display_name":"<img%20src=x%20onerror=window.Injected=2>%20<b>Тверская</b>,%20{lat},{lon}"})");
        return s;
    }
    // The same TMapSettings is written into the page's settings file and read back by the tests,
    // so both sides use one set of values.
    QString SettingsScript() const override { return MapSettingsScript(Settings()); }
};

// Each page variable must read back exactly as written, which shows the settings file was read as
// data and none of its texts ran.
TEST_P(SettingsMapPageTest, SettingsFileReplacesTheDefaults)
{
    const TMapSettings s = Settings();
    EXPECT_EQ(Str(Eval(QStringLiteral("RoadmapTiles"))), s.RoadmapTiles.toStdString());
    EXPECT_EQ(Str(Eval(QStringLiteral("CurrentTileTemplate"))), s.RoadmapTiles.toStdString());
    EXPECT_EQ(Str(Eval(QStringLiteral("SatelliteTiles"))), s.SatelliteTiles.toStdString());
    EXPECT_EQ(Str(Eval(QStringLiteral("TileAttribution"))), s.TileAttribution.toStdString());
    EXPECT_EQ(Str(Eval(QStringLiteral("GeocoderUrl"))), s.GeocoderUrl.toStdString());
    EXPECT_EQ(Str(Eval(QStringLiteral("typeof window.Injected"))), "undefined");
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// The address the geocoder returns is added as text after the coordinates; the two pages label it
// differently.
TEST_P(SettingsMapPageTest, MapClickAddsTheAddressAsText)
{
    const bool google = GetParam().TrackBufferMaxLength == 10000;
    const QString expected =
        QStringLiteral("Широта  : N 55.500000 = 55°30' 0''Долгота : E 37.250000 = 37°15' 0''") +
        (google ? QStringLiteral(" Адрес   : ") : QStringLiteral("Адрес:")) +
        QStringLiteral("<img src=x onerror=window.Injected=2> <b>Тверская</b>, 55.500000,37.250000");
    Eval(QStringLiteral("PlaceMarker(L.latLng(55.5, 37.25))"));
    const QString text = QStringLiteral("InfoWindow.getContent().textContent");
    // The geocoder answers asynchronously, so the text is polled for up to about five seconds.
    for (int i = 0; i < 100 && Eval(text).toString() != expected; ++i)
        Spin(50);
    EXPECT_EQ(Str(Eval(text)), expected.toStdString());
    // Three line breaks, one more than a plain map click gives, for the address line. No img or b
    // element means the service's markup stayed text.
    EXPECT_EQ(Eval(QStringLiteral("InfoWindow.getContent().querySelectorAll('br').length")).toInt(), 3);
    EXPECT_EQ(Eval(QStringLiteral("InfoWindow.getContent().querySelectorAll('img, b').length")).toInt(), 0);
    EXPECT_EQ(Str(Eval(QStringLiteral("typeof window.Injected"))), "undefined");
}

// The end of a load may be reported after the next page was asked for (the
// browser tells it late). Such a notice names the old load: the calls made
// for the new page keep waiting for it, and the window hears of no new
// document.
TEST(ScriptPageLoads, LateEndOfAnEarlierLoadDoesNotTakeTheCallsForTheNextPage)
{
    struct Case {
        const char *Name;
        const char *First;
        const char *Second;
    };
    const Case cases[] = {
        {"same page again", "map.html", "map.html"},
        {"other page", "map.html", "other.html"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        int documents = 0;
        // Only .html requests are counted. The first document is answered at once and every later
        // one after 1000 ms. Each document stores its number in Document and records the arguments
        // of MapZooming in Calls.
        DelayedHttpServer server([&](const QString &path, int) -> DelayedHttpServer::Answer {
            if (!path.endsWith(QStringLiteral(".html")))
                return {0, "text/plain", {}};
            ++documents;
            // The second page comes late, so the first is still shown meanwhile.
            return {documents == 1 ? 0 : 1000, "text/html",
                    QStringLiteral("<html><head><script>var Document = %1; var Calls = [];"
                                   "function MapZooming(z) { Calls.push(z); }</script></head><body></body></html>")
                        .arg(documents)
                        .toUtf8()};
        });
        ASSERT_TRUE(server.IsListening());
        QStringList errors;
        TJavaScripts bridge([&](const QString &mess, const QString &, int level) {
            if (level == TJavaScripts::LogLevelError)
                errors << mess;
        });
        QWebEnginePage page;
        TWebScriptPage adapter(&page, &bridge);
        bridge.Init(0, &adapter);
        QSignalSpy completed(&adapter, &TWebScriptPage::DocumentComplete);
        // Keeps the notice from the first successful load so the test can send it again later as a
        // late notice.
        std::optional<QWebEngineLoadingInfo> firstEnd;
        QObject::connect(&page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo &info) {
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !firstEnd)
                firstEnd = info;
        });
        const auto eval = [&](const QString &script) {
            // Ten-second wait; a failure gives an invalid QVariant, which fails the comparisons
            // below.
            return testkit::EvalInPage(&page, script, 10000).value_or(QVariant());
        };

        adapter.Load(server.Url(QString::fromLatin1(c.First)));
        ASSERT_TRUE(WaitFor([&] { return adapter.IsLoaded(); }, 10000));
        ASSERT_TRUE(firstEnd);
        bridge.MapZooming(1);
        // A call made while the first page is loaded reaches it at once.
        EXPECT_EQ(eval(QStringLiteral("Calls.join(',')")).toString().toStdString(), "1");

        adapter.Load(server.Url(QString::fromLatin1(c.Second)));
        bridge.MapZooming(7);
        bridge.MapZooming(8);
        // The second load has started, but the server holds its answer for a second. Re-sending
        // the first load's success notice now must not count as that load ending.
        emit page.loadingChanged(*firstEnd);
        EXPECT_FALSE(adapter.IsLoaded());
        // 2 is the two MapZooming calls made after the second Load; they wait in the bridge.
        EXPECT_EQ(bridge.PendingCount(), 2);
        // Still 1: the late notice was not taken as a new document.
        EXPECT_EQ(completed.count(), 1);

        // Once the second document really loads, the waiting calls are handed to it and the queue
        // empties.
        ASSERT_TRUE(WaitFor([&] { return adapter.IsLoaded() && bridge.PendingCount() == 0; }, 15000));
        EXPECT_EQ(completed.count(), 2);
        EXPECT_EQ(eval(QStringLiteral("Document")).toInt(), 2);
        // "7,8" without "1" shows the calls ran in the new document, in the order they were made.
        EXPECT_EQ(eval(QStringLiteral("Calls.join(',')")).toString().toStdString(), "7,8");
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
}

// The Yandex page served as the window has it, with a search service beside
// it, driven by the mouse and the keyboard through its tool bar.
class YandexToolBarTest : public MapPageTest {
protected:
    // The search server is a member built in the constructor, so it is already listening when
    // SetUp asks SettingsScript for its URL.
    YandexToolBarTest()
        : FSearch([](const QString &, int count) -> DelayedHttpServer::Answer {
              // The first search finds a street, the next ones nothing.
              if (count > 1)
                  return {0, "application/json", "[]"};
              return {0, "application/json",
                      QStringLiteral(R"([{"lat":"55.7615","lon":"37.6090","display_name":"<b>Тверская улица</b>, Москва",)"
                                     R"("boundingbox":["55.7550","55.7680","37.6000","37.6180"]}])")
                          .toUtf8()};
          })
    {
    }

    // The page is served over HTTP rather than opened as a file.
    bool Served() const override { return true; }
    QString SettingsScript() const override
    {
        TMapSettings s;
        s.SearchUrl = FSearch.Url(QStringLiteral("search")).toString() + QStringLiteral("?format=jsonv2&q={query}");
        return MapSettingsScript(s);
    }

    // The tool bar's button with this hint.
    QPoint ToolButton(const QString &hint) { return ElementCentre(QStringLiteral("a[title='%1']").arg(hint)); }

    DelayedHttpServer FSearch;
};

// The same page without a search service.
class YandexPageWithoutSearchTest : public YandexToolBarTest {
protected:
    // No settings file at all, so the page has no search address.
    QString SettingsScript() const override { return {}; }
};

TEST_P(YandexToolBarTest, ToolBarButtons)
{
    // Titles of the left tool bar's links, in order, joined with "|".
    EXPECT_EQ(Eval(QStringLiteral("Array.from(document.querySelector('.leaflet-top.leaflet-left .leaflet-bar')"
                                  ".querySelectorAll('a')).map(function (a) { return a.title; }).join('|')"))
                  .toString()
                  .toStdString(),
              "Перемещение карты|Увеличение|Линейка|Панель поиска|Мини-карта");
}

TEST_P(YandexPageWithoutSearchTest, ToolBarHasNoSearchButton)
{
    // Without a search address the search button is left out, and the other buttons keep their
    // order.
    EXPECT_EQ(Eval(QStringLiteral("Array.from(document.querySelector('.leaflet-top.leaflet-left .leaflet-bar')"
                                  ".querySelectorAll('a')).map(function (a) { return a.title; }).join('|')"))
                  .toString()
                  .toStdString(),
              "Перемещение карты|Увеличение|Линейка|Мини-карта");
}

TEST_P(YandexToolBarTest, RulerMeasuresTheLineOfItsClicks)
{
    FBridge->MapCentering(TGeoCoords{55.725L, 37.65L});
    FBridge->MapZooming(11);
    // Turns the ruler on before any point is clicked.
    Click(ToolButton(QStringLiteral("Линейка")));
    // The labels shown (a closed one fades out before it goes).
    const QString label = QStringLiteral("Array.from(document.querySelectorAll('.leaflet-tooltip'))"
                                         ".filter(function (t) { return t.style.opacity !== '0'; })"
                                         ".map(function (t) { return t.textContent; }).join('|')");
    // A click reaches the page a little after it was sent on a loaded machine.
    const auto shows = [&](const QString &expected) {
        // The wait's result is ignored; the text returned is compared by the caller, so after a
        // timeout the failure shows what the page had instead.
        WaitFor([&] { return Eval(label).toString() == expected; }, 3000);
        return Eval(label).toString().toStdString();
    };
    const auto kilometres = [&] {
        // Strips the three-character unit, space included, and parses the number that remains.
        const QString text = Eval(label).toString();
        EXPECT_TRUE(text.endsWith(QStringLiteral(" км"))) << text.toStdString();
        return text.chopped(3).toDouble();
    };

    Click(PointOf(55.70, 37.60));
    EXPECT_EQ(shows(QStringLiteral("0 м")), "0 м");
    // 0.05 degrees of a meridian, then 0.1 degrees of the parallel at 55.75 N
    // (a pixel here is about 40 m).
    // Each click is read once the page has taken it as the line's next point.
    const auto points = [&](int count) {
        WaitFor([&] { return Eval(QStringLiteral("Ruler.points.length")).toInt() == count; }, 3000);
        return Eval(QStringLiteral("Ruler.points.length")).toInt();
    };
    Click(PointOf(55.75, 37.60));
    ASSERT_EQ(points(2), 2);
    // 0.05 degrees of latitude is about 0.05 × 111.2 = 5.56 km.
    EXPECT_NEAR(kilometres(), 5.56, 0.1);
    Click(PointOf(55.75, 37.70));
    ASSERT_EQ(points(3), 3);
    // 0.1 degrees of longitude at 55.75 N is about 111.3 × cos 55.75° × 0.1 ≈ 6.26 km, added to
    // the first leg.
    EXPECT_NEAR(kilometres(), 5.56 + 6.26, 0.15);
    EXPECT_FALSE(Eval(QStringLiteral("InfoWindow.isOpen()")).toBool()); // the clicks were the ruler's
    Spin(500); // painted
    testkit::SaveScreenshot(FView.get(), QStringLiteral("map-yandex-ruler"));

    Click(ToolButton(QStringLiteral("Линейка"))); // again: a new line
    // Starting a new line clears the labels of the previous one.
    EXPECT_EQ(shows(QString()), "");
    Click(PointOf(55.70, 37.70));
    EXPECT_EQ(shows(QStringLiteral("0 м")), "0 м");

    // Switching to the move tool ends the ruler, so the next click on the map opens the place
    // popup.
    Click(ToolButton(QStringLiteral("Перемещение карты")));
    EXPECT_EQ(shows(QString()), "");
    Click(PointOf(55.70, 37.60));
    EXPECT_TRUE(Eval(QStringLiteral("InfoWindow.isOpen() && InfoWindow.getContent().textContent")).toString().startsWith(
        QStringLiteral("Широта  : N 55.")));
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(YandexToolBarTest, MagnifierZoomsToTheDrawnFrameOrInAtAClick)
{
    FBridge->MapCentering(TGeoCoords{55.725L, 37.65L});
    FBridge->MapZooming(10);
    Click(ToolButton(QStringLiteral("Увеличение")));
    const QString magnifier = QStringLiteral("ToolMode === 'magnifier'");
    for (int i = 0; i < 100 && !Eval(magnifier).toBool(); ++i) // the page takes the click in its own time
        Spin(20);
    ASSERT_TRUE(Eval(magnifier).toBool());
    QWidget *input = FView->focusProxy();
    // The frame is 200 by 150 pixels, a quarter of the view in each direction, with its centre at
    // (400, 275).
    const QPoint from(300, 200), to(500, 350); // a quarter of the view's width and height
    // The place at the frame's centre is recorded before the drag so it can be found again after
    // the zoom.
    const QString frameCentre = Eval(QStringLiteral("(function(){var c=map.containerPointToLatLng([400,275]);"
                                                    "return c.lat+','+c.lng;})()"))
                                    .toString();
    QTest::mouseMove(input, from);
    Spin(100);
    QTest::mousePress(input, Qt::LeftButton, Qt::NoModifier, from);
    // Ten small steps, so the page sees a drag rather than a jump.
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(input, from + (to - from) * step / 10);
        Spin(20);
    }
    QTest::mouseRelease(input, Qt::LeftButton, Qt::NoModifier, to);
    for (int i = 0; i < 100 && Eval(QStringLiteral("map.getZoom()")).toInt() == 10; ++i)
        Spin(20);
    // Shrinking a quarter of the view to the whole view is two doublings of scale, so zoom 10
    // becomes 12.
    EXPECT_EQ(Eval(QStringLiteral("map.getZoom()")).toInt(), 12);
    const QStringList c = frameCentre.split(u',');
    const QPoint centre = PointOf(c.value(0).toDouble(), c.value(1).toDouble());
    // The frame's centre must land within 4 pixels of the view centre (400, 300).
    EXPECT_LE((centre - QPoint(400, 300)).manhattanLength(), 4) << centre.x() << "," << centre.y();

    // A click zooms in one step and keeps the clicked place under the mouse.
    const QString under = QStringLiteral("(function(){var c=map.containerPointToLatLng([200,150]);"
                                         "return c.lat.toFixed(5)+','+c.lng.toFixed(5);})()");
    const QString place = Eval(under).toString();
    Click(QPoint(200, 150));
    // A single click in magnifier mode adds exactly one zoom step, to 13.
    EXPECT_EQ(Eval(QStringLiteral("map.getZoom()")).toInt(), 13);
    const QStringList p = place.split(u',');
    // The place under (200, 150) before the click must still be within 2 pixels of it afterwards.
    EXPECT_LE((PointOf(p.value(0).toDouble(), p.value(1).toDouble()) - QPoint(200, 150)).manhattanLength(), 2);
    EXPECT_FALSE(Eval(QStringLiteral("InfoWindow.isOpen()")).toBool());
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(YandexToolBarTest, SearchShowsTheFoundPlaceOrSaysNothingWasFound)
{
    QWidget *input = FView->focusProxy();
    Click(ToolButton(QStringLiteral("Панель поиска")));
    const QString field = QStringLiteral(".leaflet-top.leaflet-right input");
    const QString shown = QStringLiteral("document.querySelector('%1') !== null").arg(field);
    for (int i = 0; i < 100 && !Eval(shown).toBool(); ++i) // the page takes the click in its own time
        Spin(20);
    ASSERT_TRUE(Eval(shown).toBool());
    // The field is clicked so the key presses below go into it.
    Click(ElementCentre(field));
    ASSERT_EQ(Eval(QStringLiteral("document.activeElement === document.querySelector('%1')").arg(field)).toBool(), true);
    Type(QStringLiteral("Тверская 1"));
    QTest::keyClick(input, Qt::Key_Return);
    const QString open = QStringLiteral("InfoWindow.isOpen()");
    for (int i = 0; i < 100 && !Eval(open).toBool(); ++i)
        Spin(50);
    // Exactly one request so far: the search was sent once.
    ASSERT_EQ(FSearch.Targets.size(), 1);
    // A target holds only the path and query, so a dummy scheme and host are added before it can
    // be parsed as a URL.
    const QUrlQuery query(QUrl(QStringLiteral("http://h") + QString::fromLatin1(FSearch.Targets.first())));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toStdString(), "Тверская 1");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("format")).toStdString(), "jsonv2");
    // The place's name is the service's text, shown as text; the view takes in its box.
    EXPECT_EQ(Eval(QStringLiteral("InfoWindow.getContent().textContent")).toString().toStdString(),
              "<b>Тверская улица</b>, Москва");
    // No child elements: the markup in the service's name stayed text.
    EXPECT_EQ(Eval(QStringLiteral("InfoWindow.getContent().querySelectorAll('*').length")).toInt(), 0);
    EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lat")).toDouble(), 55.7615, 1e-3);
    EXPECT_NEAR(Eval(QStringLiteral("map.getCenter().lng")).toDouble(), 37.6090, 1e-3);
    // The bounding box the service returned must be wholly visible.
    EXPECT_EQ(Eval(QStringLiteral("map.getBounds().contains([[55.755,37.600],[55.768,37.618]])")).toBool(), true);
    Spin(500); // painted
    testkit::SaveScreenshot(FView.get(), QStringLiteral("map-yandex-search"));

    // A second search that the service answers with no place.
    Click(ElementCentre(field));
    // Ctrl+A selects the previous text so the new text replaces it.
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    Type(QStringLiteral("нигде"));
    QTest::keyClick(input, Qt::Key_Return);
    const QString note = QStringLiteral("document.querySelector('.leaflet-top.leaflet-right .leaflet-bar > div').textContent");
    // The second search's answer is empty, and the page reports that in the panel instead of
    // opening a popup.
    for (int i = 0; i < 100 && Eval(note).toString().isEmpty(); ++i)
        Spin(50);
    EXPECT_EQ(Eval(note).toString().toStdString(), "Ничего не найдено");
    ASSERT_EQ(FSearch.Targets.size(), 2);
    EXPECT_EQ(QUrlQuery(QUrl(QStringLiteral("http://h") + QString::fromLatin1(FSearch.Targets.last())))
                  .queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded)
                  .toStdString(),
              "нигде");

    Click(ToolButton(QStringLiteral("Панель поиска"))); // closes the panel
    for (int i = 0; i < 100 && Eval(shown).toBool(); ++i)
        Spin(20);
    EXPECT_EQ(Eval(QStringLiteral("document.querySelector('.leaflet-top.leaflet-right input') === null")).toBool(), true);
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

TEST_P(YandexToolBarTest, ClicksInTheMiniMapStayThere)
{
    FBridge->MapCentering(TGeoCoords{55.725L, 37.65L});
    FBridge->MapZooming(11);
    Click(ToolButton(QStringLiteral("Мини-карта")));
    // The mini map is built after the click, so the test waits for its inner map container.
    const QString ready = QStringLiteral("!!MiniMapControl && MiniMapControl.getContainer().querySelector('.leaflet-container') !== null");
    for (int i = 0; i < 100 && !Eval(ready).toBool(); ++i)
        Spin(20);
    ASSERT_TRUE(Eval(ready).toBool());
    const QPoint mini = ElementCentre(QStringLiteral(".leaflet-bottom.leaflet-right .leaflet-bar"));
    const QString centre = QStringLiteral("map.getCenter().lat.toFixed(6)+','+map.getCenter().lng.toFixed(6)");
    const QString before = Eval(centre).toString();

    Click(mini);
    Spin(300);
    EXPECT_FALSE(Eval(QStringLiteral("InfoWindow.isOpen()")).toBool());
    // A click inside the mini map must neither open the place popup nor move the main map.
    EXPECT_EQ(Eval(centre).toString().toStdString(), before.toStdString());

    Click(mini - QPoint(200, 0)); // beside it: the map's own click
    Spin(300);
    // 200 pixels to the left is outside the mini map, so the main map takes the click and opens
    // its popup.
    EXPECT_TRUE(Eval(QStringLiteral("InfoWindow.isOpen()")).toBool());
    EXPECT_TRUE(FErrors.isEmpty()) << FErrors.join(QLatin1Char('\n')).toStdString();
}

// Names each instance after its page, keyed on the track limit, so a test shows up as, for
// example, Pages/MapPageTest.TestName/Google.
const auto PageName = [](const auto &info) {
    return std::string(info.param.TrackBufferMaxLength == 10000 ? "Google" : "Yandex");
};

// Both pages, each with its own track limit: 10000 for map_google.html and 1000 for
// map_yandex.html.
INSTANTIATE_TEST_SUITE_P(Pages, MapPageTest,
                         ::testing::Values(PageCase{"map_google.html", 10000}, PageCase{"map_yandex.html", 1000}),
                         PageName);
INSTANTIATE_TEST_SUITE_P(Pages, OfflineMapPageTest,
                         ::testing::Values(PageCase{"map_google.html", 10000}, PageCase{"map_yandex.html", 1000}),
                         PageName);

// The tool bar tests run only on the map_yandex.html page.
INSTANTIATE_TEST_SUITE_P(Pages, YandexToolBarTest, ::testing::Values(PageCase{"map_yandex.html", 1000}), PageName);
INSTANTIATE_TEST_SUITE_P(Pages, YandexPageWithoutSearchTest, ::testing::Values(PageCase{"map_yandex.html", 1000}),
                         PageName);

// Both pages again, this time each with the settings file written by SettingsMapPageTest.
INSTANTIATE_TEST_SUITE_P(Pages, SettingsMapPageTest,
                         ::testing::Values(PageCase{"map_google.html", 10000}, PageCase{"map_yandex.html", 1000}),
                         PageName);

} // namespace
