// zemlar-cli sensors, run as a program over generated day files.

#include "common/TempEnv.h"
#include "monitor/OptionsStore.h"
#include "player/ReportFixture.h"

#include "tools/zemlar-cli/CliRun.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zemlar {
namespace {

using testkit::TCliRun;

class ZemlarCliSensors : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteReportDay(DataLocal(), 145, 6,
                             test::RunRecords(6, {{QTime(8, 0), QTime(9, 30), true},
                                                  {QTime(9, 30, 2), QTime(10, 0), false}}));
    }
    QString DataLocal() const { return xdg.DataHome() + QStringLiteral("/Zemlar 2011 Expert/data/local/"); }

    TCliRun Run(const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", xdg.DataHome());
        env.insert("HOME", xdg.Path());
        return testkit::RunCli(QStringList{"sensors"} + arguments, env);
    }

    static QStringList Request(const QStringList &more = {})
    {
        return QStringList{"--objects", "145", "--from", "06.03.2012", "--to", "06.03.2012", "--sensor",
                           "opvEngineSensor"} +
               more;
    }

    testkit::TempXdg xdg;
};

TEST_F(ZemlarCliSensors, PrintsTheDetailLevelAsText)
{
    const TCliRun run = Run(Request({"--offline", "--factor", "10", "--state", "Включено"}));
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QStringLiteral("№ п/п\tСервер\tОбъект\tДатчик\tДата\tНачало\tОкончание\tДлительность, с\t"
                                      "Расчетный параметр\r\n"
                                      "1\t0\t145\tВключено\t06.03.2012\t8:00:00\t9:30:00\t5400\t15.000\r\n"
                                      "2\t0\t145\tВыключено\t06.03.2012\t9:30:02\t10:00:00\t1798\t0.000\r\n"));
    EXPECT_EQ(run.Err, QString());

    // The "off" state, and a minimum that drops the "off" interval.
    const TCliRun off = Run(Request({"--offline", "--state", "Выключено", "--min", "1800", "--factor", "2"}));
    EXPECT_EQ(off.Code, 0) << off.Err.toStdString();
    EXPECT_EQ(off.Out.split("\r\n").value(1), "1\t0\t145\tВключено\t06.03.2012\t8:00:00\t9:30:00\t5400\t0.000");
    EXPECT_EQ(off.Out.count("\r\n"), 2);
}

TEST_F(ZemlarCliSensors, WritesEveryLevelToAFile)
{
    const QString file = xdg.Path() + QStringLiteral("/report.html");
    const TCliRun run = Run(Request({"--offline", "--format", "html", "-o", file}));
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QString());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(in.readAll());
    for (const char *title : {"Детально", "Суммарно (по суткам)", "Суммарно (по месяцам)", "Суммарно (по годам)"})
        EXPECT_TRUE(html.contains(QStringLiteral("<h2>") + QString::fromUtf8(title) + QStringLiteral("</h2>")))
            << title;
}

TEST_F(ZemlarCliSensors, ErrorsGoToStderrWithTheProgramsTexts)
{
    struct TCase {
        QStringList Arguments;
        int Code;
        QString Err;
    };
    const std::vector<TCase> cases{
        {Request({"--offline", "--state", "Не выбрано"}), 1,
         "Состояние датчика для вычисления расчетного параметра некорректно.\n"},
        {QStringList{"--objects", "146", "--from", "06.03.2012", "--to", "06.03.2012", "--sensor", "opvExtOut1",
                     "--offline"},
         1, "Файлы данных не найдены.\n"},
        {Request({"--offline", "--sensor", "opvRelay1"}), 2, "Неизвестный датчик: \"opvRelay1\".\n"},
        {Request({"--offline", "--format", "pdf", "-o", "x.pdf"}), 2,
         "Неизвестный формат: \"pdf\" (xlsx, html, xml или txt).\n"},
        {Request({"--offline", "--join", "abc"}), 2, "Некорректное значение --join: \"abc\".\n"},
        {Request(), 1, "Файл настроек не найден: " + DefaultIniFileName() + "\n"},
    };
    for (const TCase &c : cases) {
        const TCliRun run = Run(c.Arguments);
        EXPECT_EQ(run.Code, c.Code) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Err, c.Err) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(run.Out, QString());
    }

    // With the options file, online use fetches from its archive: here a
    // closed loopback port, so the download fails and says so.
    QDir().mkpath(QFileInfo(DefaultIniFileName()).path());
    TOptionsStore store(DefaultIniFileName());
    TApplicationOptions options = GetDefaultOptions();
    options.ServerIP = QStringLiteral("127.0.0.1");
    options.ArchivesServerPort = 1;
    store.SaveOptionsToIniFile(options, true);
    store.Flush();
    const TCliRun online = Run(Request());
    EXPECT_EQ(online.Code, 1);
    EXPECT_TRUE(online.Err.contains("Ошибка загрузки данных с сервера.\r\n")) << online.Err.toStdString();
    EXPECT_FALSE(online.Err.contains("недоступна в этой версии")) << online.Err.toStdString();
    EXPECT_EQ(online.Out, QString());
}

} // namespace
} // namespace zemlar
