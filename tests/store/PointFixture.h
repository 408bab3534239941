#pragma once
// History data file images and day files for the point table tests.

#include "history/HistoryFiles.h"
#include "store/PointDataFile.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>

namespace zemlar::test {

inline TDateTime At(int day, int hour, int minute, int second, int msec = 0)
{
    return EncodeDateTime(QDate(2012, 3, day), QTime(hour, minute, second, msec));
}

// A 12-byte short status block: ignition on when asked, voltage 14.2879 V,
// temperature 13.32 °C.
inline QByteArray StatusBlock(bool ignition)
{
    QByteArray block(12, '\0');
    block[4] = char(ignition ? 0x08 : 0x00);
    block[7] = char(0x02);
    block[8] = char(0x80);
    block[10] = char(200);
    return block;
}

inline TDataFileRecord Record(TDateTime time, double lat, double lng, const QByteArray &status = StatusBlock(true))
{
    return TDataFileRecord{time, (long double)lat * 60, (long double)lng * 60, status};
}

inline bool WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// "ClassName: message" of what the call raises; empty when nothing.
inline QString Raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const EException &e) {
        return e.Describe();
    }
    return QString();
}

// Writes a day file of the records for day (of March 2012), server 1 and
// object 145 into folder; returns its full name.
inline QString MakeDayFile(const QString &folder, int day, const std::vector<TDataFileRecord> &records)
{
    const QString dat = folder + QStringLiteral("/%1.dat").arg(day);
    EXPECT_TRUE(WriteBytes(dat, EncodeDataFile(records)));
    TZemlarExpertObjectPointDataFile file;
    file.Import(dat, At(day, 0, 0, 0), 1, 145);
    return file.SaveAs(folder, file.ObjectDate(), 1, 145);
}

} // namespace zemlar::test
