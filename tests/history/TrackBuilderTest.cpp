/*
 * Exercises BuildTrack and BuildTrackSegments on day files written into a temporary DATA folder.
 * TTrackMaker produces records one second apart heading north at set speeds. Build writes one file
 * per list under DATA/123 and passes them all as one request. Each case compares the points kept,
 * the segment types and the segment times with record indices worked out from those speeds.
 * Further tests cover overlapping files, the span threshold, the segment limit, bad requests and
 * ParkingDurationText.
 */
#include "history/TrackBuilder.h"

#include "history/ArchiveFiles.h"
#include "shell/Errors.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace zemlar;

namespace {

// TDateTime counts days, so one second is 1/86400 of a day.
constexpr double Second = 1.0 / 86400;
const TDateTime Start = 40659.25; // 26.04.2011 6:00:00
// Kept in minutes of arc as the records store them; building a track divides by 60 to get degrees.
constexpr long double StartLatitude = 55.75L * 60;  // minutes of arc
constexpr long double StartLongitude = 37.60L * 60;
// Metres per minute of arc near the start, close enough for set speeds.
constexpr long double MetresPerLatitudeMinute = 1855.0L;
constexpr long double MetresPerLongitudeMinute = 1044.0L;

// A 12-byte status block with only byte 4 set, to 0x08 when `ignition` is true; the engine filter
// case depends on this byte.
QByteArray Status(bool ignition)
{
    QByteArray block(12, '\0');
    block[4] = char(ignition ? 0x08 : 0x00);
    return block;
}

// A day file's records at one point a second, driving north.
class TTrackMaker {
public:
    // Records the starting point, so Run(n) yields n + 1 records in all.
    TTrackMaker() { Point(); }

    // seconds more points, each the given speed on from the one before.
    TTrackMaker &Run(int seconds, double kmh, bool ignition = true)
    {
        for (int i = 0; i < seconds; ++i) {
            // At 36 km/h this is 10 m a second, 10 / 1855 ≈ 0.0054 minutes of arc.
            FLatitude += kmh / 3.6 / MetresPerLatitudeMinute;
            ++FSeconds;
            Point(ignition);
        }
        return *this;
    }
    // One point metres east of the track a second on; the track goes on from
    // where it was.
    TTrackMaker &Sidestep(double metres)
    {
        ++FSeconds;
        // Neither FLatitude nor FLongitude changes, so the next Run resumes on the old line. Its
        // next point is one normal step north of the point before the sidestep, but two seconds
        // later.
        Records.push_back({Time(), FLatitude, FLongitude + metres / MetresPerLongitudeMinute, Status(true)});
        return *this;
    }
    std::vector<TDataFileRecord> Records;

private:
    TDateTime Time() const { return Start + FSeconds * Second; }
    void Point(bool ignition = true) { Records.push_back({Time(), FLatitude, FLongitude, Status(ignition)}); }

    int FSeconds = 0;
    long double FLatitude = StartLatitude;
    long double FLongitude = StartLongitude;
};

QString Types(const TTrackInfo &info)
{
    QString types;
    // One character per segment, such as "MPM", taken directly from the SegmentType values.
    for (int k = 0; k < info.SegmentAmount; ++k)
        types += QChar(info.SegmentType[size_t(k)]);
    return types;
}

class TrackBuilderTest : public ::testing::Test {
protected:
    TrackBuilderTest()
    {
        Folder = Dir.path() + QStringLiteral("/");
        // Creates the object folder that the file names in Build point into.
        QDir().mkpath(Folder + QStringLiteral("DATA/123"));
    }

    // Writes the files under DATA/123/ and builds them as one request.
    THistoryTrack Build(const std::vector<std::vector<TDataFileRecord>> &files, const TTrackFilter &filter,
                        bool decimation = false, TDateTime spanThreshold = 0)
    {
        TLoadHistoryOptions request;
        request.DataIsValid = true;
        for (size_t i = 0; i < files.size(); ++i) {
            // Names use a backslash and day 26 + i; HistoryLocalFileName turns them into local
            // paths under Folder.
            const QString name = QStringLiteral("123\\201104%1.dat").arg(26 + int(i));
            WriteDataFile(HistoryLocalFileName(Folder, name), files[i]);
            request.HistoryFileList << name;
        }
        // The amount has to match the list; SpanThreshold 0 is the default.
        request.HistoryFileAmount = int(files.size());
        request.SpanThreshold = spanThreshold;
        return BuildTrack(decimation, request, Folder, filter);
    }

    QTemporaryDir Dir;
    QString Folder;
};

TEST_F(TrackBuilderTest, SmallTracks)
{
    TTrackFilter off;
    TTrackFilter on;
    on.FiltrEnable = true;
    TTrackFilter engine = on;
    engine.EngineRunsFiltr = true;
    engine.MaxDistanceFiltr = 1000;

    struct Case {
        const char *name;
        std::vector<TDataFileRecord> records;
        TTrackFilter filter;
        bool decimation;
        int points;
        QString types;
        std::function<void(const THistoryTrack &, const std::vector<TDataFileRecord> &)> check;
    };
    const QList<Case> cases{
        {"12 000 moving points thinned with stride 2", TTrackMaker().Run(11999, 36).Records, off, true, 6000, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // Stride 2 keeps the even records: point 1 is r[2], the last kept is r[11998], and
             // 6000 points end at index 5999.
             EXPECT_EQ(t.TrackInfo.FinishSegment[0], 5999);
             EXPECT_EQ(t.HistoryCoordStamp[1].DT, r[2].DT);
             EXPECT_EQ(t.TrackInfo.FinishSegmentDT[0], r[11998].DT);
         }},
        {"10 000 moving points not thinned", TTrackMaker().Run(9999, 36).Records, off, true, 10000, "M", {}},
        {"filter drops a 150 m spike and the point before it",
         TTrackMaker().Run(100, 36).Sidestep(150).Run(100, 36).Records, on, false, 202 - 3, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // The spike was the only point off the start longitude, so none of the kept points
             // may differ from it.
             for (const TCoordStamp &s : t.HistoryCoordStamp)
                 ASSERT_EQ(s.GeoCoords.Longitude, StartLongitude / 60);
             // Records 0 to 99 stay, while 100 and the spike at 101 are dropped, so point 100 is
             // r[102]. The last record is the third one dropped, hence 202 - 3.
             EXPECT_EQ(t.HistoryCoordStamp[100].DT, r[102].DT);
         }},
        {"without the filter a 2 km jump in one second stays",
         TTrackMaker().Run(100, 36).Sidestep(2000).Run(100, 36).Records, off, false, 202, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &) {
             // 2000 m in one second is 7200 km/h.
             EXPECT_GT(t.TrackInfo.MaxSpeed[0], 7000);
         }},
        {"filter drops the last point", TTrackMaker().Run(99, 36).Records, on, false, 99, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // Run(99) gives 100 records and the filter drops r[99], leaving 99 points that end at
             // r[98].
             EXPECT_EQ(t.HistoryCoordStamp.back().DT, r[98].DT);
         }},
        {"engine filter keeps the points with the ignition on",
         TTrackMaker().Run(49, 36).Run(50, 36, false).Run(50, 36).Records, engine, false, 99, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // Records 0–49 and 100–149 have the ignition on. That is 100 points, minus the last
             // one, 99, and point 50 is r[100].
             EXPECT_EQ(t.HistoryCoordStamp[50].DT, r[100].DT);
         }},
        {"a 10 s stop is no parking", TTrackMaker().Run(120, 36).Run(10, 0).Run(120, 36).Records, off, false, 251,
         "M", {}},
        {"a 60 s stop is found, then dropped and its movements joined",
         TTrackMaker().Run(120, 36).Run(60, 0).Run(120, 36).Records, off, false, 0, "M",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // All 301 records form one movement; its 240 s of driving at 10 m/s give 2.4 km.
             EXPECT_EQ(t.TrackInfo.StartSegment[0], 0);
             EXPECT_EQ(t.TrackInfo.FinishSegment[0], t.HistoryPointAmount - 1);
             EXPECT_EQ(t.TrackInfo.FinishSegmentDT[0], r.back().DT);
             EXPECT_NEAR(t.TrackInfo.Mileage[0], 2.4, 0.05);
         }},
        {"a 150 s stop stays a parking", TTrackMaker().Run(120, 36).Run(150, 0).Run(120, 36).Records, off, false,
         0, "MPM",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             const TTrackInfo &i = t.TrackInfo;
             // The parking keeps a single point, but its times run from r[120] to r[270], the
             // whole 150 s stop.
             EXPECT_EQ(i.StartSegment[1], i.FinishSegment[1]); // one point
             EXPECT_EQ(i.StartSegmentDT[1], r[120].DT);
             EXPECT_EQ(i.FinishSegmentDT[1], r[270].DT);
             EXPECT_EQ(t.HistoryCoordStamp[size_t(i.StartSegment[1])].DT, r[120].DT);
             EXPECT_EQ(i.MaxSpeed[1] + i.AverageSpeed[1] + i.Mileage[1], 0);
             EXPECT_NEAR(i.AverageSpeed[0], 36, 0.5);
             EXPECT_NEAR(i.MaxSpeed[2], 36, 0.5);
             // 120 s at 36 km/h is 1.2 km.
             EXPECT_NEAR(i.Mileage[2], 1.2, 0.03);
             // The movement after it starts where the car set off.
             EXPECT_EQ(i.StartSegmentDT[2], r[270].DT);
             EXPECT_EQ(t.HistoryCoordStamp[size_t(i.StartSegment[2])].DT, r[270].DT);
         }},
        // The first minute averages above MinVelocityFiltr, but the car
        // stops after 15 s: the stop is still a parking.
        {"a long stop after a short start is a parking",
         TTrackMaker().Run(15, 100).Run(600, 0).Run(300, 36).Records, off, false, 0, "MPM",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             // 615 = 15 + 600, so the parking covers the whole stop.
             EXPECT_EQ(t.TrackInfo.StartSegmentDT[1], r[15].DT);
             EXPECT_EQ(t.TrackInfo.FinishSegmentDT[1], r[615].DT);
         }},
        // The first minute averages below MinVelocityFiltr: a parking of no
        // length at the start, dropped; the movement keeps its own points.
        {"a movement right after a parking at the start keeps its points",
         TTrackMaker().Run(25, 12).Run(200, 0).Run(100, 36).Records, off, false, 0, "MPM",
         [](const THistoryTrack &t, const std::vector<TDataFileRecord> &r) {
             const TTrackInfo &i = t.TrackInfo;
             // The first movement keeps records 0 to 25, 26 points, including the one where the
             // stop begins.
             ASSERT_EQ(i.FinishSegment[0] - i.StartSegment[0], 25);
             for (int k = 0; k <= 25; ++k)
                 ASSERT_EQ(t.HistoryCoordStamp[size_t(i.StartSegment[0] + k)].DT, r[size_t(k)].DT) << k;
             // 25 s at 12 km/h is 25 × 12 / 3.6 / 1000 ≈ 0.083 km.
             EXPECT_NEAR(i.Mileage[0], 25 * 12 / 3.6 / 1000, 0.002);
             EXPECT_EQ(t.HistoryCoordStamp[size_t(i.StartSegment[1])].DT, r[25].DT);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const THistoryTrack track = Build({c.records}, c.filter, c.decimation);
        ASSERT_TRUE(track.TrackInfo.DataIsValid);
        // A `points` value of 0 skips the count check for cases where it is not fixed.
        if (c.points > 0) {
            EXPECT_EQ(track.HistoryPointAmount, c.points);
        }
        // Coordinates and statuses must stay the same length as HistoryPointAmount.
        ASSERT_EQ(track.HistoryCoordStamp.size(), size_t(track.HistoryPointAmount));
        ASSERT_EQ(track.HistoryObjectStatus.size(), size_t(track.HistoryPointAmount));
        EXPECT_EQ(Types(track.TrackInfo), c.types);
        EXPECT_FALSE(track.SegmentLimitReached);
        // Segments follow one another in time order.
        for (int k = 1; k < track.TrackInfo.SegmentAmount; ++k) {
            // Consecutive segments share no point index but may share a time, as a parking and the
            // movement after it do at the moment of setting off.
            EXPECT_GT(track.TrackInfo.StartSegment[size_t(k)], track.TrackInfo.FinishSegment[size_t(k - 1)]);
            EXPECT_GE(track.TrackInfo.StartSegmentDT[size_t(k)], track.TrackInfo.FinishSegmentDT[size_t(k - 1)]);
        }
        if (c.check)
            c.check(track, c.records);
    }
}

TEST_F(TrackBuilderTest, OverlappingFilesKeepTheSecondOnlyFromTheLastPointOfTheFirst)
{
    // 601 records, from 0 to 600 s.
    const std::vector<TDataFileRecord> first = TTrackMaker().Run(600, 36).Records; // 6:00:00 to 6:10:00
    std::vector<TDataFileRecord> second = TTrackMaker().Run(600, 36).Records;
    for (size_t i = 0; i < second.size(); ++i)
        second[i].DT = Start + int(300 + i) * Second; // 6:05:00 to 6:15:00
    const THistoryTrack track = Build({first, second}, TTrackFilter{});
    // 601 of the first file, then the second from 6:10:00 on.
    ASSERT_EQ(track.HistoryPointAmount, 601 + 301);
    // The second file is kept from index 300, whose time equals first.back(): an equal time passes
    // and earlier ones are dropped, giving 601 + 301 = 902.
    EXPECT_EQ(track.HistoryCoordStamp[600].DT, first.back().DT);
    EXPECT_EQ(track.HistoryCoordStamp[601].DT, second[300].DT);
    EXPECT_EQ(track.HistoryCoordStamp[601].GeoCoords.Latitude, second[300].LatitudeMinutes / 60);
    for (size_t i = 1; i < track.HistoryCoordStamp.size(); ++i)
        ASSERT_GE(track.HistoryCoordStamp[i].DT, track.HistoryCoordStamp[i - 1].DT) << i;
    // Points going back in time within a file are dropped as well.
    std::vector<TDataFileRecord> shuffled = first;
    // After the swap, the record at position 11 is older than the one kept before it, so one of
    // the 601 points is dropped.
    std::swap(shuffled[10], shuffled[11]);
    EXPECT_EQ(Build({shuffled}, TTrackFilter{}).HistoryPointAmount, 600);
}

TEST_F(TrackBuilderTest, SpanCutKeepsOnlyPointsAfterTheThreshold)
{
    const std::vector<TDataFileRecord> records = TTrackMaker().Run(600, 36).Records;
    // Only points strictly after the threshold stay: r[200] leaves r[201]..r[600], 400 points, and
    // the first segment starts at r[201].
    const THistoryTrack track = Build({records}, TTrackFilter{}, false, records[200].DT);
    ASSERT_EQ(track.HistoryPointAmount, 400);
    EXPECT_EQ(track.HistoryCoordStamp.front().DT, records[201].DT);
    EXPECT_EQ(track.TrackInfo.StartSegmentDT[0], records[201].DT);
    // A threshold after the last point leaves nothing.
    const THistoryTrack empty = Build({records}, TTrackFilter{}, false, records.back().DT);
    EXPECT_EQ(empty.HistoryPointAmount, 0);
    EXPECT_EQ(empty.TrackInfo.SegmentAmount, 0);
}

TEST_F(TrackBuilderTest, SegmentsStopAtTheLimitAndTheRestBelongsToTheLast)
{
    // Moves and stops of 30 s each: every one becomes a segment until the limit.
    TTrackMaker maker;
    maker.Run(30, 36);
    // Each pass adds a 30 s stop and a 30 s move. With MinParkingDuration 20 every stop qualifies
    // as a parking, which yields more segments than MaxSegmentAmount allows.
    for (int i = 0; i < TTrackInfo::MaxSegmentAmount / 2 + 10; ++i)
        maker.Run(30, 0).Run(30, 36);
    TTrackFilter filter;
    filter.MinParkingDuration = 20;
    THistoryTrack track;
    for (const TDataFileRecord &r : maker.Records) {
        // Builds the points by hand, converting minutes of arc to degrees, so BuildTrackSegments
        // runs without any files; each point gets a default status.
        track.HistoryCoordStamp.push_back({{r.LatitudeMinutes / 60, r.LongitudeMinutes / 60}, r.DT});
        track.HistoryObjectStatus.emplace_back();
    }
    track.HistoryPointAmount = int(track.HistoryCoordStamp.size());
    BuildTrackSegments(track, filter, 0, false);
    EXPECT_TRUE(track.SegmentLimitReached);
    // The 5000th segment, a parking, holds the rest of the track; the short
    // parkings before it are dropped and their movements joined.
    ASSERT_EQ(Types(track.TrackInfo), "MP");
    // Segments alternate M and P from the first record, so parking k starts at record 30 + 60 k;
    // the expected one is k = 2499.
    EXPECT_EQ(track.TrackInfo.StartSegmentDT[1], maker.Records[size_t(30 + 60 * 2499)].DT);
    EXPECT_EQ(track.TrackInfo.FinishSegmentDT[1], maker.Records.back().DT);
}

TEST_F(TrackBuilderTest, RequestsAndFiles)
{
    TLoadHistoryOptions request;
    request.HistoryFileList = {QStringLiteral("123\\20110426.dat")};
    request.HistoryFileAmount = 1;
    // An invalid request reads nothing (the file does not exist).
    EXPECT_FALSE(BuildTrack(true, request, Folder, {}).TrackInfo.DataIsValid);

    request.DataIsValid = true;
    // Once the request is valid, a missing file throws EZemlarExpertDataFileError, and so does a
    // name that climbs out of the folder with "..".
    EXPECT_THROW(BuildTrack(true, request, Folder, {}), EZemlarExpertDataFileError);
    request.HistoryFileList = {QStringLiteral("..\\..\\etc\\passwd")};
    EXPECT_THROW(BuildTrack(true, request, Folder, {}), EZemlarExpertDataFileError);

    // An empty file builds an empty track.
    WriteDataFile(Folder + "DATA/123/20110426.dat", {});
    request.HistoryFileList = {QStringLiteral("123\\20110426.dat")};
    const THistoryTrack empty = BuildTrack(true, request, Folder, {});
    EXPECT_TRUE(empty.TrackInfo.DataIsValid);
    EXPECT_EQ(empty.HistoryPointAmount, 0);
}

TEST(ParkingDurationText, WholeMinutesWithHoursFromSixty)
{
    const TDateTime start = 40659.5;
    struct Case {
        double minutes;
        const char *text;
    };
    // Rounded to whole minutes, with hours shown from 60 on and no space before the minutes. 59.6
    // rounds to 60 and reads "1 ч.0 мин.", while 59.4 and 0.3 round down, and hours do not wrap at
    // 24.
    for (const Case &c : {Case{59.6, "1 ч.0 мин."}, Case{45, "45 мин."}, Case{59.4, "59 мин."}, Case{0.3, "0 мин."},
                          Case{125, "2 ч.5 мин."}, Case{24 * 60 + 1, "24 ч.1 мин."}})
        EXPECT_EQ(ParkingDurationText(start, start + c.minutes / 1440), QString::fromUtf8(c.text)) << c.minutes;
}

} // namespace
