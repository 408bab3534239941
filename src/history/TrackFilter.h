#pragma once
// The settings of the track filter, as the options hold them.

namespace zemlar {

// The track filter of the options. MinVelocityFiltr and MinParkingDuration
// also drive the segmentation when the filter is off.
struct TTrackFilter {
    bool FiltrEnable = false;
    int MinVelocityFiltr = 10;     // km/h
    int MaxVelocityFiltr = 220;    // km/h
    int MaxDistanceFiltr = 100;    // m
    bool EngineRunsFiltr = false;  // keep points with the ignition on only
    bool BoardVoltageFiltr = false; // keep points above MinBoardVoltage only
    double MinBoardVoltage = 13.2; // V
    int MinParkingDuration = 20;   // s

    bool operator==(const TTrackFilter &) const = default;
};

} // namespace zemlar
