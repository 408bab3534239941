// zemlar-cli run as a user runs it, against the stand-in archive and on the
// files it left: the statistics CSV, the segments, the exports, and the
// refusals with their texts on stderr and their exit codes.

#include "common/ArchiveServer.h"
#include "common/TempEnv.h"
#include "common/WorkingDay.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/OptionsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include "tools/zemlar-cli/CliRun.h"

#include <QProcess>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

const QDate Day(2011, 4, 26);

using testkit::TCliRun;

// The rows of the working day (WorkingDay.h) with 9:00 to 18:00 and 8 l/100 km.
const QString WorkingDayCsv = QStringLiteral("type;from;to;km;fuel;avg_kmh;max_kmh\n"
                                             "Стоянка;26.04.2011 09:00:00;26.04.2011 10:00:00;0.00;0.000;0.0;0.0\n"
                                             "Движение;26.04.2011 10:00:00;26.04.2011 10:20:50;12.50;1.000;36.0;36.0\n"
                                             "Стоянка;26.04.2011 10:20:50;26.04.2011 11:00:00;0.00;0.000;0.0;0.0\n"
                                             "Длительность парковок;1 ч. 39 мин.\n"
                                             "Длительность движения;21 мин.\n");

class ZemlarCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive.AddDayFile(15, Day.addDays(-1), 10);
        WriteDataFile(archive.Root() + "/15/" + Day.toString("yyyyMMdd") + ".dat", WorkingDay(Day));
        ASSERT_TRUE(archive.Start());
        Configure(archive.Port());
    }

    QString AppFolder() const { return xdg.DataHome() + "/Zemlar 2011 Personal/"; }

    // Objects 12 and 15 (8 l/100 km), live mode, the archive on this port.
    void Configure(quint16 port)
    {
        TApplicationOptions o = GetDefaultOptions();
        o.DemoMode = false;
        o.ObjectAmount = 2;
        o.ObjectNumber[0] = 12;
        o.ObjectNumber[1] = 15;
        o.FuelConsumption[1] = 8;
        o.ServerIP = QStringLiteral("127.0.0.1");
        o.ArchivesServerPort = port;
        o.Login = o.Password = QStringLiteral("kvarnoplit");
        QDir().mkpath(AppFolder());
        TOptionsStore store(AppFolder() + "Zemlar_2011_Personal.ini");
        store.SaveOptionsToIniFile(o, true);
    }

    TCliRun Run(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", xdg.DataHome());
        env.insert("HOME", xdg.Path());
        return testkit::RunCli(arguments, env);
    }

    static QStringList Period(const QString &command)
    {
        return {command, "--object", "15", "--from", "26.04.2011", "--to", "26.04.2011"};
    }

    TempXdg xdg;
    ArchiveServer archive;
};

} // namespace

TEST_F(ZemlarCli, StatisticsFromTheArchiveThenFromTheFilesItLeft)
{
    const TCliRun first = Run(Period("stats"));
    EXPECT_EQ(first.Code, 0) << first.Err.toStdString();
    EXPECT_EQ(first.Out, WorkingDayCsv);
    EXPECT_EQ(first.Err, "");
    EXPECT_EQ(archive.Sent(), (QStringList{"_15_26.04.2011_26.04.2011", "15\\20110426.dat"}));
    EXPECT_TRUE(QFile::exists(AppFolder() + "DATA/15/20110426.dat"));

    // The day file is there: only the list travels.
    const TCliRun again = Run(Period("stats"));
    EXPECT_EQ(again.Out, WorkingDayCsv);
    EXPECT_EQ(archive.Sent(), (QStringList{"_15_26.04.2011_26.04.2011", "15\\20110426.dat",
                                           "_15_26.04.2011_26.04.2011"}));

    // Without the server: the same rows from the files present.
    archive.Stop();
    const TCliRun offline = Run(Period("stats") << "--offline");
    EXPECT_EQ(offline.Code, 0) << offline.Err.toStdString();
    EXPECT_EQ(offline.Out, WorkingDayCsv);

    // Other working hours and fuel; the stored ones stay.
    const TCliRun late = Run(Period("stats") << "--offline" << "--work-from" << "10:30" << "--work-to" << "17:00"
                                             << "--fuel" << "10");
    EXPECT_EQ(late.Code, 0) << late.Err.toStdString();
    EXPECT_EQ(late.Out, "type;from;to;km;fuel;avg_kmh;max_kmh\n"
                        "Стоянка;26.04.2011 10:30:00;26.04.2011 11:00:00;0.00;0.000;0.0;0.0\n"
                        "Длительность парковок;30 мин.\n"
                        "Длительность движения;0 мин.\n");
    TOptionsStore store(AppFolder() + "Zemlar_2011_Personal.ini");
    EXPECT_EQ(DateTimeText(store.GetStartWorkHour()), "01.01.2000 9:00:00");

    // The stored working hours are the default.
    store.SaveWorkHourFilter(EncodeDateTime(QDate(2000, 1, 1), QTime(10, 30)),
                             EncodeDateTime(QDate(2000, 1, 1), QTime(17, 0)));
    EXPECT_EQ(Run(Period("stats") << "--offline" << "--fuel" << "10").Out, late.Out);
}

TEST_F(ZemlarCli, SegmentsAndExports)
{
    const TCliRun track = Run(Period("track"));
    EXPECT_EQ(track.Code, 0) << track.Err.toStdString();
    EXPECT_EQ(track.Out, "type;from;to;points;km\n"
                         "Стоянка;26.04.2011 07:30:00;26.04.2011 10:00:00;1;0.00\n"
                         "Движение;26.04.2011 10:00:00;26.04.2011 10:20:50;1251;12.50\n"
                         "Стоянка;26.04.2011 10:20:50;26.04.2011 11:00:00;1;0.00\n");

    QTemporaryDir out;
    for (const QString format : {"gpx", "kml", "csv"}) {
        SCOPED_TRACE(format.toStdString());
        const QString file = out.filePath("track." + format);
        const TCliRun run = Run(Period("export") << "--offline" << "--format" << format << "-o" << file);
        EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(written.readAll());
        if (format == "csv") {
            const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
            ASSERT_EQ(lines.size(), 1 + 1253);
            EXPECT_EQ(lines[0].toStdString(), "time;lat;lng;speed;ignition");
            EXPECT_EQ(lines[1].toStdString(), "26.04.2011 07:30:00;55.7500000;37.6000000;0.0;1");
            EXPECT_TRUE(lines[2].startsWith("26.04.2011 10:00:00;55.7500000;37.6000000;0.0;")) << lines[2].toStdString();
            EXPECT_TRUE(lines[3].endsWith(";37.6000000;36.0;1")) << lines[3].toStdString();
            continue;
        }
        QProcess check;
        check.start("/usr/bin/python3", {ZEMLAR_SOURCE_DIR "/tests/history/check_track_xml.py", format, file});
        ASSERT_TRUE(check.waitForFinished(60000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
        EXPECT_EQ(text.count(format == "gpx" ? "<trkpt " : "<Placemark>"), format == "gpx" ? 1251 : 3);
    }
}

TEST_F(ZemlarCli, RefusalsGoToStderrWithAnExitCode)
{
    struct Case {
        QStringList arguments;
        int code;
        QString err;
    };
    const QString noDays = "Архивные данные за указанный период отсутствуют!\n";
    const std::vector<Case> cases{
        {{"stats", "--object", "15", "--from", "32.04.2011", "--to", "26.04.2011"},
         2,
         "Некорректная дата: \"32.04.2011\" (ожидается ДД.ММ.ГГГГ).\n"},
        {{"stats", "--object", "15", "--from", "27.04.2011", "--to", "26.04.2011"},
         2,
         "Начало периода 27.04.2011 позже его конца 26.04.2011.\n"},
        {Period("stats") << "--work-from" << "25:00", 2, "Некорректное время: \"25:00\" (ожидается Ч:ММ).\n"},
        {Period("export") << "--format" << "shp" << "-o" << "x", 2, "Неизвестный формат: \"shp\" (gpx, kml или csv).\n"},
        {Period("export") << "--format" << "gpx", 2, "Не задан параметр --output.\n"},
        {Period("track") << "--fuel" << "3", 2, "Лишний аргумент: \"--fuel\". Справка: --help\n"},
        {Period("draw"), 2, "Неизвестная команда: \"draw\". Справка: --help\n"},
        {{"stats", "--from", "26.04.2011", "--to", "26.04.2011"}, 2, "Не задан параметр --object.\n"},
        {{"stats", "--object", "99", "--from", "26.04.2011", "--to", "26.04.2011"},
         1,
         "Объект 99 отсутствует в настройках приложения.\n"},
        {{"stats", "--object", "15", "--from", "01.05.2011", "--to", "02.05.2011"}, 1, noDays},
        {{"stats", "--object", "15", "--from", "01.05.2011", "--to", "02.05.2011", "--offline"}, 1, noDays},
        {{"stats", "--object", "12", "--from", "26.04.2011", "--to", "26.04.2011"}, 1, noDays},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TCliRun run = Run(c.arguments);
        EXPECT_EQ(run.Code, c.code);
        EXPECT_EQ(run.Err, c.err);
        EXPECT_EQ(run.Out, "");
    }

    // The archive gone.
    archive.Stop();
    const TCliRun unreachable = Run(Period("stats"));
    EXPECT_EQ(unreachable.Code, 1);
    EXPECT_EQ(unreachable.Err, "Попыка соединения с сервером архивных данных потерпела неудачу. Повторите попытку "
                               "позже!\n");

    const TCliRun help = Run({"--help"});
    EXPECT_EQ(help.Code, 0);
    EXPECT_TRUE(help.Out.contains("zemlar-cli stats  --object N --from ДД.ММ.ГГГГ")) << help.Out.toStdString();
    EXPECT_TRUE(help.Out.contains(AppFolder() + "Zemlar_2011_Personal.ini")) << help.Out.toStdString();

    QFile::remove(AppFolder() + "Zemlar_2011_Personal.ini");
    const TCliRun noOptions = Run(Period("stats"));
    EXPECT_EQ(noOptions.Code, 1);
    EXPECT_EQ(noOptions.Err, "Файл настроек не найден: " + AppFolder() + "Zemlar_2011_Personal.ini\n");
}
