/*
 * Computes mileage statistics from a built track. Evaluate walks each segment of the track info
 * and splits its points into runs that lie inside the working hours. Finish turns each run into a
 * rounded row and adds its duration to the parking or movement total. The two EvaluateStatistics
 * overloads differ only in how they get point times and step figures: the full track converts
 * coordinates through TSteps, and the lean track asks its own Step. The text helpers format
 * totals, durations and the CSV export from a finished TStatistics.
 */
#include "history/statistics/Statistics.h"

#include "history/statistics/StatisticsTexts.h"

#include <cmath>

namespace zemlar {

namespace {

constexpr double MinutesPerDay = 1440.0;
constexpr double SecondsPerDay = 86400.0;

// Rounds half away from zero at the given number of decimals: Rounded(3.14159, 1) gives
// round(31.4159) = 31, then 3.1.
double Rounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// The value's date at the given minute of the day.
TDateTime AtMinute(TDateTime value, int minute)
{
    // A date-time that cannot be decoded is returned unchanged. Otherwise minute 1080 gives 18:00
    // of the same date.
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return value;
    return EncodeDateTime(date, QTime(minute / 60, minute % 60));
}

// Steps from point j to point j + 1 in increasing order of j: each point is
// put on the ellipsoid once, with the same distances as CoordsDistance.
class TSteps {
public:
    // Keeps only a reference to the stamps, so it must not outlive them.
    explicit TSteps(const THistoryCoordStamp &stamps) : FStamps(stamps) {}

    // Distance in metres and speed in km/h of the step from j to j + 1.
    void Step(size_t j, double &distance, double &speed)
    {
        // Copied, not bound by reference: At returns its single cached value, which the call At(j
        // + 1) on the next line overwrites. That same cache lets the next Step(j + 1) reuse point
        // j + 1 without converting it again.
        const TGeoCartesian from = At(j);
        const TGeoCartesian &to = At(j + 1);
        distance = double(CartesianDistance(from, to));
        // DT counts in days, so it is scaled to seconds. Metres per second times 3.6 give km/h:
        // 500 m in 60 s is 30 km/h. A zero or negative time gap gives speed 0.
        const double seconds = (FStamps[j + 1].DT - FStamps[j].DT) * SecondsPerDay;
        speed = seconds > 0 ? distance * 3.6 / seconds : 0.0;
    }

private:
    const TGeoCartesian &At(size_t i)
    {
        if (i != FIndex) {
            FValue = GeoCartesian(FStamps[i].GeoCoords);
            FIndex = i;
        }
        return FValue;
    }

    const THistoryCoordStamp &FStamps;
    // size_t(-1) marks an empty cache, so the first call always converts.
    size_t FIndex = size_t(-1);
    TGeoCartesian FValue;
};

// A row as it grows, before rounding.
struct TRun {
    TStatisticsRow Row;
    double Metres = 0;
    double SpeedSum = 0;
    int Steps = 0;
    double MaxSpeed = 0;
};

// The duration comes from the row's ends in days times 1440: 0.0625 days gives 90 minutes. Fuel at
// 8 l/100 km over 12.5 km is 1.0 l. The average speed is the mean of the step speeds, not the
// distance divided by the time.
void Finish(TRun &run, double fuelConsumption, TStatistics &out)
{
    TStatisticsRow row = run.Row;
    const double km = run.Metres / 1000;
    row.DurationMinutes = int(std::llround((row.Finish - row.Start) * MinutesPerDay));
    row.Mileage = Rounded(km, 2);
    row.Fuel = Rounded(km * fuelConsumption / 100, 3);
    row.AverageSpeed = Rounded(run.Steps > 0 ? run.SpeedSum / run.Steps : 0.0, 1);
    row.MaxSpeed = Rounded(run.MaxSpeed, 1);
    (row.Type == ParkingSegment ? out.ParkingMinutes : out.MovementMinutes) += row.DurationMinutes;
    out.Rows.push_back(row);
}

} // namespace

QTime WorkHourTime(TDateTime stored)
{
    QDate date;
    QTime time;
    // Drops the seconds; 0:00 when decoding fails.
    return DecodeDateTime(stored, date, time) ? QTime(time.hour(), time.minute()) : QTime(0, 0);
}

TWorkHours TWorkHours::FromTimes(const QTime &from, const QTime &to)
{
    // 9:30 becomes minute 570.
    return {from.hour() * 60 + from.minute(), to.hour() * 60 + to.minute()};
}

bool TWorkHours::Contains(TDateTime value) const
{
    // Both ends count. A From later than To contains no minute at all.
    const int minute = MinuteOfDay(value);
    return minute >= From && minute <= To;
}

namespace {

// The periods of the track's segments; time(j) is the time of point j,
// step(j, distance, speed) the step from point j to point j + 1.
template <class Time, class Step>
TStatistics Evaluate(const TTrackInfo &info, size_t points, Time time, Step step, const TWorkHours &hours,
                     double fuelConsumption)
{
    TStatistics out;
    // Also keeps points - 1 below from wrapping around.
    if (points == 0)
        return out;

    for (int k = 0; k < info.SegmentAmount; ++k) {
        const size_t s = size_t(k);
        const char16_t type = info.SegmentType[s];
        // Negative indices clamp to 0 and the last index to the final point. A segment lying
        // wholly past the buffer gets first > last and is skipped.
        const size_t first = size_t(std::max(info.StartSegment[s], 0));
        const size_t last = std::min(size_t(std::max(info.FinishSegment[s], 0)), points - 1);
        if (first > last)
            continue;

        // A parking is one period, inside when either end is.
        TDateTime parkingStart = info.StartSegmentDT[s];
        TDateTime parkingFinish = info.FinishSegmentDT[s];
        // Parking 7:00–10:00 with hours 9:00–18:00 counts, because its end is inside, and becomes
        // 9:00–10:00.
        const bool parkingInside = hours.Contains(parkingStart) || hours.Contains(parkingFinish);
        if (MinuteOfDay(parkingStart) < hours.From)
            parkingStart = AtMinute(parkingStart, hours.From);
        if (MinuteOfDay(parkingFinish) > hours.To)
            parkingFinish = AtMinute(parkingFinish, hours.To);

        bool inRun = false;
        TRun run;
        for (size_t j = first; j <= last; ++j) {
            // Movement points are tested one by one. Parking points all share parkingInside, so a
            // parking gives at most one row.
            const bool inside = type == MovementSegment ? hours.Contains(time(j)) : parkingInside;
            if (!inside) {
                // A point outside closes the open run, so a movement that leaves the hours and
                // returns starts a new row.
                if (inRun)
                    Finish(run, fuelConsumption, out);
                inRun = false;
                continue;
            }
            if (!inRun) {
                inRun = true;
                run = TRun();
                run.Row.Type = type;
                run.Row.Start = run.Row.Finish = time(j);
            }
            // Parking rows take the clipped ends and no distance or speed.
            if (type != MovementSegment) {
                run.Row.Start = parkingStart;
                run.Row.Finish = parkingFinish;
                continue;
            }
            run.Row.Finish = time(j);
            // Point j may be the segment's last point, so the step to the next segment's first
            // point is counted. Only the buffer's final point has no step.
            if (j + 1 < points) {
                double distance, speed;
                step(j, distance, speed);
                run.Metres += distance;
                run.SpeedSum += speed;
                ++run.Steps;
                run.MaxSpeed = std::max(run.MaxSpeed, speed);
            }
        }
        // Closes a run that is still open at the segment's end.
        if (inRun)
            Finish(run, fuelConsumption, out);
    }
    return out;
}

} // namespace

TStatistics EvaluateStatistics(const THistoryTrack &track, const TWorkHours &hours, double fuelConsumption)
{
    const THistoryCoordStamp &stamps = track.HistoryCoordStamp;
    TSteps steps(stamps);
    // Both lambdas capture by reference; stamps and steps live until Evaluate returns.
    return Evaluate(
        track.TrackInfo, stamps.size(), [&stamps](size_t j) { return stamps[j].DT; },
        [&steps](size_t j, double &distance, double &speed) { steps.Step(j, distance, speed); }, hours,
        fuelConsumption);
}

TStatistics EvaluateStatistics(const TLeanTrack &track, const TWorkHours &hours, double fuelConsumption)
{
    return Evaluate(
        track.TrackInfo, track.Points.size(), [&track](size_t j) { return track.Points[j].DT(); },
        [&track](size_t j, double &distance, double &speed) { track.Step(j, distance, speed); }, hours,
        fuelConsumption);
}

QString StatisticsTotalText(int minutes)
{
    // For 125 minutes, arg fills 2 hours and then 5 minutes; below 60 only the minutes text is
    // used.
    if (minutes >= 60)
        return texts::StatisticsHoursMinutes.arg(minutes / 60).arg(minutes % 60);
    return texts::StatisticsMinutes.arg(minutes);
}

QString StatisticsDurationText(int minutes)
{
    // The sign is split off so that -65 gives "-1:05"; the minutes are padded to two digits.
    const int sign = minutes < 0 ? -1 : 1;
    const int whole = minutes * sign;
    return QStringLiteral("%1%2:%3")
        .arg(sign < 0 ? QStringLiteral("-") : QString())
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString StatisticsCsv(const TStatistics &statistics)
{
    QString csv = texts::StatisticsCsvHeader + QLatin1Char('\n');
    // The decimals per field match the rounding in Finish; fields are joined with ';'.
    for (const TStatisticsRow &row : statistics.Rows)
        csv += QStringList{SegmentTypeText(row.Type), FixedDateTimeText(row.Start), FixedDateTimeText(row.Finish),
                           FixedToText(row.Mileage, 2), FixedToText(row.Fuel, 3), FixedToText(row.AverageSpeed, 1),
                           FixedToText(row.MaxSpeed, 1)}
                   .join(QLatin1Char(';')) +
               QLatin1Char('\n');
    // The totals use the same text as the window, not a number.
    csv += texts::StatisticsParkingTotal + QLatin1Char(';') + StatisticsTotalText(statistics.ParkingMinutes) +
           QLatin1Char('\n');
    csv += texts::StatisticsMovementTotal + QLatin1Char(';') + StatisticsTotalText(statistics.MovementMinutes) +
           QLatin1Char('\n');
    return csv;
}

} // namespace zemlar
