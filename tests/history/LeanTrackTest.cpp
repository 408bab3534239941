// The lean build of the statistics against the build for drawing (not
// thinned): over generated day files at one point a second, both must give
// the same points, segments, figures, rows and totals, bit for bit.

#include "history/ArchiveFiles.h"
#include "history/statistics/Statistics.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace zemlar;

namespace {

constexpr double Second = 1.0 / 86400;
const TDateTime FirstDay = 40659; // 26.04.2011

// Day files of one vehicle at one point a second from a fixed seed, with
// the awkward parts of real files: noise on every fix, ignition and voltage
// that change, short status blocks, records that are not plausible, points
// that go back in time and files that overlap.
class TDayFiles {
public:
    explicit TDayFiles(std::uint32_t seed) : FRandom(seed) {}

    // A day: parked until morning, trips and stops (some too short for a
    // parking), parked from the evening on (so the night parking runs over
    // midnight). longDrive adds a 3-hour drive (past the thinning
    // threshold); city makes it stop and go all day.
    std::vector<TDataFileRecord> Day(int dayIndex, bool longDrive, bool city)
    {
        FRecords.clear();
        FDay = FirstDay + dayIndex;
        // Noise of 2 m often moves a parked car faster than 10 km/h; the
        // city's stops are quieter so that most of them count.
        FNoise = city ? 0.3 : 2;
        FSecond = 0;
        Park(city ? 60 : 6 * 3600 + Int(0, 3600));
        if (longDrive)
            Drive(3 * 3600);
        while (FSecond < (city ? 86000 : 19 * 3600)) {
            Drive(city ? Int(25, 40) : Int(60, 1800));
            Park(city ? Int(25, 40) : Int(15, 3000));
        }
        Park(86400 - FSecond);
        // A record out of range, one back in time and one with a short
        // status block.
        FRecords[1000].LatitudeMinutes = 91 * 60;
        FRecords[2000].DT = FRecords[1990].DT;
        FRecords[3000].Status.truncate(2);
        return FRecords;
    }

private:
    void Park(int seconds) { Run(seconds, 0, false); }
    void Drive(int seconds) { Run(seconds, Uniform(15, 90) / 3.6, true); }
    void Run(int seconds, double speed, bool ignition)
    {
        for (int i = 0; i < seconds && FSecond < 86400; ++i) {
            if (speed > 0 && i % 45 == 0)
                FHeading += Uniform(-1, 1);
            FNorth += speed * std::cos(FHeading);
            FEast += speed * std::sin(FHeading);
            TDataFileRecord r;
            r.DT = FDay + FSecond++ * Second;
            r.LatitudeMinutes = 55.75L * 60 + (FNorth + Uniform(-FNoise, FNoise)) / 1855.0;
            r.LongitudeMinutes = 37.60L * 60 + (FEast + Uniform(-FNoise, FNoise)) / 1044.0;
            r.Status = QByteArray(12, '\0');
            r.Status[4] = char(ignition || Int(0, 9) == 0 ? 0x08 : 0x00);
            r.Status[7] = 2; // board voltage 11.7 to 16.9 V
            r.Status[8] = char(Int(0, 255));
            FRecords.push_back(r);
        }
    }
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(FRandom); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(FRandom); }

    std::mt19937 FRandom;
    std::vector<TDataFileRecord> FRecords;
    TDateTime FDay = 0;
    int FSecond = 0;
    double FNorth = 0, FEast = 0, FHeading = 0.4, FNoise = 2;
};

void ExpectSameTrack(const THistoryTrack &full, const TLeanTrack &lean)
{
    ASSERT_EQ(full.HistoryPointAmount, lean.PointAmount());
    for (size_t i = 0; i < lean.Points.size(); ++i) {
        ASSERT_EQ(full.HistoryCoordStamp[i].DT, lean.Points[i].DT()) << i;
        ASSERT_EQ(full.HistoryCoordStamp[i].GeoCoords, lean.Points[i].Coords()) << i;
    }
    EXPECT_EQ(full.SegmentLimitReached, lean.SegmentLimitReached);
    const TTrackInfo &a = full.TrackInfo;
    const TTrackInfo &b = lean.TrackInfo;
    EXPECT_EQ(a.DataIsValid, b.DataIsValid);
    ASSERT_EQ(a.SegmentAmount, b.SegmentAmount);
    EXPECT_EQ(a.SegmentType, b.SegmentType);
    EXPECT_EQ(a.StartSegment, b.StartSegment);
    EXPECT_EQ(a.FinishSegment, b.FinishSegment);
    EXPECT_EQ(a.StartSegmentDT, b.StartSegmentDT);
    EXPECT_EQ(a.FinishSegmentDT, b.FinishSegmentDT);
    EXPECT_EQ(a.Mileage, b.Mileage);
    EXPECT_EQ(a.AverageSpeed, b.AverageSpeed);
    EXPECT_EQ(a.MaxSpeed, b.MaxSpeed);
}

void ExpectSameStatistics(const TStatistics &full, const TStatistics &lean)
{
    ASSERT_EQ(full.Rows.size(), lean.Rows.size());
    for (size_t i = 0; i < full.Rows.size(); ++i) {
        const TStatisticsRow &a = full.Rows[i];
        const TStatisticsRow &b = lean.Rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(a.Type, b.Type);
        EXPECT_EQ(a.Start, b.Start);
        EXPECT_EQ(a.Finish, b.Finish);
        EXPECT_EQ(a.DurationMinutes, b.DurationMinutes);
        EXPECT_EQ(a.Mileage, b.Mileage);
        EXPECT_EQ(a.Fuel, b.Fuel);
        EXPECT_EQ(a.AverageSpeed, b.AverageSpeed);
        EXPECT_EQ(a.MaxSpeed, b.MaxSpeed);
    }
    EXPECT_EQ(full.ParkingMinutes, lean.ParkingMinutes);
    EXPECT_EQ(full.MovementMinutes, lean.MovementMinutes);
    EXPECT_EQ(StatisticsCsv(full), StatisticsCsv(lean));
}

class LeanTrackTest : public ::testing::Test {
protected:
    LeanTrackTest()
    {
        Folder = Dir.path() + QStringLiteral("/");
        QDir().mkpath(Folder + QStringLiteral("DATA/77"));
    }

    TLoadHistoryOptions Write(const std::vector<std::vector<TDataFileRecord>> &days)
    {
        TLoadHistoryOptions request;
        request.DataIsValid = true;
        for (size_t d = 0; d < days.size(); ++d) {
            const QString name = QStringLiteral("77\\day%1.dat").arg(d);
            WriteDataFile(HistoryLocalFileName(Folder, name), days[d]);
            request.HistoryFileList << name;
        }
        request.HistoryFileAmount = int(days.size());
        return request;
    }

    void ExpectSame(const TLoadHistoryOptions &request, const TTrackFilter &filter)
    {
        const THistoryTrack full = BuildTrack(false, request, Folder, filter);
        const TLeanTrack lean = BuildLeanTrack(request, Folder, filter);
        ASSERT_GT(full.HistoryPointAmount, 0);
        ExpectSameTrack(full, lean);
        for (const TWorkHours &hours : {TWorkHours{0, 1439}, TWorkHours{9 * 60, 18 * 60}, TWorkHours{7 * 60 + 30, 19 * 60 + 10}}) {
            SCOPED_TRACE(hours.From);
            ExpectSameStatistics(EvaluateStatistics(full, hours, 11.5), EvaluateStatistics(lean, hours, 11.5));
        }
    }

    QTemporaryDir Dir;
    QString Folder;
};

TEST_F(LeanTrackTest, SameAsTheBuildForDrawing)
{
    TDayFiles maker(20110426);
    std::vector<std::vector<TDataFileRecord>> days{maker.Day(0, false, false), maker.Day(1, true, false),
                                                   maker.Day(2, false, false)};
    // The third file starts before the second ends.
    std::vector<TDataFileRecord> overlap(days[1].end() - 600, days[1].end());
    for (TDataFileRecord &r : overlap)
        r.DT += 0.5 - 600 * Second;
    days.push_back(overlap);
    const TLoadHistoryOptions request = Write(days);

    TTrackFilter off;
    TTrackFilter on;
    on.FiltrEnable = true;
    TTrackFilter statuses = on;
    statuses.EngineRunsFiltr = true;
    statuses.BoardVoltageFiltr = true;
    statuses.MinBoardVoltage = 12;
    statuses.MaxDistanceFiltr = 30;
    statuses.MinVelocityFiltr = 5;
    statuses.MinParkingDuration = 120;
    for (const TTrackFilter &filter : {off, on, statuses}) {
        SCOPED_TRACE(filter.FiltrEnable + filter.EngineRunsFiltr);
        ExpectSame(request, filter);
    }
    // Cut to a span.
    TLoadHistoryOptions span = request;
    span.SpanThreshold = FirstDay + 1.3;
    ExpectSame(span, on);
}

TEST_F(LeanTrackTest, SameAtTheSegmentLimit)
{
    TDayFiles maker(7);
    const TLoadHistoryOptions request = Write({maker.Day(0, false, true), maker.Day(1, false, true)});
    const THistoryTrack full = BuildTrack(false, request, Folder, TTrackFilter{});
    ASSERT_TRUE(full.SegmentLimitReached);
    ExpectSame(request, TTrackFilter{});
}

TEST_F(LeanTrackTest, EmptyAndInvalidRequests)
{
    TLoadHistoryOptions request = Write({{}});
    const TLeanTrack empty = BuildLeanTrack(request, Folder, TTrackFilter{});
    EXPECT_TRUE(empty.TrackInfo.DataIsValid);
    EXPECT_EQ(empty.PointAmount(), 0);
    EXPECT_TRUE(EvaluateStatistics(empty, TWorkHours{}, 10).Rows.empty());
    request.DataIsValid = false;
    EXPECT_FALSE(BuildLeanTrack(request, Folder, TTrackFilter{}).TrackInfo.DataIsValid);
}

} // namespace
