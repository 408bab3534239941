#include "StandinRoute.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zemlar::standin {

namespace {

constexpr double MetresPerDegree = 111320;
constexpr double SecondsPerDay = 86400;
constexpr int MaxExtras = 5;

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180;
}

// Status bytes 5…10 hold 10-bit values: (high AND 3) × 256 + low.
void PutTenBits(QByteArray &bytes, int at, int value)
{
    value = std::clamp(value, 0, 1023);
    bytes[at] = char(value >> 8);
    bytes[at + 1] = char(value & 255);
}

} // namespace

TStandinRoute::TStandinRoute(quint32 seed, const TRouteOptions &options)
    : FOptions(options), FRng(seed), FRecordRng(seed ^ 0x9e3779b9u)
{
    // Start somewhere within half the radius, parked.
    const double distance = FRng.bounded(FOptions.RadiusMetres / 2);
    const double bearing = FRng.bounded(360.0);
    FLat = double(FOptions.Centre.Latitude) + distance * std::cos(Radians(bearing)) / MetresPerDegree;
    FLon = double(FOptions.Centre.Longitude)
           + distance * std::sin(Radians(bearing)) / (MetresPerDegree * std::cos(Radians(FLat)));
    FHeading = FRng.bounded(360.0);
    EnterPhase(FRng.bounded(2) ? TPhase::Driving : TPhase::Parked);
}

void TStandinRoute::EnterPhase(TPhase phase)
{
    FPhase = phase;
    switch (phase) {
    case TPhase::Driving:
        FPhaseLeft = 60 + FRng.bounded(240.0);
        FTargetSpeed = 20 + FRng.bounded(50.0);
        break;
    case TPhase::Idling:
        FPhaseLeft = 10 + FRng.bounded(50.0);
        FTargetSpeed = 0;
        break;
    case TPhase::Parked:
        FPhaseLeft = 30 + FRng.bounded(150.0);
        FTargetSpeed = 0;
        break;
    }
}

void TStandinRoute::Step(double dt)
{
    FPhaseLeft -= dt;
    if (FPhaseLeft <= 0) {
        switch (FPhase) {
        case TPhase::Driving:
            EnterPhase(TPhase::Idling);
            break;
        case TPhase::Idling:
            EnterPhase(FRng.bounded(3) == 0 ? TPhase::Parked : TPhase::Driving);
            break;
        case TPhase::Parked:
            EnterPhase(TPhase::Driving);
            break;
        }
    }
    if (FPhase == TPhase::Driving && FRng.bounded(30) == 0)
        FTargetSpeed = 20 + FRng.bounded(50.0);

    // Speed follows its target at about 2 m/s².
    const double change = 7 * dt;
    FSpeed += std::clamp(FTargetSpeed - FSpeed, -change, change);

    if (FSpeed > 0) {
        const double north = (FLat - double(FOptions.Centre.Latitude)) * MetresPerDegree;
        const double east =
            (FLon - double(FOptions.Centre.Longitude)) * MetresPerDegree * std::cos(Radians(FLat));
        if (std::hypot(north, east) > FOptions.RadiusMetres) {
            // Turn towards the centre.
            const double home = std::fmod(std::atan2(-east, -north) * 180 / std::numbers::pi + 360, 360);
            const double diff = std::remainder(home - FHeading, 360);
            FHeading += std::clamp(diff, -20 * dt, 20 * dt);
        } else {
            FHeading += (FRng.generateDouble() - 0.5) * 12 * dt;
        }
        FHeading = std::fmod(FHeading + 360, 360);
        const double metres = FSpeed / 3.6 * dt;
        FLat += metres * std::cos(Radians(FHeading)) / MetresPerDegree;
        FLon += metres * std::sin(Radians(FHeading)) / (MetresPerDegree * std::cos(Radians(FLat)));
        FFuel = std::max(50.0, FFuel - metres * 0.0004);
    }
    // The engine warms up while running and cools down while parked.
    const double ambient = 20, hot = 90;
    FEngineTemp += ((Ignition() ? hot : ambient) - FEngineTemp) * std::min(1.0, dt / 300);
}

void TStandinRoute::Start(TDateTime start)
{
    const qint64 second = std::llround(start * SecondsPerDay);
    FLastSecond = second;
    FTrail.assign(1, {second, TGeoCoords{FLat, FLon}});
}

void TStandinRoute::AdvanceTo(TDateTime now)
{
    const qint64 second = std::llround(now * SecondsPerDay);
    if (!FLastSecond) {
        Start(now);
        return;
    }
    for (qint64 s = *FLastSecond + 1; s <= second; ++s) {
        Step(1);
        FTrail.emplace_back(s, TGeoCoords{FLat, FLon});
        if (FTrail.size() > 2 * MaxExtras + 1)
            FTrail.pop_front();
    }
    FLastSecond = std::max(*FLastSecond, second);
}

TObjectDataBuild TStandinRoute::Next(TDateTime now)
{
    const qint64 second = std::llround(now * SecondsPerDay);
    // Move on one second at a time, keeping the track of the last seconds.
    if (FLastSecond)
        AdvanceTo(double(std::min(second, *FLastSecond + 3600)) / SecondsPerDay);
    else
        Start(now);

    TObjectDataBuild record;
    record.RecordType = 8;
    record.DeviceStatus = StatusBytes();
    record.DeviceTime = double(second) / SecondsPerDay;
    if (int(FRecordRng.bounded(100)) < FOptions.NoPositionPercent)
        return record;

    int extras = 0;
    if (FPhase == TPhase::Driving && int(FRecordRng.bounded(100)) < FOptions.ExtraPointsPercent)
        extras = 1 + int(FRecordRng.bounded(MaxExtras));
    // The trail is shorter just after the start.
    auto at = [this](qint64 s) -> std::optional<TGeoCoords> {
        for (const auto &[when, where] : FTrail)
            if (when == s)
                return where;
        return std::nullopt;
    };
    while (extras > 0 && !at(second - 2 * extras))
        --extras;
    for (int k = extras; k >= 0; --k)
        record.Points.append(k == 0 ? TGeoCoords{FLat, FLon} : *at(second - 2 * k));
    record.DeviceTime = double(second - 2 * extras) / SecondsPerDay;
    return record;
}

void TStandinRoute::SetRelay(int row, bool on)
{
    if (row >= 1 && row <= 3)
        FRelays[size_t(row - 1)] = on;
}

bool TStandinRoute::Relay(int row) const
{
    return row >= 1 && row <= 3 && FRelays[size_t(row - 1)];
}

QByteArray TStandinRoute::StatusBytes() const
{
    // Short layout: relay rows 2 and 3 in byte 0 bits 1, 2; row 1 in byte 1
    // bit 4; ignition in byte 4 bit 3; fuel, voltage, temperature in 5…10.
    QByteArray bytes(12, '\0');
    bytes[0] = char((FRelays[1] ? 2 : 0) | (FRelays[2] ? 4 : 0));
    bytes[1] = char(FRelays[0] ? 16 : 0);
    bytes[4] = char(Ignition() ? 8 : 0);
    PutTenBits(bytes, 5, int(std::lround(FFuel)));
    const double volts = FPhase == TPhase::Parked ? 12.4 : 14.1;
    PutTenBits(bytes, 7, int(std::lround((volts - 1.2575) / 0.02036)));
    PutTenBits(bytes, 9, int(std::lround((FEngineTemp + 46.44) / 0.2988)));
    return bytes;
}

} // namespace zemlar::standin
