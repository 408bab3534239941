#pragma once
// The day file of a working morning, for the statistics window and the
// command-line tool: parked from 7:30 to 10:00 (a point every 10 s), a
// drive due north at 36 km/h (a point every second, 10 m apart) until
// 10:20:50, 12.5 km in all, then parked again until 11:00 at the end of
// the drive. With working hours 9:00 to 18:00 the statistics are
//   Стоянка  9:00:00  10:00:00  60 min
//   Движение 10:00:00 10:20:50  21 min  12.50 km  36.0 km/h
//   Стоянка  10:20:50 11:00:00  39 min

#include "history/HistoryFiles.h"

#include <QDate>

#include <vector>

namespace zemlar::testkit {

inline std::vector<TDataFileRecord> WorkingDay(const QDate &date)
{
    std::vector<TDataFileRecord> records;
    TGeoCoords place{55.75L, 37.60L};
    const auto add = [&](const QTime &time) {
        TDataFileRecord r;
        r.DT = EncodeDateTime(date, time);
        r.LatitudeMinutes = place.Latitude * 60;
        r.LongitudeMinutes = place.Longitude * 60;
        r.Status = QByteArray(12, '\0');
        r.Status[4] = char(8);
        records.push_back(r);
    };
    for (QTime t(7, 30); t <= QTime(10, 0); t = t.addSecs(10))
        add(t);
    for (int s = 1; s <= 1250; ++s) {
        // 10 m further north as CoordsDistance measures it.
        TGeoCoords to = place;
        long double step = 10 / 111000.0L;
        for (int i = 0; i < 4; ++i) {
            to.Latitude = place.Latitude + step;
            step *= 10 / CoordsDistance(place, to);
        }
        place.Latitude += step;
        add(QTime(10, 0).addSecs(s));
    }
    for (QTime t(10, 21); t <= QTime(11, 0); t = t.addSecs(10))
        add(t);
    return records;
}

} // namespace zemlar::testkit
