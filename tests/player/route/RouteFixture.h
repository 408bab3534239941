#pragma once
// Generated days of one object for route building: history records made
// into day files ("mdat") under a data local folder.

#include "player/route/RouteBuilder.h"
#include "store/PointFixture.h"

#include <QDir>
#include <QTemporaryDir>

namespace zemlar::test {

inline TZemlarExpertObjectHandle RouteObject()
{
    return TZemlarExpertObjectHandle{0, 1, 145};
}

// The built-in filter (filter 0 of a new database).
inline TZemlarExpertObjectFilter BuiltInFilter()
{
    TZemlarExpertObjectFilter filter;
    filter.BetweenPointMaxSeconds = 300;
    filter.StageDurationMinSeconds = 180;
    filter.MinMoveSpeed = 10.0;
    filter.MaxSpeed = 200.0;
    filter.IsStopEngineOff = true;
    filter.IsStopByBoardVoltage = false;
    filter.MinBoardVoltage = 13.2;
    filter.MaxSmoothAzimuthDelta = 10;
    filter.MaxSmoothRadius = 100;
    filter.MaxPointFromPointDistance = 20;
    return filter;
}

inline constexpr double Lat0 = 51.0;
inline constexpr double Lng0 = 39.0;
inline constexpr double LatStep = 0.0008;

// One point every 10 s: a stop 08:00:00–08:10:00, a northward drive
// 08:10:10–08:20:00 of LatStep a step, a stop 08:20:10–08:30:00;
// ignition off, on, off.
inline std::vector<TDataFileRecord> StopDriveStop(int day)
{
    std::vector<TDataFileRecord> records;
    const auto at = [day](int seconds) { return At(day, 0, 0, 0) + seconds / 86400.0; };
    const int start = 8 * 3600;
    for (int s = 0; s <= 600; s += 10)
        records.push_back(Record(at(start + s), Lat0, Lng0, StatusBlock(false)));
    for (int k = 1; k <= 60; ++k)
        records.push_back(Record(at(start + 600 + 10 * k), Lat0 + LatStep * k, Lng0, StatusBlock(true)));
    for (int s = 1210; s <= 1800; s += 10)
        records.push_back(Record(at(start + s), Lat0 + LatStep * 60, Lng0, StatusBlock(false)));
    return records;
}

// Folders of one test: day files and the route cache.
class RouteFolders {
public:
    RouteFolders() { QDir().mkpath(LocalObjectDir()); }
    TZemlarExpertRouteFolders Folders() const { return {FDir.path() + "/local/", FDir.path() + "/report/"}; }
    QString LocalObjectDir() const { return FDir.path() + "/local/" + RouteObject().ToText(); }
    QString Path() const { return FDir.path(); }

    // The day file of the records for that day of March 2012.
    QString MakeDay(int day, const std::vector<TDataFileRecord> &records) const
    {
        const QString dat = FDir.path() + QStringLiteral("/%1.dat").arg(day);
        EXPECT_TRUE(WriteBytes(dat, EncodeDataFile(records)));
        TZemlarExpertObjectPointDataFile file;
        file.Import(dat, At(day, 0, 0, 0), RouteObject().ServerID, RouteObject().ObjectNumber);
        return file.SaveAs(LocalObjectDir(), file.ObjectDate(), RouteObject().ServerID, RouteObject().ObjectNumber);
    }

private:
    QTemporaryDir FDir;
};

// The day's point table as the day file holds it.
inline TZemlarExpertObjectPointArray DayPoints(const QString &fileName)
{
    TZemlarExpertObjectPointDataFile file;
    file.Open(fileName, true);
    return file.DataSet()->ToArray();
}

} // namespace zemlar::test
