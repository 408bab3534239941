// zemlar-cli's day file commands run as a user runs them: a history data
// file made into a day file and the day file shown, and the refusals with
// their texts on stderr and their exit codes.

#include "history/HistoryFiles.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include "tools/zemlar-cli/CliRun.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace zemlar;

namespace {

using testkit::RunCli;
using testkit::TCliRun;

// All records and day arguments in these tests fall on 6 March 2012.
TDateTime At(int hour, int minute, int second)
{
    return EncodeDateTime(QDate(2012, 3, 6), QTime(hour, minute, second));
}

TEST(ZemlarCliDayFiles, ImportDatThenMdat)
{
    QTemporaryDir dir;
    // Only byte 4 is set, to 0x08. The record carrying this block lists ignition 1; the record
    // with the all-zero block lists 0.
    QByteArray ignition(12, '\0');
    ignition[4] = char(0x08);
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    // The records are out of time order, and the listing comes out sorted. The last one falls on 7
    // March and is left out, so the count is 2.
    WriteDataFile(dat, {{At(10, 0, 10), 51.75L * 60, 39.25L * 60, QByteArray(12, '\0')},
                        {At(10, 0, 0), 51.7L * 60, 39.2L * 60, ignition},
                        {At(23, 59, 59) + 1, 50.0L * 60, 39.0L * 60, ignition}}); // the next day
    const TCliRun imported = RunCli({QStringLiteral("import-dat"), dat, QStringLiteral("--object"), QStringLiteral("145"),
                                  QStringLiteral("--day"), QStringLiteral("06.03.2012"), QStringLiteral("--server"),
                                  QStringLiteral("1"), QStringLiteral("-o"), dir.path()});
    ASSERT_EQ(imported.Code, 0) << imported.Err.toStdString();
    const QString mdat = dir.filePath(QStringLiteral("001-000145-20120306.mdat"));
    // The output name is built from server, object and day, and its full path is the only line on
    // stdout.
    EXPECT_EQ(imported.Out.trimmed(), mdat);

    const TCliRun shown = RunCli({QStringLiteral("mdat"), mdat});
    ASSERT_EQ(shown.Code, 0) << shown.Err.toStdString();
    QFile source(dat);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    // Size and upper-case MD5 are computed here from the .dat the test wrote, so the expected text
    // follows the file's real bytes.
    EXPECT_EQ(shown.Out, QStringLiteral("day: 2012-03-06\nserver: 1\nobject: 145\ncount: 2\n"
                                        "first: 06.03.2012 10:00:00\nlast: 06.03.2012 10:00:10\n"
                                        "source: %1\nsize: %2\nmd5: %3\n"
                                        "time;lat;lng;speed;ignition\n"
                                        "06.03.2012 10:00:00;51.7;39.2;0;1\n"
                                        "06.03.2012 10:00:10;51.75;39.25;0;0\n")
                             .arg(dat)
                             .arg(bytes.size())
                             .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper())));
    EXPECT_TRUE(shown.Err.isEmpty());
}

TEST(ZemlarCliDayFiles, RefusalsGoToStderrWithAnExitCode)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    WriteDataFile(dat, {{At(10, 0, 0), 51.7L * 60, 39.2L * 60, QByteArray(12, '\0')}});
    const QStringList import{QStringLiteral("import-dat"), dat, QStringLiteral("--object"), QStringLiteral("145"),
                             QStringLiteral("--day")};
    // Argument errors end with code 2 and file errors with code 1. The first case omits --server,
    // and the expected name begins with 000, so the server number in the name comes from the
    // options. For a missing day file only the opening of the message is checked.
    const struct {
        QStringList Arguments;
        int Code;
        const char *Err;
    } cases[] = {
        {import + QStringList{"06.03.2012", "-o", dir.filePath("elsewhere.mdat")}, 2,
         "Имя файла некорректно (ожидается 000-000145-20120306.mdat).\n"},
        {import + QStringList{"30.02.2012", "-o", dir.path()}, 2, "Параметр некорректен (дата объекта).\n"},
        {{"mdat", dir.filePath("001-000145-20120307.mdat")}, 1, nullptr},
        {{"mdat", dat}, 1, "Имя файла некорректно (расширение).\n"},
    };
    for (const auto &c : cases) {
        const TCliRun run = RunCli(c.Arguments);
        EXPECT_EQ(run.Code, c.Code) << c.Arguments.join(' ').toStdString();
        if (c.Err)
            EXPECT_EQ(run.Err, QString::fromUtf8(c.Err));
        else
            EXPECT_TRUE(run.Err.startsWith(QStringLiteral("Ошибка открытия файла данных. "))) << run.Err.toStdString();
        // A refusal writes nothing to stdout.
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // No refusal leaves a file behind: the folder still holds only the source .dat.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("20120306.dat")});
}

} // namespace
