#include "StandinArchive.h"

#include "history/HistoryFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

using namespace zemlar;
using namespace zemlar::standin;

namespace {

constexpr double Second = 1.0 / 86400;

qint64 SecondOf(TDateTime value)
{
    return std::llround(value * 86400);
}

} // namespace

// The archive's day files and the live records of the same object give the
// same position for the same second, however the live records are spaced.
TEST(StandinArchiveTest, DayFilesAgreeWithTheLiveRoute)
{
    TConfig config;
    config.ArchiveDays = 2;
    const QDateTime now(QDate(2026, 5, 7), QTime(0, 20));
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WriteArchive(config, dir.path(), now, error)) << error.toStdString();
    EXPECT_EQ(ArchiveObjects(config), (QList<int>{12, 15, 20}));

    for (int object : ArchiveObjects(config)) {
        const QDir folder(dir.filePath(QString::number(object)));
        ASSERT_EQ(folder.entryList(QDir::Files), (QStringList{"20260506.dat", "20260507.dat"}));
        THistoryCoordStamp stamps, today;
        THistoryObjectStatus statuses;
        ReadDataFile(folder.filePath("20260506.dat"), stamps, statuses);
        ReadDataFile(folder.filePath("20260507.dat"), today, statuses);
        ASSERT_FALSE(stamps.empty());
        ASSERT_FALSE(today.empty());
        EXPECT_EQ(SecondOf(stamps.front().DT), SecondOf(RouteStart(now, 2)));
        EXPECT_LE(SecondOf(today.back().DT), SecondOf(QDateTimeToDateTime(now)));
        EXPECT_TRUE(statuses.back().DataIsValid);

        std::map<qint64, TGeoCoords> archived;
        for (const TCoordStamp &s : stamps)
            archived[SecondOf(s.DT)] = s.GeoCoords;

        TStandinRoute live = ObjectRoute(config, object);
        live.Start(RouteStart(now, 2));
        int compared = 0;
        TDateTime t = RouteStart(now, 2);
        for (int i = 0; i < 2000; ++i) {
            t += (1 + i % 3) * Second;
            const TObjectDataBuild record = live.Next(t);
            if (record.Points.isEmpty())
                continue;
            const auto at = archived.find(SecondOf(t));
            if (at == archived.end())
                continue;
            EXPECT_NEAR(double(record.Points.last().Latitude), double(at->second.Latitude), 1e-9);
            EXPECT_NEAR(double(record.Points.last().Longitude), double(at->second.Longitude), 1e-9);
            ++compared;
        }
        EXPECT_GT(compared, 300) << object;
    }
}

TEST(StandinArchiveTest, CommandLine)
{
    TConfig config;
    QString error;
    ASSERT_EQ(ParseCommandLine({"zemlar-server"}, config, error), TCommandLineResult::Run);
    EXPECT_EQ(config.ArchiveDays, 7);
    EXPECT_TRUE(config.ArchiveFolder.isEmpty());

    ASSERT_EQ(ParseCommandLine({"zemlar-server", "--write-archive", "/tmp/a", "--archive-days", "3"}, config, error),
              TCommandLineResult::Run);
    EXPECT_EQ(config.ArchiveFolder, "/tmp/a");
    EXPECT_EQ(config.ArchiveDays, 3);

    TConfig other;
    EXPECT_EQ(ParseCommandLine({"zemlar-server", "--write-archive", "/tmp/a", "--archive-days", "0"}, other, error),
              TCommandLineResult::Error);
    EXPECT_EQ(ParseCommandLine({"zemlar-server", "--archive-days", "61"}, other, error), TCommandLineResult::Error);
}
