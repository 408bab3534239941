/*
 * Checks TMapPresentation, which turns object positions, statuses and history into JavaScript
 * calls on a map page, rows of a TObjectTableModel, status lines and last positions in an options
 * file. A fixture wires three objects, 101, 202 and 303, with 101 current, to a recording page
 * that keeps every script call as text, so tests compare call lists and cell texts after each
 * step. Positions are points due north of a fixed origin, at a given distance and a given number
 * of seconds after a fixed day, so the distances and speeds in each case follow from those two
 * numbers. Filter limits live in the fixture's options object, which tests change between calls.
 */
#include "monitor/MapPresentation.h"

#include "common/RecordingPage.h"
#include "map/JavaScripts.h"
#include "monitor/ObjectTableModel.h"
#include "monitor/OptionsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace zemlar;

// Declared in Qt's namespace so googletest finds it through the argument type and prints QString
// values as text in failure messages.
QT_BEGIN_NAMESPACE
[[maybe_unused]] void PrintTo(const QString &text, std::ostream *os) { *os << text.toStdString(); }
QT_END_NAMESPACE

namespace {

using testkit::TRecordingPage;

// TDateTime counts days, so one second is 1/86400.
constexpr double Second = 1.0 / 86400.0;
const TDateTime Day = 40659.5; // 26.04.2011 12:00
const TGeoCoords Origin{55.75L, 37.60L};

// Point due north of Origin at the given distance (bisection on the latitude).
TGeoCoords North(double metres)
{
    // The latitude offset is searched between 0 and 0.01 degrees.
    long double lo = 0, hi = 0.01L;
    // 200 halvings narrow the interval far below any distance the tests compare.
    for (int i = 0; i < 200; ++i) {
        const long double mid = (lo + hi) / 2;
        // The offset moves into lo only while its distance is short of metres, so the returned
        // point is never farther than requested.
        if (CoordsDistance(Origin, TGeoCoords{Origin.Latitude + mid, Origin.Longitude}) < metres)
            lo = mid;
        else
            hi = mid;
    }
    return TGeoCoords{Origin.Latitude + lo, Origin.Longitude};
}

// For example, At(p, 10) gives DT 40659.5 + 10/86400 days.
TCoordStamp At(const TGeoCoords &coords, double seconds)
{
    return TCoordStamp{coords, Day + seconds * Second};
}

class MapPresentationTest : public ::testing::Test {
protected:
    // The script callback ignores its arguments.
    MapPresentationTest() : Scripts([](const QString &, const QString &, int) {})
    {
        Options.DataIsValid = true;
        Options.ObjectAmount = 3;
        // Clears every object number before the three used here are set.
        Options.ObjectNumber = {};
        Options.ObjectNumber[0] = 101;
        Options.ObjectNumber[1] = 202;
        Options.ObjectNumber[2] = 303;
        Options.ObjectNote[0] = QStringLiteral("Камаз");
        Options.ObjectNote[1] = QStringLiteral("Газель");
        Options.ObjectNote[2] = QStringLiteral("УАЗ");
        // Index 0, object 101, is the current object: it gets the focused marker and feeds track
        // 0.
        Options.CurrentObjectIndex = 0;
        // Below 3 km/h a point counts as a stop; the other two limits matter only where a test
        // turns the filter on.
        Options.MinVelocityFiltr = 3;
        Options.MaxVelocityFiltr = 150;
        Options.MaxDistanceFiltr = 1000;
        SetDefaultColumns(Options);
        // Rows must exist before positions are written into them.
        Model.FillObjectGrid(Options);
        // The scripts send their calls to the recording page.
        Scripts.Init(1, &Page);
        // The store writes into the temporary directory, so each test starts with no stored file.
        Store = std::make_unique<TOptionsStore>(Dir.path() + QStringLiteral("/options.ini"));
        // Built last, from the fixture's options, scripts, model and store; tests change Options
        // after this and the presentation follows those changes.
        Presentation = std::make_unique<TMapPresentation>(Options, Scripts, &Model, Store.get());
        // Every status text is appended to Statuses.
        Presentation->SetStatusSink([this](const QString &text) { Statuses << text; });
    }

    // Defaults: filter on, view updated, empty status, track redrawn.
    void Apply(int number, const TCoordStamp &stamp, bool useFilter = true, bool updateView = true,
               const TObjectStatus &status = {}, bool redraw = true)
    {
        Presentation->ApplyObjectPosition(number, stamp, useFilter, updateView, status, redraw);
    }

    // Declared first, so it is destroyed last, after the store that writes into it.
    QTemporaryDir Dir;
    TApplicationOptions Options;
    TRecordingPage Page;
    TJavaScripts Scripts;
    TObjectTableModel Model;
    std::unique_ptr<TOptionsStore> Store;
    // Declared after everything it uses, so it is destroyed before them.
    std::unique_ptr<TMapPresentation> Presentation;
    QStringList Statuses;
};

TEST_F(MapPresentationTest, FirstPointCreatesMarkersAndLaterPointsMoveThem)
{
    struct Case {
        int number;
        int index;
        bool current;
    };
    // Object 101 is current (index 0); object 202 is not (index 1).
    for (const Case &c : {Case{101, 0, true}, Case{202, 1, false}}) {
        SCOPED_TRACE(c.number);
        Page.Calls.clear();
        // Filter off, so the first point is taken whatever the previous state.
        Apply(c.number, At(Origin, 0), false);
        const QString coords = TJavaScripts::CoordsText(Origin);
        const QString n = QString::number(c.index);
        // A first position creates one normal and one focused marker for the object's index, with
        // its number in both image names.
        ASSERT_EQ(Page.Starting(QStringLiteral("CreateNormalCarMarker(")).size(), 1);
        ASSERT_EQ(Page.Starting(QStringLiteral("CreateFocusedCarMarker(")).size(), 1);
        EXPECT_EQ(Page.Starting(QStringLiteral("CreateNormalCarMarker(")).first(),
                  QStringLiteral("CreateNormalCarMarker('NormalCarMarker%1.png',%2,%3,'Undefined','Undefined')")
                      .arg(c.number)
                      .arg(n, coords));
        EXPECT_TRUE(Page.Starting(QStringLiteral("CreateFocusedCarMarker(")).first().startsWith(
            QStringLiteral("CreateFocusedCarMarker('FocusedCarMarker%1.png',%2,").arg(c.number).arg(n)));
        // The current object hides its normal marker, shows and moves its focused one, and titles
        // it with number and note.
        if (c.current) {
            EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleNormalCarMarker(%1,false)").arg(n)));
            EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleFocusedCarMarker(%1,true)").arg(n)));
            EXPECT_EQ(Page.Starting(QStringLiteral("MoveFocusedCarMarker(")).size(), 1);
            EXPECT_TRUE(Page.Starting(QStringLiteral("MoveNormalCarMarker(")).isEmpty());
            EXPECT_EQ(Page.Starting(QStringLiteral("SetTitleFocusedCarMarker(")),
                      QStringList{QStringLiteral("SetTitleFocusedCarMarker(0,'101 Камаз')")});
        } else {
            // A non-current object shows and moves only its normal marker.
            EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleNormalCarMarker(%1,true)").arg(n)));
            EXPECT_TRUE(Page.Starting(QStringLiteral("SetVisibleFocusedCarMarker(")).isEmpty());
            EXPECT_EQ(Page.Starting(QStringLiteral("MoveNormalCarMarker(")),
                      QStringList{QStringLiteral("MoveNormalCarMarker(%1,%2)").arg(n, coords)});
            EXPECT_TRUE(Page.Starting(QStringLiteral("MoveFocusedCarMarker(")).isEmpty());
            EXPECT_EQ(Page.Starting(QStringLiteral("SetTitleNormalCarMarker(")),
                      QStringList{QStringLiteral("SetTitleNormalCarMarker(1,'202 Газель')")});
        }

        Page.Calls.clear();
        // A second point 100 m north, 10 s later, must create nothing and change no visibility,
        // only move the marker already there.
        const TGeoCoords next = North(100);
        Apply(c.number, At(next, 10), false);
        EXPECT_TRUE(Page.Starting(QStringLiteral("Create")).isEmpty()) << Page.Calls.join('\n').toStdString();
        EXPECT_TRUE(Page.Starting(QStringLiteral("SetVisible")).isEmpty());
        // The focused move call lays out its arguments differently from the normal one.
        const QString move = c.current
                                 ? QStringLiteral("MoveFocusedCarMarker(%1, %2,0)").arg(n, TJavaScripts::CoordsText(next))
                                 : QStringLiteral("MoveNormalCarMarker(%1,%2)").arg(n, TJavaScripts::CoordsText(next));
        EXPECT_TRUE(Page.Calls.contains(move)) << Page.Calls.join('\n').toStdString();
    }
}

TEST_F(MapPresentationTest, SpeedTextsInInfoTableAndStatusLine)
{
    struct Case {
        double metres;
        double seconds;
        QString cell;
        QString infoTail;
        QString statusTail;
        QString trackSpeed;
    };
    // 100 m in 10 s is 10 m/s, 36.0 km/h; 250 m in 10 s is 25 m/s, 90.0 km/h.
    const QList<Case> cases{
        {100, 10, QStringLiteral("36.0 км/ч"), QStringLiteral("<br>Движение 36.0 км/ч"),
         QStringLiteral(" Движение 101  объект,  36.0 км/ч"), QStringLiteral("36.0 км/ч")},
        {250, 10, QStringLiteral("90.0 км/ч"), QStringLiteral("<br>Движение 90.0 км/ч"),
         QStringLiteral(" Движение 101  объект,  90.0 км/ч"), QStringLiteral("90.0 км/ч")},
        // Walking pace, below MinVelocityFiltr (3 km/h): a stop.
        {5, 10, QStringLiteral("0 км/ч"), QStringLiteral("<br>Стоянка"), QStringLiteral(" Стоянка 101  объект"),
         QStringLiteral("1.8 км/ч")},
        // The same time twice: no time passed, speed 0, a stop.
        {100, 0, QStringLiteral("0 км/ч"), QStringLiteral("<br>Стоянка"), QStringLiteral(" Стоянка 101  объект"),
         QStringLiteral("0.0 км/ч")},
    };
    // Each case clears the track and starts 1000 s after the previous one, so its first point is
    // never older than the position left by the last case.
    double start = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        Presentation->ClearTrack();
        start += 1000;
        Apply(101, At(Origin, start), false);
        // The first position after a clear has no speed part.
        EXPECT_TRUE(Page.Starting(QStringLiteral("SetInfoTextFocusedCarMarker(")).last().endsWith(u"<br>')"));
        // A first point shows "0.0 км/ч", while a stop in the cases shows "0 км/ч".
        EXPECT_EQ(Model.CellText(0, SpeedColumn), QStringLiteral("0.0 км/ч"));

        // In the third case, 5 m in 10 s is 1.8 km/h: cell and status report a stop, while the
        // track info still carries the measured 1.8.
        const TCoordStamp second = At(North(c.metres), start + c.seconds);
        Apply(101, second, false);
        EXPECT_TRUE(Page.Starting(QStringLiteral("SetInfoTextFocusedCarMarker(")).last().endsWith(c.infoTail + "')"))
            << Page.Starting(QStringLiteral("SetInfoTextFocusedCarMarker(")).last().toStdString();
        EXPECT_EQ(Model.CellText(0, SpeedColumn), c.cell);
        EXPECT_EQ(Model.CellText(0, LastActivityTimeColumn), FormatTimeText(second.DT));
        EXPECT_EQ(Model.CellText(0, LatitudeColumn), FormatCoordinate(second.GeoCoords.Latitude));
        EXPECT_EQ(Statuses.last(), QStringLiteral(" Получены данные по объекту 101  : ") +
                                       DateTimeText(second.DT) + c.statusTail);
        // StatusText returns the same text that was sent to the sink.
        EXPECT_EQ(Presentation->StatusText(), Statuses.last());
        const QString trackInfo = Page.Starting(QStringLiteral("AddPointToTrackInfo(")).last();
        EXPECT_TRUE(trackInfo.contains(QStringLiteral("\"101 Камаз\"")));
        // The track info ends with the speed as a quoted string.
        EXPECT_TRUE(trackInfo.endsWith(QStringLiteral(",\"%1\")").arg(c.trackSpeed)))
            << trackInfo.toStdString();
    }
}

TEST(MapPresentationSpeed, EqualOrEarlierTimesGiveZero)
{
    // a and b share one time and differ by 0.01 degrees of latitude.
    const TCoordStamp a{{55.0L, 37.0L}, 40000.0};
    const TCoordStamp b{{55.01L, 37.0L}, 40000.0};
    // Equal times give zero in either order instead of a division by zero.
    EXPECT_EQ(TMapPresentation::StampSpeed(a, b), 0.0);
    EXPECT_EQ(TMapPresentation::StampSpeed(b, a), 0.0);
    // c is 60 s after a; km/h is metres × 3.6 / seconds.
    const TCoordStamp c{{55.01L, 37.0L}, 40000.0 + 60 * Second};
    const double expected = double(CoordsDistance(a.GeoCoords, c.GeoCoords)) * 3.6 / 60;
    EXPECT_NEAR(TMapPresentation::StampSpeed(a, c), expected, 1e-6);
    // The expected speed is above 60 km/h, so a near-zero result cannot pass the check.
    EXPECT_GT(expected, 60.0);
}

TEST_F(MapPresentationTest, FilterTable)
{
    // These limits hold for every case below; only the three switches change per case.
    Options.FiltrEnable = true;
    Options.MinVelocityFiltr = 5;
    Options.MaxVelocityFiltr = 100;
    Options.MaxDistanceFiltr = 500;
    Options.MinBoardVoltage = 11.5;
    // The reference position at time 0 for every case.
    Options.LastActivity[0] = At(Origin, 0);

    TObjectStatus running;
    running.DataIsValid = true;
    running.V24Gen = 1;
    running.BoardVoltage = 13.8;
    TObjectStatus engineOff = running;
    engineOff.V24Gen = 0;
    TObjectStatus lowBattery = running;
    lowBattery.BoardVoltage = 10.0;
    TObjectStatus invalid = engineOff;
    invalid.DataIsValid = false;
    invalid.BoardVoltage = 0;

    struct Case {
        const char *name;
        bool enable, engineFilter, voltageFilter;
        TCoordStamp stamp;
        TObjectStatus status;
        bool accepted, parked;
    };
    // Too far: 600 m in 100 s is 21.6 km/h, within speed but over 500 m. Too fast: 400 m in 10 s
    // is 144 km/h, over 100. Slow: 10 m in 10 s is 3.6 km/h, under 5, so refused and parked.
    // Engine off and 10.0 V under 11.5 park only with their filter on; an invalid status skips
    // both; a coordinate near zero is refused without parking.
    const QList<Case> cases{
        {"filter off takes anything", false, true, true, At(North(5000), 1), engineOff, true, false},
        {"moving", true, false, false, At(North(100), 10), running, true, false},
        {"too far", true, false, false, At(North(600), 100), running, false, false},
        {"too fast", true, false, false, At(North(400), 10), running, false, false},
        {"slow is parked", true, false, false, At(North(10), 10), running, false, true},
        {"same time is parked", true, false, false, At(North(10), 0), running, false, true},
        {"engine off parked", true, true, false, At(North(100), 10), engineOff, false, true},
        {"engine filter off", true, false, false, At(North(100), 10), engineOff, true, false},
        {"low voltage parked", true, false, true, At(North(100), 10), lowBattery, false, true},
        {"invalid status ignored", true, true, true, At(North(100), 10), invalid, true, false},
        {"zero latitude", true, false, false, At({0.0L, 37.6L}, 10), running, false, false},
        {"zero longitude", true, false, false, At({55.75L, 0.001L}, 10), running, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Options.FiltrEnable = c.enable;
        Options.EngineRunsFiltr = c.engineFilter;
        Options.BoardVoltageFiltr = c.voltageFilter;
        // parked starts opposite to the expected value, so each case proves the call sets it.
        bool parked = !c.parked;
        EXPECT_EQ(Presentation->FilterLivePoint(0, c.stamp, c.status, parked), c.accepted);
        EXPECT_EQ(parked, c.parked);
    }
}

TEST_F(MapPresentationTest, FilterDecidesTrackButMarkerAndLastPositionAdvance)
{
    Options.FiltrEnable = true;
    Options.MinVelocityFiltr = 5;
    Options.MaxVelocityFiltr = 200;
    Options.MaxDistanceFiltr = 100;
    Apply(101, At(Origin, 0));
    ASSERT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")).size(), 1);

    // 150 m with MaxDistanceFiltr 100: no track point, the marker moves.
    const TCoordStamp far = At(North(150), 20);
    // 150 m in 20 s is 27 km/h, within speed but over MaxDistanceFiltr 100: no track point, yet
    // marker, info text and LastActivity follow it.
    Apply(101, far);
    EXPECT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")).size(), 1);
    EXPECT_TRUE(Page.Calls.last().startsWith(QStringLiteral("SetInfoTextFocusedCarMarker(")));
    EXPECT_TRUE(Page.Calls.contains(
        QStringLiteral("MoveFocusedCarMarker(0, %1,0)").arg(TJavaScripts::CoordsText(far.GeoCoords))));
    EXPECT_EQ(Options.LastActivity[0], far);
    // AddedPointCount counts only points added to the track.
    EXPECT_EQ(Presentation->AddedPointCount, 1);

    // Walking pace below MinVelocityFiltr: a stop, still drawn.
    Apply(101, TCoordStamp{TGeoCoords{far.GeoCoords.Latitude + 0.00001L, far.GeoCoords.Longitude}, far.DT + 10 * Second});
    // 0.00001 degrees of latitude in 10 s is far below 5 km/h: a stop, and stops are added to the
    // track.
    EXPECT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")).size(), 2);
    EXPECT_EQ(Presentation->AddedPointCount, 2);

    // An older position changes nothing.
    const QStringList before = Page.Calls;
    // A point at 5 s, older than the last one at 30 s, produces no call and leaves LastActivity as
    // it was.
    const TCoordStamp last = Options.LastActivity[0];
    Apply(101, At(North(50), 5));
    EXPECT_EQ(Page.Calls, before);
    EXPECT_EQ(Options.LastActivity[0], last);
}

TEST_F(MapPresentationTest, OnlyTheCurrentObjectFeedsTrackZero)
{
    // Points of the non-current objects 202 and 303 never reach track 0.
    Apply(202, At(Origin, 0), false);
    Apply(202, At(North(100), 10), false);
    Apply(303, At(North(100), 10), false);
    EXPECT_TRUE(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")).isEmpty());
    EXPECT_TRUE(Page.Starting(QStringLiteral("AddPointToTrackInfo(")).isEmpty());
    EXPECT_EQ(Presentation->AddedPointCount, 0);

    Apply(101, At(Origin, 0), false);
    // FDisplayHistory is on for this one call, with updateView and redraw off.
    Presentation->FDisplayHistory = true;
    Apply(101, At(North(100), 10), true, false, {}, false); // a history point inside a segment
    Presentation->FDisplayHistory = false;
    // The first point's buffer call ends in 1 and the second's in 0; RedrawCarTrack(0) appears
    // once.
    EXPECT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")),
              (QStringList{QStringLiteral("AddPointToTrackBuffer(0,%1,1)").arg(TJavaScripts::CoordsText(Origin)),
                           QStringLiteral("AddPointToTrackBuffer(0,%1,0)").arg(TJavaScripts::CoordsText(North(100)))}));
    EXPECT_EQ(Page.Starting(QStringLiteral("RedrawCarTrack(")), QStringList{QStringLiteral("RedrawCarTrack(0)")});
    EXPECT_EQ(Presentation->AddedPointCount, 2);
    // Without UpdateView the marker stays and the table keeps the first point.
    EXPECT_EQ(Page.Starting(QStringLiteral("MoveFocusedCarMarker(")).size(), 1);
    // Without updateView the row still shows the first point's latitude.
    EXPECT_EQ(Model.CellText(0, LatitudeColumn), FormatCoordinate(Origin.Latitude));

    // Unknown objects are ignored.
    const QStringList before = Page.Calls;
    // 999 is not among the configured numbers.
    Apply(999, At(Origin, 50));
    EXPECT_EQ(Page.Calls, before);
}

TEST_F(MapPresentationTest, PositionsNearZeroGetNoMarkerButUpdateTexts)
{
    // Three positions, none of which gets any map call.
    for (const TGeoCoords &coords : {TGeoCoords{1.0L, 37.0L}, TGeoCoords{55.0L, 1.0L}, TGeoCoords{-33.9L, 18.4L}}) {
        Page.Calls.clear();
        const TCoordStamp stamp = At(coords, Options.LastActivity[1].DT > 0 ? 100 : 0);
        Apply(202, stamp, false);
        EXPECT_TRUE(Page.Calls.isEmpty()) << Page.Calls.join('\n').toStdString();
        // LastActivity and the latitude cell follow each point although the page receives nothing.
        EXPECT_EQ(Options.LastActivity[1].DT, stamp.DT);
        EXPECT_EQ(Model.CellText(1, LatitudeColumn), FormatCoordinate(coords.Latitude));
    }
}

TEST_F(MapPresentationTest, LastActivityStoredOnlyWithUpdateView)
{
    const TCoordStamp first = At(Origin, 0);
    // With updateView true the position is written to the store.
    Apply(202, first, false, true);
    const TCoordStamp stored = Store->ReadLastActivity(202);
    EXPECT_DOUBLE_EQ(stored.DT, first.DT);
    EXPECT_NEAR(double(stored.GeoCoords.Latitude), double(Origin.Latitude), 1e-9);
    EXPECT_NEAR(double(stored.GeoCoords.Longitude), double(Origin.Longitude), 1e-9);

    const TCoordStamp quiet = At(North(100), 10);
    // With updateView false only the in-memory options change; the file keeps the first position.
    Apply(202, quiet, true, false);
    EXPECT_EQ(Options.LastActivity[1], quiet);
    EXPECT_DOUBLE_EQ(Store->ReadLastActivity(202).DT, first.DT);
}

TEST_F(MapPresentationTest, InitShowAllAndCurrentObjectChange)
{
    // Objects 0 and 2 get positions; object 1 has none.
    Options.LastActivity[0] = At(Origin, 0);
    Options.LastActivity[2] = At(North(300), 0);
    Presentation->InitMapObjects();
    // Init(0,0) is the first call and CreateCarTrack(0,'0000FF') the last.
    EXPECT_EQ(Page.Calls.first(), QStringLiteral("Init(0,0)"));
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleFocusedCarMarker(0,true)")));
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("MapZooming(11)")));
    EXPECT_EQ(Page.Calls.last(), QStringLiteral("CreateCarTrack(0,'0000FF')"));
    EXPECT_TRUE(Presentation->MapIsInitialised);

    Page.Calls.clear();
    // Only index 2 gets a new marker: index 1 has no position and index 0 already has its markers.
    Presentation->ShowAllCarMarkers();
    // Object 1 has no position, object 0 already has its markers.
    EXPECT_EQ(Page.Starting(QStringLiteral("CreateNormalCarMarker(")).size(), 1);
    EXPECT_TRUE(Page.Starting(QStringLiteral("CreateNormalCarMarker(")).first().startsWith(
        QStringLiteral("CreateNormalCarMarker('NormalCarMarker303.png',2,")));
    EXPECT_EQ(Page.Starting(QStringLiteral("SetVisible")), QStringList{QStringLiteral("SetVisibleNormalCarMarker(2,true)")});

    Page.Calls.clear();
    // Switching to index 2 clears track 0, returns object 0 to its normal marker and focuses
    // object 2.
    Presentation->ChangeCurrentObject(2);
    EXPECT_EQ(Options.CurrentObjectIndex, 2);
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("ClearTrack(0)")));
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleNormalCarMarker(0,true)")));
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleFocusedCarMarker(0,false)")));
    EXPECT_TRUE(Page.Calls.contains(QStringLiteral("SetVisibleFocusedCarMarker(2,true)")));
    // The info text uses object 2's last position, at 12:00:00 on 26.04.2011.
    const QString info = QStringLiteral("<b>Объект №303 УАЗ</b><br>Дата : 26.04.2011 12:00:00<br>");
    EXPECT_EQ(Page.Calls.last(), QStringLiteral("SetInfoTextFocusedCarMarker(2,%1)").arg(TJavaScripts::QuoteText(info)));

    // Points of the new current object now feed track 0.
    Apply(303, At(North(300), 10), false);
    EXPECT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(0,")).size(), 1);
}

} // namespace

namespace {

TEST_F(MapPresentationTest, FilterWithoutKnownPositionCountsAStopNotAJump)
{
    Options.FiltrEnable = true;
    Options.MinVelocityFiltr = 5;
    Options.MaxVelocityFiltr = 100;
    Options.MaxDistanceFiltr = 500;
    bool parked = false;
    EXPECT_FALSE(Presentation->FilterLivePoint(0, At(Origin, 0), {}, parked));
    EXPECT_TRUE(parked);
    // So the first live point of an object with no stored position is drawn.
    Apply(101, At(Origin, 0));
    EXPECT_EQ(Page.Starting(QStringLiteral("AddPointToTrackBuffer(")).size(), 1);
}

} // namespace

namespace {

TEST_F(MapPresentationTest, ViewComesToTheCurrentObjectOnceWhenThePageStartedWithoutItsPosition)
{
    // Sum of centring and zoom calls so far.
    const auto viewCalls = [this] {
        return Page.Starting(QStringLiteral("MapCenteringOnFocusedCarPosition()")).size() +
               Page.Starting(QStringLiteral("MapZooming(11)")).size();
    };
    // No known position at set-up: the first one of the current object brings the view, later ones do not.
    Presentation->InitMapObjects();
    // No object has a position at set-up, so nothing moves the view.
    EXPECT_EQ(viewCalls(), 0);
    // A point of another object does not move the view.
    Apply(202, At(North(100), 0)); // another object
    EXPECT_EQ(viewCalls(), 0);
    // The first point of the current object adds one centring and one zoom.
    Apply(101, At(Origin, 0));
    EXPECT_EQ(viewCalls(), 2);
    Apply(101, At(North(100), 10));
    EXPECT_EQ(viewCalls(), 2);

    // A known position at set-up is shown there at once and not again.
    Page.Calls.clear();
    Presentation->InitMapObjects();
    EXPECT_EQ(viewCalls(), 2);
    Apply(101, At(North(200), 20));
    EXPECT_EQ(viewCalls(), 2);
}

} // namespace

namespace {

// A history of object 101: a movement of five points 100 m apart every 10 s,
// a parking of 2 h 30 min where it ended, and a movement of four points.
struct THistoryFixture {
    // Ten stamps: five moving, one parking, four moving.
    THistoryCoordStamp Stamps;
    THistoryObjectStatus Statuses;
    TTrackInfo Info;

    // Stamps 0 to 4 lie at 0, 100, ..., 400 m and 0 to 40 s.
    THistoryFixture()
    {
        for (int i = 0; i < 5; ++i)
            Stamps.push_back(At(North(100.0 * i), 10.0 * i));
        // Stamp 5 repeats stamp 4 as the parking point.
        const TCoordStamp parked = Stamps.back();
        Stamps.push_back(parked);
        // 40 + 9000 = 9040 s: the next movement starts 2 h 30 min after the parking began, at 400
        // to 700 m.
        const double leave = 40 + 150 * 60;
        for (int i = 0; i < 4; ++i)
            Stamps.push_back(At(North(400 + 100.0 * i), leave + 10.0 * i));
        // One default status per stamp.
        Statuses.resize(Stamps.size());
        // Segments by stamp index: movement 0 to 4, parking 5 to 5, movement 6 to 9.
        Info.AddSegment(MovementSegment, 0, 4, Stamps[0].DT, Stamps[4].DT);
        Info.AddSegment(ParkingSegment, 5, 5, parked.DT, Stamps[6].DT);
        Info.AddSegment(MovementSegment, 6, 9, Stamps[6].DT, Stamps[9].DT);
    }
};

TEST_F(MapPresentationTest, HistoryDrawsMovementsAndParkingsWithoutMovingTheMarker)
{
    const THistoryFixture h;
    // Kept to show that the history leaves row 0 untouched.
    const QString latitudeCell = Model.CellText(0, LatitudeColumn);
    Presentation->DisplayHistory(0, h.Stamps, h.Statuses, h.Info);

    // Clearing the parking marker and then track 0 come before anything else.
    ASSERT_GE(Page.Calls.size(), 2);
    EXPECT_EQ(Page.Calls[0], "ClearParkingMarker()");
    EXPECT_EQ(Page.Calls[1], "ClearTrack(0)");
    QStringList buffer;
    // Every point except the parking point 5 goes into the buffer, each with flag 0.
    for (int i : {0, 1, 2, 3, 4, 6, 7, 8, 9})
        buffer << QStringLiteral("AddPointToTrackBuffer(0,%1,0)").arg(TJavaScripts::CoordsText(h.Stamps[size_t(i)].GeoCoords));
    EXPECT_EQ(Page.Starting("AddPointToTrackBuffer("), buffer);
    EXPECT_EQ(Page.Starting("AddPointToTrackInfo(").size(), 9);
    // Once per movement, after its last point.
    EXPECT_EQ(Page.Starting("RedrawCarTrack(").size(), 2);
    // The first redraw comes right after point 4, the last of the first movement.
    EXPECT_TRUE(Page.Calls[Page.Calls.indexOf(buffer[4]) + 1].startsWith("RedrawCarTrack(0)"));
    // History never moves a marker.
    EXPECT_TRUE(Page.Starting("MoveFocusedCarMarker(").isEmpty());
    EXPECT_TRUE(Page.Starting("MoveNormalCarMarker(").isEmpty());

    // The parking lasts 9000 s, shown as 2 h 30 min; its info gives start and end times to the
    // minute.
    const QString title = " Стоянка 2 ч.30 мин.";
    const QString info = "<b>Объект №101 Камаз</b><br> Стоянка 2 ч.30 мин.<br>c 26.04.2011 12:00  по 26.04.2011 14:30";
    // The parking marker gets number 1.
    EXPECT_EQ(Page.Starting("CreateParkingMarker("),
              QStringList{QStringLiteral("CreateParkingMarker(1,%1,%2,%3)")
                              .arg(TJavaScripts::CoordsText(h.Stamps[5].GeoCoords), TJavaScripts::QuoteText(title),
                                   TJavaScripts::QuoteText(info))});
    EXPECT_EQ(Page.Starting("SetVisibleParkingMarker("), QStringList{"SetVisibleParkingMarker(1,true)"});

    // Progress by point index, then the end; the table row stays as it was.
    EXPECT_EQ(Statuses, (QStringList{" Загружено : 0 %", " Загружено : 10 %", " Загружено : 20 %", " Загружено : 30 %",
                                     " Загружено : 60 %", " Загружено : 70 %", " Загружено : 80 %",
                                     " Данные загружены."}));
    EXPECT_EQ(Model.CellText(0, LatitudeColumn), latitudeCell);
    EXPECT_FALSE(Presentation->FDisplayHistory);
    EXPECT_EQ(Presentation->AddedPointCount, 9);
    // LastActivity ends at the last history point.
    EXPECT_EQ(Options.LastActivity[0], h.Stamps[9]);
    // Nothing stored: the options file keeps the last live position.
    EXPECT_EQ(Store->ReadLastActivity(101).DT, 0);
}

TEST_F(MapPresentationTest, HistoryAfterANewerLivePositionFarAwayStartsAtItsFirstPoint)
{
    Options.FiltrEnable = true;
    Options.MaxDistanceFiltr = 200;
    // The car was seen live 30 km away an hour after the history ends.
    Apply(101, At(North(30000), 3 * 3600));
    Page.Calls.clear();
    const THistoryFixture h;
    // The live point three hours after Day is later than every history point.
    Presentation->DisplayHistory(0, h.Stamps, h.Statuses, h.Info);
    const QStringList buffer = Page.Starting("AddPointToTrackBuffer(");
    ASSERT_EQ(buffer.size(), 9);
    // The history starts at its own first point at Origin, with no link to the live position
    // despite the 200 m distance filter.
    EXPECT_EQ(buffer.first(), QStringLiteral("AddPointToTrackBuffer(0,%1,0)").arg(TJavaScripts::CoordsText(Origin)));
    // The first point has no speed: nothing is measured from the live position.
    EXPECT_TRUE(Page.Starting("AddPointToTrackInfo(").first().endsWith(",\"0.0 км/ч\")"));
    // After the history, LastActivity is its last point, although the live one was later.
    EXPECT_EQ(Options.LastActivity[0], h.Stamps[9]);
}

TEST_F(MapPresentationTest, HistoryProgressIsShownOnlyWhenItsTextChanges)
{
    THistoryCoordStamp stamps;
    // 1001 points 10 m and 1 s apart: 36 km/h throughout.
    for (int i = 0; i < 1001; ++i)
        stamps.push_back(At(North(10.0 * i), i));
    const THistoryObjectStatus statuses(stamps.size());
    TTrackInfo info;
    info.AddSegment(MovementSegment, 0, 1000, stamps.front().DT, stamps.back().DT);
    Presentation->DisplayHistory(0, stamps, statuses, info);
    QStringList expected;
    // 1001 points yield 101 distinct percentages, each expected once, so a status is sent only
    // when its text changes.
    for (int percent = 0; percent <= 100; ++percent)
        expected << QStringLiteral(" Загружено : %1 %").arg(percent);
    expected << " Данные загружены.";
    EXPECT_EQ(Statuses, expected);
    EXPECT_EQ(Page.Starting("AddPointToTrackBuffer(").size(), 1001);
    // One movement segment gives one redraw.
    EXPECT_EQ(Page.Starting("RedrawCarTrack(").size(), 1);
}

} // namespace
