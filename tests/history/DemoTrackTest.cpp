#include "DemoTrack.h"

#include "history/HistoryFiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace zemlar;

namespace {

constexpr qsizetype DemoFileSize = 1093973;

double SecondOfDay(double dt)
{
    return std::round((dt - demotrack::DemoDay()) * 86400);
}

double DistanceMetres(const TGeoCoords &a, const TGeoCoords &b)
{
    constexpr double R = 6371000, Rad = M_PI / 180;
    const double la1 = double(a.Latitude) * Rad, la2 = double(b.Latitude) * Rad;
    const double dla = la2 - la1, dlo = double(b.Longitude - a.Longitude) * Rad;
    const double h = std::sin(dla / 2) * std::sin(dla / 2) + std::cos(la1) * std::cos(la2) * std::sin(dlo / 2) * std::sin(dlo / 2);
    return 2 * R * std::asin(std::sqrt(h));
}

QByteArray ReadBuiltDemoFile()
{
    QFile f(QStringLiteral(ZEMLAR_DEMO_DATA_FILE));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ZEMLAR_DEMO_DATA_FILE;
    return f.readAll();
}

class DemoTrack : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Bytes = new QByteArray(EncodeDataFile(demotrack::GenerateDemoTrack()));
        Stamps = new THistoryCoordStamp;
        Statuses = new THistoryObjectStatus;
        ParseDataFile(*Bytes, *Stamps, *Statuses);
    }
    static void TearDownTestSuite()
    {
        delete Bytes;
        delete Stamps;
        delete Statuses;
    }
    static QByteArray *Bytes;
    static THistoryCoordStamp *Stamps;
    static THistoryObjectStatus *Statuses;
};

QByteArray *DemoTrack::Bytes = nullptr;
THistoryCoordStamp *DemoTrack::Stamps = nullptr;
THistoryObjectStatus *DemoTrack::Statuses = nullptr;

} // namespace

TEST_F(DemoTrack, BuiltFileIsTheSeededTrack)
{
    const QByteArray built = ReadBuiltDemoFile();
    EXPECT_EQ(built.size(), DemoFileSize);
    EXPECT_EQ(CountDataFileImageRecords(built), demotrack::RecordCount);
    EXPECT_EQ(QCryptographicHash::hash(built, QCryptographicHash::Sha256).toHex(),
              QCryptographicHash::hash(*Bytes, QCryptographicHash::Sha256).toHex());
}

TEST_F(DemoTrack, SameSeedSameBytesOtherSeedOtherTrack)
{
    EXPECT_EQ(EncodeDataFile(demotrack::GenerateDemoTrack(demotrack::DefaultSeed)), *Bytes);
    const QByteArray other = EncodeDataFile(demotrack::GenerateDemoTrack(7));
    EXPECT_EQ(other.size(), DemoFileSize);
    EXPECT_NE(other, *Bytes);
}

TEST_F(DemoTrack, HasTheDaysShape)
{
    ASSERT_EQ(Bytes->size(), DemoFileSize);
    ASSERT_EQ(Stamps->size(), size_t(demotrack::RecordCount));
    // Every record carries a 12-byte status block.
    for (qsizetype at = 0; at < Bytes->size(); at += 53)
        ASSERT_EQ(std::uint8_t(Bytes->at(at + 40)), 12) << at;
    EXPECT_EQ(SecondOfDay(Stamps->front().DT), 6 * 3600 + 46 * 60 + 57);
    EXPECT_EQ(SecondOfDay(Stamps->back().DT), 18 * 3600 + 15 * 60 + 5);
    EXPECT_EQ(std::floor(Stamps->front().DT), 40659); // 26.04.2011
}

TEST_F(DemoTrack, PointsAreOneToTwelveSecondsApartMostlyTwo)
{
    std::map<int, int> histogram;
    for (size_t i = 1; i < Stamps->size(); ++i)
        ++histogram[int(SecondOfDay((*Stamps)[i].DT) - SecondOfDay((*Stamps)[i - 1].DT))];
    EXPECT_GE(histogram.begin()->first, 1);
    EXPECT_LE(histogram.rbegin()->first, 12);
    EXPECT_GT(histogram[1], 0);
    EXPECT_GT(histogram[12] + histogram[11] + histogram[10], 0);
    EXPECT_GT(histogram[2], int(Stamps->size()) * 9 / 10);
}

TEST_F(DemoTrack, TripsAndStopsWithIgnition)
{
    int ignitionChanges = 0, ignitionOnPoints = 0;
    for (size_t i = 0; i < Statuses->size(); ++i) {
        ASSERT_TRUE((*Statuses)[i].DataIsValid);
        ignitionOnPoints += (*Statuses)[i].V24Gen;
        if (i > 0 && (*Statuses)[i].V24Gen != (*Statuses)[i - 1].V24Gen)
            ++ignitionChanges;
    }
    EXPECT_GE(ignitionChanges, 6); // at least three trips
    EXPECT_GT(ignitionOnPoints, int(Statuses->size()) / 5);
    EXPECT_LT(ignitionOnPoints, int(Statuses->size()) * 9 / 10);
    const TObjectStatus &s = Statuses->front();
    EXPECT_GT(s.BoardVoltage, 11.5);
    EXPECT_LT(s.BoardVoltage, 14.5);
}

TEST_F(DemoTrack, MovesOnRoadsWithoutJumps)
{
    double maxKmh = 0, moving = 0;
    for (size_t i = 1; i < Stamps->size(); ++i) {
        const auto &a = (*Stamps)[i - 1], &b = (*Stamps)[i];
        const double seconds = SecondOfDay(b.DT) - SecondOfDay(a.DT);
        const double kmh = DistanceMetres(a.GeoCoords, b.GeoCoords) * 3.6 / seconds;
        ASSERT_LE(kmh, 120) << "point " << i;
        maxKmh = std::max(maxKmh, kmh);
        if (kmh > 20)
            moving += seconds;
        // Stopped with the engine off.
        if (!(*Statuses)[i].V24Gen && !(*Statuses)[i - 1].V24Gen) {
            EXPECT_LT(kmh, 12) << "point " << i;
        }
    }
    EXPECT_GT(maxKmh, 60);
    EXPECT_GT(moving, 3600); // more than an hour on the move
    // Played at one point every 2 s, the car is driving within the first minute.
    int firstDriving = -1;
    for (size_t i = 1; i < Stamps->size() && firstDriving < 0; ++i) {
        const auto &a = (*Stamps)[i - 1], &b = (*Stamps)[i];
        if (DistanceMetres(a.GeoCoords, b.GeoCoords) * 3.6 / (SecondOfDay(b.DT) - SecondOfDay(a.DT)) > 20)
            firstDriving = int(i);
    }
    EXPECT_GT(firstDriving, 0);
    EXPECT_LE(firstDriving, 30);
    // The whole day stays in one city: within 9 km of the first point.
    for (const auto &p : *Stamps)
        ASSERT_LT(DistanceMetres(Stamps->front().GeoCoords, p.GeoCoords), 9000);
}
