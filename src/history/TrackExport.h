#pragma once
// A built track (see TrackBuilder.h) written for other programs: GPX 1.1
// and KML 2.2 (movement segments as tracks or lines, parkings as points),
// a CSV of every point, and a CSV of the segments. Times in GPX and KML
// are UTC; in the CSVs they are local, "dd.MM.yyyy HH:mm:ss".

#include "history/TrackBuilder.h"

#include <QByteArray>
#include <QString>

namespace zemlar {

// title names the track and the document ("Объект 15").
QByteArray TrackGpx(const THistoryTrack &track, const QString &title);
QByteArray TrackKml(const THistoryTrack &track, const QString &title);

// "time;lat;lng;speed;ignition": a line per point of the buffers; the
// speed (km/h, 1 decimal) is that of the step from the point before (0 for
// the first), the ignition 1 or 0.
QString TrackPointsCsv(const THistoryTrack &track);

// "type;from;to;points;km": a line per segment, "Движение" or "Стоянка",
// the points it owns and its mileage (2 decimals).
QString TrackSegmentsCsv(const THistoryTrack &track);

} // namespace zemlar
