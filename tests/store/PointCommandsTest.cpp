/*
 * Tests the day-file commands in two ways: in-process through Call, which collects their output
 * and error text in strings, and as the separate program named by ZEMLAR_POINTS_CLI, run through
 * QProcess. Each test writes a history .dat file built by the fixture into a temporary folder,
 * imports it into a .mdat day file, and then prints that file with the mdat command. The
 * expectations show the stream rules: a successful import prints only the written path, and errors
 * go to the error stream while the output stays empty. They also show the status codes: 0 on
 * success, 1 for a missing or misnamed file, and 2 for wrong arguments.
 */
#include "PointFixture.h"

#include "store/PointFileCommands.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Result of one in-process command run: the value it returned and everything it wrote to each
// stream.
struct CommandRun {
    int Status = 0;
    QString Out, Err;
};

// Runs a command function with text streams that write into the result's strings. Both streams are
// flushed before returning because QTextStream buffers, so Out and Err could otherwise still lack
// the last text.
CommandRun Call(int (*command)(const QStringList &, QTextStream &, QTextStream &), const QStringList &args)
{
    CommandRun run;
    QTextStream out(&run.Out), err(&run.Err);
    run.Status = command(args, out, err);
    out.flush();
    err.flush();
    return run;
}

// Three records handed to EncodeDataFile out of time order; the third carries a one-byte status
// block. The mdat listing below shows the count of all three, but only the earliest and latest
// point as rows.
const std::vector<TDataFileRecord> Records = {
    Record(At(6, 10, 0, 0), 51.7, 39.2, StatusBlock(true)),
    Record(At(6, 10, 0, 10), 51.75, 39.25, StatusBlock(false)),
    Record(At(6, 9, 59, 58), 51.6, 39.1, QByteArray(1, '\0')),
};

TEST(PointCommands, ImportDatThenMdatShowsHeaderAndEndPoints)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    const QByteArray bytes = EncodeDataFile(Records);
    ASSERT_TRUE(WriteBytes(dat, bytes));
    // The output name holds server 3, object 145 and the day, matching the --server, --object and
    // --day arguments; the evil.mdat case in the next test shows that a name that does not match
    // is refused.
    const QString mdat = dir.filePath(QStringLiteral("003-000145-20120306.mdat"));

    const CommandRun imported = Call(RunImportDatCommand, {dat, QStringLiteral("--object"), QStringLiteral("145"),
                                                    QStringLiteral("--day"), QStringLiteral("06.03.2012"),
                                                    QStringLiteral("--server"), QStringLiteral("3"),
                                                    QStringLiteral("-o"), mdat});
    ASSERT_EQ(imported.Status, 0) << imported.Err.toStdString();
    // Import prints the written path with native separators, followed by a line end that trimmed()
    // drops.
    EXPECT_EQ(imported.Out.trimmed(), QDir::toNativeSeparators(mdat));

    const CommandRun shown = Call(RunMdatCommand, {mdat});
    ASSERT_EQ(shown.Status, 0) << shown.Err.toStdString();
    // Header fields come in a fixed order, then a semicolon-separated table of the 09:59:58 and
    // 10:00:10 points only. The 09:59:58 row has an empty ignition column, from its one-byte
    // status block, while StatusBlock(false) gives 0. source is the .dat path, and size and md5
    // are of its bytes.
    EXPECT_EQ(shown.Out, QStringLiteral("day: 2012-03-06\nserver: 3\nobject: 145\ncount: 3\n"
                                        "first: 06.03.2012 09:59:58\nlast: 06.03.2012 10:00:10\n"
                                        "source: %1\nsize: %2\nmd5: %3\n"
                                        "time;lat;lng;speed;ignition\n"
                                        "06.03.2012 09:59:58;51.6;39.1;0;\n"
                                        "06.03.2012 10:00:10;51.75;39.25;0;0\n")
                             .arg(dat)
                             .arg(bytes.size())
                             .arg(MD5HexText(bytes)));
    EXPECT_TRUE(shown.Err.isEmpty());
}

TEST(PointCommands, ErrorsGoToStderrWithNonZeroStatus)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    ASSERT_TRUE(WriteBytes(dat, EncodeDataFile(Records)));
    const QStringList common{dat, QStringLiteral("--object"), QStringLiteral("145"), QStringLiteral("--day"),
                             QStringLiteral("06.03.2012"), QStringLiteral("-o")};
    // Import arguments that must be refused before anything is written. The first gives an -o name
    // that differs from the expected 000-000145-20120306.mdat, since the server is 0 without
    // --server. The second gives an object number above 100000, and the third a day that does not
    // exist.
    const struct {
        QStringList Args;
        const char *Error;
    } importCases[] = {
        {common + QStringList{dir.filePath(QStringLiteral("evil.mdat"))}, "Имя файла некорректно (ожидается 000-000145-20120306.mdat)."},
        {QStringList{dat, QStringLiteral("--object"), QStringLiteral("100001"), QStringLiteral("--day"),
                     QStringLiteral("06.03.2012"), QStringLiteral("-o"), dir.path()},
         "Параметр некорректен (номер объекта)."},
        {QStringList{dat, QStringLiteral("--object"), QStringLiteral("145"), QStringLiteral("--day"),
                     QStringLiteral("31.02.2012"), QStringLiteral("-o"), dir.path()},
         "Параметр некорректен (дата объекта)."},
    };
    // Each refusal gives a non-zero status, exactly the expected message on the error stream, and
    // nothing on the output stream.
    for (const auto &c : importCases) {
        const CommandRun run = Call(RunImportDatCommand, c.Args);
        EXPECT_NE(run.Status, 0);
        EXPECT_EQ(run.Err.trimmed(), QString::fromUtf8(c.Error));
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // Nothing was written under another name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("20120306.dat")});

    // A missing source file gives status 1 and the import-failure prefix, followed by the cause.
    const CommandRun missing = Call(RunImportDatCommand, {dir.filePath(QStringLiteral("none.dat")), QStringLiteral("--object"),
                                                   QStringLiteral("145"), QStringLiteral("--day"),
                                                   QStringLiteral("06.03.2012"), QStringLiteral("-o"), dir.path()});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_TRUE(missing.Err.startsWith(QStringLiteral("Ошибка импорта файла данных. "))) << missing.Err.toStdString();

    // Too few arguments is a usage error: status 2 with the usage text.
    const CommandRun usage = Call(RunImportDatCommand, {dat});
    EXPECT_EQ(usage.Status, 2);
    EXPECT_TRUE(usage.Err.startsWith(QStringLiteral("Использование: import-dat")));

    // mdat checks the name before opening, so a .dat name is refused for its extension with status
    // 1; no argument at all gives status 2.
    const CommandRun badName = Call(RunMdatCommand, {dat});
    EXPECT_EQ(badName.Status, 1);
    EXPECT_EQ(badName.Err.trimmed(), QStringLiteral("Имя файла некорректно (расширение)."));
    EXPECT_EQ(Call(RunMdatCommand, {}).Status, 2);
}

TEST(PointCommands, ProgramRunsTheCommands)
{
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("20120306.dat"));
    ASSERT_TRUE(WriteBytes(dat, EncodeDataFile(Records)));
    // Runs the built program with a 30-second limit and returns its exit code, or -1 when it did
    // not exit normally; both streams are read as UTF-8.
    const auto run = [](const QStringList &args, QString &out, QString &err) {
        QProcess process;
        process.start(QStringLiteral(ZEMLAR_POINTS_CLI), args);
        EXPECT_TRUE(process.waitForFinished(30000));
        out = QString::fromUtf8(process.readAllStandardOutput());
        err = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    };
    QString out, err;
    ASSERT_EQ(run({QStringLiteral("import-dat"), dat, QStringLiteral("--object"), QStringLiteral("145"),
                   QStringLiteral("--day"), QStringLiteral("06.03.2012"), QStringLiteral("-o"), dir.path()},
                  out, err),
              0)
        << err.toStdString();
    // With -o naming a folder, the file is named inside it from server 0, object 145 and the day.
    const QString mdat = dir.filePath(QStringLiteral("000-000145-20120306.mdat"));
    EXPECT_EQ(out.trimmed(), mdat);
    ASSERT_EQ(run({QStringLiteral("mdat"), mdat}, out, err), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith(QStringLiteral("day: 2012-03-06\nserver: 0\nobject: 145\ncount: 3\n")));
    EXPECT_TRUE(out.endsWith(QStringLiteral("06.03.2012 10:00:10;51.75;39.25;0;0\n")));
    // A well-formed name of a file that does not exist passes the name check and fails at opening,
    // with status 1.
    EXPECT_EQ(run({QStringLiteral("mdat"), dir.filePath(QStringLiteral("001-000145-20120307.mdat"))}, out, err), 1);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Ошибка открытия файла данных. "))) << err.toStdString();
}

} // namespace
