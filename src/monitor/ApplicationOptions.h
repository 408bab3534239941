#pragma once
// The settings of the monitoring client and its object slots, their
// defaults, and the enciphered form of the stored password.

#include "history/TrackFilter.h"
#include "link/ObjectStatus.h"
#include "core/GeoTypes.h"

#include <QString>
#include <array>
#include <cstdint>

namespace zemlar {

inline constexpr int MaxObjectAmount = 500;
inline constexpr int PropertiesCount = 20;
inline constexpr int MaxObjectNumber = 100000;

// Last known states of the three relays of one object.
using TRelayStatus = std::array<bool, 3>;

struct TApplicationOptions {
    bool DataIsValid = false;
    bool DemoMode = false;
    std::int32_t ObjectAmount = 0;
    std::array<std::int32_t, MaxObjectAmount> ObjectNumber{};
    std::array<QString, MaxObjectAmount> ObjectNote;
    std::array<double, MaxObjectAmount> FuelConsumption{}; // litres per 100 km
    std::array<TCoordStamp, MaxObjectAmount> LastActivity{};
    std::array<TObjectStatus, MaxObjectAmount> LastObjectStatus{}; // not stored
    std::array<TRelayStatus, MaxObjectAmount> RalayStatus{};       // not stored
    std::array<QString, PropertiesCount> PropertiesName;
    std::array<bool, PropertiesCount> PropertiesVisible{};
    bool FiltrEnable = false;
    std::int32_t MinVelocityFiltr = 0;
    std::int32_t MaxVelocityFiltr = 0;
    std::int32_t MaxDistanceFiltr = 0;
    bool EngineRunsFiltr = false;
    bool BoardVoltageFiltr = false;
    double MinBoardVoltage = 0;
    std::int32_t MinParkingDuration = 0;
    std::int32_t MapIndex = 0; // 0 Google, 1 Yandex
    std::int32_t CurrentObjectIndex = 0;
    bool AutoLoadTrack = false;
    std::int32_t AutoLoadIndex = 0;
    QString Login;
    QString Password; // plain in memory
    QString ServerIP;
    std::int32_t DataServerPort = 0;
    std::int32_t ArchivesServerPort = 0;
    bool DebugMode = false;

    bool operator==(const TApplicationOptions &) const = default;
};

// Demo mode with the one demo object and the built-in server and account.
TApplicationOptions GetDefaultOptions();
// All 20 columns visible with their design captions.
void SetDefaultColumns(TApplicationOptions &options);

// The track filter fields of the options, and back.
TTrackFilter TrackFilterOf(const TApplicationOptions &options);
void SetTrackFilter(TApplicationOptions &options, const TTrackFilter &filter);

// Index of the first object with this number, or -1.
int ObjectIndexOf(const TApplicationOptions &options, std::int32_t objectNumber);
// The last status and relay states of each object of `to` become those its
// number had in `from`; objects new to `to`, and unused slots, have none.
void TakeLiveStates(const TApplicationOptions &from, TApplicationOptions &to);

// Drops double quotes, brackets and apostrophes, then trims blanks.
QString CleanNote(const QString &note);

// The "PASSWORD" value: the pad digit and the password put through the RC5
// deciphering direction under the MD5 digest of keyText, in hexadecimal.
QString EncodeStoredPassword(const QString &password, const QString &keyText);
QString EncodeStoredPassword(const QString &password);
// Reverse of EncodeStoredPassword. A value that cannot have been written by
// it (odd length, not hexadecimal, bad pad digit or length) reads as empty.
QString DecodeStoredPassword(const QString &stored, const QString &keyText);
QString DecodeStoredPassword(const QString &stored);

} // namespace zemlar
