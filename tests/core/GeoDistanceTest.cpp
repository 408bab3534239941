#include "core/GeoTypes.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <random>
#include <iostream>
#include <map>

namespace zemlar {
namespace {

struct PinnedDistance {
    TGeoCoords first;
    TGeoCoords second;
    long double metres;
};

void PrintTo(const PinnedDistance &c, std::ostream *os)
{
    *os << double(c.first.Latitude) << ',' << double(c.first.Longitude) << " -> " << double(c.second.Latitude)
        << ',' << double(c.second.Longitude);
}

class CoordsDistancePinned : public ::testing::TestWithParam<PinnedDistance> {};

// Figures of the chord-to-arc formula worked out separately at 40 digits.
TEST_P(CoordsDistancePinned, MatchesTheFormula)
{
    const PinnedDistance &c = GetParam();
    const long double d = CoordsDistance(c.first, c.second);
    EXPECT_NEAR(double(d), double(c.metres), double(c.metres) * 1e-12 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Values, CoordsDistancePinned,
    ::testing::Values(
        // one minute of latitude at 51 N
        PinnedDistance{{51.0L, 0}, {51.0L + 1.0L / 60, 0}, 1854.140608141369996863L},
        // N of the first point: the two orders differ by 0.8 m over 1000 km
        PinnedDistance{{51.704805L, 39.1708L}, {44.966709354L, 48.133627386L}, 999996.1784541396511895L},
        PinnedDistance{{44.966709354L, 48.133627386L}, {51.704805L, 39.1708L}, 999996.9794570368640024L},
        PinnedDistance{{0, 0}, {9.042944436L, 0}, 999986.2692244489018910L},
        PinnedDistance{{-70.1L, -60.3L}, {-70.100008964L, -60.3L}, 1.000053303203029673L},
        PinnedDistance{{55.75L, 37.61L}, {59.93L, 30.31L}, 635481.3207651347854324L},
        PinnedDistance{{0, 0}, {0.1L, 0.1L}, 15690.34326313195855582L},
        // the chord is a whole diameter: asin(1)
        PinnedDistance{{0, 0}, {0, 180}, 20037508.34278922242123L},
        PinnedDistance{{90, 0}, {-90, 0}, 18623097.36365095606294L}));

TEST(CoordsDistance, IsZeroForTheSamePoint)
{
    for (const TGeoCoords p : {TGeoCoords{0, 0}, TGeoCoords{51.704805L, 39.1708L}, TGeoCoords{-89.9L, -179.9L},
                               TGeoCoords{90, 0}})
        EXPECT_EQ(CoordsDistance(p, p), 0.0L) << double(p.Latitude) << ',' << double(p.Longitude);
}

TEST(CoordsDistance, NeverNaNForOppositePoints)
{
    for (const double lat : {0.0, 12.5, 45.0, 89.0}) {
        const long double d = CoordsDistance({lat, 10}, {-lat, -170});
        EXPECT_TRUE(std::isfinite(d)) << lat;
        EXPECT_GT(d, 1.8e7L) << lat;
    }
}

struct PairCase {
    double lat1, lon1, lat2, lon2;
};

// Pairs 1 m ... 1000 km apart at several latitudes and azimuths (endpoints
// rounded to 1e-9 degrees; the geodesic is measured on the rounded ones).
const PairCase GeodesicPairs[] = {
    {0, 0, 0.000009044, 0.000000000},
    {30.5, -100.25, 30.500006378, -100.249992634},
    {51.704805, 39.1708, 51.704798645, 39.170810229},
    {59.93, 30.31, 59.929991024, 30.310000000},
    {-45.2, 170.4, -45.199991002, 170.400000000},
    {-33.9, 18.4, -33.899993625, 18.400007645},
    {78.2, 15.6, 78.199993667, 15.600030962},
    {-70.1, -60.3, -70.100008964, -60.300000000},
    {0, 0, 0.000090437, 0.000000000},
    {30.5, -100.25, 30.500063783, -100.249926342},
    {51.704805, 39.1708, 51.704741447, 39.170902288},
    {59.93, 30.31, 59.929910242, 30.310000000},
    {-45.2, 170.4, -45.199910020, 170.400000000},
    {-33.9, 18.4, -33.899936251, 18.400076450},
    {78.2, 15.6, 78.199936666, 15.600309620},
    {-70.1, -60.3, -70.100089635, -60.300000000},
    {0, 0, 0.000904369, 0.000000000},
    {30.5, -100.25, 30.500637830, -100.249263417},
    {51.704805, 39.1708, 51.704169461, 39.171822868},
    {59.93, 30.31, 59.929102423, 30.310000000},
    {-45.2, 170.4, -45.199100199, 170.400000000},
    {-33.9, 18.4, -33.899362508, 18.400764493},
    {78.2, 15.6, 78.199366640, 15.603096054},
    {-70.1, -60.3, -70.100896352, -60.300000000},
    {0, 0, 0.009043695, 0.000000000},
    {30.5, -100.25, 30.506378112, -100.242633741},
    {51.704805, 39.1708, 51.698449206, 39.181027393},
    {59.93, 30.31, 59.921024227, 30.310000000},
    {-45.2, 170.4, -45.191001983, 170.400000000},
    {-33.9, 18.4, -33.893624867, 18.407644415},
    {78.2, 15.6, 78.193664897, 15.630945806},
    {-70.1, -60.3, -70.108963518, -60.300000000},
    {0, 0, 0.090436947, 0.000000000},
    {30.5, -100.25, 30.563762090, -100.176294109},
    {51.704805, 39.1708, 51.641206751, 39.272945116},
    {59.93, 30.31, 59.840241719, 30.310000000},
    {-45.2, 170.4, -45.110019189, 170.400000000},
    {-33.9, 18.4, -33.836227054, 18.476393008},
    {78.2, 15.6, 78.136498966, 15.907989867},
    {-70.1, -60.3, -70.189634769, -60.300000000},
    {0, 0, 0.904368723, 0.000000000},
    {30.5, -100.25, 31.135693462, -99.508564833},
    {51.704805, 39.1708, 51.064857429, 40.179525792},
    {59.93, 30.31, 59.032361441, 30.310000000},
    {-45.2, 170.4, -44.300127821, 170.400000000},
    {-33.9, 18.4, -33.260135947, 19.158868417},
    {78.2, 15.6, 77.550754416, 18.538313667},
    {-70.1, -60.3, -70.996307460, -60.300000000},
    {0, 0, 9.042944436, 0.000000000},
    {30.5, -100.25, 36.638243611, -92.350676997},
    {51.704805, 39.1708, 44.966709354, 48.133627386},
    {59.93, 30.31, 50.947758763, 30.310000000},
    {-45.2, 170.4, -36.194919757, 170.400000000},
    {-33.9, 18.4, -27.312743364, 25.533172963},
    {78.2, 15.6, 70.805171676, 35.161679629},
    {-70.1, -60.3, -79.059591593, -60.300000000},
};

// The chord turned into an arc of radius N1 is short of the geodesic by
// about s^3 (1/N^2 - 1/R^2) / 24, R the radius of curvature along the
// line; the worst case is a meridian at the equator (R = M = a (1 - e^2)),
// a relative shortfall of e^2 / 12 (s / a)^2: 1.4e-5 at 1000 km, 1.4e-7 at
// 100 km, below 1e-8 m up to 1 km.
double GeodesicTolerance(double metres)
{
    constexpr double a = 6378137.0;
    constexpr double e2 = 0.00669437999014;
    return 1.1 * e2 / 12.0 * metres * (metres / a) * (metres / a) + 1e-7;
}

TEST(CoordsDistance, AgreesWithTheGeodesic)
{
    const QString geodSolve = QStandardPaths::findExecutable(QStringLiteral("GeodSolve"));
    if (geodSolve.isEmpty())
        GTEST_SKIP() << "GeodSolve (geographiclib-tools) is not installed";

    QByteArray input;
    for (const PairCase &p : GeodesicPairs)
        input += QByteArray::number(p.lat1, 'f', 9) + ' ' + QByteArray::number(p.lon1, 'f', 9) + ' ' +
                 QByteArray::number(p.lat2, 'f', 9) + ' ' + QByteArray::number(p.lon2, 'f', 9) + '\n';
    QProcess process;
    process.start(geodSolve, {QStringLiteral("-i"), QStringLiteral("-p"), QStringLiteral("9")});
    ASSERT_TRUE(process.waitForStarted(10000));
    process.write(input);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(GeodesicPairs)));

    std::map<int, std::pair<double, double>> worst; // decade -> max absolute, max relative
    for (size_t i = 0; i < std::size(GeodesicPairs); ++i) {
        const PairCase &p = GeodesicPairs[i];
        const QList<QByteArray> fields = lines[qsizetype(i)].simplified().split(' ');
        ASSERT_EQ(fields.size(), 3) << lines[qsizetype(i)].toStdString();
        bool ok = false;
        const double geodesic = fields[2].toDouble(&ok);
        ASSERT_TRUE(ok) << lines[qsizetype(i)].toStdString();

        const double ours = double(CoordsDistance({p.lat1, p.lon1}, {p.lat2, p.lon2}));
        const double deviation = std::fabs(ours - geodesic);
        EXPECT_LE(deviation, GeodesicTolerance(geodesic))
            << "pair " << i << ": ours " << ours << " m, geodesic " << geodesic << " m";
        auto &w = worst[int(std::lround(std::log10(geodesic)))];
        w.first = std::max(w.first, deviation);
        w.second = std::max(w.second, deviation / geodesic);
    }
    for (const auto &[decade, w] : worst)
        std::cout << "  ~1e" << decade << " m: max deviation " << w.first << " m, relative " << w.second << '\n';
}

struct SphereCase {
    TGeoPoint first;
    TGeoPoint second;
    double distance;
    double azimuth;
};

void PrintTo(const SphereCase &c, std::ostream *os)
{
    *os << c.first.ToText().toStdString() << " -> " << c.second.ToText().toStdString();
}

class SphereDistanceAzimuth : public ::testing::TestWithParam<SphereCase> {};

TEST_P(SphereDistanceAzimuth, MatchesTheGreatCircle)
{
    const SphereCase &c = GetParam();
    const TGeoDistanceAzimuth r = TGeoPoint::DistanceAndAzimuth(c.first, c.second);
    EXPECT_NEAR(r.Distance, c.distance, c.distance * 1e-12 + 1e-9);
    EXPECT_NEAR(r.Azimuth, c.azimuth, 1e-9);
    // The distance alone is the same number.
    EXPECT_EQ(TGeoPoint::Distance(TGeoPointTrig::Of(c.first), TGeoPointTrig::Of(c.second)), r.Distance);
    EXPECT_GE(r.Azimuth, 0.0);
    EXPECT_LT(r.Azimuth, 360.0);
}

// Figures worked out separately at 40 digits.
INSTANTIATE_TEST_SUITE_P(
    Values, SphereDistanceAzimuth,
    ::testing::Values(SphereCase{{0, 0}, {0, 1}, 111226.25530463203555, 90},
                      SphereCase{{1, 0}, {0, 0}, 111226.25530463203555, 180},
                      SphereCase{{0, 0}, {0, -1}, 111226.25530463203555, 270},
                      SphereCase{{55.75, 37.61}, {59.93, 30.31}, 634075.45829500188692, 320.13796849772318811},
                      SphereCase{{-33.9, 18.4}, {51.5, -0.12}, 9669633.6120566184747, 348.57904703178150126},
                      SphereCase{{10, 170}, {-10, -170}, 3137924.9605283886393, 134.56145141325769317},
                      SphereCase{{51.7, 39.2}, {51.7, 39.2}, 0, 0},
                      // due north, a tiny negative angle must not become 360
                      SphereCase{{10, 20}, {11, 20.0 - 1e-15}, 111226.25530463203555, 0}));

} // namespace
} // namespace zemlar

namespace zemlar {
namespace {

// The ellipsoid position takes its sines and cosines from a fast path; the
// position must stay where the library's sincosl puts it (within a
// picometre: a unit or two of the last place), in every quadrant and beyond a
// turn.
TEST(GeoCartesian, PositionAgreesWithTheLibrarySine)
{
    constexpr long double pi = 3.14159265358979L;
    long double worst = 0;
    for (int lat = -90; lat <= 90; lat += 1)
        for (const long double lng : {-540.5L, -359.9L, -180.0L, -179.25L, -90.0L, -45.1L, 0.0L, 0.3L, 30.0L,
                                      89.99L, 135.7L, 180.0L, 270.2L, 360.0L, 725.0L}) {
            const long double latitude = lat + 0.123456789L;
            const TGeoCartesian c = GeoCartesian({latitude, lng});
            long double sinLat, cosLat, sinLng, cosLng;
            sincosl(latitude * pi / 180.0L, &sinLat, &cosLat);
            sincosl(lng * pi / 180.0L, &sinLng, &cosLng);
            worst = std::max({worst, std::fabs(c.X - c.N * cosLat * cosLng), std::fabs(c.Y - c.N * cosLat * sinLng)});
        }
    EXPECT_LE(worst, 1e-12L) << double(worst) << " m";
}

// Short steps take the arc from a series instead of asinl: the same metres to
// the last places, from a millimetre to the series' limit of about 50 km and
// beyond it.
TEST(CartesianDistance, ShortStepsAgreeWithTheLibraryArcSine)
{
    const TGeoCartesian from = GeoCartesian({51.704805L, 39.1708L});
    long double worst = 0;
    for (long double degrees = 1e-8L; degrees < 2; degrees *= 1.37L) {
        const TGeoCartesian to = GeoCartesian({51.704805L + degrees, 39.1708L + degrees / 3});
        const long double dx = from.X - to.X, dy = from.Y - to.Y, dz = from.Z - to.Z;
        const long double expected = 2 * from.N * asinl(std::sqrt(dx * dx + dy * dy + dz * dz) / (2 * from.N));
        worst = std::max(worst, std::fabs(CartesianDistance(from, to) / expected - 1));
    }
    EXPECT_LE(worst, std::ldexp(1.0L, -61)) << double(worst);
}

// The double-precision measure stays within its tolerance of CoordsDistance
// over its range, from centimetres to hundreds of kilometres, anywhere.
TEST(QuickCartesianDistance, StaysWithinItsToleranceOfCoordsDistance)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> latitude(-89.9, 89.9), longitude(-180, 180), unit(0, 1);
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const TGeoCoords a{latitude(random), longitude(random)};
        // Offsets of 10^-9 to 10^1 degrees in both directions.
        const double scale = std::pow(10.0, -9 + 10 * unit(random));
        const TGeoCoords b{std::clamp<long double>(a.Latitude + scale * (unit(random) - 0.5), -90, 90),
                           a.Longitude + scale * (unit(random) - 0.5)};
        const double exact = double(CoordsDistance(a, b));
        if (exact >= QuickDistanceRange)
            continue;
        const double quick = QuickCartesianDistance(QuickGeoCartesian(a), QuickGeoCartesian(b));
        worst = std::max(worst, std::fabs(quick - exact));
    }
    EXPECT_LT(worst, QuickDistanceTolerance / 100) << worst;
}

} // namespace
} // namespace zemlar
