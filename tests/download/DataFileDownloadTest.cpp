// The data file download run without its window, against the stand-in
// archive: the log it writes, the day files it leaves, its errors.

#include "common/FileTree.h"
#include "download/DataFileDownload.h"
#include "download/DataFileDownloadTexts.h"

#include "common/ArchiveServer.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Declared in Qt's namespace so that gtest finds it by argument-dependent lookup and shows failing
// QString comparisons as text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out) { *out << text.toStdString(); }
QT_END_NAMESPACE

using namespace zemlar;
using testkit::ArchiveServer;
using testkit::FilesUnder;

namespace {

// Midnight of the given date as a TDateTime day count.
TDateTime Day(int year, int month, int day)
{
    return EncodeDateTime(QDate(year, month, day), QTime(0, 0));
}

// Each test gets its own archive and temporary folder. The archive starts only in StartArchive, so
// a test can add files or choose server arguments first.
class DataFileDownloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int object : {145, 146})
            for (int d = 6; d <= 7; ++d)
                Archive.AddDayFile(object, QDate(2012, 3, d), 100 + d);
        // Three separate folders under the temporary directory; the tests inspect the server and
        // local data folders with FilesUnder.
        Settings.Folders = {Dir.path() + "/data/server/", Dir.path() + "/data/local/", Dir.path() + "/temp/"};
    }
    bool StartArchive(const QStringList &arguments = {}, const QString &password = "kvarnoplit")
    {
        // The port is known only after the server starts, so the settings are filled in
        // afterwards.
        if (!Archive.Start(arguments))
            return false;
        Settings.Server.Host = "127.0.0.1";
        Settings.Server.Port = Archive.Port();
        Settings.Server.Login = "kvarnoplit";
        // Only the password varies while the login stays right, so a test can log on with a wrong
        // password.
        Settings.Server.Password = password;
        Settings.Server.TimeoutMs = 10000;
        // The three threads appear in the log as the loader count of 3.
        Settings.Server.ThreadCount = 3;
        return true;
    }
    TFormDataFileDownloadParams Params() const
    {
        TFormDataFileDownloadParams p;
        p.FileType = odftMDAT;
        // Both objects over all of March 2012, so every day file added in SetUp falls in range.
        p.Objects = {{0, 3, 145}, {0, 3, 146}};
        p.DateBeg = Day(2012, 3, 1);
        p.DateEnd = Day(2012, 3, 31);
        return p;
    }
    // Runs and returns the error text; the log lines (times blanked) in Log.
    QString Run(TDataFileDownload &run)
    {
        run.OnLog = [this](const QString &line, TDownloadLogStyle style) {
            QString text = line;
            // Every hh:mm:ss.zzz time becomes "T", so "0 Время выполнения: 00:00:01.641" is stored
            // as "0 Время выполнения: T" and can be compared exactly. The numeric style leads each
            // line.
            text.replace(QRegularExpression("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d"), "T");
            Log << QString::number(style) + " " + text;
        };
        return run.Run();
    }

    ArchiveServer Archive;
    QTemporaryDir Dir;
    TDataFileDownloadSettings Settings;
    QStringList Log;
};

} // namespace

TEST(DataFileDownloadTexts, ElapsedAndByteCounts)
{
    EXPECT_EQ(FormatElapsed(1641), "00:00:01.641");
    // 3600000 + 61000 + 5 ms is one hour, one minute, one second and 5 ms, hence "01:01:01.005".
    EXPECT_EQ(FormatElapsed(3600000 + 61 * 1000 + 5), "01:01:01.005");
    EXPECT_EQ(FormatByteCount(0), "0");
    EXPECT_EQ(FormatByteCount(999), "999");
    // Thousands are grouped with spaces.
    EXPECT_EQ(FormatByteCount(1234567), "1 234 567");
}

TEST(DataFileDownloadInit, RefusesBadParameters)
{
    // Empty settings and no server, so only the parameter checks of Init are exercised.
    TDataFileDownload run({});
    // Returns the message of the database error that Init throws, or an empty string when Init
    // accepts the parameters.
    const auto refusal = [&](const TFormDataFileDownloadParams &p) -> QString {
        try {
            run.Init(p);
        } catch (const EZemlarExpertDatabaseError &e) {
            return e.Message();
        }
        return {};
    };
    TFormDataFileDownloadParams p;
    p.Objects = {{0, 0, 145}};
    // The file type is still the default here, and Init refuses it.
    EXPECT_EQ(refusal(p), texts::DlFileTypeBad);
    p.FileType = odftJPG;
    EXPECT_EQ(refusal(p), "");
    // The caption follows the file type: JPG gives the download-only caption, MDAT the
    // download-and-import one.
    EXPECT_EQ(run.Caption(), "Загрузка файлов данных");
    p.FileType = odftMDAT;
    EXPECT_EQ(refusal(p), "");
    EXPECT_EQ(run.Caption(), "Загрузка и импорт файлов данных");
    p.Objects = {};
    EXPECT_EQ(refusal(p), texts::DlObjectsBad);
    // 100001 is refused just like an empty object list.
    p.Objects = {{0, 0, 100001}};
    EXPECT_EQ(refusal(p), texts::DlObjectsBad);
    p.Objects = {{0, 0, 145}};
    p.DateBeg = -1;
    EXPECT_EQ(refusal(p), texts::DlDateBegBad);
    p.DateBeg = 10;
    p.DateEnd = 9;
    EXPECT_EQ(refusal(p), texts::DlDateEndBad);
    // A zero end date is accepted even though it lies before the begin date of 10.
    p.DateEnd = 0;
    EXPECT_EQ(refusal(p), "");
}

// Two objects, two days each: the lines of the run in order, the day files
// where the program keeps them; a second run finds nothing to load.
TEST_F(DataFileDownloadTest, FetchesAndImportsThenFindsNothingNew)
{
    ASSERT_TRUE(StartArchive());
    TDataFileDownload run(Settings);
    run.Init(Params());
    EXPECT_EQ(Run(run), "");
    const QStringList lists = {"2 Файл списка (объект 3-145) загружен успешно.",
                               "2 Файл списка (объект 3-146) загружен успешно."};
    // The two list-file lines appear with style 3 in the log, so only their text after the
    // two-character prefix is reused.
    QStringList expectedHead = {"1 Построение списка файлов на загрузку...", "2 Запрос для объекта 3-145 [1/2]...",
                                "3 " + lists[0].mid(2), "2 Запрос для объекта 3-146 [2/2]...", "3 " + lists[1].mid(2),
                                "0 Cписок файлов сформирован.", "0 Время выполнения: T",
                                "1 Всего файлов на загрузку: 4", "1 Подготовка к загрузке...",
                                "2 Количество загрузчиков: 3", "1 Загрузка файлов..."};
    ASSERT_GE(Log.size(), expectedHead.size());
    EXPECT_EQ(Log.mid(0, expectedHead.size()), expectedHead);
    // Six success lines: two list files and four day files. The four size lines are one per day
    // file.
    EXPECT_EQ(Log.filter("загружен успешно.").size(), 6);
    EXPECT_EQ(Log.filter("Размер файла: ").size(), 4);
    // Server file names use a backslash between the object and the day.
    EXPECT_TRUE(Log.contains("3 Файл 145\\20120306.dat загружен успешно."));
    const QStringList tail = {"0 Общее время загрузки: T",
                              "1 Импорт файлов...",
                              "3 Файл 145\\20120306.dat импортирован успешно.",
                              "3 Файл 145\\20120307.dat импортирован успешно.",
                              "3 Файл 146\\20120306.dat импортирован успешно.",
                              "3 Файл 146\\20120307.dat импортирован успешно.",
                              "0 Общее время импорта: T",
                              "4 Процесс успешно завершен.",
                              "0 Общее время выполнения: T"};
    EXPECT_EQ(Log.mid(Log.size() - tail.size()), tail);
    // Local copies are named by the zero-padded object and the day, with the mdat extension.
    EXPECT_EQ(FilesUnder(Settings.Folders.DataLocalDir),
              QStringList({"003-000145/003-000145-20120306.mdat", "003-000145/003-000145-20120307.mdat",
                           "003-000146/003-000146-20120306.mdat", "003-000146/003-000146-20120307.mdat"}));
    EXPECT_EQ(run.FileDone(), 4);
    EXPECT_GT(run.TrafficIn(), 0);

    Log.clear();
    // A second run over the same folders finds the day files already local, so the list is empty
    // and no transfer starts. The success line then comes second to last.
    TDataFileDownload again(Settings);
    again.Init(Params());
    EXPECT_EQ(Run(again), "");
    EXPECT_TRUE(Log.contains("1 Список файлов пуст, загрузка не требуется.")) << Log.join("\n").toStdString();
    EXPECT_FALSE(Log.contains("1 Загрузка файлов..."));
    EXPECT_EQ(Log.at(Log.size() - 2), "4 Процесс успешно завершен.");
}

TEST_F(DataFileDownloadTest, WrongPasswordIsTheRunsError)
{
    ASSERT_TRUE(StartArchive({}, "wrong-secret"));
    TDataFileDownload run(Settings);
    run.Init(Params());
    const QString error = Run(run);
    // The error text wraps the exception class and the server's 530 reply, and must not contain
    // the password.
    EXPECT_TRUE(error.startsWith("Ошибка выполнения.\r\n\r\nEFileDownloadError\r\nОшибка авторизации на сервере (\"530 "))
        << error.toStdString();
    EXPECT_FALSE(error.contains("wrong-secret"));
    EXPECT_EQ(Log.last(), "5 " + error);
    // A failed logon does not count as a user cancel.
    EXPECT_FALSE(run.UserCancelled());
}

// Cancel while the files arrive: the user cancel, no partial file, no
// ".part" left.
TEST_F(DataFileDownloadTest, CancelDuringTheTransfer)
{
    // A large day file for 2012-03-08 and a slowed server keep the transfer running long enough to
    // cancel during it.
    Archive.AddDayFile(145, QDate(2012, 3, 8), 8000, true);
    ASSERT_TRUE(StartArchive({"--rate", "40000"}));
    TDataFileDownload run(Settings);
    run.Init(Params());
    // Processing events keeps Qt's queued work moving while the run blocks. The cancel waits for
    // more than 20000 bytes and for the file phase, so it lands after the list requests.
    run.OnIdle = [&] {
        QCoreApplication::processEvents();
        if (run.TrafficIn() > 20000 && Log.contains("1 Загрузка файлов..."))
            run.Cancel();
    };
    EXPECT_EQ(Run(run), "Процесс прерван пользователем.");
    EXPECT_TRUE(run.UserCancelled());
    EXPECT_TRUE(Log.contains("2 Прерывание процесса обработки..."));
    EXPECT_EQ(Log.last(), "5 Процесс прерван пользователем.");
    for (const QString &name : FilesUnder(Settings.Folders.DataServerDir))
        EXPECT_FALSE(name.endsWith(".part")) << name.toStdString();
    // The interrupted file is not left in the server folder, and nothing reaches the local folder.
    EXPECT_FALSE(FilesUnder(Settings.Folders.DataServerDir).contains("003-000145/20120308.dat"));
    EXPECT_EQ(FilesUnder(Settings.Folders.DataLocalDir), QStringList());
}

TEST(DownloadFileTable, RowsFollowTheFileMessages)
{
    TDownloadFileTable table;
    // Each row is keyed by the id string of its start event.
    table.Apply({feFileStart, "1", "145\\20120306.jpg", 200, 0, {}});
    table.Apply({feFileStart, "2", "145\\20120306.dat", 200, 0, {}});
    table.Apply({feFileLoading, "1", {}, 0, 50, {}});
    table.Apply({feFileLoading, "2", {}, 0, 50, {}});
    // 50 of 200 bytes gives 25 percent for the jpg row.
    EXPECT_EQ(table.Rows()[0].Progress, 25);
    EXPECT_EQ(table.Rows()[1].Progress, 1); // packed size unknown: steps
    table.Apply({feFileFinish, "1", "145\\20120306.jpg", 0, 0, {}});
    table.Apply({feFileError, "2", "145\\20120306.dat", 0, 0, "x"});
    // Finish sets state 1 and progress 100. An error sets state 2 and keeps the row, whose Row
    // number counts from 1.
    EXPECT_EQ(table.Rows()[0].FileState, 1);
    EXPECT_EQ(table.Rows()[0].Progress, 100);
    EXPECT_EQ(table.Rows()[1].FileState, 2);
    EXPECT_EQ(table.Rows()[1].Row, 2);
    const auto text = [&](const TEventFiles &e) -> QString {
        try {
            table.Apply(e);
        } catch (const EException &x) {
            return x.Message();
        }
        return {};
    };
    // Finish or error for an unknown id, and a default event with no type, each throw with their
    // own text.
    EXPECT_EQ(text({feFileFinish, "9", "x", 0, 0, {}}), texts::DlRowFinishMissing);
    EXPECT_EQ(text({feFileError, "9", "x", 0, 0, {}}), texts::DlRowErrorMissing);
    EXPECT_EQ(text({}), texts::DlEventTypeBad);
}
