// zemlar-cli route run as a user runs it, over generated day files of the
// offline side's data folder: the stages as CSV, the filter's parameters,
// and the refusals.

#include "player/route/RouteCommand.h"
#include "store/PointDataFile.h"
#include "player/route/RouteFixture.h"

#include "common/TempEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include "tools/zemlar-cli/CliRun.h"

#include <QProcess>

namespace zemlar::test {
namespace {

using testkit::TCliRun;

TCliRun RunRoute(const QStringList &arguments)
{
    return testkit::RunCli(QStringList{"route"} + arguments);
}

// The day file of server 0, object 15 on that day of March 2012 in the
// offline side's data local folder.
void MakeDay(const QString &home, int day)
{
    const QString folder = home + "/Zemlar 2011 Expert/data/local/000-000015";
    QDir().mkpath(folder);
    const QString dat = folder + QStringLiteral("/%1.dat").arg(day);
    ASSERT_TRUE(WriteBytes(dat, EncodeDataFile(StopDriveStop(day))));
    TZemlarExpertObjectPointDataFile file;
    file.Import(dat, At(day, 0, 0, 0), 0, 15);
    file.SaveAs(folder, file.ObjectDate(), 0, 15);
    QFile::remove(dat);
}

TEST(ZemlarCliRoute, OfflineStagesAsCsv)
{
    testkit::TempXdg xdg;
    MakeDay(xdg.DataHome(), 6);
    const QStringList period{"--object", "15", "--from", "05.03.2012", "--to", "07.03.2012", "--offline"};
    const TCliRun run = RunRoute(period);
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, "id;kind;from;to;points;m;max_kmh;avg_kmh\n"
                       "0;Данные не поступали;06.03.2012 00:00:00;06.03.2012 08:00:00;0;0.00;0.000;0.000\n"
                       "1;Остановка;06.03.2012 08:00:00;06.03.2012 08:10:00;1;0.00;0.000;0.000\n"
                       "2;Движение;06.03.2012 08:10:10;06.03.2012 08:20:00;31;5338.86;32.033;32.576\n"
                       "3;Остановка;06.03.2012 08:20:10;06.03.2012 08:30:00;1;0.00;0.000;0.000\n"
                       "4;Данные не поступали;06.03.2012 08:30:00;06.03.2012 23:59:59;0;0.00;0.000;0.000\n");
    EXPECT_EQ(run.Err, "");
    QStringList caches;
    QDirIterator it(xdg.DataHome() + "/Zemlar 2011 Expert/report/PlayerOffline/Routes/000-000015", QDir::Files);
    while (it.hasNext())
        caches << it.next();
    EXPECT_EQ(caches.size(), 1);

    // Above the drive's speed nothing moves: one stop over the whole half hour.
    const TCliRun slow = RunRoute(period + QStringList{"--filter", "MinMoveSpeed=40", "--filter", "StageDurationMinSeconds=60"});
    ASSERT_EQ(slow.Code, 0) << slow.Err.toStdString();
    EXPECT_EQ(slow.Out.split('\n').value(2), "1;Остановка;06.03.2012 08:00:00;06.03.2012 08:30:00;1;0.00;0.000;0.000");
}

TEST(ZemlarCliRoute, Refusals)
{
    testkit::TempXdg xdg;
    const QStringList period{"--object", "15", "--from", "06.03.2012", "--to", "06.03.2012"};

    const TCliRun unknown = RunRoute(period + QStringList{"--offline", "--filter", "MinSpeed=5"});
    EXPECT_EQ(unknown.Code, 2);
    EXPECT_TRUE(unknown.Err.startsWith("Неизвестный параметр фильтра или его значение: \"MinSpeed=5\".\n"))
        << unknown.Err.toStdString();
    EXPECT_EQ(RunRoute(period + QStringList{"--offline", "--filter", "MaxSpeed=fast"}).Code, 2);

    const TCliRun none = RunRoute(period + QStringList{"--offline"});
    EXPECT_EQ(none.Code, 1);
    EXPECT_EQ(none.Err, "EZemlarExpertFilterBuilderRouteError: Файлы данных не найдены.\n");

    // Online the archive comes from the options file, which this data folder lacks.
    const TCliRun online = RunRoute(period);
    EXPECT_EQ(online.Code, 1);
    EXPECT_TRUE(online.Err.contains("Файл настроек не найден")) << online.Err.toStdString();
}

TEST(ZemlarCliRoute, FilterParametersByName)
{
    TZemlarExpertObjectFilter builtIn;
    builtIn.Defaults(0);
    EXPECT_EQ(builtIn.ParamsText(), BuiltInFilter().ParamsText());
    TZemlarExpertObjectFilter filter = builtIn;
    const QStringList values{"600", "120", "5.5", "150", "0", "1", "12.5", "15", "50", "30"};
    for (int i = 0; i < values.size(); ++i)
        EXPECT_TRUE(SetRouteFilterParameter(filter, RouteFilterParameterNames()[i], values[i])) << i;
    EXPECT_EQ(filter.ParamsText(), values.join(','));
    EXPECT_FALSE(SetRouteFilterParameter(filter, "IsStopEngineOff", "yes"));
    EXPECT_FALSE(SetRouteFilterParameter(filter, "Name", "x"));
}

} // namespace
} // namespace zemlar::test
