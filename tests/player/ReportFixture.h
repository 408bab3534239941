#pragma once
// Day files of ignition runs for the report tests: points every 2 s with
// the ignition on or off, written as the program's day files (server 0)
// into a data local folder.

#include "history/HistoryFiles.h"
#include "player/report/ReportDiscreteSensors.h"
#include "store/PointDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zemlar::test {

inline QDate ReportDay(int day) { return QDate(2012, 3, day); }

inline TDateTime ReportAt(int day, const QTime &time) { return EncodeDateTime(ReportDay(day), time); }

// A short status block: ignition on or off, the point valid.
inline QByteArray IgnitionStatus(bool on)
{
    QByteArray block(12, '\0');
    block[4] = char(on ? 0x08 : 0x00);
    block[7] = char(0x02);
    block[8] = char(0x80);
    block[10] = char(200);
    return block;
}

struct TRun {
    QTime From;
    QTime To; // inclusive
    bool On;
};

// Points every 2 s over each run.
inline std::vector<TDataFileRecord> RunRecords(const QDate &day, const std::vector<TRun> &runs)
{
    std::vector<TDataFileRecord> records;
    for (const TRun &run : runs)
        for (QTime t = run.From; t.isValid() && t <= run.To; t = t.addSecs(2)) {
            records.push_back({EncodeDateTime(day, t), 51.65L * 60, 39.26L * 60, IgnitionStatus(run.On)});
            if (t.addSecs(2) < t)
                break;
        }
    return records;
}
inline std::vector<TDataFileRecord> RunRecords(int day, const std::vector<TRun> &runs)
{
    return RunRecords(ReportDay(day), runs);
}

// Writes the day file of object (server 0) for that day into
// dataLocal/000-<object>/; the points carry pointObject (the object when 0).
inline QString WriteReportDay(const QString &dataLocal, int object, const QDate &day,
                              const std::vector<TDataFileRecord> &records, int pointObject = 0)
{
    QTemporaryDir temp;
    const QString dat = temp.path() + QStringLiteral("/day.dat");
    WriteDataFile(dat, records);
    const TDateTime date = EncodeDateTime(day, QTime(0, 0));
    TZemlarExpertObjectPointDataFile file;
    file.Import(dat, date, 0, pointObject ? pointObject : object);
    const QString folder = dataLocal + QString::asprintf("000-%.6d", object);
    QDir().mkpath(folder);
    return file.SaveAs(folder, date, 0, object);
}
inline QString WriteReportDay(const QString &dataLocal, int object, int day,
                              const std::vector<TDataFileRecord> &records, int pointObject = 0)
{
    return WriteReportDay(dataLocal, object, ReportDay(day), records, pointObject);
}

} // namespace zemlar::test
