#include "DemoTrack.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <random>

namespace zemlar::demotrack {

namespace {

// Grid of streets around a city centre: x east, y north, in metres.
constexpr double CentreLatitude = 51.6720;
constexpr double CentreLongitude = 39.2100;
constexpr double MetresPerDegreeLat = 111132.954;
constexpr int GridHalf = 12;            // nodes -12…12 on both axes
constexpr double BlockX = 230;          // metres between north-south streets
constexpr double BlockY = 185;          // metres between east-west streets
constexpr int AvenueEvery = 4;          // every 4th street is an avenue
constexpr double StreetLimit = 50 / 3.6;
constexpr double AvenueLimit = 85 / 3.6;
constexpr double TurnSpeed = 18 / 3.6;
constexpr double Accel = 1.4;           // m/s²
constexpr double Brake = 2.2;           // m/s²
constexpr double JitterMetres = 1.0;

const int DirX[4] = {1, 0, -1, 0}; // E, N, W, S
const int DirY[4] = {0, 1, 0, -1};

// Draws from mt19937 only: the standard distributions differ between libraries.
class TRandom {
public:
    explicit TRandom(std::uint32_t seed) : FEngine(seed) {}
    double Uniform() { return (FEngine() >> 5) * (1.0 / 134217728.0); } // [0, 1)
    double Uniform(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    int Int(int lo, int hi) { return lo + int(FEngine() % std::uint32_t(hi - lo + 1)); } // [lo, hi]

private:
    std::mt19937 FEngine;
};

// 20640 gaps: mostly 2 s, a few of 1 s and of 3…12 s, summing to the span.
std::vector<int> MakeGaps(TRandom &rnd)
{
    const int gaps = RecordCount - 1;
    const int span = EndSecondOfDay - StartSecondOfDay;
    std::vector<int> result(gaps, 2);
    const int ones = rnd.Int(200, 400);
    int extra = span - 2 * gaps + ones; // seconds to add over 2 s on long gaps
    std::vector<int> special;
    for (int i = 0; i < ones; ++i)
        special.push_back(1);
    while (extra > 0) {
        const int add = std::min(extra, rnd.Int(1, MaxGapSeconds - 2));
        special.push_back(2 + add);
        extra -= add;
    }
    // Place them at distinct indices.
    for (int value : special) {
        int at;
        do
            at = rnd.Int(0, gaps - 1);
        while (result[at] != 2);
        result[at] = value;
    }
    return result;
}

struct TVehicle {
    int NodeX = 0, NodeY = 0; // node behind the vehicle
    int Dir = 0;
    int NextDir = 0;          // direction taken at the node ahead
    bool StopAhead = false;   // red light or end of trip at the node ahead
    double Along = 0;         // metres from the node behind
    double Speed = 0;         // m/s
};

bool IsAvenue(int line) { return line % AvenueEvery == 0; }

double EdgeLength(int dir) { return DirX[dir] != 0 ? BlockX : BlockY; }

double Limit(const TVehicle &v)
{
    // East-west edges lie on the street y = NodeY, north-south on x = NodeX.
    return IsAvenue(DirX[v.Dir] != 0 ? v.NodeY : v.NodeX) ? AvenueLimit : StreetLimit;
}

bool Inside(int x, int y) { return std::abs(x) <= GridHalf && std::abs(y) <= GridHalf; }

int ChooseDirection(TRandom &rnd, int x, int y, int dir)
{
    for (;;) {
        const double r = rnd.Uniform();
        const int next = r < 0.6 ? dir : r < 0.8 ? (dir + 1) % 4 : (dir + 3) % 4;
        if (Inside(x + DirX[next], y + DirY[next]))
            return next;
        if (!Inside(x + DirX[(dir + 1) % 4], y + DirY[(dir + 1) % 4]) &&
            !Inside(x + DirX[(dir + 3) % 4], y + DirY[(dir + 3) % 4]) && !Inside(x + DirX[dir], y + DirY[dir]))
            return (dir + 2) % 4;
    }
}

struct TState {
    TVehicle V;
    bool Ignition = false;
    bool Driving = false;
    int PhaseLeft = 0;        // seconds of the current parking, warm-up or red light
    bool Warming = false;
    bool FirstTrip = true;    // the day's first set-off comes soon: the demo shows driving early
    double TripLeft = 0;      // metres still to drive on this trip
    double Fuel = 820;        // raw sensor units
};

void StartEdge(TRandom &rnd, TState &s)
{
    TVehicle &v = s.V;
    const int aheadX = v.NodeX + DirX[v.Dir], aheadY = v.NodeY + DirY[v.Dir];
    v.NextDir = ChooseDirection(rnd, aheadX, aheadY, v.Dir);
    v.StopAhead = s.TripLeft <= EdgeLength(v.Dir) || rnd.Uniform() < 0.12;
}

// One second of the day.
void Step(TRandom &rnd, TState &s)
{
    TVehicle &v = s.V;
    if (!s.Driving) {
        if (--s.PhaseLeft > 0)
            return;
        if (!s.Ignition) { // parking over: engine on, warm up
            s.Ignition = true;
            s.Warming = true;
            s.PhaseLeft = s.FirstTrip ? rnd.Int(10, 20) : rnd.Int(40, 180);
            s.FirstTrip = false;
            return;
        }
        if (s.Warming) { // set off on a new trip
            s.Warming = false;
            s.TripLeft = rnd.Uniform(2500, 16000);
            StartEdge(rnd, s);
        }
        s.Driving = true; // also the end of a red light
    }

    const double length = EdgeLength(v.Dir);
    const double toNode = length - v.Along;
    const double nodeSpeed = v.StopAhead ? 0 : v.NextDir == v.Dir ? Limit(v) : TurnSpeed;
    const double allowed = std::min(Limit(v), std::sqrt(nodeSpeed * nodeSpeed + 2 * Brake * std::max(0.0, toNode - 3)));
    if (v.Speed < allowed)
        v.Speed = std::min(allowed, v.Speed + Accel);
    else
        v.Speed = std::max(allowed, v.Speed - Brake * 1.2);
    double move = v.Speed;
    if (v.StopAhead && (move >= toNode || (v.Speed < 1.0 && toNode < 6))) {
        // Halt at the node.
        s.TripLeft -= toNode;
        v.NodeX += DirX[v.Dir];
        v.NodeY += DirY[v.Dir];
        v.Dir = v.NextDir;
        v.Along = 0;
        v.Speed = 0;
        s.Driving = false;
        if (s.TripLeft <= 0) { // end of trip: park, engine off
            s.Ignition = false;
            s.PhaseLeft = rnd.Uniform() < 0.3 ? rnd.Int(3600, 7200) : rnd.Int(300, 2400);
        } else { // red light
            s.PhaseLeft = rnd.Int(15, 70);
            StartEdge(rnd, s);
        }
        return;
    }
    s.TripLeft -= move;
    s.Fuel -= move * 0.0009;
    v.Along += move;
    if (v.Along >= length) {
        v.Along -= length;
        v.NodeX += DirX[v.Dir];
        v.NodeY += DirY[v.Dir];
        v.Dir = v.NextDir;
        if (v.Speed > Limit(v))
            v.Speed = std::max(Limit(v), v.Speed - Brake);
        StartEdge(rnd, s);
    }
}

long double ToMinutes(double degrees)
{
    // GPS receivers give minutes with four decimals.
    return std::round(static_cast<long double>(degrees) * 600000.0L) / 10000.0L;
}

std::uint8_t Clamp8(double v) { return std::uint8_t(std::clamp(v, 0.0, 255.0)); }

QByteArray StatusBlock(TRandom &rnd, const TState &s, int secondOfDay, int index)
{
    QByteArray b(StatusBlockSize, '\0');
    const double hour = secondOfDay / 3600.0;
    const int fuel = std::clamp(int(s.Fuel + rnd.Int(-2, 2)), 0, 1023);
    const double volts = (s.Ignition ? 13.9 : 12.45) + rnd.Uniform(-0.06, 0.06);
    const int voltage = std::clamp(int(std::lround((volts - 1.2575) / 0.02036)), 0, 1023);
    const double celsius = 9 + 12 * std::sin(std::max(0.0, hour - 6) / 12 * 3.14159265358979) + rnd.Uniform(-0.3, 0.3);
    const int temperature = std::clamp(int(std::lround((celsius + 46.44) / 0.2988)), 0, 1023);
    b[2] = char(Clamp8(rnd.Int(7, 11))); // satellites in view
    b[4] = char(s.Ignition ? 0x08 : 0x00);
    b[5] = char(fuel >> 8);
    b[6] = char(fuel & 0xFF);
    b[7] = char(voltage >> 8);
    b[8] = char(voltage & 0xFF);
    b[9] = char(temperature >> 8);
    b[10] = char(temperature & 0xFF);
    b[11] = char(index & 0xFF); // record counter
    return b;
}

} // namespace

double DemoDay()
{
    return double(QDate(1899, 12, 30).daysTo(QDate(2011, 4, 26)));
}

std::vector<TDataFileRecord> GenerateDemoTrack(std::uint32_t seed)
{
    TRandom rnd(seed);
    const std::vector<int> gaps = MakeGaps(rnd);
    const double metresPerDegreeLon = MetresPerDegreeLat * std::cos(CentreLatitude * 3.14159265358979 / 180);

    TState s;
    s.V.NodeX = rnd.Int(-3, 3);
    s.V.NodeY = rnd.Int(-3, 3);
    s.V.Dir = rnd.Int(0, 3);
    s.PhaseLeft = rnd.Int(10, 20); // parked briefly at the start

    std::vector<TDataFileRecord> records;
    records.reserve(RecordCount);
    const double day = DemoDay();
    int second = StartSecondOfDay;
    for (int i = 0; i < RecordCount; ++i) {
        if (i > 0)
            for (int k = 0; k < gaps[i - 1]; ++k, ++second)
                Step(rnd, s);
        const TVehicle &v = s.V;
        const double x = v.NodeX * BlockX + DirX[v.Dir] * v.Along + rnd.Uniform(-JitterMetres, JitterMetres);
        const double y = v.NodeY * BlockY + DirY[v.Dir] * v.Along + rnd.Uniform(-JitterMetres, JitterMetres);
        TDataFileRecord r;
        r.DT = day + second / 86400.0;
        r.LatitudeMinutes = ToMinutes(CentreLatitude + y / MetresPerDegreeLat);
        r.LongitudeMinutes = ToMinutes(CentreLongitude + x / metresPerDegreeLon);
        r.Status = StatusBlock(rnd, s, second, i);
        records.push_back(std::move(r));
    }
    return records;
}

} // namespace zemlar::demotrack
