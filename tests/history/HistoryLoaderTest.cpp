// The history loader without a window against the stand-in archive (a real
// FTP server on a loopback port) serving fixture day files.

#include "LoaderFixture.h"

#include "history/TrackBuilder.h"
#include "history/loader/LoadHistoryTexts.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

using namespace zemlar;
using testkit::At;
using testkit::LoaderFixture;
using testkit::ReadBytes;

namespace {

QStringList Names(const TLoadHistoryOptions &result)
{
    return QStringList(result.HistoryFileList.begin(), result.HistoryFileList.end());
}

} // namespace

TEST(HistoryLoader, SpanLoadFetchesTheListedFilesOnceAndReplacesOnesOfAnotherSize)
{
    LoaderFixture f;
    f.archive.AddDayFile(12, QDate(2026, 5, 3), 10); // before the span
    const QString may4 = f.archive.AddDayFile(12, QDate(2026, 5, 4), 300);
    const QString may5 = f.archive.AddDayFile(12, QDate(2026, 5, 5), 200);
    const QString may7 = f.archive.AddDayFile(12, QDate(2026, 5, 7), 100);
    f.archive.AddDayFile(15, QDate(2026, 5, 5), 10); // another object
    ASSERT_TRUE(f.StartArchive());

    f.AnswerWith(LoaderFixture::Span(0, 4, true)); // "За трое суток", load on connect
    const TLoadHistoryOptions result = f.loader->RunForTime(0);
    EXPECT_TRUE(result.DataIsValid);
    EXPECT_TRUE(result.DateIsInitialized);
    EXPECT_EQ(result.ObjectIndex, 0);
    EXPECT_DOUBLE_EQ(result.FinishDate, f.now);
    EXPECT_DOUBLE_EQ(result.StartDate, f.now - 3);
    EXPECT_DOUBLE_EQ(result.SpanThreshold, f.now - 3);
    EXPECT_EQ(result.HistoryFileAmount, 3);
    EXPECT_EQ(Names(result), (QStringList{"12\\20260504.dat", "12\\20260505.dat", "12\\20260507.dat"}));
    EXPECT_EQ(result.HistoryFileDate, (QList<TDateTime>{At(2026, 5, 4), At(2026, 5, 5), At(2026, 5, 7)}));
    EXPECT_EQ(ReadBytes(f.DataPath("12/20260504.dat")), ReadBytes(may4));
    EXPECT_EQ(ReadBytes(f.DataPath("12/20260505.dat")), ReadBytes(may5));
    EXPECT_EQ(ReadBytes(f.DataPath("12/20260507.dat")), ReadBytes(may7));
    EXPECT_EQ(ReadBytes(f.DataPath("12.txt")),
              QByteArray("12\\20260504.dat=15900\r\n12\\20260505.dat=10600\r\n12\\20260507.dat=5300\r\n"));
    EXPECT_EQ(f.archive.Sent(), (QStringList{"_12_04.05.2026_07.05.2026", "12\\20260504.dat", "12\\20260505.dat",
                                             "12\\20260507.dat"}));
    EXPECT_EQ(f.closes, 1);
    EXPECT_EQ(f.userCloses, 0);
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.errors.isEmpty());
    // The choices of the window are kept for the next start.
    const TApplicationOptions stored = f.store->GetApplicationOptions();
    EXPECT_EQ(stored.AutoLoadIndex, 4);
    EXPECT_TRUE(stored.AutoLoadTrack);

    // The same request again: only the list travels.
    EXPECT_TRUE(f.loader->RunForTime(0).DataIsValid);
    EXPECT_EQ(f.archive.Sent().size(), 5);
    EXPECT_EQ(f.archive.Sent().last(), "_12_04.05.2026_07.05.2026");

    // A local copy of another size is fetched anew.
    QFile::resize(f.DataPath("12/20260505.dat"), 53);
    EXPECT_TRUE(f.loader->RunForTime(0).DataIsValid);
    EXPECT_EQ(f.archive.Sent().mid(5), (QStringList{"_12_04.05.2026_07.05.2026", "12\\20260505.dat"}));
    EXPECT_EQ(ReadBytes(f.DataPath("12/20260505.dat")), ReadBytes(may5));
}

TEST(HistoryLoader, PeriodLoadAsksForTheDatesAndKeepsEveryPoint)
{
    LoaderFixture f;
    f.archive.AddDayFile(15, QDate(2026, 5, 5), 20);
    f.archive.AddDayFile(15, QDate(2026, 5, 6), 20);
    ASSERT_TRUE(f.archive.Start());
    TApplicationOptions options = f.Options(f.archive.Port());
    options.AutoLoadIndex = 2;
    f.Configure(options);
    f.AnswerWith(LoaderFixture::Period(1, At(2026, 5, 5, 10), At(2026, 5, 5, 23)));
    const TLoadHistoryOptions result = f.loader->RunForPeriod(1);
    EXPECT_TRUE(result.DataIsValid);
    EXPECT_EQ(result.ObjectIndex, 1);
    EXPECT_DOUBLE_EQ(result.StartDate, At(2026, 5, 5, 10));
    EXPECT_DOUBLE_EQ(result.FinishDate, At(2026, 5, 5, 23));
    EXPECT_DOUBLE_EQ(result.SpanThreshold, 0);
    EXPECT_EQ(Names(result), QStringList{"15\\20260505.dat"});
    EXPECT_EQ(f.archive.Sent(), (QStringList{"_15_05.05.2026_05.05.2026", "15\\20260505.dat"}));
    // Only RunForTime stores the span choice.
    EXPECT_EQ(f.store->GetApplicationOptions().AutoLoadIndex, 2);
}

// A data folder named in another case (that of an older copy): the loader
// keeps the list and the day files in it, where the builder reads them.
TEST(HistoryLoader, FilesGoWhereTheBuilderReadsThem)
{
    LoaderFixture f;
    f.archive.AddDayFile(12, QDate(2026, 5, 7), 100);
    ASSERT_TRUE(f.StartArchive());
    QDir().mkpath(f.AppFolder() + "Data");
    f.AnswerWith(LoaderFixture::Span(0, 3));
    const TLoadHistoryOptions result = f.loader->RunForTime(0);
    ASSERT_TRUE(result.DataIsValid);
    EXPECT_TRUE(QFileInfo(f.AppFolder() + "Data/12.txt").isFile());
    EXPECT_TRUE(QFileInfo(f.AppFolder() + "Data/12/20260507.dat").isFile());
    EXPECT_FALSE(QFileInfo::exists(f.AppFolder() + "DATA"));
    THistoryTrack track;
    ASSERT_NO_THROW(track = BuildTrack(false, result, f.AppFolder(), TTrackFilter{}));
    EXPECT_TRUE(track.TrackInfo.DataIsValid);
    EXPECT_GT(track.HistoryPointAmount, 0);
}

// Span choices end now; the list request names the dates they touch, so a
// span that reaches back over midnight asks for yesterday too.
TEST(HistoryLoader, SpanChoicesAskForTheDatesTheyCover)
{
    LoaderFixture f;
    ASSERT_TRUE(f.StartArchive());
    const struct {
        int span;
        TDateTime now;
        const char *listName;
    } cases[] = {
        {0, At(2026, 5, 7, 12), "_12_07.05.2026_07.05.2026"}, {0, At(2026, 5, 7, 0, 30), "_12_06.05.2026_07.05.2026"},
        {1, At(2026, 5, 7, 3), "_12_06.05.2026_07.05.2026"},  {2, At(2026, 5, 7, 13), "_12_07.05.2026_07.05.2026"},
        {3, At(2026, 5, 7, 12), "_12_06.05.2026_07.05.2026"}, {4, At(2026, 5, 7, 12), "_12_04.05.2026_07.05.2026"},
        {5, At(2026, 5, 1, 12), "_12_24.04.2026_01.05.2026"},
    };
    for (const auto &c : cases) {
        f.now = c.now;
        f.AnswerWith(LoaderFixture::Span(0, c.span));
        f.loader->RunForTime(0);
        EXPECT_EQ(f.archive.Transfers().last(), c.listName) << "span " << c.span;
        EXPECT_DOUBLE_EQ(f.loader->Result().StartDate, LoadHistorySpanStart(c.span, c.now));
    }
}

// The list is checked as a whole before anything is fetched: a line that is
// not one of the object's day files stops the load, and nothing lands
// outside the data folder.
TEST(HistoryLoader, ListNamingAnythingButTheObjectsDayFilesIsRefused)
{
    const QString lines[] = {"..\\..\\evil.dat=5", "12\\..\\..\\evil.dat=5", "12\\20260507.dat\\..\\..\\evil.dat=5",
                             "/tmp/evil.dat=5", "15\\20260507.dat=5", "12\\20260507.dat=99999999999"};
    for (const QString &line : lines) {
        LoaderFixture f;
        f.archive.AddDayFile(12, QDate(2026, 5, 7), 10);
        ASSERT_TRUE(f.StartArchive({"--extra-line", line}));
        f.AnswerWith(LoaderFixture::Span(0, 3));
        const TLoadHistoryOptions result = f.loader->RunForTime(0);
        EXPECT_FALSE(result.DataIsValid) << line.toStdString();
        ASSERT_EQ(f.errors.size(), 1) << line.toStdString();
        EXPECT_TRUE(f.errors[0].startsWith("EFileDownloadError: ")) << f.errors[0].toStdString();
        EXPECT_TRUE(f.errors[0].contains(line)) << f.errors[0].toStdString();
        EXPECT_EQ(f.archive.Sent(), QStringList{"_12_06.05.2026_07.05.2026"}) << line.toStdString();
        EXPECT_EQ(f.FilesBelowHome(), (QStringList{"Zemlar_2011_Personal.ini", "app/DATA/12.txt"}))
            << line.toStdString();
    }
}

TEST(HistoryLoader, BrokenOrMissingDayFileEndsTheLoadWithoutAFile)
{
    const struct {
        const char *what;
        QStringList arguments;
        const char *error;
    } cases[] = {
        {"cut stream", {"--truncate"}, "поврежден"},
        {"listed but missing", {"--extra-line", "12\\20260506.dat=100"}, "Не удалось получить файл архива"},
    };
    for (const auto &c : cases) {
        LoaderFixture f;
        if (c.arguments.first() == "--truncate")
            f.archive.AddDayFile(12, QDate(2026, 5, 7), 2000);
        ASSERT_TRUE(f.StartArchive(c.arguments));
        f.AnswerWith(LoaderFixture::Span(0, 3));
        EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid) << c.what;
        ASSERT_EQ(f.errors.size(), 1) << c.what;
        EXPECT_TRUE(f.errors[0].contains(QString::fromUtf8(c.error))) << f.errors[0].toStdString();
        EXPECT_FALSE(f.loader->IsLoading());
        // No day file, whole or in part, is left behind.
        EXPECT_TRUE(QDir(f.DataPath("12")).entryList(QDir::Files | QDir::Hidden).isEmpty()) << c.what;
    }
}

TEST(HistoryLoader, ListAnswersWithoutFiles)
{
    const struct {
        const char *what;
        QStringList arguments;
        QString text;
        QString caption;
        int kind;
        bool staysOpen;
        bool listFile;
    } cases[] = {
        {"empty answer", {"--empty-list"}, texts::LoadHistoryNoList, "Ошибка!", qmbkError, false, false},
        {"list without lines", {}, texts::LoadHistoryEmptyList, "Внимание!", qmbkInformation, true, true},
    };
    for (const auto &c : cases) {
        LoaderFixture f;
        ASSERT_TRUE(f.StartArchive(c.arguments));
        f.AnswerWith(LoaderFixture::Span(0, 3));
        EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid);
        ASSERT_EQ(f.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.boxes[0].Text, c.text);
        EXPECT_EQ(f.boxes[0].Caption, c.caption);
        EXPECT_EQ(f.boxes[0].Kind, c.kind);
        EXPECT_EQ(f.userCloses, c.staysOpen ? 1 : 0) << c.what;
        EXPECT_EQ(QFile::exists(f.DataPath("12.txt")), c.listFile) << c.what;
        EXPECT_TRUE(f.errors.isEmpty());
    }
}

TEST(HistoryLoader, NoServerOrARefusedLoginGivesTheConnectionMessage)
{
    LoaderFixture f;
    ASSERT_TRUE(f.StartArchive());
    TApplicationOptions wrongPassword = f.Options(f.archive.Port());
    wrongPassword.Password = QStringLiteral("wrong");
    quint16 closedPort = 0;
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        closedPort = server.serverPort();
    }
    for (const TApplicationOptions &options : {f.Options(closedPort), wrongPassword}) {
        f.Configure(options);
        f.boxes.clear();
        QDir().mkpath(f.DataPath(""));
        QFile stale(f.DataPath("12.txt"));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("12\\20260507.dat=5\r\n");
        stale.close();

        f.AnswerWith(LoaderFixture::Span(0, 3));
        EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid);
        ASSERT_EQ(f.boxes.size(), 1u);
        EXPECT_EQ(f.boxes[0].Text,
                  "Попыка соединения с сервером архивных данных потерпела неудачу. Повторите попытку позже!");
        EXPECT_EQ(f.boxes[0].Caption, "Ошибка!");
        EXPECT_EQ(f.boxes[0].Kind, qmbkError);
        EXPECT_EQ(f.userCloses, 0); // the loader closed the window
        EXPECT_FALSE(QFile::exists(f.DataPath("12.txt"))); // the last list is gone
        EXPECT_TRUE(f.errors.isEmpty());
    }
    EXPECT_TRUE(f.archive.Sent().isEmpty());
}

TEST(HistoryLoader, CloseDuringATransferCancelsItAndLeavesNoFile)
{
    LoaderFixture f;
    f.archive.AddDayFile(12, QDate(2026, 5, 7), 20000, true); // about 300 kB packed, 15 s at this rate
    ASSERT_TRUE(f.StartArchive({"--rate", "20000"}));
    QSignalSpy progress(f.loader.get(), &THistoryLoader::progressChanged);
    TLoadHistoryView view;
    view.ShowModal = [&] {
        f.loader->Apply(LoaderFixture::Span(0, 3));
        while (f.loader->IsLoading() && !(f.loader->InfoText().startsWith(" Загрузка: ") && f.loader->Progress() > 0))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        f.loader->Close();
        EXPECT_FALSE(f.loader->IsLoading());
    };
    f.loader->SetView(view);
    const TLoadHistoryOptions result = f.loader->RunForTime(0);
    EXPECT_FALSE(result.DataIsValid);
    EXPECT_EQ(f.loader->InfoText(), " Загрузка: 12\\20260507.dat");
    EXPECT_FALSE(progress.isEmpty());
    // The server sees the transfer broken off long before it could end.
    EXPECT_EQ(f.archive.Transfers("cut", 1, 3000), QStringList{"12\\20260507.dat"});
    EXPECT_TRUE(QDir(f.DataPath("12")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.errors.isEmpty());
}

TEST(HistoryLoader, AutomaticLoadRunsTheStoredSpanWithoutQuestionsWhenSwitchedOn)
{
    const struct {
        const char *what;
        bool demo, autoLoad;
        bool loads;
    } cases[] = {
        {"switched on", false, true, true},
        {"switched off", false, false, false},
        {"demo mode", true, true, false},
    };
    for (const auto &c : cases) {
        LoaderFixture f;
        f.archive.AddDayFile(12, QDate(2026, 5, 7), 10);
        f.archive.AddDayFile(15, QDate(2026, 5, 7), 10);
        ASSERT_TRUE(f.archive.Start());
        TApplicationOptions options = f.Options(f.archive.Port());
        options.DemoMode = c.demo;
        options.AutoLoadTrack = c.autoLoad;
        options.AutoLoadIndex = 1; // "За четыре часа"
        f.Configure(options);
        QStringList calls;
        f.loader->SetView({[&] { calls << "modal"; }, [&] { calls << "show"; }, [&] { calls << "hide"; }});

        const TLoadHistoryOptions result = f.loader->RunAutomatic(1);
        EXPECT_EQ(result.DataIsValid, c.loads) << c.what;
        EXPECT_EQ(calls, c.loads ? QStringList({"show", "hide"}) : QStringList()) << c.what;
        EXPECT_TRUE(f.boxes.empty()) << c.what;
        EXPECT_EQ(f.archive.Sent(),
                  c.loads ? QStringList({"_15_07.05.2026_07.05.2026", "15\\20260507.dat"}) : QStringList())
            << c.what;
        if (c.loads) {
            EXPECT_EQ(result.ObjectIndex, 1);
            EXPECT_DOUBLE_EQ(result.SpanThreshold, f.now - 4.0 / 24);
        }
    }
}

// What "Применить" and the entry points refuse before asking the server.
TEST(HistoryLoader, RefusalsBeforeAnyTransfer)
{
    LoaderFixture f;
    ASSERT_TRUE(f.StartArchive());
    const struct {
        const char *what;
        TLoadHistoryStartMode mode;
        TLoadHistoryInput input;
        QString text;
        QString caption;
        int kind;
    } cases[] = {
        {"no start date", TLoadHistoryStartMode::RunForPeriod, LoaderFixture::Period(0, 0, f.now),
         "Нет выделенного диапазона дат!", "Внимание!", qmbkInformation},
        {"no finish date", TLoadHistoryStartMode::RunForPeriod, LoaderFixture::Period(0, f.now, 0),
         "Нет выделенного диапазона дат!", "Внимание!", qmbkInformation},
        {"no object, span", TLoadHistoryStartMode::RunForTime, LoaderFixture::Span(-1, 3),
         "Некорректный номер объекта!", "Ошибка!", qmbkError},
        {"no object, period", TLoadHistoryStartMode::RunForPeriod, LoaderFixture::Period(5, f.now, f.now),
         "Некорректный номер объекта!", "Ошибка!", qmbkError},
    };
    for (const auto &c : cases) {
        f.boxes.clear();
        f.AnswerWith(c.input);
        const int userClosesBefore = f.userCloses;
        const TLoadHistoryOptions result =
            c.mode == TLoadHistoryStartMode::RunForTime ? f.loader->RunForTime(0) : f.loader->RunForPeriod(0);
        EXPECT_FALSE(result.DataIsValid) << c.what;
        ASSERT_EQ(f.boxes.size(), 1u) << c.what;
        EXPECT_EQ(f.boxes[0].Text, c.text) << c.what;
        EXPECT_EQ(f.boxes[0].Caption, c.caption) << c.what;
        EXPECT_EQ(f.boxes[0].Kind, c.kind) << c.what;
        // The window stays open for another try (here the user closes it).
        EXPECT_EQ(f.userCloses, userClosesBefore + 1) << c.what;
    }

    // No objects at all: refused before the window opens.
    TApplicationOptions none = f.Options(f.archive.Port());
    none.ObjectAmount = 0;
    f.Configure(none);
    f.boxes.clear();
    const int shownBefore = f.shown;
    EXPECT_FALSE(f.loader->RunForTime(0).DataIsValid);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].Text,
              "В настройках приложения отсутствуют объекты, для которых возможна загрузки архива с сервера!");
    EXPECT_EQ(f.boxes[0].Caption, "Внимание!");
    EXPECT_EQ(f.shown, shownBefore);
    EXPECT_TRUE(f.archive.Sent().isEmpty());
}

// A long period lists more than a hundred day files: all of them are kept.
TEST(HistoryLoader, LongPeriodsKeepEveryListedFile)
{
    LoaderFixture f;
    const QDate first(2026, 1, 1);
    for (int d = 0; d < 120; ++d)
        f.archive.AddDayFile(12, first.addDays(d), 1);
    ASSERT_TRUE(f.StartArchive());
    f.AnswerWith(LoaderFixture::Period(0, At(2026, 1, 1), At(2026, 4, 30)));
    const TLoadHistoryOptions result = f.loader->RunForPeriod(0);
    EXPECT_TRUE(result.DataIsValid);
    ASSERT_EQ(result.HistoryFileAmount, 120);
    ASSERT_EQ(result.HistoryFileList.size(), 120);
    EXPECT_EQ(result.HistoryFileList.last(), "12\\20260430.dat");
    EXPECT_DOUBLE_EQ(result.HistoryFileDate.last(), At(2026, 4, 30));
    EXPECT_EQ(QDir(f.DataPath("12")).entryList(QDir::Files).size(), 120);
}
