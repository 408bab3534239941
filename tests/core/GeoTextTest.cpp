/*
 * Tests the text side of the geo types: degree-minute-second output with hemisphere letters,
 * locale-independent writing and reading of numbers, the conversions of the record value wrappers,
 * and the reading of points, bounds and paths from separated numbers. Each parameterised suite
 * sends a table of inputs and expected results through one assertion, and a PrintTo overload gives
 * each case a short label in gtest output. The locale test changes process-wide locale state and
 * puts it back before it checks anything.
 */
#include "core/GeoTypes.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <clocale>
#include <limits>

namespace zemlar {
namespace {

using std::string;

// One value, formatted once as a latitude and once as a longitude; the table shows that precision
// 1 gives two decimals of seconds and precision 2 gives four.
struct DmsCase {
    double value;
    int precision;
    const char *latitude;  // UTF-8
    const char *longitude;
};

// Labels a case by its value and precision, not by the long expected strings, e.g. "51.7048 p1".
void PrintTo(const DmsCase &c, std::ostream *os)
{
    *os << c.value << " p" << c.precision;
}

class DegreeText : public ::testing::TestWithParam<DmsCase> {};

TEST_P(DegreeText, FormatsDegreesMinutesSeconds)
{
    const DmsCase &c = GetParam();
    // The value goes into the latitude slot with longitude 0, then into the longitude slot, so one
    // row checks both the N/S and the E/W letters; zero gets no letter.
    EXPECT_EQ(TGeoPoint(c.value, 0).LatitudeToText(c.precision).toStdString(), string(c.latitude));
    EXPECT_EQ(TGeoPoint(0, c.value).LongitudeToText(c.precision).toStdString(), string(c.longitude));
}

// Worked example: 0.704805° × 60 = 42.2883′, and 0.2883′ × 60 = 17.298″, written as 17, 17.30 or
// 17.2980 for precisions 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Values, DegreeText,
    ::testing::Values(
        DmsCase{51.704805, 0, "51° 42' 17\" N", "51° 42' 17\" E"},
        DmsCase{51.704805, 1, "51° 42' 17.30\" N", "51° 42' 17.30\" E"},
        DmsCase{51.704805, 2, "51° 42' 17.2980\" N", "51° 42' 17.2980\" E"},
        DmsCase{-33.5, 0, "33° 30' 00\" S", "33° 30' 00\" W"},
        // whole seconds get no decimals whatever the precision
        DmsCase{-33.5, 2, "33° 30' 00\" S", "33° 30' 00\" W"},
        DmsCase{0, 1, "00° 00' 00\"", "00° 00' 00\""},
        DmsCase{5.0 + 1.0 / 60 + 2.5 / 3600, 1, "05° 01' 02.50\" N", "05° 01' 02.50\" E"},
        DmsCase{-179.999, 2, "179° 59' 56.4000\" S", "179° 59' 56.4000\" W"},
        // 59.9999 s rounds to 60 and is written as such, no carry
        DmsCase{10.0 + 59.0 / 60 + 59.9999 / 3600, 0, "10° 59' 60\" N", "10° 59' 60\" E"},
        DmsCase{10.0 + 59.0 / 60 + 59.9999 / 3600, 1, "10° 59' 60.00\" N", "10° 59' 60.00\" E"},
        // a precision out of range is taken as the nearest one
        DmsCase{51.704805, 7, "51° 42' 17.2980\" N", "51° 42' 17.2980\" E"},
        DmsCase{51.704805, -1, "51° 42' 17\" N", "51° 42' 17\" E"}));

TEST(DegreeText, IgnoresTheLocale)
{
    // Qt's default locale always exists; the C library's only where installed
    const QLocale savedLocale;
    // Russian and German both write a decimal comma, so any leak of locale formatting into the
    // functions would show up as "51,5".
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const string saved = std::setlocale(LC_NUMERIC, nullptr);
    // If neither locale is installed, the C locale stays and only the Qt side of the check has any
    // effect.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"))
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const string text = DegreesToDmsText(51.704805, 1).toStdString();
    const string number = DoubleToText(51.5).toStdString();
    const double read = TextToDouble(QStringLiteral("51.5"));
    // Both locales are restored before the checks run, so later tests always run under the
    // original settings.
    std::setlocale(LC_NUMERIC, saved.c_str());
    QLocale::setDefault(savedLocale);
    EXPECT_EQ(text, "51° 42' 17.30\"");
    EXPECT_EQ(number, "51.5");
    EXPECT_EQ(read, 51.5);
}

TEST(DegreeText, NonFiniteGivesNoText)
{
    // Non-finite input yields empty text rather than "nan" or "inf" digits.
    EXPECT_TRUE(DegreesToDmsText(std::numeric_limits<double>::quiet_NaN(), 1).isEmpty());
    EXPECT_TRUE(TGeoPoint(std::numeric_limits<double>::infinity(), 0).LatitudeToText(0).isEmpty());
}

struct ToTextCase {
    double value;
    const char *text;
};

class RecordDoubleToText : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(RecordDoubleToText, ShortestGeneralForm)
{
    const ToTextCase &c = GetParam();
    // The table shows 15 significant digits: 0.1 + 0.2 prints as 0.3, a 16-digit integer switches
    // to exponent form, and negative zero prints as "0".
    EXPECT_EQ(TRecordDouble(c.value).ToText().toStdString(), string(c.text));
}

INSTANTIATE_TEST_SUITE_P(Values, RecordDoubleToText,
                         ::testing::Values(ToTextCase{0, "0"}, ToTextCase{-0.0, "0"}, ToTextCase{51.5, "51.5"},
                                           ToTextCase{-33.5, "-33.5"}, ToTextCase{51.704805, "51.704805"},
                                           ToTextCase{0.1 + 0.2, "0.3"}, ToTextCase{1.0 / 3, "0.333333333333333"},
                                           ToTextCase{123456789012345.0, "123456789012345"},
                                           ToTextCase{1234567890123456.0, "1.23456789012346e+15"},
                                           ToTextCase{37.617633, "37.617633"}, ToTextCase{1e-7, "1e-07"}));

struct FromTextCase {
    const char *text;
    double value;
};

class RecordDoubleFromText : public ::testing::TestWithParam<FromTextCase> {};

TEST_P(RecordDoubleFromText, ReadsEitherSeparator)
{
    const FromTextCase &c = GetParam();
    // The table shows that comma and dot both work as decimal separators, that plain and no-break
    // spaces are dropped, and that unreadable text, nan, inf or an overflow such as 1e999 all give
    // 0.
    EXPECT_EQ(double(TRecordDouble::FromText(QString::fromUtf8(c.text))), c.value);
}

INSTANTIATE_TEST_SUITE_P(Values, RecordDoubleFromText,
                         ::testing::Values(FromTextCase{"51,5", 51.5}, FromTextCase{"51.5", 51.5},
                                           FromTextCase{" - 33 . 5 ", -33.5}, FromTextCase{"1 234,5", 1234.5},
                                           FromTextCase{"1\u00A0234,5", 1234.5}, FromTextCase{"1e3", 1000},
                                           FromTextCase{"-0,25", -0.25}, FromTextCase{"", 0},
                                           FromTextCase{"abc", 0}, FromTextCase{"1.2.3", 0},
                                           FromTextCase{"1,2,3", 0}, FromTextCase{"12x", 0},
                                           FromTextCase{"nan", 0}, FromTextCase{"inf", 0}, FromTextCase{"1e999", 0}));

TEST(RecordDouble, TextRoundTrips)
{
    for (const double v : {51.704805, -179.999999, 1.0 / 7, 6372795.0, 1e-5, -2.5e20}) {
        const double back = TRecordDouble::FromText(TRecordDouble(v).ToText());
        // The tolerance is relative 1e-14 rather than exact, because ToText keeps only 15
        // significant digits.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << v;
    }
}

TEST(ValueWrappers, ConvertToAndFromTheirValues)
{
    // The wrappers convert implicitly in both directions, so they can be used where the plain
    // qint32, double or QString is expected.
    TRecordInteger i = -42;
    const qint32 plain = i;
    EXPECT_EQ(plain, -42);
    EXPECT_EQ(i.ToText(), QStringLiteral("-42"));
    EXPECT_EQ(TRecordInteger(2147483647).ToText(), QStringLiteral("2147483647"));
    TRecordDouble d = 2.5;
    EXPECT_EQ(d * 2, 5.0);
    TRecordString s = QStringLiteral("Волга");
    const QString text = s;
    EXPECT_EQ(text, QStringLiteral("Волга"));
}

TEST(GeoPoint, ToText)
{
    EXPECT_EQ(TGeoPoint(51.704805, 39.1708).ToText(), QStringLiteral("51.704805,39.1708"));
    EXPECT_EQ(TGeoPoint(-33.5, 0).ToText(), QStringLiteral("-33.5,0"));
    EXPECT_EQ(TGeoPoint().ToText(), QStringLiteral("0,0"));
}

struct PointCase {
    const char *text;
    TGeoPoint point;
};

class GeoPointFromText : public ::testing::TestWithParam<PointCase> {};

TEST_P(GeoPointFromText, ReadsTwoNumbers)
{
    const PointCase &c = GetParam();
    // The first two numbers become latitude and longitude; a missing or unreadable one becomes 0,
    // and any numbers after the second are ignored.
    const TGeoPoint p = TGeoPoint::FromText(QString::fromUtf8(c.text));
    EXPECT_EQ(p.Lat.Value, c.point.Lat.Value);
    EXPECT_EQ(p.Lng.Value, c.point.Lng.Value);
}

// Commas act only as separators here, and spaces inside a field are dropped as in
// TRecordDouble::FromText, which is why "7 39" reads as one number.
INSTANTIATE_TEST_SUITE_P(Values, GeoPointFromText,
                         ::testing::Values(PointCase{"51.704805,39.1708", {51.704805, 39.1708}},
                                           PointCase{" 51.5 , -0.12 ", {51.5, -0.12}},
                                           // decimal commas are misread: 51 | 739 | 2
                                           PointCase{"51,7 39,2", {51, 739}},
                                           PointCase{"51.5\r\n39.2", {51.5, 39.2}},
                                           PointCase{"51.5\n39.2", {51.5, 39.2}},
                                           PointCase{"51.5\r39.2", {51.5, 39.2}},
                                           PointCase{"51.5", {51.5, 0}}, PointCase{"", {0, 0}},
                                           PointCase{"x,39.2", {0, 39.2}}, PointCase{"1,2,3", {1, 2}}));

TEST(GeoBounds, ClearAndFromText)
{
    // The first pair becomes BottomLeft and the second TopRight; CRLF and extra spaces separate
    // numbers just as commas do.
    TGeoBounds b = TGeoBounds::FromText(QStringLiteral("50.1, 30.2\r\n52.3,  40.4"));
    EXPECT_EQ(b.BottomLeft, TGeoPoint(50.1, 30.2));
    EXPECT_EQ(b.TopRight, TGeoPoint(52.3, 40.4));
    // a separator before a line break leaves an empty number between them
    b = TGeoBounds::FromText(QStringLiteral("50.1,30.2,\n52.3,40.4"));
    EXPECT_EQ(b.BottomLeft, TGeoPoint(50.1, 30.2));
    // Traced: "50.1,30.2,\n52.3,40.4" gives the numbers 50.1, 30.2, an empty field read as 0, then
    // 52.3, so the second pair is (0, 52.3) and 40.4 is left over.
    EXPECT_EQ(b.TopRight, TGeoPoint(0, 52.3));
    b = TGeoBounds::FromText(QStringLiteral("50.1,30.2,52.3"));
    EXPECT_EQ(b.BottomLeft, TGeoPoint(50.1, 30.2));
    EXPECT_EQ(b.TopRight, TGeoPoint(52.3, 0));
    // Clear returns the bounds to the default-constructed state, with both corners at 0,0.
    b.Clear();
    EXPECT_EQ(b, TGeoBounds());
    EXPECT_EQ(b.TopRight, TGeoPoint(0, 0));
}

TEST(GeoPath, ListOperations)
{
    TGeoPath path;
    EXPECT_EQ(path.Count(), 0);
    path.Add({1, 2});
    path.Add({3, 4});
    ASSERT_EQ(path.Count(), 2);
    EXPECT_EQ(path.Value[1], TGeoPoint(3, 4));
    // Growing keeps the existing points and appends zero points; shrinking truncates, and a
    // negative count empties the path.
    path.SetCount(3);
    ASSERT_EQ(path.Count(), 3);
    EXPECT_EQ(path.Value[0], TGeoPoint(1, 2));
    EXPECT_EQ(path.Value[2], TGeoPoint(0, 0));
    path.SetCount(1);
    EXPECT_EQ(path.Count(), 1);
    path.SetCount(-1);
    EXPECT_EQ(path.Count(), 0);
    // Assign replaces every point rather than appending.
    path.Assign({{5, 6}, {7, 8}, {9, 10}});
    EXPECT_EQ(path.Count(), 3);
    EXPECT_EQ(path.Value[2], TGeoPoint(9, 10));
    path.Clear();
    EXPECT_EQ(path.Count(), 0);
}

struct PathCase {
    const char *text;
    std::vector<TGeoPoint> points;
};

class GeoPathFromText : public ::testing::TestWithParam<PathCase> {};

TEST_P(GeoPathFromText, ReadsPairs)
{
    const PathCase &c = GetParam();
    // Numbers are taken in pairs: "1,2,\r\n3,4" reads as 1, 2, 0, 3, 4, giving (1,2) and (0,3)
    // with the unpaired 4 dropped, while "\n\r" between lines counts as one break and adds no
    // zero.
    EXPECT_EQ(TGeoPath::FromText(QString::fromUtf8(c.text)).Value, c.points);
}

INSTANTIATE_TEST_SUITE_P(Values, GeoPathFromText,
                         ::testing::Values(PathCase{"", {}}, PathCase{"51.5", {}},
                                           PathCase{"1,2,3,4", {{1, 2}, {3, 4}}},
                                           // an unpaired last number is ignored
                                           PathCase{"1,2,3,4,5", {{1, 2}, {3, 4}}},
                                           PathCase{"1,2\r\n3,4\n5,6\n\r7,8", {{1, 2}, {3, 4}, {5, 6}, {7, 8}}},
                                           PathCase{"1, 2\r\n", {{1, 2}}},
                                           PathCase{"1,2,\r\n3,4", {{1, 2}, {0, 3}}},
                                           PathCase{"1,,3,4", {{1, 0}, {3, 4}}}));

} // namespace
} // namespace zemlar
