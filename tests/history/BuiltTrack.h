#pragma once
// Built tracks laid out by hand, as the track builder leaves them, for the
// statistics and the exports.

#include "history/TrackBuilder.h"

#include <QDate>

namespace zemlar::testkit {

inline const QDate BuiltTrackDay(2011, 4, 26);

// The time on the given day after 26.04.2011.
inline TDateTime At(int day, int hour, int minute, int second = 0)
{
    return EncodeDateTime(BuiltTrackDay.addDays(day), QTime(hour, minute, second));
}

// A built track laid out by hand, as the track builder leaves it: a
// parking owns one point (its start), a movement its points; the buffers
// run on from one segment to the next. Steps go north by exact distances.
class TBuiltTrack {
public:
    // A parking from `from` to `to`, at the current place.
    TBuiltTrack &Park(TDateTime from, TDateTime to)
    {
        CloseMovement();
        Point(from);
        const int index = Last();
        FTrack.TrackInfo.AddSegment(ParkingSegment, index, index, from, to);
        return *this;
    }
    // A movement starting with a point at `from`.
    TBuiltTrack &Move(TDateTime from)
    {
        CloseMovement();
        Point(from);
        FMovement = FTrack.TrackInfo.AddSegment(MovementSegment, Last(), Last(), from, from);
        FTime = from;
        return *this;
    }
    // More points of the movement: `steps` steps of `stepSeconds` at `kmh`.
    TBuiltTrack &Drive(int steps, double kmh, int stepSeconds = 1)
    {
        for (int i = 0; i < steps; ++i) {
            North(kmh / 3.6 * stepSeconds);
            FTime += stepSeconds / 86400.0;
            Point(FTime);
        }
        return *this;
    }
    THistoryTrack Track()
    {
        CloseMovement();
        FTrack.TrackInfo.DataIsValid = true;
        return FTrack;
    }

private:
    int Last() const { return int(FTrack.HistoryCoordStamp.size()) - 1; }
    void Point(TDateTime time)
    {
        FTrack.HistoryCoordStamp.push_back({FPlace, time});
        FTrack.HistoryObjectStatus.emplace_back();
        FTrack.HistoryPointAmount = int(FTrack.HistoryCoordStamp.size());
    }
    void CloseMovement()
    {
        if (FMovement < 0)
            return;
        FTrack.TrackInfo.FinishSegment[size_t(FMovement)] = Last();
        FTrack.TrackInfo.FinishSegmentDT[size_t(FMovement)] = FTrack.HistoryCoordStamp.back().DT;
        FMovement = -1;
    }
    // Moves the place north so that CoordsDistance measures `metres`.
    void North(double metres)
    {
        TGeoCoords to = FPlace;
        long double step = metres / 111000.0L;
        for (int i = 0; i < 4; ++i) {
            to.Latitude = FPlace.Latitude + step;
            step *= metres / CoordsDistance(FPlace, to);
        }
        to.Latitude = FPlace.Latitude + step;
        FPlace = to;
    }

    THistoryTrack FTrack;
    TGeoCoords FPlace{55.75L, 37.60L};
    TDateTime FTime = 0;
    int FMovement = -1;
};

} // namespace zemlar::testkit
