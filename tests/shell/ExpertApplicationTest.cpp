/*
 * Tests TZemlarExpertApplication against a temporary XDG profile: the system requirement checks,
 * working folders and the emptying of the temp folder, the per-user lock against a second copy,
 * the database with its fixed rows, store and parameter persistence, version checks, pending
 * imports and shutdown actions. FactsApp feeds in fixed system facts and an instance count of one,
 * and shuts down in its destructor. Boxes answers every message box with a fixed result and
 * records the request and the cursor shape. testkit::Sqlite queries the database file directly,
 * with columns joined by '|' and rows by line breaks.
 */
#include "common/Sqlite.h"
#include "common/TempEnv.h"
#include "shell/Errors.h"
#include "shell/ExpertApplication.h"
#include "shell/MessageBox.h"
#include "shell/ShellTexts.h"
#include "store/ExportFile.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace zemlar;

namespace {

// Facts on the boundary that still passes: a 1024 × 600 screen and desktop at 96 DPI.
TSystemFacts GoodFacts()
{
    TSystemFacts f;
    f.screen = {1024, 600};
    f.desktop = {1024, 600};
    f.logicalDpiX = 96;
    f.browserVersion = "6.4.2";
    f.databaseVersion = 3.0;
    return f;
}

// The message of the first failed requirement; empty when all pass.
QString RequirementError(const TSystemFacts &facts)
{
    try {
        CheckSystemRequirements(facts);
    } catch (const EApplicationExError &e) {
        return e.Message();
    }
    return {};
}

class FactsApp : public TZemlarExpertApplication {
public:
    TSystemFacts facts = GoodFacts();
    QString version; // the program version; empty: the build's
    // An empty version keeps the build's own version.
    explicit FactsApp(const QString &programVersion = QString()) : version(programVersion) {}
    // Shutting down in the destructor lets the next app in the same test take the lock and open
    // the database.
    ~FactsApp() override { Shutdown(); }

protected:
    TSystemFacts CollectSystemFacts() const override { return facts; }
    // CTest runs several cases of this program at once: count this copy only,
    // so the per-user lock is what keeps a second copy out here.
    TApplicationExInfo CollectInfo() const override
    {
        TApplicationExInfo info = GatherApplicationInfo();
        info.InstanceCount = 1;
        if (!version.isEmpty())
            info.Version = version;
        return info;
    }
};

// Answers every message box with the given result and keeps what was asked.
struct Boxes {
    QList<TMessageBoxRequest> asked;
    QList<int> cursors; // the override cursor's shape while each was asked, -1 for none
    int answer;
    explicit Boxes(int result) : answer(result)
    {
        // The hook stays set for the struct's lifetime and is cleared in its destructor, so later
        // message boxes are not answered by it.
        SetMessageBoxHook([this](const TMessageBoxRequest &r) {
            asked << r;
            const QCursor *cursor = QGuiApplication::overrideCursor();
            // A box asked without an override cursor records -1.
            cursors << (cursor ? int(cursor->shape()) : -1);
            return answer;
        });
    }
    ~Boxes() { SetMessageBoxHook(nullptr); }
};

QString Database(const testkit::TempXdg &xdg)
{
    return xdg.DataHome() + "/Zemlar 2011 Expert/zemlar-expert.dat";
}

} // namespace

TEST(ExpertApplication, SystemRequirementsInCheckOrder)
{
    const QString first = "Для корректной работы программы ";
    struct Case {
        std::function<void(TSystemFacts &)> change;
        QString message; // empty: passes
    };
    // 1023 × 768 fails on width alone and 1280 × 599 on height alone; an empty, a one-part and a
    // low version all fail the browser check.
    const std::vector<Case> cases = {
        {[](auto &) {}, ""},
        {[](auto &f) { f.screen = {1023, 768}; }, first + "требуется разрешение экрана не менее 1024x600."},
        {[](auto &f) { f.screen = {1280, 599}; }, first + "требуется разрешение экрана не менее 1024x600."},
        {[](auto &f) { f.desktop = {1024, 570}; }, first + "требуется размер рабочего стола не менее 1024x600."},
        {[](auto &f) { f.logicalDpiX = 120; },
         first + "в системе должны использоваться шрифты обычного размера (96 точек на дюйм)."},
        {[](auto &f) { f.systemSupported = false; }, first + "требуется версия Windows не ниже WinXP SP2."},
        {[](auto &f) { f.browserVersion = ""; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия )."},
        {[](auto &f) { f.browserVersion = "6"; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия 6)."},
        {[](auto &f) { f.browserVersion = "5.15.2"; },
         first + "требуется версия Internet Explorer не ниже 8.0 (обнаружена версия 5.15.2)."},
        {[](auto &f) { f.databaseVersion = 0; },
         first + "в системе должен быть установлен пакет MDAC (Microsoft Database Access Controls) версии 2.7 (или выше)."},
        // The screen is checked before the fonts.
        {[](auto &f) { f.screen = {800, 600}; f.logicalDpiX = 120; },
         first + "требуется разрешение экрана не менее 1024x600."},
    };
    for (const Case &c : cases) {
        TSystemFacts facts = GoodFacts();
        c.change(facts);
        EXPECT_EQ(RequirementError(facts), c.message);
    }
}

TEST(ExpertApplication, ThisMachineMeetsTheRequirementsUnderTheTestDisplay)
{
    // Facts gathered here must pass under the display the tests run on.
    EXPECT_EQ(RequirementError(GatherSystemFacts()), QString());
}

TEST(ExpertApplication, CreatesWorkingFoldersAndEmptiesTheTempFolderKeepingFolders)
{
    testkit::TempXdg xdg;
    const QString home = xdg.DataHome() + "/Zemlar 2011 Expert/";
    QDir().mkpath(home + "temp/sub/deeper");
    for (const char *name : {"temp/a.txt", "temp/sub/b.txt", "temp/sub/deeper/c.txt"}) {
        QFile f(home + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // The read-only file must still go, since removing a file depends on its folder's permissions
    // rather than its own.
    QFile::setPermissions(home + "temp/sub/b.txt", QFileDevice::ReadOwner);

    FactsApp app;
    // The joined errors are printed when Init fails.
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    EXPECT_EQ(app.HomeDir(), home);
    for (const QString &dir : {app.DataDir(), app.DataServerDir(), app.DataLocalDir(), app.TempDir(),
                               app.ReportDir(), app.UpdateDir()})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    EXPECT_EQ(app.DataServerDir(), home + "data/server/");
    EXPECT_FALSE(QFile::exists(home + "temp/a.txt"));
    EXPECT_FALSE(QFile::exists(home + "temp/sub/b.txt"));
    EXPECT_FALSE(QFile::exists(home + "temp/sub/deeper/c.txt"));
    // Files are removed but the folders under temp are kept.
    EXPECT_TRUE(QDir(home + "temp/sub/deeper").exists());
    EXPECT_TRUE(app.IsSmallScreen()); // a 600-pixel desktop is below 768

    QFile f(home + "temp/late.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    app.Shutdown();
    // Shutdown empties the temp folder again.
    EXPECT_FALSE(QFile::exists(home + "temp/late.txt"));
}

TEST(ExpertApplication, SecondCopyIsRefusedWhileTheFirstRuns)
{
    testkit::TempXdg xdg;
    FactsApp first;
    ASSERT_TRUE(first.Init(true)) << first.Errors().join('\n').toStdString();

    FactsApp second;
    // The instance count is forced to one, so this refusal comes from the per-user lock.
    EXPECT_FALSE(second.Init(true));
    EXPECT_EQ(second.Errors(), QStringList{"EApplicationExError: Приложение уже запущено."});
    EXPECT_TRUE(first.Inited()); // the first is not disturbed

    first.Shutdown();
    FactsApp third;
    // After the first shuts down, its lock is free for a new copy.
    EXPECT_TRUE(third.Init(true)) << third.Errors().join('\n').toStdString();
}

TEST(ExpertApplication, UnwritableHomeReportsTheFolder)
{
    testkit::TempXdg xdg;
    QDir().mkpath(xdg.DataHome());
    QFile blocker(xdg.DataHome() + "/Zemlar 2011 Expert");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    FactsApp app;
    EXPECT_FALSE(app.Init(true));
    // The error names the home folder with its trailing slash.
    EXPECT_EQ(app.Errors(), QStringList{"EApplicationExError: Ошибка создания рабочего каталога (" + xdg.DataHome() +
                                        "/Zemlar 2011 Expert/)."});
}

TEST(ExpertApplication, FreshProfileGetsTheDatabaseWithItsFixedRows)
{
    testkit::TempXdg xdg;
    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    const QString db = Database(xdg);
    using testkit::Sqlite;
    // Nine tables, counting none of sqlite's own.
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"), "9");
    // The default system parameters of a fresh database.
    EXPECT_EQ(Sqlite(db, "SELECT IsDemoMode, DefServerID, UpdateOnStart, UpdateHTTPTimeout, DownloadConfirmRetry, "
                         "WebBrowserWebMapStartZoom, ConfirmDeleteGroup, AutosaveObjectFiltering, SupportStopOnStart "
                         "FROM TSystem"),
              "1|0|1|30000|1|11|1|0|1");
    EXPECT_EQ(Sqlite(db, "SELECT ObjectID, Name FROM TObject"), "0|Демонстрационный объект");
    EXPECT_EQ(Sqlite(db, "SELECT GroupID FROM TGroup ORDER BY GroupID"), "0\n1");
    // The database records the version of the running program.
    EXPECT_EQ(Sqlite(db, "SELECT LastProjectVersion FROM TVersion"), app.Info().Version);
    // One store row, still empty until the first shutdown.
    EXPECT_EQ(Sqlite(db, "SELECT COUNT(*), typeof(Store), length(Store) FROM TStore"), "1|text|0");
    EXPECT_TRUE(app.Store().Entries().isEmpty());
    EXPECT_TRUE(app.Params().SupportStopOnStart);
    EXPECT_EQ(app.Params().WebBrowserWebMapStartZoom, 11);
}

TEST(ExpertApplication, StoreAndParametersSurviveARestart)
{
    testkit::TempXdg xdg;
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
        // Stored under a mixed-case key, which is read back in lower case after the restart.
        app.Store().StoreString("TFormZemlarExpertPlayer.Left", "17");
        TZemlarExpertSystemParams params = app.Params();
        params.WebBrowserWebMapStartZoom = 7;
        params.IsDemoMode = false;
        app.SetParams(params);
        app.SetConnectionParams("10.0.0.1", 7000, 2000, "user1", "secret");
        app.Shutdown();
    }
    // The store is written into TStore as Name=value text at shutdown.
    EXPECT_TRUE(testkit::Sqlite(Database(xdg), "SELECT Store FROM TStore").contains("TFormZemlarExpertPlayer.Left=17"));

    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    QString value;
    // Keys compare without case; the result 0 comes with the value found.
    EXPECT_EQ(app.Store().RestoreString("tformzemlarexpertplayer.left", value), 0);
    EXPECT_EQ(value, "17");
    EXPECT_EQ(app.Params().WebBrowserWebMapStartZoom, 7);
    EXPECT_FALSE(app.Params().IsDemoMode);
    // What the monitoring window hands over lives in memory only.
    EXPECT_EQ(app.Params().Login, "");
    // After the restart the login is empty and the port is back at 7788.
    EXPECT_EQ(app.Params().ServerPort, 7788);

    // Reading the parameters again keeps what was handed over.
    app.SetConnectionParams("10.0.0.1", 7000, 2000, "user1", "secret");
    // Reading again reloads from the database but keeps the connection values that were handed
    // over.
    app.ReadParams();
    EXPECT_EQ(app.Params().Login, "user1");
    EXPECT_EQ(app.Params().ServerPortFTP, 2000);
}

TEST(ExpertApplication, AStoreThatDoesNotLoadStartsEmpty)
{
    testkit::TempXdg xdg;
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
    }
    // Replaces the store with text that cannot be loaded.
    testkit::Sqlite(Database(xdg), "UPDATE TStore SET Store = 'not a store'");
    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    EXPECT_TRUE(app.Store().Entries().isEmpty());
    // By the time Init returns, the bad text has been replaced by a store in the framed format.
    EXPECT_TRUE(testkit::Sqlite(Database(xdg), "SELECT Store FROM TStore").startsWith("[TZemlarExpertStore.Begin]"));
}

TEST(ExpertApplication, NewerDatabaseNeedsForceVersion)
{
    testkit::TempXdg xdg;
    {
        // The newer version is recorded in the database at its first start.
        FactsApp newer("1.3.0.3");
        ASSERT_TRUE(newer.Init(true)) << newer.Errors().join('\n').toStdString();
    }
    FactsApp older("1.2.9.9");
    EXPECT_FALSE(older.Init(true));
    EXPECT_EQ(older.Errors(), QStringList{"EZemlarExpertDatabaseError: Версия запускаемого модуля меньше версии "
                                          "внутренней базы данных, уже используемой на этой рабочей станции.\r\n"
                                          "Версия модуля: 1.2.9.9\r\nВерсия базы: 1.3.0.3"});
    // Forcing the version lets the older module start, and the recorded version stays the newer
    // one.
    older.SetForceVersion(true);
    EXPECT_TRUE(older.Init(true)) << older.Errors().join('\n').toStdString();
    older.Shutdown();
    EXPECT_EQ(testkit::Sqlite(Database(xdg), "SELECT LastProjectVersion FROM TVersion"), "1.3.0.3");
}

TEST(ExpertApplication, PendingImportIsAskedThroughTheMessageBox)
{
    testkit::TempXdg xdg;
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
    }
    // A file of this name beside the database is offered as a pending import at the next start.
    const QString import = xdg.DataHome() + "/Zemlar 2011 Expert/zemlar-expert.for-import.dat";
    ASSERT_TRUE(QFile::copy(Database(xdg), import));
    // A row only the import has, to show the import replaced the database.
    testkit::Sqlite(import, "INSERT INTO TObject (ObjectID, Name) VALUES (3, 'Из импорта')");

    Boxes boxes(mrYes);
    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.endsWith("\r\rИспользовать импортированную базу данных ?"));
    EXPECT_EQ(boxes.asked[0].caption, "Внимание !");
    EXPECT_EQ(boxes.cursors, QList<int>{Qt::WaitCursor}); // start-up shows the hourglass throughout
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Once accepted, the import file is gone and its rows are in the database.
    EXPECT_FALSE(QFile::exists(import));
    EXPECT_EQ(testkit::Sqlite(Database(xdg), "SELECT Name FROM TObject WHERE ObjectID = 3"), "Из импорта");
}

TEST(ExpertApplication, ShutdownActions)
{
    // An empty set and asaNone alone mean nothing is pending; any other action counts, even next
    // to asaNone.
    const struct {
        TZemlarExpertApplicationShutdownActions actions;
        bool pending;
    } cases[] = {
        {{}, false}, {{asaNone}, false}, {{asaDBExport}, true}, {{asaNone, asaDBClear}, true},
    };
    for (const auto &c : cases) {
        FactsApp app;
        app.ShutdownActions() = c.actions;
        EXPECT_EQ(app.GetIsShutdownActions(), c.pending);
    }

    testkit::TempXdg xdg;
    // Yes answers both the confirmation and the result box.
    Boxes boxes(mrYes);
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
        app.Store().StoreString("Key", "Value");
        app.ShutdownActions().Include(asaDBClear);
        app.Shutdown();
        // Clearing deletes the database file at shutdown, so the next Init makes a fresh one
        // without the stored key.
        EXPECT_FALSE(QFile::exists(Database(xdg)));
        ASSERT_EQ(boxes.asked.size(), 2);
        EXPECT_EQ(boxes.asked[1].text, "Очистка быза данных выполнена успешно.");
    }
    FactsApp app;
    ASSERT_TRUE(app.Init(true));
    EXPECT_EQ(app.Store().RestoreStringDef("Key", "none"), "none");
}

TEST(ExpertApplication, ScheduledExportWritesTheChosenFileAndKeepsItsFolder)
{
    testkit::TempXdg xdg;
    const QString folder = xdg.Path() + "/Экспорт";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + "/база.zemlar-expert-database";
    Boxes boxes(mrYes);
    QList<TExchangeFileDialog> dialogs;
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
        app.Store().StoreString("Key", "Value");
        // The chooser takes the place of the file dialog and keeps each request it gets.
        app.SetExportFileChooser([&](const TExchangeFileDialog &d) {
            dialogs << d;
            return file;
        });
        app.ShutdownActions().Include(asaDBExport);
        app.Shutdown();
    }
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Title, "Укажите имя файла для экспорта");
    // The first dialog starts in the user's Documents folder.
    EXPECT_EQ(dialogs[0].Folder, xdg.Path() + "/Documents/");
    EXPECT_EQ(dialogs[0].Filter, "База данных Zemlar 2011 Expert (*.zemlar-expert-database)");
    EXPECT_TRUE(dialogs[0].FileName.endsWith("-database.zemlar-expert-database"));
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_TRUE(boxes.asked[0].text.endsWith("Выполнить экспорт базы данных ?"));
    EXPECT_EQ(boxes.asked[1].text, "Экспорт базы данных выполнен успешно.");
    EXPECT_EQ(boxes.asked[1].kind, qmbkInformation);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The file holds the database as it was written at shutdown.
    const QString copy = xdg.Path() + "/copy.dat";
    {
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // LoadExportFile yields the database bytes held in the export file, written out here so
        // they can be queried.
        out.write(LoadExportFile(file, eiDatabase));
    }
    EXPECT_TRUE(testkit::Sqlite(copy, "SELECT Store FROM TStore").contains("Key=Value"));
    // No permission beyond the owner's read and write is set on the export file.
    EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                           QFileDevice::WriteUser),
              QFileDevice::Permissions());

    // The next dialog starts in the chosen folder; a file that cannot be
    // written is reported with its name.
    const QString missing = folder + "/нет/база.zemlar-expert-database";
    boxes.asked.clear();
    dialogs.clear();
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
        // The chosen folder was kept in the store under ExportImportInitialDir.
        EXPECT_EQ(app.Store().RestoreStringDef("ExportImportInitialDir", ""), folder);
        app.SetExportFileChooser([&](const TExchangeFileDialog &d) {
            dialogs << d;
            return missing;
        });
        app.ShutdownActions().Include(asaDBExport);
        app.Shutdown();
    }
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Folder, folder);
    ASSERT_EQ(boxes.asked.size(), 2);
    EXPECT_EQ(boxes.asked[1].kind, qmbkError);
    // The error report gives the counts and then the file that failed.
    EXPECT_TRUE(boxes.asked[1].text.startsWith("Экспорт завершен с ошибками.\r\rОбработано файлов: 1\r"
                                               "Ошибок обработки: 1\r\rФайл: " + missing + "\r"))
        << boxes.asked[1].text.toStdString();
    // A failed export leaves no file behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ExpertApplication, AnImportedDatabaseIsOfferedAtTheNextStart)
{
    testkit::TempXdg xdg;
    const QString file = xdg.Path() + "/база.zemlar-expert-database";
    {
        FactsApp app;
        ASSERT_TRUE(app.Init(true));
        testkit::Sqlite(Database(xdg), "INSERT INTO TObject (ObjectID, ServerID, ObjectNumber, Name) "
                                       "VALUES (8, 1, 200, 'Экспортирован')");
        // Exporting, deleting the row and importing again: the import waits for the next start,
        // where Yes brings the deleted row back.
        TZemlarExpertDBExchange(app.DB()).ExportDatabase(file);
        testkit::Sqlite(Database(xdg), "DELETE FROM TObject WHERE ObjectID = 8");
        TZemlarExpertDBExchange(app.DB()).ImportDatabase(file);
    }
    Boxes boxes(mrYes);
    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    ASSERT_EQ(boxes.asked.size(), 1);
    EXPECT_TRUE(boxes.asked[0].text.endsWith("Использовать импортированную базу данных ?"));
    EXPECT_EQ(testkit::Sqlite(Database(xdg), "SELECT Name FROM TObject WHERE ObjectID = 8"), "Экспортирован");
}

TEST(ExpertApplication, EmptyingTheTempFolderFollowsNoLinks)
{
    testkit::TempXdg xdg;
    const QString home = xdg.DataHome() + "/Zemlar 2011 Expert/";
    const QString outside = xdg.Path() + "/outside/";
    QDir().mkpath(outside + "sub");
    QDir().mkpath(home + "temp");
    for (const char *name : {"keep.txt", "sub/keep.txt"}) {
        QFile f(outside + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(outside + "keep.txt", QFileDevice::ReadOwner);
    // Links to a read-only file, to a folder with a file in it, and to a target that does not
    // exist.
    ASSERT_TRUE(QFile::link(outside + "keep.txt", home + "temp/file-link"));
    ASSERT_TRUE(QFile::link(outside + "sub", home + "temp/folder-link"));
    ASSERT_TRUE(QFile::link(outside + "gone", home + "temp/dangling-link"));

    FactsApp app;
    ASSERT_TRUE(app.Init(true)) << app.Errors().join('\n').toStdString();
    EXPECT_TRUE(QFile::exists(outside + "keep.txt"));
    EXPECT_TRUE(QFile::exists(outside + "sub/keep.txt"));
    // The target's permissions are unchanged, so emptying did not act through the link.
    EXPECT_EQ(QFile::permissions(outside + "keep.txt") & QFileDevice::WriteOwner, 0);
    EXPECT_FALSE(QFileInfo(home + "temp/file-link").isSymLink());
    // The dangling link is removed as well.
    EXPECT_FALSE(QFileInfo(home + "temp/dangling-link").isSymLink());
}

TEST(ExpertApplication, ATempFileInAReadOnlyFolderGoesWithoutTouchingWhereALinkPoints)
{
    // Owned by the user who empties the folder (nobody, when the tests run as root).
    QTemporaryDir base;
    const QString temp = base.path() + "/temp";
    const QString outside = base.path() + "/outside.txt";
    QDir().mkpath(temp + "/readonly");
    QFile(outside).open(QIODevice::WriteOnly);
    QFile(temp + "/readonly/file.txt").open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(outside, temp + "/readonly/link"));
    // As root, the tree is handed to uid 65534 so the helper, which drops to that user, owns what
    // it empties.
    if (geteuid() == 0) {
        for (const QString &path : {base.path(), temp, temp + "/readonly", outside, temp + "/readonly/file.txt"})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    ::chmod(QFile::encodeName(outside).constData(), 0400);
    ::chmod(QFile::encodeName(temp + "/readonly").constData(), 0500);

    QProcess process;
    // The helper runs EmptyFolder in its own process so that it can change user without affecting
    // the tests.
    process.start(ZEMLAR_EMPTY_FOLDER, {temp});
    ASSERT_TRUE(process.waitForFinished(30000));
    // Exit code 0 means every file went.
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_FALSE(QFileInfo(temp + "/readonly/link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(temp + "/readonly/file.txt"));
    // The file is removed although its folder is read-only (0500), and the folder itself remains.
    EXPECT_TRUE(QFileInfo(temp + "/readonly").isDir());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(outside).constData(), &st), 0);
    // The link's target keeps its 0400 mode.
    EXPECT_EQ(st.st_mode & 0777, 0400u);
}
