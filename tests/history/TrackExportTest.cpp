// A built track written for other programs: GPX 1.1 and KML 2.2 checked
// against what their schemas require (tests/history/check_track_xml.py,
// with lxml), their points and times, and the two CSVs.

#include "history/TrackExport.h"

#include "BuiltTrack.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace zemlar;
using testkit::At;
using testkit::TBuiltTrack;

namespace zemlar::testkit {

// Runs the schema check over these bytes: "" when valid, else its report.
inline QString XmlProblems(const QString &kind, const QByteArray &bytes)
{
    // The file lives in a temporary folder that is removed when `dir` goes out of scope, after the
    // check has run.
    QTemporaryDir dir;
    const QString path = dir.filePath("track." + kind);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return "cannot write " + path;
    file.close();
    QProcess check;
    // Blocks for up to 60 s while the checker reads the file.
    check.start("/usr/bin/python3", {ZEMLAR_SOURCE_DIR "/tests/history/check_track_xml.py", kind, path});
    if (!check.waitForFinished(60000))
        return "the check did not finish";
    const QString out = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
    // Exit code 0 means valid. Otherwise the result is the combined stdout and stderr, or "failed"
    // when both are empty, so any failure gives a non-empty string.
    return check.exitCode() == 0 ? QString() : (out.isEmpty() ? QStringLiteral("failed") : out);
}

} // namespace zemlar::testkit

namespace {

// Parked 7:30 to 10:00, three steps of 10 m north in 3 s, parked to 11:00.
THistoryTrack Morning()
{
    // Six points: the first parking's single point, the movement's start and three steps, and the
    // last parking's single point.
    return TBuiltTrack()
        .Park(At(0, 7, 30), At(0, 10, 0))
        .Move(At(0, 10, 0))
        .Drive(3, 36)
        .Park(At(0, 10, 0, 3), At(0, 11, 0))
        .Track();
}

// The latitudes of the track's points, as the files write them.
QStringList Latitudes(const THistoryTrack &track)
{
    QStringList out;
    for (const TCoordStamp &point : track.HistoryCoordStamp)
        out << QString::number(double(point.GeoCoords.Latitude), 'f', 7);
    return out;
}

QStringList Matches(const QString &pattern, const QString &text)
{
    QStringList out;
    // Each match adds its first capture group, in document order.
    auto it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

} // namespace

TEST(TrackExport, GpxFollowsItsSchemaWithParkingsAsWaypoints)
{
    const THistoryTrack track = Morning();
    const QStringList lat = Latitudes(track); // 55.7500000, then 10 m further north each
    ASSERT_EQ(lat.size(), 6);
    EXPECT_EQ(lat[0], "55.7500000");
    const QByteArray gpx = TrackGpx(track, "Объект 15");
    EXPECT_EQ(testkit::XmlProblems("gpx", gpx), "") << gpx.toStdString();
    const QString text = QString::fromUtf8(gpx);
    // Times are UTC; the local times of the track are those of this machine.
    const QString tenUtc = DateTimeToQDateTime(At(0, 10, 0)).toUTC().toString(Qt::ISODate);
    // Each parking becomes a waypoint at its single point, the first and the last; the four
    // movement points make up the track.
    EXPECT_EQ(Matches("<wpt lat=\"([^\"]+)\"", text), (QStringList{lat[0], lat[5]}));
    EXPECT_EQ(Matches("<trkpt lat=\"([^\"]+)\"", text), lat.mid(1, 4));
    EXPECT_EQ(Matches("lon=\"([^\"]+)\"", text), QStringList(6, "37.6000000"));
    // One movement gives exactly one track segment.
    EXPECT_EQ(Matches("<trkseg>", text).size(), 1);
    EXPECT_TRUE(text.contains("<trkpt lat=\"55.7500000\" lon=\"37.6000000\">\n    <time>" + tenUtc + "</time>"))
        << text.toStdString();
    // 7:30 to 10:00 is 150 minutes, written as "2 ч.30 мин.".
    EXPECT_TRUE(text.contains("<desc>Стоянка 2 ч.30 мин.</desc>")) << text.toStdString();
    EXPECT_TRUE(text.contains("<name>Объект 15</name>"));
}

TEST(TrackExport, KmlFollowsItsSchemaWithALinePerMovement)
{
    const THistoryTrack track = Morning();
    const QStringList lat = Latitudes(track);
    ASSERT_EQ(lat.size(), 6);
    const QByteArray kml = TrackKml(track, "Объект 15");
    EXPECT_EQ(testkit::XmlProblems("kml", kml), "") << kml.toStdString();
    const QString text = QString::fromUtf8(kml);
    // The document's name comes first, then one name per segment in track order.
    EXPECT_EQ(Matches("<name>([^<]+)</name>", text), (QStringList{"Объект 15", "Стоянка", "Движение", "Стоянка"}));
    // KML writes each coordinate as longitude,latitude; the movement's four points form one
    // space-separated list.
    EXPECT_EQ(Matches("<coordinates>([^<]+)</coordinates>", text),
              (QStringList{"37.6000000," + lat[0],
                           QStringList{"37.6000000," + lat[1], "37.6000000," + lat[2], "37.6000000," + lat[3],
                                       "37.6000000," + lat[4]}
                               .join(' '),
                           "37.6000000," + lat[5]}));
    // Parkings are described by their duration (150 and 60 minutes) and the movement by its
    // distance.
    EXPECT_EQ(Matches("<description>([^<]+)</description>", text),
              (QStringList{"Стоянка 2 ч.30 мин.", "0.00 км", "Стоянка 1 ч.0 мин."}));
}

// The check itself finds what a schema forbids.
TEST(TrackExport, SchemaCheckFindsFaults)
{
    const QByteArray gpx = TrackGpx(Morning(), "x");
    // Each pair swaps a piece of valid output for something the schema rejects, and the check must
    // report every one.
    const std::vector<std::pair<QByteArray, QByteArray>> gpxFaults{
        {" lon=\"37.6000000\"", ""},                       // a point without longitude
        {"<trkpt lat=\"55.7500000\"", "<trkpt lat=\"95\""}, // latitude out of range
        {"version=\"1.1\"", "version=\"1.0\""},
        {"<metadata>", "<metadata><speed>1</speed>"}, // not a GPX 1.1 element
    };
    for (const auto &[from, to] : gpxFaults)
        EXPECT_NE(testkit::XmlProblems("gpx", QByteArray(gpx).replace(from, to)), "") << from.toStdString();
    // Waypoints after the track are out of order.
    QByteArray moved = gpx;
    // Assumes the waypoints come before the track in the output: cuts from the first " <wpt" up to
    // " <trk>" and reinserts that block before </gpx>.
    const qsizetype wpt = moved.indexOf(" <wpt"), trk = moved.indexOf(" <trk>");
    const QByteArray waypoints = moved.mid(wpt, trk - wpt);
    moved.remove(wpt, trk - wpt).replace("</gpx>", waypoints + "</gpx>");
    EXPECT_NE(testkit::XmlProblems("gpx", moved), "");

    const QByteArray kml = TrackKml(Morning(), "x");
    // A trailing comma inside a coordinate tuple, then a foreign namespace; both must be rejected.
    EXPECT_NE(testkit::XmlProblems("kml", QByteArray(kml).replace("37.6000000,55.7500000 ", "37.6000000,55.7500000, ")), "");
    EXPECT_NE(testkit::XmlProblems("kml", QByteArray(kml).replace("http://www.opengis.net/kml/2.2", "urn:x")), "");
}

TEST(TrackExport, PointsAndSegmentsCsv)
{
    THistoryTrack track = Morning();
    // V24Gen set on points 2 and 3 shows up as a 1 in the ignition column of exactly those rows.
    track.HistoryObjectStatus[2].V24Gen = 1;
    track.HistoryObjectStatus[3].V24Gen = 1;
    const QStringList lat = Latitudes(track);
    ASSERT_EQ(lat.size(), 6);
    // Speeds are 36.0 on the three step points and 0.0 on the parking points, including the last
    // point, which shares 10:00:03 with the final step.
    EXPECT_EQ(TrackPointsCsv(track), "time;lat;lng;speed;ignition\n"
                                     "26.04.2011 07:30:00;55.7500000;37.6000000;0.0;0\n"
                                     "26.04.2011 10:00:00;55.7500000;37.6000000;0.0;0\n"
                                     "26.04.2011 10:00:01;" + lat[2] + ";37.6000000;36.0;1\n"
                                     "26.04.2011 10:00:02;" + lat[3] + ";37.6000000;36.0;1\n"
                                     "26.04.2011 10:00:03;" + lat[4] + ";37.6000000;36.0;0\n"
                                     "26.04.2011 10:00:03;" + lat[5] + ";37.6000000;0.0;0\n");
    // The points column counts 1, 4 and 1, which together make the six points of the track.
    EXPECT_EQ(TrackSegmentsCsv(track), "type;from;to;points;km\n"
                                       "Стоянка;26.04.2011 07:30:00;26.04.2011 10:00:00;1;0.00\n"
                                       "Движение;26.04.2011 10:00:00;26.04.2011 10:00:03;4;0.00\n"
                                       "Стоянка;26.04.2011 10:00:03;26.04.2011 11:00:00;1;0.00\n");
}
