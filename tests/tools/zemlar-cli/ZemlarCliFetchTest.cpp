// "zemlar-cli fetch" run as a user runs it against the stand-in archive:
// the window's log on stdout, the day files where the client keeps them,
// the logons per mode, an error and Ctrl+C with their exit codes.

#include "common/FileTree.h"
#include "common/ArchiveServer.h"
#include "common/TempEnv.h"
#include "monitor/ApplicationOptions.h"
#include "monitor/OptionsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include "tools/zemlar-cli/CliRun.h"

#include <QProcess>

#include <csignal>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {


class ZemlarCliFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two objects over three days give six day files in the archive.
        for (int object : {145, 146})
            for (int d = 6; d <= 8; ++d)
                archive.AddDayFile(object, QDate(2012, 3, d), 100 + d);
    }
    // Writes the options the CLI reads, pointed at the local archive's port; the password
    // parameter lets a test log on with a wrong one.
    void Configure(const QString &password = "kvarnoplit")
    {
        TApplicationOptions o = GetDefaultOptions();
        o.DemoMode = false;
        o.ServerIP = QStringLiteral("127.0.0.1");
        o.ArchivesServerPort = archive.Port();
        o.Login = QStringLiteral("kvarnoplit");
        o.Password = password;
        const QString folder = xdg.DataHome() + "/Zemlar 2011 Personal/";
        QDir().mkpath(folder);
        TOptionsStore store(folder + "Zemlar_2011_Personal.ini");
        store.SaveOptionsToIniFile(o, true);
    }
    // Imported day files are expected under this folder, in a subfolder for each object.
    QString LocalDir() const { return xdg.DataHome() + "/Zemlar 2011 Expert/data/local/"; }

    void Start(QProcess &process, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_HOME and HOME both point into the temporary tree, so the CLI reads the options
        // Configure wrote and writes only under it.
        env.insert("XDG_DATA_HOME", xdg.DataHome());
        env.insert("HOME", xdg.Path());
        process.setProcessEnvironment(env);
        process.start(testkit::CliProgram, QStringList{"fetch"} + arguments);
    }
    // As in TCliRun, -1 means no finish within a minute and -2 an abnormal exit.
    int Run(const QStringList &arguments, QString &out)
    {
        QProcess process;
        Start(process, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        out = QString::fromUtf8(process.readAllStandardOutput());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    static QStringList FilesUnder(const QString &folder) { return testkit::FilesUnder(folder, QDir::Files); }

    TempXdg xdg;
    ArchiveServer archive;
};

const QStringList Period = {"--objects", "145,146", "--from", "01.03.2012", "--to", "31.03.2012"};

} // namespace

TEST_F(ZemlarCliFetch, FetchesImportsAndThenFindsNothingNew)
{
    ASSERT_TRUE(archive.Start());
    Configure();
    QString out;
    // Three loaders and reconnect mode; the logon count checked below depends on this mode.
    ASSERT_EQ(Run(Period + QStringList{"--threads", "3", "--mode", "reconnect"}, out), 0) << out.toStdString();
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines.mid(0, 3), QStringList({"Построение списка файлов на загрузку...",
                                            "Запрос для объекта 0-145 [1/2]...",
                                            "Файл списка (объект 0-145) загружен успешно."}));
    EXPECT_TRUE(lines.contains("Всего файлов на загрузку: 6"));
    EXPECT_TRUE(lines.contains("Количество загрузчиков: 3"));
    EXPECT_TRUE(lines.contains("Файл 146\\20120308.dat импортирован успешно."));
    // The success message is the next-to-last line.
    EXPECT_EQ(lines.at(lines.size() - 2), "Процесс успешно завершен.");
    // Six files: two objects times three days.
    EXPECT_EQ(FilesUnder(LocalDir()).size(), 6);
    EXPECT_TRUE(QFile::exists(LocalDir() + "000-000145/000-000145-20120306.mdat"));
    // Every file over a connection and logon of its own, the two lists too.
    EXPECT_EQ(archive.Transfers("login", 8).size(), 8);

    // The second run uses no mode or thread options and finds all six days already imported.
    ASSERT_EQ(Run(Period, out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("\nСписок файлов пуст, загрузка не требуется.\n")) << out.toStdString();
}

TEST_F(ZemlarCliFetch, ErrorAndCancelEndWithOne)
{
    ASSERT_TRUE(archive.Start({"--rate", "20000"}));
    archive.AddDayFile(145, QDate(2012, 3, 9), 8000, true);
    Configure("wrong-secret");
    QString out;
    // A failed logon ends with code 1, and the log quotes the server reply beginning with 530.
    EXPECT_EQ(Run(Period, out), 1);
    EXPECT_TRUE(out.contains("Ошибка авторизации на сервере (\"530")) << out.toStdString();
    // The password must not be echoed into the log.
    EXPECT_FALSE(out.contains("wrong-secret"));

    Configure();
    QProcess process;
    Start(process, Period);
    QString seen;
    // Output is read until the download stage begins, or until 10 seconds pass with no output;
    // then the process gets SIGINT.
    while (!seen.contains("Загрузка файлов...") && process.waitForReadyRead(10000))
        seen += QString::fromUtf8(process.readAllStandardOutput());
    ::kill(pid_t(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(10000));
    seen += QString::fromUtf8(process.readAllStandardOutput());
    // The CLI must handle SIGINT and exit on its own with code 1, not die by the signal.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(seen.endsWith("Процесс прерван пользователем.\n")) << seen.toStdString();
    // An interrupted download must leave no .part file under the server folder.
    for (const QString &name : FilesUnder(xdg.DataHome() + "/Zemlar 2011 Expert/data/server/"))
        EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
}
