// Mileage statistics of built tracks: the rows inside the working hours,
// their figures and the totals, worked out by hand for each track; the
// tables the window shows and the CSV of the command-line tool.

#include "history/statistics/Statistics.h"
#include "history/statistics/StatisticsModel.h"

#include "BuiltTrack.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zemlar;

namespace {

using testkit::At;
using testkit::TBuiltTrack;

// A row as "type|date|start|end|minutes|km|fuel|average|max".
QString RowText(const TStatisticsRow &row)
{
    // The fields always come in this order with fixed precisions: mileage 2 decimals, fuel 3,
    // speeds 1. The expected strings depend on these precisions.
    return QStringList{SegmentTypeText(row.Type), DateText(row.Start), TimeText(row.Start),
                       TimeText(row.Finish), QString::number(row.DurationMinutes), FixedToText(row.Mileage, 2),
                       FixedToText(row.Fuel, 3), FixedToText(row.AverageSpeed, 1), FixedToText(row.MaxSpeed, 1)}
        .join(u'|');
}

QStringList RowTexts(const TStatistics &statistics)
{
    QStringList rows;
    for (const TStatisticsRow &row : statistics.Rows)
        rows << RowText(row);
    return rows;
}

// Working hours in minutes after midnight: 540 to 1080.
const TWorkHours NineToSix{9 * 60, 18 * 60};

} // namespace

TEST(Statistics, RowsOfHandMadeTracks)
{
    struct Case {
        const char *name;
        THistoryTrack track;
        double fuel;
        QStringList rows;
        QString parkingTotal;
        QString movementTotal;
    };
    // The expected figures match Drive's first argument being seconds at the given km/h. For
    // example, 600 s at 36 km/h is 10 m/s × 600 = 6 km, and at 10 l per 100 km that is 0.600 l.
    // Minutes look rounded to the nearest: 20 min 50 s gives 21, and 10 min 59 s gives 11.
    const std::vector<Case> cases{
        {"a parking from 7:30 to 10:00 counts from 9:00; the drive after it ends at the last point",
         TBuiltTrack().Park(At(0, 7, 30), At(0, 10, 0)).Move(At(0, 10, 0)).Drive(600, 36).Track(),
         10,
         {"Стоянка|26.04.2011|9:00:00|10:00:00|60|0.00|0.000|0.0|0.0",
          "Движение|26.04.2011|10:00:00|10:10:00|10|6.00|0.600|36.0|36.0"},
         "1 ч. 0 мин.",
         "10 мин."},
        {"a parking from 19:00 to 20:00 after a drive outside the hours gives no row",
         TBuiltTrack().Move(At(0, 18, 50)).Drive(600, 36).Park(At(0, 19, 0), At(0, 20, 0)).Track(),
         10,
         {},
         "0 мин.",
         "0 мин."},
        {"a drive from 17:50 to 18:20 ends at its last point in the minute 18:00, with the step after it",
         TBuiltTrack().Move(At(0, 17, 50)).Drive(1800, 36).Park(At(0, 18, 20), At(0, 19, 0)).Track(),
         10,
         {"Движение|26.04.2011|17:50:00|18:00:59|11|6.60|0.660|36.0|36.0"},
         "0 мин.",
         "11 мин."},
        {"a drive through the night gives a row on each day, each with its own speeds",
         TBuiltTrack().Move(At(0, 17, 0)).Drive(600, 60, 60).Drive(420, 30, 60).Track(),
         10,
         {"Движение|26.04.2011|17:00:00|18:00:00|60|61.00|6.100|60.0|60.0",
          "Движение|27.04.2011|9:00:00|10:00:00|60|30.00|3.000|30.0|30.0"},
         "0 мин.",
         "2 ч. 0 мин."},
        {"a row that opens at the last point of the track ends there",
         TBuiltTrack().Move(At(0, 8, 0)).Drive(60, 36, 60).Track(),
         10,
         {"Движение|26.04.2011|9:00:00|9:00:00|0|0.00|0.000|0.0|0.0"},
         "0 мин.",
         "0 мин."},
        {"a day without movement",
         TBuiltTrack().Park(At(0, 10, 0), At(0, 17, 0)).Track(),
         10,
         {"Стоянка|26.04.2011|10:00:00|17:00:00|420|0.00|0.000|0.0|0.0"},
         "7 ч. 0 мин.",
         "0 мин."},
        {"a parking from 17:00 to 19:00 ends at 18:00, one of 59 minutes",
         TBuiltTrack().Park(At(0, 9, 1), At(0, 10, 0)).Move(At(0, 10, 0)).Park(At(0, 17, 0), At(0, 19, 0)).Track(),
         10,
         {"Стоянка|26.04.2011|9:01:00|10:00:00|59|0.00|0.000|0.0|0.0",
          "Движение|26.04.2011|10:00:00|10:00:00|0|0.00|0.000|0.0|0.0",
          "Стоянка|26.04.2011|17:00:00|18:00:00|60|0.00|0.000|0.0|0.0"},
         "1 ч. 59 мин.",
         "0 мин."},
        {"10 l/100 km over 12.5 km are 1.25 l",
         TBuiltTrack().Move(At(0, 10, 0)).Drive(1250, 36).Track(),
         10,
         {"Движение|26.04.2011|10:00:00|10:20:50|21|12.50|1.250|36.0|36.0"},
         "0 мин.",
         "21 мин."},
        {"no fuel consumption, no fuel",
         TBuiltTrack().Move(At(0, 10, 0)).Drive(1250, 36).Track(),
         0,
         {"Движение|26.04.2011|10:00:00|10:20:50|21|12.50|0.000|36.0|36.0"},
         "0 мин.",
         "21 мин."},
        {"an empty track", THistoryTrack(), 10, {}, "0 мин.", "0 мин."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the fuel rate per 100 km; a rate of 0 gives zero fuel but leaves
        // distances and speeds unchanged.
        const TStatistics statistics = EvaluateStatistics(c.track, NineToSix, c.fuel);
        // Streaming the joined rows prints the actual table when the comparison fails.
        EXPECT_EQ(RowTexts(statistics), c.rows) << RowTexts(statistics).join("\n").toStdString();
        EXPECT_EQ(StatisticsTotalText(statistics.ParkingMinutes), c.parkingTotal);
        EXPECT_EQ(StatisticsTotalText(statistics.MovementMinutes), c.movementTotal);
    }
}

// The step from a drive's last point to the parking after it (the same
// place, no time between them) counts as a step at 0 km/h.
TEST(Statistics, StepIntoTheNextSegmentCounts)
{
    // Three one-second steps at 36 km/h cover 30 m, and the parking starts at the same instant as
    // the drive's last point.
    const THistoryTrack track =
        TBuiltTrack().Move(At(0, 10, 0)).Drive(3, 36).Park(At(0, 10, 0, 3), At(0, 11, 0)).Track();
    const TStatistics statistics = EvaluateStatistics(track, NineToSix, 10);
    ASSERT_EQ(statistics.Rows.size(), 2u);
    // The average of 27.0 comes from four steps: three at 36 plus the zero step into the parking,
    // 108 / 4 = 27. The maximum stays 36, the mileage is 0.03 km, and the fuel is 0.03 × 10 / 100
    // = 0.003 l.
    EXPECT_EQ(RowText(statistics.Rows[0]), "Движение|26.04.2011|10:00:00|10:00:03|0|0.03|0.003|27.0|36.0");
}

TEST(Statistics, WorkingHoursIgnoreSecondsAndDate)
{
    // Seconds are dropped: 9:30:45 becomes minute 570 and 17:15:10 becomes minute 1035.
    const TWorkHours hours = TWorkHours::FromTimes(QTime(9, 30, 45), QTime(17, 15, 10));
    EXPECT_EQ(hours, (TWorkHours{9 * 60 + 30, 17 * 60 + 15}));
    // The last minute counts up to its final second, so 17:15:59 is inside and 17:16:00 is not.
    // Only the time of day matters, so day offsets 5 and -400 pass too.
    const std::vector<std::pair<TDateTime, bool>> times{
        {At(0, 9, 29, 59), false}, {At(0, 9, 30, 0), true},   {At(5, 12, 0), true},
        {At(0, 17, 15, 59), true}, {At(0, 17, 16, 0), false}, {At(-400, 9, 30), true},
        {At(0, 0, 0), false},      {At(0, 23, 59, 59), false},
    };
    for (const auto &[time, inside] : times)
        EXPECT_EQ(hours.Contains(time), inside) << DateTimeText(time).toStdString();
}

TEST(Statistics, TotalsAndDurationTexts)
{
    // Totals spell out hours and minutes, while durations use H:MM. Hours do not wrap at 24, so
    // 1505 minutes is 25 h 5 min.
    const std::vector<std::tuple<int, QString, QString>> cases{
        {0, "0 мин.", "0:00"},         {59, "59 мин.", "0:59"},          {60, "1 ч. 0 мин.", "1:00"},
        {61, "1 ч. 1 мин.", "1:01"},   {1505, "25 ч. 5 мин.", "25:05"},
    };
    for (const auto &[minutes, total, duration] : cases) {
        EXPECT_EQ(StatisticsTotalText(minutes), total);
        EXPECT_EQ(StatisticsDurationText(minutes), duration);
    }
}

// Past 1001 periods the rows go on.
TEST(Statistics, ManyPeriods)
{
    TBuiltTrack maker;
    int pairs = 0;
    // Each pair is a one-minute parking followed by a one-minute drive. `minute` runs from 540 to
    // 1078 in steps of 2, giving 270 pairs a day, 1350 over five days and 2700 rows.
    for (int day = 0; day < 5; ++day)
        for (int minute = 9 * 60; minute + 2 <= 18 * 60; minute += 2, ++pairs) {
            maker.Park(At(day, minute / 60, minute % 60), At(day, minute / 60, minute % 60 + 1));
            maker.Move(At(day, minute / 60, minute % 60 + 1)).Drive(59, 36);
        }
    const TStatistics statistics = EvaluateStatistics(maker.Track(), NineToSix, 10);
    ASSERT_EQ(statistics.Rows.size(), size_t(2 * pairs));
    EXPECT_GT(statistics.Rows.size(), 1001u);
    // The last drive has no parking after it, so its average stays 36.0. Rows[1] is followed by a
    // parking, whose zero step gives 59 × 36 / 60 = 35.4; 0.59 km is 59 s at 10 m/s.
    EXPECT_EQ(RowText(statistics.Rows.back()), "Движение|30.04.2011|17:59:00|17:59:59|1|0.59|0.059|36.0|36.0");
    EXPECT_EQ(RowText(statistics.Rows[1]), "Движение|26.04.2011|9:01:00|9:01:59|1|0.59|0.059|35.4|36.0");
    // Each parking counts one minute, so the parking total equals the number of pairs.
    EXPECT_EQ(statistics.ParkingMinutes, pairs);
}

TEST(Statistics, TablesAndCsv)
{
    const TStatistics statistics = EvaluateStatistics(
        TBuiltTrack().Park(At(0, 7, 30), At(0, 10, 0)).Move(At(0, 10, 0)).Drive(1250, 36).Track(), NineToSix, 8);

    // A model with no statistics has no rows and blank footers.
    TStatisticsTableModel table;
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_EQ(table.FooterText(MileageColumn), "");
    table.SetStatistics(statistics);
    ASSERT_EQ(table.rowCount(), 2);
    // Ten columns: a row number ("2" for the second row) followed by the nine fields of RowText,
    // with the duration shown as H:MM.
    ASSERT_EQ(table.columnCount(), 10);
    QStringList cells;
    for (int column = 0; column < table.columnCount(); ++column)
        cells << table.CellText(1, column);
    // At 8 l per 100 km, 12.5 km needs 1.000 l; the 20 min 50 s drive shows as 0:21.
    EXPECT_EQ(cells, (QStringList{"2", "Движение", "26.04.2011", "10:00:00", "10:20:50", "0:21", "12.50", "1.000",
                                  "36.0", "36.0"}));
    EXPECT_EQ(table.CellText(0, DurationColumn), "1:00");
    EXPECT_EQ(table.FooterText(MileageColumn), "12.50");
    EXPECT_EQ(table.FooterText(FuelConsumptionColumn), "1.000");
    // Mileage and fuel get footer sums, while the average-speed column stays blank.
    EXPECT_EQ(table.FooterText(AverageColumn), "");
    EXPECT_EQ(table.headerData(FuelConsumptionColumn, Qt::Horizontal).toString(), "Расход топлива");
    EXPECT_EQ(table.headerData(FuelConsumptionColumn, Qt::Horizontal, TStatisticsTableModel::ShortCaptionRole)
                  .toString(),
              "Р.Т.");
    EXPECT_EQ(table.headerData(MaxSpeedColumn, Qt::Horizontal, TStatisticsTableModel::ShortCaptionRole).toString(),
              "Макс. ск.");

    // Two rows, parkings then movement, with the same texts StatisticsTotalText gives.
    TStatisticsSummaryModel summary;
    EXPECT_EQ(summary.rowCount(), 0);
    summary.SetStatistics(statistics);
    ASSERT_EQ(summary.rowCount(), 2);
    EXPECT_EQ(summary.data(summary.index(0, 0)).toString(), "Длительность парковок");
    EXPECT_EQ(summary.data(summary.index(0, 1)).toString(), "1 ч. 0 мин.");
    EXPECT_EQ(summary.data(summary.index(1, 0)).toString(), "Длительность движения");
    EXPECT_EQ(summary.data(summary.index(1, 1)).toString(), "21 мин.");

    // The CSV pads hours to two digits (09:00:00) where the table shows 9:00:00, and ends with the
    // two total lines of two fields each.
    EXPECT_EQ(StatisticsCsv(statistics), "type;from;to;km;fuel;avg_kmh;max_kmh\n"
                                         "Стоянка;26.04.2011 09:00:00;26.04.2011 10:00:00;0.00;0.000;0.0;0.0\n"
                                         "Движение;26.04.2011 10:00:00;26.04.2011 10:20:50;12.50;1.000;36.0;36.0\n"
                                         "Длительность парковок;1 ч. 0 мин.\n"
                                         "Длительность движения;21 мин.\n");
}
