#pragma once
// Mileage statistics of a built track (see TrackBuilder.h): the periods of
// movement and parking inside the user's working hours, with distance,
// fuel and speeds, and the total time of each kind. A pure function of the
// track, the working hours and the fuel consumption, so the window, the
// command-line tool and the benchmark share it.

#include "history/TrackBuilder.h"

#include <QString>
#include <QTime>

#include <vector>

namespace zemlar {

// The working hours: a time is inside when its minute of the day lies from
// From to To, both included; seconds and the date do not count.
struct TWorkHours {
    int From = 9 * 60; // minute of the day
    int To = 18 * 60;

    // Hour and minute of each time.
    static TWorkHours FromTimes(const QTime &from, const QTime &to);
    bool Contains(TDateTime value) const;

    bool operator==(const TWorkHours &) const = default;
};

// The hour and minute of a stored working-hour time (the options keep
// them as date-times); 0:00 for a value that is not finite.
QTime WorkHourTime(TDateTime stored);

// One period, with the figures as the table shows them (rounded).
struct TStatisticsRow {
    char16_t Type = MovementSegment; // MovementSegment or ParkingSegment
    TDateTime Start = 0;
    TDateTime Finish = 0;
    int DurationMinutes = 0; // Finish − Start, whole minutes, rounded
    double Mileage = 0;      // km, 2 decimals
    double Fuel = 0;         // litres, 3 decimals
    double AverageSpeed = 0; // km/h, 1 decimal
    double MaxSpeed = 0;     // km/h, 1 decimal
};

struct TStatistics {
    std::vector<TStatisticsRow> Rows; // in time order, as many as the track yields
    int ParkingMinutes = 0;           // sum of the parking rows' durations
    int MovementMinutes = 0;          // sum of the movement rows' durations
};

// The periods of the track inside the working hours.
// - A movement row runs over the segment's consecutive points inside the
//   hours and ends at the last of them; each of its points adds the step to
//   the next point of the buffers (for the segment's last point, the next
//   segment's first) to the distance and the speeds. A segment that leaves
//   the hours and comes back gives a new row, with speeds of its own steps.
// - A parking counts when its start or its end is inside the hours; its
//   start moves up to the day's start of the hours, its end back to the
//   day's end of the hours.
// fuelConsumption: litres per 100 km.
TStatistics EvaluateStatistics(const THistoryTrack &track, const TWorkHours &hours, double fuelConsumption);
// The same over a lean track, with the step distances it holds.
TStatistics EvaluateStatistics(const TLeanTrack &track, const TWorkHours &hours, double fuelConsumption);

// A total: "59 мин.", "1 ч. 0 мин.".
QString StatisticsTotalText(int minutes);
// A row's duration as hours and minutes: "1:00", "26:05".
QString StatisticsDurationText(int minutes);

// The rows as CSV for other programs: the header
// "type;from;to;km;fuel;avg_kmh;max_kmh", a line per row (times
// "dd.MM.yyyy HH:mm:ss", numbers with "."), then the two totals as the
// window shows them. Lines end with LF.
QString StatisticsCsv(const TStatistics &statistics);

} // namespace zemlar
