/*
 * Checks TJavaScripts, which turns each map call into one line of JavaScript text, hands it to an
 * IScriptPage and reports it through a log callback. FakePage records every script it runs and can
 * throw for scripts that contain a chosen text. The fixture also switches Qt and C to a Russian
 * locale, so any number formatting that followed the locale would show a comma. The tests cover
 * exact call text, quoting, number and date formatting, holding calls while the page is not
 * loaded, batching calls into one wrapped script, and the limits on batch and queue length.
 */
#include "map/JavaScripts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include <clocale>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zemlar {
namespace {

// One call of the log callback, kept in call order so tests can check both what was logged and in
// which sequence.
struct TLogLine {
    QString Mess;
    QString Sender;
    int Level;
};

// Scripts gets a script only after the throw check, so a script that throws never appears in it
// and Scripts lists only the scripts that ran.
class FakePage : public IScriptPage {
public:
    // Value returned by IsLoaded. Tests clear it to make TJavaScripts hold calls, then set it
    // again before PageLoaded to release them.
    bool Loaded = true;
    QStringList Scripts;
    QString FailOn; // a script containing this text throws

    bool IsLoaded() const override { return Loaded; }
    void RunJavaScript(const QString &script) override
    {
        // The emptiness check keeps the default, empty FailOn from matching every script.
        if (!FailOn.isEmpty() && script.contains(FailOn))
            throw std::runtime_error("ReferenceError: nope");
        Scripts.append(script);
    }
};

// Russian locale with "," as decimal separator, both Qt's and C's.
class RussianLocale {
public:
    // Both the Qt default locale and the C numeric locale are saved before either changes, so the
    // destructor can restore each one. The C locale is tried under several spellings; if none
    // exists, the C numeric locale stays as it was.
    RussianLocale() : FSavedQt(QLocale())
    {
        // Passing nullptr only queries the current setting; if the query gives null, FSavedC keeps
        // its "C" default.
        if (const char *c = std::setlocale(LC_NUMERIC, nullptr))
            FSavedC = c;
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The loop stops at the first name the C library accepts.
        for (const char *name : {"ru_RU.UTF-8", "ru_RU.utf8", "ru_RU"})
            if (std::setlocale(LC_NUMERIC, name))
                break;
    }
    // Restores the saved values so later tests in the same process see the original locales.
    ~RussianLocale()
    {
        QLocale::setDefault(FSavedQt);
        std::setlocale(LC_NUMERIC, FSavedC.c_str());
    }

private:
    QLocale FSavedQt;
    // Used as-is when the query in the constructor returns nothing.
    std::string FSavedC = "C";
};

// Members are built in declaration order, so Log exists before Js's callback can touch it, and
// Locale is switched before any test body runs. Destruction runs in reverse, so the locale is
// restored first.
class JavaScriptsTest : public ::testing::Test {
protected:
    std::vector<TLogLine> Log;
    FakePage Page;
    // Each log call is appended to Log; Log's size counts how many scripts ran or failed.
    TJavaScripts Js{[this](const QString &m, const QString &s, int l) { Log.push_back({m, s, l}); }};
    RussianLocale Locale;

    // Starts every test with a loaded page, so calls run at once unless a test clears Page.Loaded
    // first.
    void SetUp() override { Js.Init(0x1234, &Page); }
};

// Has more than eight decimals to show rounding: 51.70123456789 appears as 51.70123457 in the
// expected texts.
const TGeoCoords Voronezh{51.70123456789L, 39.2L};
// Negative latitude, to check that the sign is kept in the coordinate text.
const TGeoCoords Sydney{-33.8688L, 151.2093L};

struct CallCase {
    const char *name;
    std::function<void(TJavaScripts &)> call;
    const char *text; // UTF-8
};

// Lets gtest print a parameter by its name instead of dumping the struct's bytes.
void PrintTo(const CallCase &c, std::ostream *os)
{
    *os << c.name;
}

// Fixed timestamp, so AddPointToTrackInfo's date text is known: 26 April 2011 09:05:07 shows as
// "26.04.2011 9:05:07", with the hour not padded.
TCoordStamp Stamp()
{
    return {Voronezh, QDateTimeToDateTime(QDateTime(QDate(2011, 4, 26), QTime(9, 5, 7)))};
}

// Expected texts show coordinates with a dot and eight decimals under the Russian locale, and text
// arguments in single quotes with escapes. They also show that SimpleLabel's third argument is
// left out, ClearCarTrack produces ClearTrack, MoveFocusedCarMarker writes a space and 1/0 while
// SetVisible calls write true/false, and MapSetType uses the enumerator's spelling.
// AddPointToTrackInfo alone uses double quotes, and its speed 63.27 becomes "63.3 км/ч".
const CallCase CallCases[] = {
    {"InitMap", [](TJavaScripts &j) { j.InitMap(); }, "Init(0,0)"},
    {"Debug", [](TJavaScripts &j) { j.Debug(); }, "Debug()"},
    {"SimpleLabel", [](TJavaScripts &j) { j.SimpleLabel("a.png", Voronezh, "not sent"); },
     "SimpleLabel('a.png',51.70123457,39.20000000)"},
    {"CloseInfoWindow", [](TJavaScripts &j) { j.CloseInfoWindow(); }, "CloseInfoWindow()"},
    {"MapCentering", [](TJavaScripts &j) { j.MapCentering(Sydney); }, "MapCentering(-33.86880000,151.20930000)"},
    {"MapZooming", [](TJavaScripts &j) { j.MapZooming(12); }, "MapZooming(12)"},
    {"MapRebound", [](TJavaScripts &j) { j.MapRebound(); }, "MapRebound()"},
    {"MapCenteringOnFocusedCarPosition", [](TJavaScripts &j) { j.MapCenteringOnFocusedCarPosition(); },
     "MapCenteringOnFocusedCarPosition()"},
    {"MapSetType", [](TJavaScripts &j) { j.MapSetType(TWebMapType::wmtSatellite); }, "map_settype('wmtSatellite')"},
    {"MapSetType2GIS", [](TJavaScripts &j) { j.MapSetType(TWebMapType::wmt2GIS); }, "map_settype('wmt2GIS')"},
    {"CreateFocusedCarMarker",
     [](TJavaScripts &j) { j.CreateFocusedCarMarker("car3.png", 3, Voronezh, "Газель", "<b>Газель</b>"); },
     "CreateFocusedCarMarker('car3.png',3,51.70123457,39.20000000,'Газель','<b>Газель<\\/b>')"},
    {"ClearFocusedCarMarker", [](TJavaScripts &j) { j.ClearFocusedCarMarker(); }, "ClearFocusedCarMarker()"},
    {"MoveFocusedCarMarkerCentering", [](TJavaScripts &j) { j.MoveFocusedCarMarker(7, Sydney, true); },
     "MoveFocusedCarMarker(7, -33.86880000,151.20930000,1)"},
    {"MoveFocusedCarMarkerStill", [](TJavaScripts &j) { j.MoveFocusedCarMarker(7, Sydney, false); },
     "MoveFocusedCarMarker(7, -33.86880000,151.20930000,0)"},
    {"SetVisibleFocusedCarMarkerOn", [](TJavaScripts &j) { j.SetVisibleFocusedCarMarker(2, true); },
     "SetVisibleFocusedCarMarker(2,true)"},
    {"SetVisibleFocusedCarMarkerOff", [](TJavaScripts &j) { j.SetVisibleFocusedCarMarker(2, false); },
     "SetVisibleFocusedCarMarker(2,false)"},
    {"SetTitleFocusedCarMarker", [](TJavaScripts &j) { j.SetTitleFocusedCarMarker(4, "A'B"); },
     "SetTitleFocusedCarMarker(4,'A\\'B')"},
    {"SetInfoTextFocusedCarMarker", [](TJavaScripts &j) { j.SetInfoTextFocusedCarMarker(4, "x<br>y"); },
     "SetInfoTextFocusedCarMarker(4,'x<br>y')"},
    {"CreateNormalCarMarker", [](TJavaScripts &j) { j.CreateNormalCarMarker("n.png", 499, Sydney, "T", "I"); },
     "CreateNormalCarMarker('n.png',499,-33.86880000,151.20930000,'T','I')"},
    {"ClearNormalCarMarker", [](TJavaScripts &j) { j.ClearNormalCarMarker(); }, "ClearNormalCarMarker()"},
    {"MoveNormalCarMarker", [](TJavaScripts &j) { j.MoveNormalCarMarker(0, Voronezh); },
     "MoveNormalCarMarker(0,51.70123457,39.20000000)"},
    {"SetVisibleNormalCarMarkerOn", [](TJavaScripts &j) { j.SetVisibleNormalCarMarker(1, true); },
     "SetVisibleNormalCarMarker(1,true)"},
    {"SetVisibleNormalCarMarkerOff", [](TJavaScripts &j) { j.SetVisibleNormalCarMarker(1, false); },
     "SetVisibleNormalCarMarker(1,false)"},
    {"SetTitleNormalCarMarker", [](TJavaScripts &j) { j.SetTitleNormalCarMarker(5, "t"); },
     "SetTitleNormalCarMarker(5,'t')"},
    {"SetInfoTextNormalCarMarker", [](TJavaScripts &j) { j.SetInfoTextNormalCarMarker(5, "i"); },
     "SetInfoTextNormalCarMarker(5,'i')"},
    {"CreateParkingMarker", [](TJavaScripts &j) { j.CreateParkingMarker(8, Voronezh, " Стоянка 5 мин.", "info"); },
     "CreateParkingMarker(8,51.70123457,39.20000000,' Стоянка 5 мин.','info')"},
    {"ClearParkingMarker", [](TJavaScripts &j) { j.ClearParkingMarker(); }, "ClearParkingMarker()"},
    {"MoveParkingMarker", [](TJavaScripts &j) { j.MoveParkingMarker(8, Sydney); },
     "MoveParkingMarker(8,-33.86880000,151.20930000)"},
    {"SetVisibleParkingMarkerOn", [](TJavaScripts &j) { j.SetVisibleParkingMarker(8, true); },
     "SetVisibleParkingMarker(8,true)"},
    {"SetVisibleParkingMarkerOff", [](TJavaScripts &j) { j.SetVisibleParkingMarker(8, false); },
     "SetVisibleParkingMarker(8,false)"},
    {"SetTitleParkingMarker", [](TJavaScripts &j) { j.SetTitleParkingMarker(8, "t"); },
     "SetTitleParkingMarker(8,'t')"},
    {"SetInfoTextParkingMarker", [](TJavaScripts &j) { j.SetInfoTextParkingMarker(8, "i"); },
     "SetInfoTextParkingMarker(8,'i')"},
    {"ViewParkingMarkerInfoWindow", [](TJavaScripts &j) { j.ViewParkingMarkerInfoWindow(9); },
     "ViewParkingMarkerInfoWindow(9)"},
    {"CloseParkingMarkerInfoWindow", [](TJavaScripts &j) { j.CloseParkingMarkerInfoWindow(); },
     "CloseParkingMarkerInfoWindow()"},
    {"CreateCarTrack", [](TJavaScripts &j) { j.CreateCarTrack(0, "0000FF"); }, "CreateCarTrack(0,'0000FF')"},
    {"ClearCarTrack", [](TJavaScripts &j) { j.ClearCarTrack(0); }, "ClearTrack(0)"},
    {"AddPointToTrackBufferChecked", [](TJavaScripts &j) { j.AddPointToTrackBuffer(0, Voronezh, true); },
     "AddPointToTrackBuffer(0,51.70123457,39.20000000,1)"},
    {"AddPointToTrackBufferUnchecked", [](TJavaScripts &j) { j.AddPointToTrackBuffer(3, Sydney, false); },
     "AddPointToTrackBuffer(3,-33.86880000,151.20930000,0)"},
    {"RedrawCarTrack", [](TJavaScripts &j) { j.RedrawCarTrack(0); }, "RedrawCarTrack(0)"},
    {"AddPointToTrackInfo", [](TJavaScripts &j) { j.AddPointToTrackInfo(0, Stamp(), "12 \"Газель\"", 63.27); },
     "AddPointToTrackInfo(0,51.70123457,39.20000000,\"12 \\\"Газель\\\"\",\"26.04.2011 9:05:07\",\"63.3 км/ч\")"},
    {"CreateStartMarker", [](TJavaScripts &j) { j.CreateStartMarker(Voronezh, "Старт"); },
     "CreateStartMarker(51.70123457,39.20000000,'Старт')"},
    {"DeleteStartMarker", [](TJavaScripts &j) { j.DeleteStartMarker(); }, "DeleteStartMarker()"},
    {"CreateFinishMarker", [](TJavaScripts &j) { j.CreateFinishMarker(Sydney, "Финиш"); },
     "CreateFinishMarker(-33.86880000,151.20930000,'Финиш')"},
    {"DeleteFinishMarker", [](TJavaScripts &j) { j.DeleteFinishMarker(); }, "DeleteFinishMarker()"},
};

// Joins the fixture with the CallCase parameter, so each case gets a fresh page, log and locale.
class JavaScriptsCall : public JavaScriptsTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(JavaScriptsCall, RunsExactCallTextAndLogsIt)
{
    // Confirms that the Russian locale took effect for Qt, so the dots in the expected coordinates
    // prove formatting ignores the locale rather than passing by default.
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    const CallCase &c = GetParam();
    c.call(Js);
    const QString expected = QString::fromUtf8(c.text);
    // Exactly one script per call; a second script or a wrapped batch would fail here.
    ASSERT_EQ(Page.Scripts, QStringList{expected});
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].Mess, expected);
    // Each script that runs is logged once, with this sender and level 30, and the message is the
    // script text itself.
    EXPECT_EQ(Log[0].Sender, QStringLiteral("JS:: RUN ::"));
    EXPECT_EQ(Log[0].Level, 30);
}

// gtest needs parameter names that are unique and made of letters, digits and underscores, which
// every CallCases name is.
INSTANTIATE_TEST_SUITE_P(Methods, JavaScriptsCall, ::testing::ValuesIn(CallCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Input text, the quote character to wrap it in, and the full expected literal including the
// surrounding quotes.
struct QuoteCase {
    const char *name;
    QString text;
    QChar quote;
    QString literal;
};

void PrintTo(const QuoteCase &c, std::ostream *os)
{
    *os << c.name;
}

class QuoteText : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteText, EscapesIntoLiteral)
{
    const QuoteCase &c = GetParam();
    // QuoteText is static, so no page or log is involved.
    EXPECT_EQ(TJavaScripts::QuoteText(c.text, c.quote), c.literal);
}

const QuoteCase QuoteCases[] = {
    {"Plain", "abc 123", u'\'', "'abc 123'"},
    {"Empty", "", u'\'', "''"},
    {"Apostrophe", "O'Brien", u'\'', "'O\\'Brien'"},
    {"ApostropheInDouble", "O'Brien", u'"', "\"O\\'Brien\""},
    {"DoubleQuote", "say \"hi\"", u'\'', "'say \\\"hi\\\"'"},
    {"DoubleQuoteInDouble", "say \"hi\"", u'"', "\"say \\\"hi\\\"\""},
    {"Backslash", "C:\\dir\\", u'\'', "'C:\\\\dir\\\\'"},
    {"BackslashBeforeQuote", "\\'", u'\'', "'\\\\\\''"},
    {"CrLf", "a\r\nb", u'\'', "'a\\r\\nb'"},
    {"LineSeparator", QString::fromUtf16(u"a\u2028b\u2029c", 5), u'\'', "'a\\u2028b\\u2029c'"},
    {"ScriptEnd", "</script><script>alert(1)</script>", u'\'',
     "'<\\/script><script>alert(1)<\\/script>'"},
    {"SlashAlone", "a/b </ c", u'\'', "'a/b <\\/ c'"},
    {"Controls", QString::fromUtf16(u"\u0000\u0001\t\u001f\u007f\u0085", 6), u'\'',
     "'\\u0000\\u0001\\u0009\\u001F\\u007F\\u0085'"},
    {"NonLatin", QString::fromUtf8("Объект №5 «Газель» 日本"), u'\'',
     QString::fromUtf8("'Объект №5 «Газель» 日本'")},
    {"HtmlKept", "<b>x</b><br>", u'\'', "'<b>x<\\/b><br>'"},
};

INSTANTIATE_TEST_SUITE_P(Cases, QuoteText, ::testing::ValuesIn(QuoteCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(JavaScriptsTest, NoteWithApostropheCannotEndTheLiteral)
{
    // The apostrophes are escaped, so the whole text stays one string argument instead of ending
    // the call early.
    Js.SetTitleNormalCarMarker(1, "x');alert('y");
    ASSERT_EQ(Page.Scripts.size(), 1);
    EXPECT_EQ(Page.Scripts[0], QStringLiteral("SetTitleNormalCarMarker(1,'x\\');alert(\\'y')"));
}

// Rounding to eight decimals, traced case by case: 89.999999996 carries up to 90.00000000,
// -179.999999994 rounds to -179.99999999, 0.123456784 to 0.12345678, and 37.6166667 is padded to
// 37.61666670.
TEST_F(JavaScriptsTest, CoordinatesUseDotAndEightDecimals)
{
    struct Case {
        TGeoCoords coords;
        const char *text;
    } cases[] = {
        {{0, 0}, "MapCentering(0.00000000,0.00000000)"},
        {{89.999999996L, -179.999999994L}, "MapCentering(90.00000000,-179.99999999)"},
        {{-0.5L, 0.123456784L}, "MapCentering(-0.50000000,0.12345678)"},
        {{55.75L, 37.6166667L}, "MapCentering(55.75000000,37.61666670)"},
    };
    for (const Case &c : cases)
        Js.MapCentering(c.coords);
    // Four MapCentering calls on a loaded page give four scripts in call order.
    ASSERT_EQ(Page.Scripts.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Page.Scripts[i], QString::fromUtf8(cases[i].text)) << i;
}

TEST_F(JavaScriptsTest, SpeedAndTimeTexts)
{
    // SpeedText keeps one decimal with a dot: 5.04 becomes 5.0, and 119.96 carries to 120.0.
    EXPECT_EQ(TJavaScripts::SpeedText(0), QString::fromUtf8("0.0 км/ч"));
    EXPECT_EQ(TJavaScripts::SpeedText(5.04), QString::fromUtf8("5.0 км/ч"));
    EXPECT_EQ(TJavaScripts::SpeedText(119.96), QString::fromUtf8("120.0 км/ч"));
    const auto dt = [](int h, int m, int s) {
        return QDateTimeToDateTime(QDateTime(QDate(2011, 12, 1), QTime(h, m, s)));
    };
    // DateTimeText pads day and month to two digits but not the hour, so midnight is "0:00:00".
    EXPECT_EQ(DateTimeText(dt(0, 0, 0)), QStringLiteral("01.12.2011 0:00:00"));
    EXPECT_EQ(DateTimeText(dt(23, 59, 59)), QStringLiteral("01.12.2011 23:59:59"));
}

TEST_F(JavaScriptsTest, FixedToTextIgnoresLocale)
{
    // FixedToText rounds half away from zero: -2.26 to one place is -2.3. With zero places, 7.6
    // gives "8" with no point. Large values get no group separator, even under the Russian locale.
    EXPECT_EQ(FixedToText(1.5, 3), QStringLiteral("1.500"));
    EXPECT_EQ(FixedToText(-2.26, 1), QStringLiteral("-2.3"));
    EXPECT_EQ(FixedToText(7.6, 0), QStringLiteral("8"));
    EXPECT_EQ(FixedToText(1234567.126, 2), QStringLiteral("1234567.13"));
}

TEST_F(JavaScriptsTest, MapSetTypeNamesEveryType)
{
    const std::pair<TWebMapType, const char *> cases[] = {
        {TWebMapType::wmtUnknown, "wmtUnknown"}, {TWebMapType::wmtRoadmap, "wmtRoadmap"},
        {TWebMapType::wmtSatellite, "wmtSatellite"}, {TWebMapType::wmtHybrid, "wmtHybrid"},
        {TWebMapType::wmtOSM, "wmtOSM"}, {TWebMapType::wmtMailRu, "wmtMailRu"},
        {TWebMapType::wmt2GIS, "wmt2GIS"}, {TWebMapType::wmtMapQuest, "wmtMapQuest"},
    };
    for (const auto &[type, name] : cases) {
        // Cleared on each pass so each comparison sees only that type's script.
        Page.Scripts.clear();
        EXPECT_TRUE(Js.MapSetType(type)) << name;
        EXPECT_EQ(Page.Scripts, QStringList{QStringLiteral("map_settype('%1')").arg(QLatin1String(name))});
    }
    Page.Scripts.clear();
    // A value outside the named types returns false and runs nothing.
    EXPECT_FALSE(Js.MapSetType(static_cast<TWebMapType>(42)));
    EXPECT_TRUE(Page.Scripts.isEmpty());
}

TEST_F(JavaScriptsTest, MapSetTypeFailsWhenThePageRaises)
{
    // Any script containing this name throws, just as a page error would.
    Page.FailOn = QStringLiteral("map_settype");
    EXPECT_FALSE(Js.MapSetType(TWebMapType::wmtHybrid));
    ASSERT_EQ(Log.size(), 1u);
    // The failure is logged once at level 0, as the exception text, " скрипт : ", then the script;
    // MapSetType returns false.
    EXPECT_EQ(Log[0].Level, 0);
    EXPECT_EQ(Log[0].Mess, QString::fromUtf8("ReferenceError: nope скрипт : map_settype('wmtHybrid')"));
}

TEST_F(JavaScriptsTest, FailingScriptIsLoggedAtLevelZeroAndCallsGoOn)
{
    // Only Debug() throws; MapRebound() must still run afterwards.
    Page.FailOn = QStringLiteral("Debug");
    Js.Debug();
    Js.MapRebound();
    // The failed script is absent because FakePage throws before recording it.
    EXPECT_EQ(Page.Scripts, QStringList{QStringLiteral("MapRebound()")});
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log[0].Mess, QString::fromUtf8("ReferenceError: nope скрипт : Debug()"));
    EXPECT_EQ(Log[0].Sender, QStringLiteral("JS:: RUN ::"));
    EXPECT_EQ(Log[0].Level, 0);
    EXPECT_EQ(Log[1].Mess, QStringLiteral("MapRebound()"));
    EXPECT_EQ(Log[1].Level, 30);
}

TEST_F(JavaScriptsTest, ReportedPageErrorIsLoggedAtLevelZero)
{
    // ScriptFailed logs an error the page reports by itself in the same format and at the same
    // level as a thrown one.
    Js.ScriptFailed(QStringLiteral("TypeError: x is undefined"), QStringLiteral("RedrawCarTrack(0)"));
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].Mess, QString::fromUtf8("TypeError: x is undefined скрипт : RedrawCarTrack(0)"));
    EXPECT_EQ(Log[0].Sender, QStringLiteral("JS:: RUN ::"));
    EXPECT_EQ(Log[0].Level, 0);
}

TEST_F(JavaScriptsTest, CallsBeforeLoadWaitAndRunInOrder)
{
    // With the page not loaded, calls are held. Nothing runs or is logged, and MapSetType still
    // returns true.
    Page.Loaded = false;
    Js.InitMap();
    Js.CreateCarTrack(0, QStringLiteral("0000FF"));
    EXPECT_TRUE(Js.MapSetType(TWebMapType::wmtOSM));
    Js.MapZooming(5);
    EXPECT_TRUE(Page.Scripts.isEmpty());
    EXPECT_TRUE(Log.empty());
    // Each held call counts once in PendingCount.
    EXPECT_EQ(Js.PendingCount(), 4);

    Js.PageLoaded(); // notice while still loading: nothing runs
    EXPECT_TRUE(Page.Scripts.isEmpty());

    Page.Loaded = true;
    // Once IsLoaded is true, PageLoaded runs the held calls in their original order and logs each
    // one as it runs.
    Js.PageLoaded();
    const QStringList expected{"Init(0,0)", "CreateCarTrack(0,'0000FF')", "map_settype('wmtOSM')", "MapZooming(5)"};
    EXPECT_EQ(Page.Scripts, expected);
    EXPECT_EQ(Js.PendingCount(), 0);
    ASSERT_EQ(Log.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Log[i].Mess, expected[i]);
        EXPECT_EQ(Log[i].Level, 30);
    }

    Js.MapRebound(); // loaded: runs at once
    EXPECT_EQ(Page.Scripts.last(), QStringLiteral("MapRebound()"));
}

TEST_F(JavaScriptsTest, ReloadQueuesNewCallsForTheNewDocument)
{
    // Runs at once, before the reload starts, and is not repeated afterwards.
    Js.InitMap();
    Page.Loaded = false; // reload started
    Js.ClearNormalCarMarker();
    Js.MapRebound();
    // Calls made while the new document loads are held, not handed to the page.
    EXPECT_EQ(Page.Scripts, QStringList{QStringLiteral("Init(0,0)")});
    Page.Loaded = true;
    Js.PageLoaded();
    EXPECT_EQ(Page.Scripts,
              (QStringList{"Init(0,0)", "ClearNormalCarMarker()", "MapRebound()"}));
}

// PageReplaced drops every call still waiting, including the calls the open batch gathered before
// it. Init, CreateCarTrack and MapZooming(3) vanish unlogged, so the batch ends with two calls as
// one entry, and MapRebound makes the second.
TEST_F(JavaScriptsTest, NewLoadDropsTheCallsWaitingForThePageItReplaces)
{
    Page.Loaded = false;
    Js.InitMap();
    Js.CreateCarTrack(0, QStringLiteral("0000FF"));
    {
        TScriptBatch batch(Js);
        Js.MapZooming(3);
        Js.PageReplaced(); // the next page is asked for inside the batch
        Js.InitMap();
        Js.MapZooming(5);
    }
    Js.MapRebound();
    // Two entries: the two-call batch and MapRebound.
    EXPECT_EQ(Js.PendingCount(), 2);
    Page.Loaded = true;
    Js.PageLoaded();
    EXPECT_EQ(Page.Scripts, (QStringList{Js.BatchScript({"Init(0,0)", "MapZooming(5)"}), "MapRebound()"}));
    // Only the two entries that ran are logged; dropped calls leave no log line.
    EXPECT_EQ(Log.size(), 2u);
}

TEST_F(JavaScriptsTest, BatchHandsItsCallsAsOneScriptWhenItEnds)
{
    {
        // While the batch lives, calls are gathered rather than run or logged, and MapSetType
        // still returns true.
        TScriptBatch batch(Js);
        EXPECT_TRUE(Js.InBatch());
        Js.MoveNormalCarMarker(3, Voronezh);
        Js.SetTitleNormalCarMarker(3, QStringLiteral("3 КамАЗ"));
        EXPECT_TRUE(Js.MapSetType(TWebMapType::wmtOSM));
        EXPECT_TRUE(Page.Scripts.isEmpty());
        EXPECT_TRUE(Log.empty());
    }
    EXPECT_FALSE(Js.InBatch());
    const QStringList calls{"MoveNormalCarMarker(3,51.70123457,39.20000000)",
                            QString::fromUtf8("SetTitleNormalCarMarker(3,'3 КамАЗ')"), "map_settype('wmtOSM')"};
    // The wrapper runs each call in its own try block, so one failing call does not stop the rest.
    // It collects each error's message, or the error itself when there is no message, and then
    // throws one Error joining them with "; ".
    const QString expected =
        QStringLiteral("(function(){var f=[];") +
        QStringLiteral("try{%1\n}catch(e){f.push(String((e&&e.message)||e))}").arg(calls[0]) +
        QStringLiteral("try{%1\n}catch(e){f.push(String((e&&e.message)||e))}").arg(calls[1]) +
        QStringLiteral("try{%1\n}catch(e){f.push(String((e&&e.message)||e))}").arg(calls[2]) +
        QStringLiteral("if(f.length)throw new Error(f.join('; '));})()");
    // BatchScript builds the same text on its own, so other tests use it to form their expected
    // batches.
    EXPECT_EQ(Js.BatchScript(calls), expected);
    EXPECT_EQ(Page.Scripts, QStringList{expected});
    ASSERT_EQ(Log.size(), 1u);
    // The whole batch is logged once, at the success level.
    EXPECT_EQ(Log[0].Level, 30);

    Js.MapRebound(); // no batch: runs at once
    EXPECT_EQ(Page.Scripts.last(), QStringLiteral("MapRebound()"));
}

TEST_F(JavaScriptsTest, BatchOfOneCallIsThePlainCallAndEmptyBatchRunsNothing)
{
    { TScriptBatch batch(Js); }
    // An empty batch hands nothing to the page.
    EXPECT_TRUE(Page.Scripts.isEmpty());
    {
        TScriptBatch batch(Js);
        Js.RedrawCarTrack(0);
    }
    // A one-call batch runs the call as is, without the wrapper.
    EXPECT_EQ(Page.Scripts, QStringList{QStringLiteral("RedrawCarTrack(0)")});
}

TEST_F(JavaScriptsTest, NestedBatchesEndWithTheOutermost)
{
    // BeginBatch and TScriptBatch nest: only the matching outermost EndBatch hands the gathered
    // calls to the page.
    Js.BeginBatch();
    Js.RedrawCarTrack(0);
    {
        TScriptBatch inner(Js);
        Js.RedrawCarTrack(1);
    }
    EXPECT_TRUE(Page.Scripts.isEmpty());
    Js.EndBatch();
    EXPECT_EQ(Page.Scripts, QStringList{Js.BatchScript({"RedrawCarTrack(0)", "RedrawCarTrack(1)"})});
    // An EndBatch with no open batch is ignored.
    Js.EndBatch(); // unmatched: nothing happens
    EXPECT_EQ(Page.Scripts.size(), 1);
}

TEST_F(JavaScriptsTest, LongBatchIsHandedEveryMaxBatchCalls)
{
    QStringList first, rest;
    {
        TScriptBatch batch(Js);
        // MaxBatchCalls plus two calls make two batches: the first is handed inside the scope as
        // soon as it is full, and the last two at scope end.
        for (int i = 0; i < TJavaScripts::MaxBatchCalls + 2; ++i) {
            Js.RedrawCarTrack(i);
            (i < TJavaScripts::MaxBatchCalls ? first : rest) << QStringLiteral("RedrawCarTrack(%1)").arg(i);
        }
        // The full batch has already gone out before the scope ends.
        EXPECT_EQ(Page.Scripts, QStringList{Js.BatchScript(first)});
    }
    EXPECT_EQ(Page.Scripts, (QStringList{Js.BatchScript(first), Js.BatchScript(rest)}));
}

TEST_F(JavaScriptsTest, BatchBeforeLoadWaitsAsOneCallInOrder)
{
    Page.Loaded = false;
    Js.InitMap();
    {
        TScriptBatch batch(Js);
        // Before load, the batch is held as a single entry between Init and Debug, so four calls
        // give a PendingCount of three.
        Js.MapZooming(5);
        Js.MapRebound();
    }
    Js.Debug();
    EXPECT_EQ(Js.PendingCount(), 3);
    Page.Loaded = true;
    Js.PageLoaded();
    EXPECT_EQ(Page.Scripts,
              (QStringList{"Init(0,0)", Js.BatchScript({"MapZooming(5)", "MapRebound()"}), "Debug()"}));
}

TEST_F(JavaScriptsTest, BatchThatCannotBeHandedIsLoggedWhole)
{
    // The batch's wrapped text contains "Debug", so FakePage throws for the whole batch.
    Page.FailOn = QStringLiteral("Debug");
    {
        TScriptBatch batch(Js);
        Js.Debug();
        Js.MapRebound();
    }
    EXPECT_TRUE(Page.Scripts.isEmpty());
    // The batch failing to run is one log line at level 0, carrying the entire wrapped script.
    ASSERT_EQ(Log.size(), 1u);
    EXPECT_EQ(Log[0].Level, 0);
    EXPECT_EQ(Log[0].Mess, QString::fromUtf8("ReferenceError: nope скрипт : ") +
                               Js.BatchScript({"Debug()", "MapRebound()"}));
}

TEST(JavaScriptsNoPage, CallsWaitUntilInitGivesALoadedPage)
{
    std::vector<TLogLine> log;
    // Without Init there is no page, so calls are held just as if the page were not loaded.
    TJavaScripts js([&](const QString &m, const QString &s, int l) { log.push_back({m, s, l}); });
    js.InitMap();
    js.Debug();
    EXPECT_EQ(js.PendingCount(), 2);
    EXPECT_TRUE(log.empty());
    FakePage page;
    // Init stores the handle and page and, because FakePage starts loaded, runs the held calls at
    // once in order.
    js.Init(77, &page);
    EXPECT_EQ(js.Handle, quintptr(77));
    EXPECT_EQ(js.WebBrowser, &page);
    EXPECT_EQ(page.Scripts, (QStringList{"Init(0,0)", "Debug()"}));
    EXPECT_EQ(log.size(), 2u);
}

TEST(JavaScriptsNoPage, QueueKeepsTheNewestCalls)
{
    std::vector<TLogLine> log;
    TJavaScripts js([&](const QString &m, const QString &s, int l) { log.push_back({m, s, l}); });
    // Two more calls than MaxPendingScripts: the queue keeps the newest ones and drops the oldest.
    for (int i = 0; i < TJavaScripts::MaxPendingScripts + 2; ++i)
        js.RedrawCarTrack(i);
    EXPECT_EQ(js.PendingCount(), TJavaScripts::MaxPendingScripts);
    ASSERT_EQ(log.size(), 2u);
    // Each dropped call is logged at level 0, with the dropped script at the end of the message.
    EXPECT_EQ(log[0].Level, 0);
    EXPECT_TRUE(log[0].Mess.endsWith(QStringLiteral("RedrawCarTrack(0)")));
    EXPECT_TRUE(log[1].Mess.endsWith(QStringLiteral("RedrawCarTrack(1)")));
    FakePage page;
    js.Init(0, &page);
    ASSERT_EQ(page.Scripts.size(), TJavaScripts::MaxPendingScripts);
    // RedrawCarTrack(0) and (1) were dropped, so the first to run is RedrawCarTrack(2).
    EXPECT_EQ(page.Scripts.first(), QStringLiteral("RedrawCarTrack(2)"));
}

} // namespace
} // namespace zemlar
