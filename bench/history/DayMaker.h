#pragma once
// Day files at one point a second for the history benchmarks: a year's
// worth of days of the same vehicle from a fixed seed.

#include "history/ArchiveFiles.h"
#include "history/HistoryFiles.h"
#include "history/LoadHistoryOptions.h"
#include "history/TrackBuilder.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zemlar::bench {

constexpr int SecondsPerDay = 86400;
constexpr double Second = 1.0 / SecondsPerDay;
const TDateTime FirstDay = 40659; // 26.04.2011

// A day at one point a second: trips of 5 to 40 minutes at 20 to 90 km/h
// with turns, parkings of 2 to 90 minutes, the night parked. Noise of a
// metre or two on every fix.
class TDayMaker {
public:
    explicit TDayMaker(std::uint32_t seed) : FRandom(seed) {}

    std::vector<TDataFileRecord> Day(int dayIndex)
    {
        std::vector<TDataFileRecord> records;
        records.reserve(SecondsPerDay);
        const TDateTime day = FirstDay + dayIndex;
        int second = 0;
        const auto park = [&](int seconds) {
            for (int i = 0; i < seconds && second < SecondsPerDay; ++i)
                records.push_back(Record(day, second++, 0, false));
        };
        park(7 * 3600 + Int(0, 3600));
        while (second < 20 * 3600) {
            const int trip = Int(5 * 60, 40 * 60);
            double speed = Uniform(20, 90) / 3.6;
            for (int i = 0; i < trip && second < SecondsPerDay; ++i) {
                if (i % 60 == 0) {
                    FHeading += Uniform(-1.2, 1.2);
                    speed = std::clamp(speed + Uniform(-8, 8) / 3.6, 15 / 3.6, 95 / 3.6);
                }
                records.push_back(Record(day, second++, speed, true));
            }
            park(Int(2 * 60, 90 * 60));
        }
        park(SecondsPerDay - second);
        return records;
    }

private:
    TDataFileRecord Record(TDateTime day, int second, double speed, bool ignition)
    {
        FNorth += speed * std::cos(FHeading);
        FEast += speed * std::sin(FHeading);
        TDataFileRecord r;
        r.DT = day + second * Second;
        r.LatitudeMinutes = 55.75L * 60 + (FNorth + Uniform(-1.5, 1.5)) / 1855.0;
        r.LongitudeMinutes = 37.60L * 60 + (FEast + Uniform(-1.5, 1.5)) / 1044.0;
        r.Status = QByteArray(12, '\0');
        r.Status[4] = char(ignition ? 0x08 : 0x00);
        return r;
    }
    double Uniform(double lo, double hi) { return lo + (hi - lo) * (FRandom() >> 5) * (1.0 / 134217728.0); }
    int Int(int lo, int hi) { return lo + int(FRandom() % std::uint32_t(hi - lo + 1)); }

    std::mt19937 FRandom;
    double FNorth = 0, FEast = 0, FHeading = 0.3;
};

inline TLoadHistoryOptions WriteDays(const QString &folder, int days)
{
    QDir().mkpath(folder + "DATA/77");
    TDayMaker maker(20110426);
    TLoadHistoryOptions request;
    request.DataIsValid = true;
    for (int d = 0; d < days; ++d) {
        const QString name = QStringLiteral("77\\day%1.dat").arg(d, 3, 10, QLatin1Char('0'));
        WriteDataFile(HistoryLocalFileName(folder, name), maker.Day(d));
        request.HistoryFileList << name;
    }
    request.HistoryFileAmount = days;
    return request;
}

} // namespace zemlar::bench
