/*
 * Checks the conversion between a day-count date value and QDateTime in both directions, and the
 * zero default and equality of TCoordStamp. The day count starts at 1899-12-30, and the time of
 * day is the fraction. A parameterized suite checks each sample both ways. Separate tests cover a
 * millisecond round trip, rounding at midnight and invalid input.
 */
#include "core/GeoTypes.h"

#include <gtest/gtest.h>

#include <limits>

namespace zemlar {
namespace {

struct DateTimeCase {
    double value;
    QDateTime expected;
};

// Lets gtest print a failing parameter as its day count.
void PrintTo(const DateTimeCase &c, std::ostream *os)
{
    *os << c.value;
}

class DateTimeConversion : public ::testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTimeConversion, MatchesTheDayCount)
{
    const DateTimeCase &c = GetParam();
    // Each case is checked both ways, so a sample passes only if each conversion undoes the other.
    // For 1.25, day 1 after 1899-12-30 is 1899-12-31, and 0.25 of a day is 06:00.
    EXPECT_EQ(DateTimeToQDateTime(c.value), c.expected);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(c.expected), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Days, DateTimeConversion,
    ::testing::Values(DateTimeCase{0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
                      DateTimeCase{1.25, QDateTime(QDate(1899, 12, 31), QTime(6, 0))},
                      // negative days count back, the fraction still counts forward
                      DateTimeCase{-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
                      DateTimeCase{36526, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
                      DateTimeCase{36526.375, QDateTime(QDate(2000, 1, 1), QTime(9, 0))},
                      DateTimeCase{40607.75, QDateTime(QDate(2011, 3, 5), QTime(18, 0))}));

TEST(DateTimeConversion, RoundTripsToTheMillisecond)
{
    const QDateTime when(QDate(2011, 3, 5), QTime(14, 7, 9, 123));
    EXPECT_EQ(DateTimeToQDateTime(QDateTimeToDateTime(when)), when);
}

TEST(DateTimeConversion, RoundingUpToMidnightMovesToTheNextDay)
{
    // The fraction is 86399999.8 ms into the day, which rounds to 86400000 ms, a whole day. The
    // result is therefore 2000-01-02 00:00, not a time just before midnight.
    const double almostMidnight = 36526.0 + (86400000.0 - 0.2) / 86400000.0;
    EXPECT_EQ(DateTimeToQDateTime(almostMidnight), QDateTime(QDate(2000, 1, 2), QTime(0, 0)));
}

TEST(DateTimeConversion, InvalidValuesGiveZeroAndInvalid)
{
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0.0);
    EXPECT_FALSE(DateTimeToQDateTime(std::numeric_limits<double>::quiet_NaN()).isValid());
}

TEST(GeoTypes, ZeroInitialisedAndComparable)
{
    TCoordStamp stamp;
    EXPECT_EQ(stamp.GeoCoords.Latitude, 0);
    EXPECT_EQ(stamp.GeoCoords.Longitude, 0);
    EXPECT_EQ(stamp.DT, 0);
    TCoordStamp other{{55.75L, 37.61L}, 40607.5};
    EXPECT_NE(stamp, other);
    stamp = other;
    EXPECT_EQ(stamp, other);
}

} // namespace
} // namespace zemlar
