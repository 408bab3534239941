// The monitoring window's map: the folder it serves, the page it loads and
// what the demo and a live session put on it, seen from inside the page.

#include "monitor/MainForm.h"

#include "MainFormFixture.h"
#include "MonitorFixture.h"
#include "common/ArchiveServer.h"
#include "common/PageEval.h"
#include "common/Screenshots.h"
#include "common/WidgetActions.h"
#include "map/server/TdmHTTPServer.h"
#include "history/loader/LoadHistoryForm.h"
#include "map/web/WebScriptPage.h"
#include "monitor/MonitorWindows.h"
#include "monitor/OptionsForm.h"
#include "monitor/OptionsStore.h"
#include "monitor/MonitorTexts.h"
#include "shell/MessageBox.h"

#include "StandinArchive.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zemlar {
namespace {

using testkit::LiveOptions;

struct MapFormFixture : testkit::TServerEnv {
    std::unique_ptr<TMainForm> Form;
    QList<TMessageBoxRequest> Boxes;

    // iniTail: more sections for the options file.
    explicit MapFormFixture(const TApplicationOptions &options, const QByteArray &iniTail = {})
    {
        WriteOptions(options);
        if (!iniTail.isEmpty()) {
            QFile ini(DefaultIniFileName());
            EXPECT_TRUE(ini.open(QIODevice::Append));
            ini.write(iniTail);
        }
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            Boxes.append(r);
            return int(mrNo);
        });
        Form = std::make_unique<TMainForm>();
        Form->resize(1100, 760);
        Controller().Session().SetTimerDriven(false);
        Controller().Session().SetConnectTimeout(2000);
        Controller().SetDemoTimerDriven(false);
    }
    ~MapFormFixture()
    {
        Form.reset();
        SetMessageBoxHook(nullptr);
        TOptionsForm::SetChangePasswordHook({});
        TOptionsForm::SetTrackFilterHook({});
        TOptionsForm::SetObjectOptionsHook({});
    }

    // The windows the program opens from the main window (the history
    // loader among them), as the program wires them.
    void WireWindows() { WireMonitorWindows(*Form); }

    TMonitorController &Controller() { return Form->Controller(); }

    bool ShowAndWaitForStart()
    {
        Form->show();
        for (int i = 0; i < 400 && !Controller().ProgramIsStarted(); ++i)
            testkit::Pump(5);
        return Controller().ProgramIsStarted();
    }

    // Evaluated after every call handed to the page before it.
    QVariant Eval(const QString &script)
    {
        const std::optional<QVariant> value = testkit::EvalInPage(Form->WebBrowser()->page(), script, 30000);
        EXPECT_TRUE(value) << script.toStdString();
        return value.value_or(QVariant());
    }

    // The page paints its pictures a few frames after taking the calls.
    void Screenshot(const QString &name)
    {
        testkit::Pump(700);
        testkit::SaveScreenshot(Form.get(), name);
    }

    // A real mouse click on the centre of the element the expression names.
    void ClickInPage(const QString &element)
    {
        const QVariantList at = Eval("(function(){var r=(" + element +
                                     ").getBoundingClientRect();return [r.left+r.width/2,r.top+r.height/2];})()")
                                    .toList();
        ASSERT_EQ(at.size(), 2) << element.toStdString();
        QWidget *target = Form->WebBrowser()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(qRound(at[0].toDouble()), qRound(at[1].toDouble())));
    }

    // Waits until the page has loaded and taken every waiting call.
    bool PageSettled()
    {
        for (int i = 0; i < 600; ++i) {
            if (Controller().JavaScripts().PendingCount() == 0 && Form->WebBrowser()->page() &&
                !Form->WebBrowser()->page()->isLoading() && Eval("typeof map === 'object' && map !== null").toBool())
                return true;
            testkit::Pump(20);
        }
        return false;
    }
};

TEST(MainFormMap, DemoDrivesTheFocusedMarkerAcrossTheServedPageOfBothMaps)
{
    TApplicationOptions demo = GetDefaultOptions();
    demo.DemoMode = true;
    MapFormFixture f(demo);

    // Written at creation: the pages, the library and the pictures, served on loopback.
    const QString maps = f.Form->MapsFolder();
    for (const char *name : {"map_google.html", "map_yandex.html", "map_common.js", "leaflet/leaflet.js", "ParkingMarker.png",
                             "StartMarker.png", "FinishMarker.png", "map_settings.js"})
        EXPECT_TRUE(QFile::exists(maps + name)) << name;
    EXPECT_TRUE(QFile::exists(f.Controller().ApplicationDataFolder() + "DATA/demo.dat"));

    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_NE(f.Form->HTTPServer(), nullptr);
    ASSERT_TRUE(f.Form->HTTPServer()->IsHTTPServerRunning());
    const int port = f.Form->HTTPServer()->GetHTTPServerPort();
    EXPECT_GE(port, 30001);
    EXPECT_LE(port, 40020);
    EXPECT_EQ(f.Controller().WebServerPort(), port);
    EXPECT_TRUE(QFile::exists(maps + "FocusedCarMarker0.png"));
    EXPECT_TRUE(QFile::exists(maps + "NormalCarMarker.png"));

    // Tool bar of the started map.
    EXPECT_TRUE(f.Form->MapToolBar()->isVisible());
    EXPECT_FALSE(f.Form->findChild<QPushButton *>("GoogleButton")->isVisible());
    EXPECT_TRUE(f.Form->findChild<QPushButton *>("YandexButton")->isVisible());
    ASSERT_EQ(f.Form->CurrentObjectComboBox()->count(), 1);
    EXPECT_EQ(f.Form->CurrentObjectComboBox()->itemText(0), "0");
    ASSERT_EQ(f.Form->MapTypeComboBox()->count(), 7);
    EXPECT_EQ(f.Form->MapTypeComboBox()->currentIndex(), 0);
    EXPECT_EQ(f.Form->MapTypeComboBox()->itemText(3), "OpenStreetMap (только для Google)");
    EXPECT_TRUE(f.Form->findChild<QPushButton *>("RedrawMarkersButton")->isEnabled());

    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Form->WebBrowser()->url().adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("http://127.0.0.1:%1/Map_Google.html").arg(port));
    // The first point brings the view to the car.
    f.Controller().DemoModeTimerTimer();
    ASSERT_TRUE(f.PageSettled());
    const TGeoCoords first = f.Controller().ApplicationOptions().LastActivity[0].GeoCoords;
    EXPECT_EQ(f.Eval("map.getZoom()").toInt(), 11);
    EXPECT_NEAR(f.Eval("map.getCenter().lat").toDouble(), double(first.Latitude), 1e-6);
    EXPECT_NEAR(f.Eval("map.getCenter().lng").toDouble(), double(first.Longitude), 1e-6);
    for (int i = 0; i < 29; ++i)
        f.Controller().DemoModeTimerTimer();
    ASSERT_TRUE(f.PageSettled());
    const TCoordStamp &last = f.Controller().ApplicationOptions().LastActivity[0];
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[0])").toBool());
    EXPECT_NEAR(f.Eval("FocusedCarMarker[0].getLatLng().lat").toDouble(), double(last.GeoCoords.Latitude), 1e-7);
    EXPECT_NEAR(f.Eval("FocusedCarMarker[0].getLatLng().lng").toDouble(), double(last.GeoCoords.Longitude), 1e-7);
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 30);
    EXPECT_EQ(f.Eval("map.getZoom()").toInt(), 11);
    EXPECT_EQ(f.Eval("document.body.style.overflowX").toString(), "hidden");
    EXPECT_TRUE(f.Boxes.isEmpty());
    f.Screenshot(QStringLiteral("main-window-demo-google-map"));

    // The other map: a new page, set up again and fed by the next points. The
    // map type list is set from code then: only the map choice is stored.
    ASSERT_TRUE(f.Controller().Store().Flush());
    f.Controller().Store().WriteWebMapType(2);
    const int writes = f.Controller().Store().FileWriteCount();
    f.Form->findChild<QPushButton *>("YandexButton")->click();
    EXPECT_EQ(f.Controller().Store().FileWriteCount(), writes + 1);
    EXPECT_EQ(f.Form->MapTypeComboBox()->currentIndex(), 1);
    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Form->WebBrowser()->url().adjusted(QUrl::RemoveQuery).toString(), QStringLiteral("http://127.0.0.1:%1/Map_Yandex.html").arg(port));
    EXPECT_TRUE(f.Form->findChild<QPushButton *>("GoogleButton")->isVisible());
    EXPECT_EQ(f.Eval("TrackBufferMaxLength").toInt(), 1000);
    EXPECT_EQ(f.Eval("CurrentMapType").toString(), "wmtSatellite"); // the stored type reaches the new page
    for (int i = 0; i < 5; ++i)
        f.Controller().DemoModeTimerTimer();
    ASSERT_TRUE(f.PageSettled());
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[0])").toBool());
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 5);
    EXPECT_EQ(f.Controller().Store().GetApplicationOptions().MapIndex, 1);

    // A map type picked by the user is sent and stored; "Стереть" empties the track.
    f.Form->MapTypeComboBox()->setCurrentIndex(3);
    f.Form->findChild<QPushButton *>("ClearTrackButton")->click();
    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Eval("CurrentMapType").toString(), "wmtOSM");
    EXPECT_EQ(f.Controller().Store().ReadWebMapType(), 4);
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 0);
    f.Screenshot(QStringLiteral("main-window-demo-yandex-map"));
}

// Closes every modal dialog that shows up (a page's alert among them) and
// keeps its text.
class DialogCatcher {
public:
    DialogCatcher()
    {
        FTimer.setInterval(50);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                const auto *box = qobject_cast<QMessageBox *>(modal);
                Texts << (box ? box->text() : modal->windowTitle());
                modal->close();
            }
        });
        FTimer.start();
    }

    QStringList Texts;

private:
    QTimer FTimer;
};

TEST(MainFormMap, QuickPageSwitchesLeaveAWorkingMap)
{
    TApplicationOptions demo = GetDefaultOptions();
    demo.DemoMode = true;
    MapFormFixture f(demo);
    DialogCatcher dialogs;
    ASSERT_TRUE(f.ShowAndWaitForStart());
    auto *google = f.Form->findChild<QPushButton *>("GoogleButton");
    auto *yandex = f.Form->findChild<QPushButton *>("YandexButton");
    auto *start = f.Form->findChild<QPushButton *>("StartButton");

    // Disconnect, connect and switch the map, each click while the page of
    // the one before is loading or just done; the pauses vary so that the
    // clicks meet the loads at different stages.
    const std::pair<QPushButton *, int> clicks[] = {{start, 0},   {start, 0},    {yandex, 60},
                                                    {google, 120}, {yandex, 180}, {google, 240},
                                                    {yandex, 0}};
    for (const auto &[button, pause] : clicks) {
        testkit::Pump(pause);
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(f.Controller().ProgramIsStarted());
    ASSERT_TRUE(f.PageSettled());
    testkit::Pump(300);
    EXPECT_EQ(f.Form->WebBrowser()->url().path(), "/Map_Yandex.html");
    EXPECT_FALSE(f.Eval("InternetIsUnavailable").toBool());
    EXPECT_TRUE(f.Eval("document.querySelector('h1') === null && document.getElementById('YMapsID') !== null").toBool());
    EXPECT_TRUE(dialogs.Texts.isEmpty()) << dialogs.Texts.join('\n').toStdString();

    for (int i = 0; i < 3; ++i)
        f.Controller().DemoModeTimerTimer();
    ASSERT_TRUE(f.PageSettled());
    const TCoordStamp &last = f.Controller().ApplicationOptions().LastActivity[0];
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[0])").toBool());
    EXPECT_NEAR(f.Eval("FocusedCarMarker[0].getLatLng().lat").toDouble(), double(last.GeoCoords.Latitude), 1e-7);
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 3);
    EXPECT_EQ(f.Eval("CarTrack[0].getLatLngs().length").toInt(), 3);
    for (const TMessageBoxRequest &box : f.Boxes)
        ADD_FAILURE() << (box.caption + ": " + box.text).toStdString();
    f.Screenshot(QStringLiteral("main-window-quick-page-switches"));
}

// Links in the map corner open in the desktop's browser; the view keeps
// its page, and the calls for the map go on reaching it.
TEST(MainFormMap, LinksInTheMapOpenOutsideAndTheViewKeepsItsPage)
{
    TApplicationOptions demo = GetDefaultOptions();
    demo.DemoMode = true;
    MapFormFixture f(demo, "[WEB_MAP]\r\nTileAttribution=<a id=\"osm\" href=\"https://www.openstreetmap.org/copyright\" "
                           "target=\"_blank\">OpenStreetMap</a> <a id=\"local\" href=\"file:///etc/passwd\">local</a>\r\n");
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_NE(f.Form->ScriptPage(), nullptr);
    QList<QUrl> opened;
    f.Form->ScriptPage()->SetOpenOutside([&](const QUrl &url) { opened.append(url); });
    ASSERT_TRUE(f.PageSettled());
    const QUrl page = f.Form->WebBrowser()->url();
    ASSERT_EQ(f.Eval("!!document.querySelector('#osm') && !!document.querySelector('#local')").toBool(), true);

    // "Leaflet", a plain link.
    f.ClickInPage("document.querySelector('.leaflet-control-attribution a[href*=\"leafletjs\"]')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 10000));
    EXPECT_EQ(opened.value(0).host(), "leafletjs.com");
    // A link that asks for a new window.
    f.ClickInPage("document.querySelector('#osm')");
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.size() >= 2; }, 10000));
    EXPECT_EQ(opened.value(1), QUrl("https://www.openstreetmap.org/copyright"));
    // A local file opens nowhere.
    f.ClickInPage("document.querySelector('#local')");
    testkit::Pump(1000);
    EXPECT_EQ(opened.size(), 2);
    // Nor does a script take the view elsewhere.
    f.Eval("setTimeout(function(){ location.href = 'https://example.org/away'; }, 0); true");
    testkit::Pump(1000);

    EXPECT_EQ(f.Form->WebBrowser()->url(), page);
    f.Controller().DemoModeTimerTimer();
    ASSERT_TRUE(f.PageSettled());
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[0])").toBool());
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 1);
    EXPECT_TRUE(f.Boxes.isEmpty());
}

TEST(MainFormMap, LiveSessionGivesTheCurrentObjectTheFocusedMarkerAndOthersNormalOnes)
{
    MapFormFixture f(LiveOptions(0, {12, 15, 20}));
    TApplicationOptions o = LiveOptions(f.Server->Port(), {12, 15, 20});
    f.WriteOptions(o);
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(testkit::TickUntil(f.Controller().Session(), [&] { return f.Controller().Session().IsAutorised(); }));
    ASSERT_TRUE(f.PageSettled());
    ASSERT_EQ(f.Form->CurrentObjectComboBox()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(f.Form->CurrentObjectComboBox()->itemText(i), QString::number(o.ObjectNumber[size_t(i)]));

    TObjectDataBuild build;
    build.DeviceTime = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(14, 3, 9)));
    build.DeviceStatus = QByteArray(12, '\0');
    build.Points = {TGeoCoords{55.75L, 37.62L}};
    ASSERT_EQ(f.Server->SendObjectData(12, build), 1);
    build.Points = {TGeoCoords{55.80L, 37.50L}};
    ASSERT_EQ(f.Server->SendObjectData(15, build), 1);
    ASSERT_TRUE(testkit::TickUntil(f.Controller().Session(), [&] {
        return f.Controller().ApplicationOptions().LastActivity[1].DT > 0;
    }));
    ASSERT_TRUE(f.PageSettled());
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[0])").toBool());
    EXPECT_FALSE(f.Eval("map.hasLayer(NormalCarMarker[0])").toBool());
    EXPECT_TRUE(f.Eval("map.hasLayer(NormalCarMarker[1])").toBool());
    EXPECT_NEAR(f.Eval("NormalCarMarker[1].getLatLng().lat").toDouble(), 55.80, 1e-7);
    EXPECT_FALSE(f.Eval("!!NormalCarMarker[2] && map.hasLayer(NormalCarMarker[2])").toBool());

    // Picking object 15 in the list hands it the focused marker.
    f.Form->CurrentObjectComboBox()->setCurrentIndex(1);
    emit f.Form->CurrentObjectComboBox()->activated(1);
    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Controller().CurrentObjectIndex(), 1);
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[1])").toBool());
    EXPECT_FALSE(f.Eval("map.hasLayer(NormalCarMarker[1])").toBool());
    EXPECT_TRUE(f.Eval("map.hasLayer(NormalCarMarker[0])").toBool());
    EXPECT_TRUE(f.Form->AutoCenterCheckBox()->hasFocus() || !f.Form->isActiveWindow());
    f.Screenshot(QStringLiteral("main-window-live-map"));
}

// "Загрузить" with a history of object 12: two drives and a parking of ten
// minutes between them, on the real page; a click on the parking marker
// opens its info window.
TEST(MainFormMap, LoadedHistoryShowsItsTrackAndAParkingMarkerThatOpensOnAClick)
{
    MapFormFixture f(LiveOptions(0, {12, 15}));
    f.WriteOptions(LiveOptions(f.Server->Port(), {12, 15}));
    TLoadHistoryOptions request;
    f.Controller().SetHistoryRequest([&](int) { return request; });
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(f.PageSettled());

    const TDateTime start = QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(8, 0)));
    std::vector<TDataFileRecord> day;
    long double latitude = 55.75L * 60, longitude = 37.60L * 60;
    int second = 0;
    const auto point = [&] { day.push_back({start + second / 86400.0, latitude, longitude, QByteArray(12, '\0')}); };
    point();
    for (int i = 0; i < 300; ++i, ++second, latitude += 8 / 1855.0L)
        point();
    const TGeoCoords parking{latitude / 60, longitude / 60};
    for (int i = 0; i < 600; ++i, ++second)
        point();
    for (int i = 0; i < 300; ++i, ++second, longitude += 8 / 1044.0L)
        point();
    const QString folder = f.Controller().ApplicationDataFolder();
    QDir().mkpath(folder + "DATA/12");
    WriteDataFile(folder + "DATA/12/20110426.dat", day);
    request.DataIsValid = true;
    request.ObjectIndex = 0;
    request.HistoryFileList = {"12\\20110426.dat"};
    request.HistoryFileAmount = 1;

    auto *load = f.Form->findChild<QPushButton *>("LoadTrackButton");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(load->isEnabled());
    QTest::mouseClick(load, Qt::LeftButton);
    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Form->InfoLabel()->text(), " Данные загружены.");
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 2 * 301);
    EXPECT_EQ(f.Eval("CarTrack[0].getLatLngs().length").toInt(), 2 * 301);
    ASSERT_TRUE(f.Eval("!!ParkingMarker[1] && map.hasLayer(ParkingMarker[1])").toBool());
    EXPECT_FALSE(f.Eval("!!ParkingMarker[0] || !!ParkingMarker[2]").toBool());
    EXPECT_EQ(f.Eval("ParkingMarker[1].options.title").toString(), " Стоянка 10 мин.");
    EXPECT_NEAR(f.Eval("ParkingMarker[1].getLatLng().lat").toDouble(), double(parking.Latitude), 1e-7);
    EXPECT_NEAR(f.Eval("ParkingMarker[1].getLatLng().lng").toDouble(), double(parking.Longitude), 1e-7);

    // The view on the parking, then a click on its marker.
    f.Controller().JavaScripts().MapCentering(parking);
    f.Controller().JavaScripts().MapZooming(15);
    ASSERT_TRUE(f.PageSettled());
    testkit::Pump(300);
    f.ClickInPage("ParkingMarker[1].getElement()");
    testkit::Pump(300);
    EXPECT_TRUE(f.Eval("ParkingMarker[1].isPopupOpen()").toBool());
    EXPECT_EQ(f.Eval("ParkingMarker[1].getPopup().getElement().querySelector('.leaflet-popup-content').innerText").toString().simplified().toStdString(),
              "Объект №12 Машина 12 Стоянка 10 мин. c 26.04.2011 8:05 по 26.04.2011 8:15");
    for (const TMessageBoxRequest &box : f.Boxes)
        ADD_FAILURE() << (box.caption + ": " + box.text).toStdString();
    f.Screenshot(QStringLiteral("main-window-history-parking"));
}

// A day of an object in the stand-in archive: from 8:00 a drive of 5 min
// north, a parking of 10 min, a drive of 5 min east, one point a second.
// Returns the parking place.
TGeoCoords WriteArchiveDay(const testkit::ArchiveServer &archive, int objectNumber, const QDate &date)
{
    const TDateTime start = QDateTimeToDateTime(QDateTime(date, QTime(8, 0)));
    std::vector<TDataFileRecord> day;
    long double latitude = 55.75L * 60, longitude = 37.60L * 60;
    int second = 0;
    const auto point = [&] { day.push_back({start + second / 86400.0, latitude, longitude, QByteArray(12, '\0')}); };
    point();
    for (int i = 0; i < 300; ++i, ++second, latitude += 8 / 1855.0L)
        point();
    const TGeoCoords parking{latitude / 60, longitude / 60};
    for (int i = 0; i < 600; ++i, ++second)
        point();
    for (int i = 0; i < 300; ++i, ++second, longitude += 8 / 1044.0L)
        point();
    const QString folder = archive.Root() + QStringLiteral("/%1/").arg(objectNumber);
    QDir().mkpath(folder);
    WriteDataFile(folder + date.toString("yyyyMMdd") + ".dat", day);
    return parking;
}

// Options of a live session with the archive on its port.
TApplicationOptions ArchiveOptions(quint16 serverPort, quint16 archivePort, const QList<int> &objects)
{
    TApplicationOptions o = LiveOptions(serverPort, objects);
    o.ArchivesServerPort = archivePort;
    return o;
}

// "Загрузить" as the user does it: the click opens "Загрузка трека", the
// span "За трое суток" and "Применить" are clicked; yesterday's file comes
// from the archive and its track and parking appear on the page.
TEST(MainFormMap, LoadButtonFetchesTheChosenSpanFromTheArchiveAndDrawsIt)
{
    testkit::ArchiveServer archive;
    const TGeoCoords parking = WriteArchiveDay(archive, 12, QDate::currentDate().addDays(-1));
    ASSERT_TRUE(archive.Start());
    MapFormFixture f(LiveOptions(0, {12, 15}));
    f.WriteOptions(ArchiveOptions(f.Server->Port(), archive.Port(), {12, 15}));
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(f.PageSettled());

    bool applied = false;
    testkit::OnModal<TLoadHistoryForm>([&](TLoadHistoryForm *form) {
        EXPECT_EQ(form->windowTitle(), "Загрузка трека");
        EXPECT_EQ(form->ObjectNumberComboBox()->currentText(), "12");
        QRadioButton *threeDays = form->SpanRadioButton(4);
        QTest::mouseClick(threeDays, Qt::LeftButton, {}, QPoint(8, threeDays->height() / 2));
        EXPECT_TRUE(threeDays->isChecked());
        testkit::SaveScreenshot(form, QStringLiteral("main-window-load-history-span"));
        QTest::mouseClick(form->AbplayButton(), Qt::LeftButton);
        applied = true;
    });
    auto *load = f.Form->findChild<QPushButton *>("LoadTrackButton");
    ASSERT_NE(load, nullptr);
    ASSERT_TRUE(load->isEnabled());
    QTest::mouseClick(load, Qt::LeftButton); // returns once the window has closed
    ASSERT_TRUE(applied);
    EXPECT_EQ(archive.Sent().size(), 2); // the list and the day file

    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(f.Form->InfoLabel()->text(), " Данные загружены.");
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 2 * 301);
    EXPECT_EQ(f.Eval("CarTrack[0].getLatLngs().length").toInt(), 2 * 301);
    ASSERT_TRUE(f.Eval("!!ParkingMarker[1] && map.hasLayer(ParkingMarker[1])").toBool());
    EXPECT_EQ(f.Eval("ParkingMarker[1].options.title").toString(), " Стоянка 10 мин.");
    EXPECT_NEAR(f.Eval("ParkingMarker[1].getLatLng().lat").toDouble(), double(parking.Latitude), 1e-7);
    EXPECT_NEAR(f.Eval("ParkingMarker[1].getLatLng().lng").toDouble(), double(parking.Longitude), 1e-7);
    EXPECT_EQ(f.Controller().Store().GetApplicationOptions().AutoLoadIndex, 4);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (const TMessageBoxRequest &box : f.Boxes)
        ADD_FAILURE() << (box.caption + ": " + box.text).toStdString();
    f.Controller().JavaScripts().MapCentering(parking);
    f.Controller().JavaScripts().MapZooming(14);
    ASSERT_TRUE(f.PageSettled());
    f.Screenshot(QStringLiteral("main-window-load-history"));
}

// "Загружать автоматически": at the start the current object's recent
// history comes from the archive and is drawn before the session starts.
TEST(MainFormMap, AutomaticLoadDrawsTheRecentHistoryAtTheStart)
{
    testkit::ArchiveServer archive;
    WriteArchiveDay(archive, 15, QDate::currentDate().addDays(-1));
    ASSERT_TRUE(archive.Start());
    MapFormFixture f(LiveOptions(0, {12, 15}));
    TApplicationOptions o = ArchiveOptions(f.Server->Port(), archive.Port(), {12, 15});
    o.AutoLoadTrack = true;
    o.AutoLoadIndex = 4; // "За трое суток"
    o.CurrentObjectIndex = 1;
    f.WriteOptions(o);
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(testkit::TickUntil(f.Controller().Session(), [&] { return f.Controller().Session().IsAutorised(); }));
    ASSERT_TRUE(f.PageSettled());
    EXPECT_EQ(archive.Sent().size(), 2);
    EXPECT_EQ(f.Eval("TrackBuffer[0].length").toInt(), 2 * 301);
    EXPECT_TRUE(f.Eval("!!ParkingMarker[1] && map.hasLayer(ParkingMarker[1])").toBool());
    EXPECT_TRUE(f.Eval("map.hasLayer(FocusedCarMarker[1])").toBool());
    for (const TMessageBoxRequest &box : f.Boxes)
        ADD_FAILURE() << (box.caption + ": " + box.text).toStdString();
    f.Screenshot(QStringLiteral("main-window-automatic-history"));
}

// The archive of the live run (the stand-in server's routes of objects 12,
// 15 and 20 over the last 7 days, as "run.sh --live" writes it): each object
// is picked in "Загрузка трека" with the mouse and its week is drawn.
TEST(MainFormMap, LoadButtonDrawsTheWeekOfEveryObjectOfTheLiveArchive)
{
    testkit::ArchiveServer archive;
    standin::TConfig routes = testkit::QuietServerConfig({12, 15, 20});
    routes.ArchiveDays = 7;
    QString error;
    ASSERT_TRUE(standin::WriteArchive(routes, archive.Root(), QDateTime::currentDateTime(), error))
        << error.toStdString();
    ASSERT_TRUE(archive.Start());
    MapFormFixture f(LiveOptions(0, {12, 15, 20}));
    f.WriteOptions(ArchiveOptions(f.Server->Port(), archive.Port(), {12, 15, 20}));
    f.WireWindows();
    ASSERT_TRUE(f.ShowAndWaitForStart());
    ASSERT_TRUE(f.PageSettled());
    auto *load = f.Form->findChild<QPushButton *>("LoadTrackButton");
    ASSERT_NE(load, nullptr);

    for (int object = 0; object < 3; ++object) {
        SCOPED_TRACE(object);
        bool applied = false;
        testkit::OnModal<TLoadHistoryForm>([&](TLoadHistoryForm *form) {
            testkit::ChooseItem(form->ObjectNumberComboBox(), object);
            QRadioButton *week = form->SpanRadioButton(5);
            QTest::mouseClick(week, Qt::LeftButton, {}, QPoint(8, week->height() / 2));
            QTest::mouseClick(form->AbplayButton(), Qt::LeftButton);
            applied = true;
        });
        QTest::mouseClick(load, Qt::LeftButton);
        ASSERT_TRUE(applied);
        ASSERT_TRUE(f.PageSettled());
        EXPECT_EQ(f.Controller().CurrentObjectIndex(), object);
        EXPECT_EQ(f.Form->CurrentObjectComboBox()->currentIndex(), object);
        EXPECT_EQ(f.Form->InfoLabel()->text(), " Данные загружены.");
        const int points = f.Eval("TrackBuffer[0].length").toInt();
        EXPECT_GT(points, 1000);
        EXPECT_EQ(f.Eval("CarTrack[0].getLatLngs().length").toInt(), points);
        EXPECT_GT(f.Eval("ParkingMarker.filter(function(m){return m && map.hasLayer(m);}).length").toInt(), 0);
    }
    for (const TMessageBoxRequest &box : f.Boxes)
        ADD_FAILURE() << (box.caption + ": " + box.text).toStdString();
    f.Eval("map.fitBounds(CarTrack[0].getBounds()); true");
    ASSERT_TRUE(f.PageSettled());
    f.Screenshot(QStringLiteral("main-window-live-archive-history"));
}

} // namespace
} // namespace zemlar
