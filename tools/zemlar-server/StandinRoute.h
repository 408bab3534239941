#pragma once
// A made-up vehicle for the stand-in server: drives around a centre with
// stops, idles and parks with the ignition off, and reports the short status
// layout of 12 bytes. The same seed gives the same route: the vehicle moves
// one step a second, so with the same start its position at any second is
// the same however often records are taken (the stand-in archive's day
// files and the live records agree).

#include "link/DataRecord.h"

#include <QRandomGenerator>

#include <array>
#include <deque>
#include <optional>

namespace zemlar::standin {

struct TRouteOptions {
    TGeoCoords Centre{55.75, 37.62};
    double RadiusMetres = 8000;  // the vehicle turns back towards the centre beyond this
    int ExtraPointsPercent = 20; // records that carry a run of 2-second track points
    int NoPositionPercent = 3;   // records without a position (no satellite fix)
};

class TStandinRoute {
public:
    enum class TPhase { Driving, Idling, Parked };

    TStandinRoute(quint32 seed, const TRouteOptions &options);

    // Puts the vehicle at its start at `start` (whole seconds), then moves
    // it on to `now` without records. Without a start the route begins
    // with its first record.
    void Start(TDateTime start);
    void AdvanceTo(TDateTime now);

    // Moves the vehicle on to `now` and gives the record a device would send
    // then. The newest point is at `now` (whole seconds); a run of extra
    // points repeats the track of the last seconds at 2 s steps.
    TObjectDataBuild Next(TDateTime now);

    // Relay rows 1…3 as the relay commands set them.
    void SetRelay(int row, bool on);
    bool Relay(int row) const;

    TPhase Phase() const { return FPhase; }
    TGeoCoords Position() const { return {FLat, FLon}; }
    double SpeedKmh() const { return FSpeed; }
    bool Ignition() const { return FPhase != TPhase::Parked; }
    QByteArray StatusBytes() const;

private:
    void Step(double seconds);
    void EnterPhase(TPhase phase);

    TRouteOptions FOptions;
    QRandomGenerator FRng;       // the movement
    QRandomGenerator FRecordRng; // what each record carries
    double FLat, FLon;
    double FHeading = 0;     // degrees clockwise from north
    double FSpeed = 0;       // km/h
    double FTargetSpeed = 0; // km/h
    double FPhaseLeft = 0;   // seconds
    TPhase FPhase = TPhase::Parked;
    double FFuel = 700;      // raw 10-bit reading
    double FEngineTemp = 20; // °C
    std::array<bool, 3> FRelays{};
    std::optional<qint64> FLastSecond;
    std::deque<std::pair<qint64, TGeoCoords>> FTrail; // positions of the last seconds
};

} // namespace zemlar::standin
