/*
 * Tests TZemlarExpertDatabase on a real SQLite file: first start, version checks against the
 * module, migration of older files, pending imports, shutdown actions, the one-row settings
 * tables, parameterised queries, memory-table transfers and a second thread's connection.
 * DatabaseHome gives a scratch home whose Sql helper returns rows as text, with '|' between
 * columns and newlines between rows. DatabaseRun wraps a module, starts it, keeps the message
 * boxes it shows in boxes and answers them with answer. Most tests start once through StartOnce,
 * change the file with Sql to set up a state, then start again and inspect the file.
 */
#include "store/DatabaseFixture.h"

#include "shell/Errors.h"
#include "shell/MessageBoxModel.h"
#include "store/MemData.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

const QString NewerModule =
    "EZemlarExpertDatabaseError: Версия запускаемого модуля меньше версии внутренней базы данных, уже используемой на "
    "этой рабочей станции.\r\nВерсия модуля: 1.2.9.9\r\nВерсия базы: 1.3.0.3";
const QString NoVersion =
    "EZemlarExpertDatabaseError: Версия базы данных некорректна или запись о версии отсутствует.";

// ASSERT_TRUE needs a void function, so a failed open ends only this helper; the QFile closes on
// return.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Callers mask the execute bits off before comparing, so exactly these four read and write bits
// must remain.
QFileDevice::Permissions OwnerOnly()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
}

// Returns DescribeException of whatever the call threw, or an empty string when it did not throw,
// so expectations compare message text with the exception class name in front.
QString Message(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return DescribeException(e);
    }
    return {};
}

} // namespace

TEST(Database, FirstStartBuildsEveryTableWithTheFixedRows)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup("1.2.9.9"));
    ASSERT_EQ(run.Start(), QString());
    EXPECT_TRUE(run.boxes.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(home.db));
    // The database file must be readable and writable by its owner only.
    EXPECT_EQ(QFile::permissions(home.db) & ~(QFileDevice::ExeOwner | QFileDevice::ExeUser), OwnerOnly());
    // The file is built in the temp directory and then moved; neither it nor a .new file may
    // remain.
    EXPECT_FALSE(QFileInfo::exists(home.temp + "zemlar-expert.dat")); // the build file is gone
    EXPECT_FALSE(QFileInfo::exists(home.db + ".new"));
    EXPECT_TRUE(run.module.IsDefConnectionOpen());

    // Tables are expected in creation order, which rowid in sqlite_master follows.
    EXPECT_EQ(home.Sql("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY rowid"),
              "TStore\nTVersion\nTSystem\nTProxy\nTServer\nTFilter\nTObject\nTGroup\nOObjectState");
    // Settings tables start with one row each; the object state table starts empty.
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TStore; SELECT COUNT(*) FROM TSystem; SELECT COUNT(*) FROM OObjectState"),
              "1\n1\n0");
    EXPECT_EQ(home.Sql("SELECT LastProjectVersion, LastStartDate FROM TVersion"), "1.2.9.9|40659.5");
    // typeof shows the proxy password column holds text, not NULL.
    EXPECT_EQ(home.Sql("SELECT IsDemoMode, UpdateHTTPTimeout, UpdateHTTPUserAgent, WebBrowserProxyLogin, "
                       "WebBrowserWebMapStartPoint, WebBrowserWebMapStartZoom, SupportStopOnStart, "
                       "typeof(WebBrowserProxyPassword) FROM TSystem"),
              "1|30000|Mozilla/4.0 (compatible)|user|51.6575406981495,39.2649171269532|11|1|text");
    EXPECT_EQ(home.Sql("SELECT ProxyID, Name, ProxyHost, ProxyPort FROM TProxy"),
              "0|Прокси-сервер по умолчанию|proxyhost|8080");
    EXPECT_EQ(home.Sql("SELECT ServerID, ShortName, ZemlarPortClient, DataFTPPort FROM TServer"),
              "0|Основной сервер|7788|2121");
    // MaxSpeed is stored as the real 200.0 and the last filter column is NULL in the built-in row.
    EXPECT_EQ(home.Sql("SELECT FilterID, Name, MaxSpeed, TrackSmoothMaxAzimuthDelta IS NULL FROM TFilter"),
              "0|Встроенный фильтр объекта|200.0|1");
    EXPECT_EQ(home.Sql("SELECT ObjectID, Name, ShortName, ObjRelayCount, ObjGroupID FROM TObject"),
              "0|Демонстрационный объект|Демо-объект|0|1");
    EXPECT_EQ(home.Sql("SELECT GroupID, Name, IconID, ParentID FROM TGroup ORDER BY GroupID"),
              "0|Все группы, серверы и объекты|0|0\n1|Общая группа (для распределения)|1|0");
}

TEST(Database, VersionOfTheFileAgainstTheProgram)
{
    const struct {
        QString setup; // statements on a database of an earlier start
        bool force;
        QString error;
        QString versionAfter;
    } cases[] = {
        {"UPDATE TVersion SET LastProjectVersion = '1.3.0.3'", false, NewerModule, "1.3.0.3"},
        {"UPDATE TVersion SET LastProjectVersion = '1.3.0.3'", true, "", "1.3.0.3"},
        {"UPDATE TVersion SET LastProjectVersion = '1.2.9.10'", false, NewerModule.chopped(7) + "1.2.9.10", "1.2.9.10"},
        {"UPDATE TVersion SET LastProjectVersion = '1.2.9.8'", false, "", "1.2.9.9"},
        {"UPDATE TVersion SET LastProjectVersion = '1.2.10'", false,
         NewerModule.chopped(7) + "1.2.10", "1.2.10"}, // another number of parts is no older version
        {"DELETE FROM TVersion", false, NoVersion, ""},
        {"DROP TABLE TVersion", false, NoVersion, ""},
        {"DROP TABLE TVersion", true, "", ""},
        {"INSERT INTO TVersion (LastProjectVersion) VALUES ('1.0.0.0')", false,
         "EZemlarExpertDatabaseError: Неожиданная ошибка (таблица версий содержит более одной записи).", "1.2.9.9\n1.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.setup + (c.force ? " forceversion" : "")).toStdString());
        DatabaseHome home;
        // Each setup statement changes a file that a normal first start wrote.
        StartOnce(home);
        home.Sql(c.setup);
        DatabaseRun run(home.Setup("1.2.9.9", c.force));
        EXPECT_EQ(run.Start(), c.error);
        // A refused file is left as it was; forceversion leaves its version.
        EXPECT_EQ(home.Sql("SELECT name FROM sqlite_master WHERE name = 'TVersion'").isEmpty()
                      ? QString()
                      : home.Sql("SELECT LastProjectVersion FROM TVersion ORDER BY Row"),
                  c.versionAfter);
    }
}

TEST(Database, IsVersionLess)
{
    const struct {
        const char *a;
        const char *b;
        bool less;
    } cases[] = {
        {"1.2.9.9", "1.3.0.3", true},  {"1.3.0.3", "1.2.9.9", false}, {"1.2.9.9", "1.2.9.9", false},
        {"1.2.9.9", "1.2.9.10", true}, {"1.2.9", "1.2.9.10", false},   {"1.x.0.0", "1.0.0.1", true},
        {"2.0.0.0.1", "2.0.0.0.2", false}, {"", "1.0.0.0", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsVersionLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(Database, RowsAreCarriedOverAndNewColumnsGetTheirDefaults)
{
    DatabaseHome home;
    StartOnce(home);
    // A file of an older version: TSystem and TProxy without a column of
    // today, a user's proxy and objects, a table and a column that no longer exist.
    home.Sql("UPDATE TSystem SET IsDemoMode = 0, UpdateHTTPTimeout = 1234;"
             "ALTER TABLE TSystem DROP COLUMN SupportStopOnStart;"
             "ALTER TABLE TProxy DROP COLUMN ProxyTimeout;"
             "INSERT INTO TProxy (ProxyID, Name, ProxyPort) VALUES (5, 'Мой прокси', 3128);"
             "UPDATE TProxy SET ProxyHost = 'proxy.local' WHERE ProxyID = 0;"
             "DELETE FROM TObject WHERE ObjectID = 0;"
             "INSERT INTO TObject (ObjectID, Name, ServerID, ObjectNumber, ObjRelayCount) VALUES (7, 'Газель', 1, 145, NULL);"
             "INSERT INTO TObject (ObjectID, Name, ServerID, ObjectNumber, ObjRelayCount) VALUES (8, 'Камаз', 1, 146, 2);"
             "ALTER TABLE TObject ADD COLUMN Obsolete INTEGER;"
             "CREATE TABLE TObsolete (Row INTEGER, Value TEXT);"
             "UPDATE TFilter SET MaxSpeed = 999, Name = 'изменен', DTCreate = 100.5 WHERE FilterID = 0;");
    // This start brings the altered file to the current schema while carrying its rows over.
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());

    // Stored values survive, and the dropped column comes back with its default 1.
    EXPECT_EQ(home.Sql("SELECT IsDemoMode, UpdateHTTPTimeout, SupportStopOnStart FROM TSystem"), "0|1234|1");
    // Proxy 5 got no host in its insert and now holds the default host; ProxyTimeout, missing from
    // the old table, is 10000 in both rows.
    EXPECT_EQ(home.Sql("SELECT ProxyID, ProxyHost, ProxyPort, ProxyTimeout FROM TProxy ORDER BY ProxyID"),
              "0|proxy.local|8080|10000\n5|proxyhost|3128|10000");
    // Rows are numbered afresh in their old order; the demo object comes back.
    EXPECT_EQ(home.Sql("SELECT Row, ObjectID, Name, ObjectNumber, ObjRelayCount FROM TObject ORDER BY Row"),
              "1|7|Газель|145|0\n2|8|Камаз|146|2\n3|0|Демонстрационный объект|0|0");
    // The NULL ObjRelayCount of object 7 came out as 0 above; a column and a table the schema does
    // not define are removed.
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM pragma_table_info('TObject') WHERE name = 'Obsolete';"
                       "SELECT COUNT(*) FROM sqlite_master WHERE name = 'TObsolete'"),
              "0\n0");
    // The built-in filter cannot be changed: only its times stay.
    EXPECT_EQ(home.Sql("SELECT Name, MaxSpeed, DTCreate FROM TFilter"), "Встроенный фильтр объекта|200.0|100.5");
}

TEST(Database, EarlierFilesAreTakenOver)
{
    // The leading bytes of this content are gone from the first line read back below; lines split
    // on newlines and the blank one is kept.
    const QByteArray storeIni = "\xEF\xBB\xBF[TZemlarExpertStore.Begin]\n\n[Store]\n[TZemlarExpertStore.End]\n";
    DatabaseHome home;
    StartOnce(home);
    // Emptying TStore lets Store.ini fill the store row; group 4 marks the data of the earlier
    // file.
    home.Sql("INSERT INTO TGroup (GroupID, Name) VALUES (4, 'Старая'); DELETE FROM TStore");
    // Renaming the database to the earlier file name means the start must take that file over
    // rather than build a fresh one.
    ASSERT_TRUE(QFile::rename(home.db, home.home + "Main.mdb"));
    WriteFile(home.home + "Main.ini", "[OLD]\r\n");
    WriteFile(home.home + "Store.ini", storeIni);

    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    EXPECT_FALSE(QFileInfo::exists(home.home + "Main.mdb"));
    EXPECT_EQ(home.Sql("SELECT Name FROM TGroup WHERE GroupID = 4"), "Старая");
    EXPECT_FALSE(QFileInfo::exists(home.home + "Main.ini"));
    EXPECT_FALSE(QFileInfo::exists(home.home + "Store.ini"));
    EXPECT_EQ(run.module.DBReadStrings("TStore", "Store"),
              QStringList({"[TZemlarExpertStore.Begin]", "", "[Store]", "[TZemlarExpertStore.End]"}));

    // A store row wins over a Store.ini, which goes all the same.
    run.module.DBWriteStrings("TStore", "Store", {"kept"});
    WriteFile(home.home + "Store.ini", storeIni);
    ASSERT_EQ(run.Start(), QString());
    EXPECT_EQ(run.module.DBReadStrings("TStore", "Store"), QStringList{"kept"});
    EXPECT_FALSE(QFileInfo::exists(home.home + "Store.ini"));
}

TEST(Database, PendingImportAsksAndReplacesTheDatabaseKeepingABackup)
{
    DatabaseHome home;
    StartOnce(home);
    // Group 4 marks the current data and group 9 the import, so each check can tell which file is
    // in use.
    home.Sql("INSERT INTO TGroup (GroupID, Name) VALUES (4, 'Текущая')");
    // An import file: a database of another installation.
    {
        DatabaseHome other;
        StartOnce(other);
        other.Sql("INSERT INTO TGroup (GroupID, Name) VALUES (9, 'Импортированная')");
        // A finished database of another installation copied to home.import becomes the pending
        // import.
        ASSERT_TRUE(QFile::copy(other.db, home.import));
    }

    const QString question = "Ранее, в процессе работы с приложением, был произведен импорт базы данных. В случае "
                             "использования импортированной базы данных содержимое текущей базы будет потеряно "
                             "безвозвратно.\r\rИспользовать импортированную базу данных ?";
    {
        // Answering No deletes the import file and keeps the current database; the warning offers
        // Yes/No with No as default.
        DatabaseRun no(home.Setup());
        no.answer = mrNo;
        ASSERT_EQ(no.Start(), QString());
        ASSERT_EQ(no.boxes.size(), 1);
        EXPECT_EQ(no.boxes[0].text, question);
        EXPECT_EQ(no.boxes[0].caption, "Внимание !");
        EXPECT_EQ(no.boxes[0].kind, qmbkWarning);
        EXPECT_EQ(no.boxes[0].buttons, qmbbYesNo);
        EXPECT_EQ(no.boxes[0].defButton, qmbdbButton2);
        EXPECT_FALSE(QFileInfo::exists(home.import));
        EXPECT_EQ(home.Sql("SELECT GroupID FROM TGroup WHERE GroupID > 1"), "4");
    }

    // The No answer used up the import, so a new one is made.
    DatabaseHome other;
    StartOnce(other);
    other.Sql("INSERT INTO TGroup (GroupID, Name) VALUES (9, 'Импортированная')");
    ASSERT_TRUE(QFile::copy(other.db, home.import));
    {
        // Without anyone to ask, the import waits for the next start.
        TZemlarExpertDatabase unasked;
        unasked.SetSetup(home.Setup());
        ASSERT_NO_THROW(unasked.DBInitAndPrepare());
        EXPECT_TRUE(QFileInfo::exists(home.import));
    }
    DatabaseRun yes(home.Setup());
    // The run keeps its default answer, which takes the import: group 9 is now current, and the
    // previous file stays as zemlar-expert.dat.bak with owner-only permissions.
    ASSERT_EQ(yes.Start(), QString());
    ASSERT_EQ(yes.boxes.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home.import));
    EXPECT_EQ(home.Sql("SELECT GroupID FROM TGroup WHERE GroupID > 1"), "9");
    EXPECT_EQ(Sqlite(home.home + "zemlar-expert.dat.bak", "SELECT GroupID FROM TGroup WHERE GroupID > 1"), "4");
    EXPECT_EQ(QFile::permissions(home.home + "zemlar-expert.dat.bak") & ~(QFileDevice::ExeOwner | QFileDevice::ExeUser),
              OwnerOnly());
}

TEST(Database, AWriteTheLastRunLeftUnfinishedIsRolledBackBeforeTheImportReplacesTheFile)
{
    DatabaseHome home;
    StartOnce(home);
    // Two thousand rows with 1000-character comments make the later update far larger than a tiny
    // page cache.
    home.Sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
             "INSERT INTO TObject (ObjectID, Comment) SELECT i, hex(randomblob(500)) FROM n");
    // A run dies inside a write bigger than its cache: changed pages are in
    // the file already, the old ones in its journal.
    QProcess writer;
    // Needs the sqlite3 command-line tool on the path; it runs in batch mode on the database file.
    writer.start("sqlite3", {"-batch", home.db});
    ASSERT_TRUE(writer.waitForStarted());
    // With cache_size 5, modified pages spill into the database file before commit while the
    // rollback journal keeps the originals; 'done' shows the update finished inside the open
    // transaction.
    writer.write("PRAGMA cache_size = 5;\nBEGIN;\nUPDATE TObject SET Comment = hex(zeroblob(500));\nSELECT 'done';\n");
    QByteArray out;
    // Output is collected until 'done' arrives or 30 s pass without data.
    while (!out.contains("done") && writer.waitForReadyRead(30000))
        out += writer.readAllStandardOutput();
    ASSERT_TRUE(out.contains("done"));
    // Killing the process leaves the transaction uncommitted, so a hot journal stays beside the
    // file.
    writer.kill();
    writer.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(home.db + "-journal"));
    {
        DatabaseHome other;
        StartOnce(other);
        ASSERT_TRUE(QFile::copy(other.db, home.import));
    }

    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    const QString backup = home.home + "zemlar-expert.dat.bak";
    // The backup has no journal, passes integrity_check and holds none of the zeroed comments, so
    // the interrupted write was rolled back before the file was moved; a file moved away from its
    // journal would keep the changed pages with nothing left to undo them.
    EXPECT_FALSE(QFileInfo::exists(backup + "-journal"));
    EXPECT_EQ(Sqlite(backup, "PRAGMA integrity_check; SELECT COUNT(*) FROM TObject WHERE Comment = hex(zeroblob(500))"),
              "ok\n0");
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TObject"), "1"); // the import's
}

TEST(Database, ImportOfANewerVersionIsRefusedUnlessForced)
{
    DatabaseHome home;
    {
        DatabaseHome other;
        StartOnce(other, "1.3.0.3");
        ASSERT_TRUE(QFile::copy(other.db, home.import));
    }
    // Without a database the question does not speak of losing one.
    DatabaseRun run(home.Setup("1.2.9.9"));
    // The question is asked first; the newer import is then refused with its own message, and
    // neither it nor a database file is touched.
    EXPECT_EQ(run.Start(), "EZemlarExpertDatabaseError: Версия запускаемого модуля меньше версии импортированной "
                           "базы данных.\r\nВерсия модуля: 1.2.9.9\r\nВерсия базы: 1.3.0.3");
    ASSERT_EQ(run.boxes.size(), 1);
    EXPECT_EQ(run.boxes[0].text, "Ранее, в процессе работы с приложением, был произведен импорт базы данных.\r\r"
                                 "Использовать импортированную базу данных ?");
    EXPECT_TRUE(QFileInfo::exists(home.import));
    EXPECT_FALSE(QFileInfo::exists(home.db));

    // Removing the version row from the import gives the import-specific invalid-version message.
    Sqlite(home.import, "DELETE FROM TVersion");
    DatabaseRun empty(home.Setup("1.2.9.9"));
    EXPECT_EQ(empty.Start(), "EZemlarExpertDatabaseError: Версия импортированной базы данных некорректна или запись о "
                             "версии отсутствует.");

    // forceversion takes the versionless import and removes the import file.
    DatabaseRun forced(home.Setup("1.2.9.9", true));
    EXPECT_EQ(forced.Start(), QString());
    EXPECT_FALSE(QFileInfo::exists(home.import));
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TVersion"), "0"); // forceversion writes no version
}

TEST(Database, SettingsTablesHoldOneRow)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    TZemlarExpertDatabase &db = run.module;

    // A line with quotes and SQL text must read back verbatim and leave TStore with one row, so
    // values are bound, not spliced into the statement.
    const QStringList lines{"[TZemlarExpertStore.Begin]", "", "a=\"O'Brien\"; DROP TABLE TStore", "[TZemlarExpertStore.End]"};
    // Table and column names match regardless of case.
    db.DBWriteStrings("tstore", "STORE", lines);
    EXPECT_EQ(db.DBReadStrings("TStore", "Store"), lines);
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TStore"), "1");

    // With true, fields not kept in TSystem take their defaults, such as ServerPort 7788; with
    // false, as checked below, they stay zero.
    TZemlarExpertSystemParams params = db.DBReadSystemParams(true);
    EXPECT_EQ(params.ServerPort, 7788); // in memory only: the defaults
    params.WebBrowserWebMapStartZoom = 7;
    params.UpdateHTTPBaseURL = "http://example.org/u/";
    db.DBWriteSystemParams(params);
    EXPECT_EQ(db.DBReadSystemParams(true), params);
    EXPECT_EQ(db.DBReadSystemParams(false).ServerPort, 0);
    EXPECT_EQ(home.Sql("SELECT WebBrowserWebMapStartZoom FROM TSystem"), "7");

    const QString settings = "EZemlarExpertDatabaseError: Таблица настроек некорректна (TStore).";
    // A second row in either table makes reads and writes fail rather than pick one.
    home.Sql("INSERT INTO TStore (Store) VALUES ('x'); INSERT INTO TSystem (IsDemoMode) VALUES (1)");
    EXPECT_EQ(Message([&] { db.DBReadStrings("TStore", "Store"); }), settings);
    EXPECT_EQ(Message([&] { db.DBWriteStrings("TStore", "Store", lines); }), settings);
    EXPECT_EQ(Message([&] { db.DBReadSystemParams(true); }),
              "EZemlarExpertDatabaseError: Таблица системных параметров некорректна.");
    EXPECT_EQ(Message([&] { db.DBWriteSystemParams(params); }),
              "EZemlarExpertDatabaseError: Таблица системных параметров некорректна.");
    // With both tables empty, reading the store fails, while the writes below recreate the single
    // rows.
    home.Sql("DELETE FROM TStore; DELETE FROM TSystem");
    EXPECT_EQ(Message([&] { db.DBReadStrings("TStore", "Store"); }), settings);
    db.DBWriteStrings("TStore", "Store", lines); // appends the row
    db.DBWriteSystemParams(params);
    EXPECT_EQ(db.DBReadStrings("TStore", "Store"), lines);
    EXPECT_EQ(db.DBReadSystemParams(true), params);

    // Names come from the schema only.
    EXPECT_EQ(Message([&] { db.DBReadStrings("TStore; DROP TABLE TObject", "Store"); }),
              "EZemlarExpertDatabaseError: Таблица настроек некорректна (TStore; DROP TABLE TObject).");
    // A column name carrying SQL is refused too, whatever the message, and TObject keeps its one
    // row.
    EXPECT_FALSE(Message([&] { db.DBWriteStrings("TStore", "Store = 1; --", lines); }).isEmpty());
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TObject"), "1");
}

TEST(Database, QueriesAndRecordLists)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    TZemlarExpertDatabase &db = run.module;
    // Object 5 is enabled and has an apostrophe in its name, 3 is disabled; with the demo object 0
    // there are three rows.
    home.Sql("INSERT INTO TObject (ObjectID, Name, Enabled) VALUES (5, 'O''Brien', 1);"
             "INSERT INTO TObject (ObjectID, Name, Enabled) VALUES (3, 'Выключен', 0);");

    // Text of only whitespace counts as empty.
    EXPECT_EQ(Message([&] { db.DBExecQuery(" \r\n", {}, {}); }),
              "EZemlarExpertDatabaseError: Параметр некорректен (текст запроса пуст).");
    // One parameter name with no values is a size mismatch.
    EXPECT_EQ(Message([&] { db.DBExecQuery("select 1", {"a"}, {}); }),
              "EZemlarExpertDatabaseError: Параметры некорректны (размерность массивов описания параметров запроса "
              "различна).");

    // The stale row shows the result list is replaced, not appended to.
    TDBRows rows{TDBRow(QStringList{"stale"})};
    // Leading newlines and tabs are accepted; the name is bound, so the apostrophe needs no
    // escaping.
    db.DBExecQuery("\n  select\tObjectID from TObject where Name = :name", {"name"}, {"O'Brien"}, &rows);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Value("ObjectID").toInt(), 5);
    // Parameter names work with or without the leading colon; a statement returning nothing
    // empties the list, and the bound text is stored literally.
    db.DBExecQuery("update TObject set Comment = :c where ObjectID = :id", {"c", ":id"}, {"x' OR 1=1 --", "5"}, &rows);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(home.Sql("SELECT ObjectID, Comment FROM TObject WHERE Comment LIKE 'x%'"), "5|x' OR 1=1 --");

    auto ids = [](const TDBRows &list) {
        QStringList out;
        for (const TDBRow &row : list)
            out << row.Value("ObjectID").toString();
        return out.join(',');
    };
    // Without an order, records come by ObjectID, 0, 3, 5; the enabled list drops 3.
    EXPECT_EQ(ids(db.DBGetRecords(dbtObject)), "0,3,5");
    EXPECT_EQ(ids(db.DBGetEnabledRecords(dbtObject)), "0,5");
    // The clause is trimmed and case-insensitive. By name, the Latin-initial name of 5 sorts
    // before the Cyrillic names of 3 and 0, and 3 before 0 by first letter; with "Enabled,
    // ObjectID DESC" the disabled 3 comes first, then 5 and 0.
    EXPECT_EQ(ids(db.DBGetRecords(dbtObject, false, " name asc ")), "5,3,0");
    EXPECT_EQ(ids(db.DBGetRecords(dbtObject, false, "Enabled, ObjectID DESC")), "3,5,0");
    // A statement separator, an unknown column, a doubled direction and a subquery are each
    // refused with the clause quoted in the message; the table still has three rows afterwards.
    for (const char *order : {"Name; DROP TABLE TObject", "Nonexistent", "Name DESC DESC", "(SELECT 1)"}) {
        EXPECT_EQ(Message([&] { db.DBGetRecords(dbtObject, false, order); }),
                  QString("EZemlarExpertDatabaseError: Параметр некорректен (порядок сортировки: ") + order + ").");
    }
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TObject"), "3");
}

TEST(Database, OtherThreadsWorkOnAConnectionOfTheirOwn)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    // The main thread writes first so the thread's read shows it sees that data.
    run.module.DBWriteStrings("TStore", "Store", {"line"});
    QStringList read;
    QString error;
    // The thread uses the same module; exceptions are kept as text for the main thread to check.
    QThread *thread = QThread::create([&] {
        try {
            read = run.module.DBReadStrings("TStore", "Store");
            run.module.DBWriteStrings("TStore", "Store", {"from", "thread"});
        } catch (const std::exception &e) {
            error = DescribeException(e);
        }
    });
    thread->start();
    ASSERT_TRUE(thread->wait(30000));
    delete thread;
    EXPECT_EQ(error, QString());
    EXPECT_EQ(read, QStringList{"line"});
    // The thread's write is visible to the main thread.
    EXPECT_EQ(run.module.DBReadStrings("TStore", "Store"), QStringList({"from", "thread"}));
}

TEST(Database, ShutdownQuestions)
{
    DatabaseHome home;
    const QString exportQuestion = "В процессе работы с приложением была запланирована операция экспорта базы "
                                   "данных.\r\rВыполнить экспорт базы данных ?";
    {
        DatabaseRun run(home.Setup());
        ASSERT_EQ(run.Start(), QString());
        // An empty action list only closes the connection, with no questions.
        run.module.DBShutdown({});
        EXPECT_FALSE(run.module.IsDefConnectionOpen());
        EXPECT_TRUE(run.boxes.isEmpty());

        // Export: the function gets the database file; what it writes to
        // the database leaves the connection closed all the same.
        QStringList exported;
        // The export receives the database path; its own write through the module must reach the
        // file even though shutdown leaves the connection closed afterwards.
        run.module.SetExport([&](const QString &file) {
            exported << file;
            run.module.DBWriteStrings("TStore", "Store", {"written by the export"});
        });
        // asaNone adds nothing; the export question defaults to Yes (button 1), and the run's
        // answer lets the export run.
        run.module.DBShutdown({asaNone, asaDBExport});
        EXPECT_EQ(exported, QStringList{home.db});
        EXPECT_FALSE(run.module.IsDefConnectionOpen());
        EXPECT_EQ(home.Sql("SELECT Store LIKE 'written by the export%' FROM TStore"), "1");
        ASSERT_EQ(run.boxes.size(), 1);
        EXPECT_EQ(run.boxes[0].text, exportQuestion);
        EXPECT_EQ(run.boxes[0].defButton, qmbdbButton1);

        run.boxes.clear();
        run.answer = mrNo;
        // Both questions are asked, export first, then clearing with No as default; answering No
        // keeps the file.
        run.module.DBShutdown({asaDBExport, asaDBClear});
        ASSERT_EQ(run.boxes.size(), 2);
        EXPECT_EQ(run.boxes[1].text,
                  "В процессе работы с приложением была запланирована операция очистки базы данных. В результате "
                  "очистки текущее содержимое базы данных будет потеряно безвозвратно, а при следующем запуске "
                  "приложения будет создана новая база данных, заполненная значениями по умолчанию.\r\r"
                  "Выполнить очистку базы данных ?");
        EXPECT_EQ(run.boxes[1].defButton, qmbdbButton2);
        EXPECT_TRUE(QFileInfo::exists(home.db));

        run.boxes.clear();
        run.answer = mrYes;
        // Answering Yes deletes the database file and shows an information box after the question.
        run.module.DBShutdown({asaDBClear});
        EXPECT_FALSE(QFileInfo::exists(home.db));
        ASSERT_EQ(run.boxes.size(), 2);
        EXPECT_EQ(run.boxes[1].text, "Очистка быза данных выполнена успешно.");
        EXPECT_EQ(run.boxes[1].kind, qmbkInformation);
    }
    // The next start builds a fresh database.
    DatabaseRun next(home.Setup());
    ASSERT_EQ(next.Start(), QString());
    // A fresh build has the two fixed groups again.
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TGroup"), "2");
}

TEST(Database, MemoryTablesTakeTheSchemaColumns)
{
    TdxMemDataEx data;
    // A stale field and record show that InitByMetaTable replaces the definition rather than
    // adding to it; with false the table is left closed.
    data.AddField("Stale", ftInteger);
    data.Open();
    data.AppendRecord({1});
    TZemlarExpertDatabase::InitByMetaTable(dbtProxy, data, false);
    EXPECT_FALSE(data.Active());
    const TDBTableDef &proxy = TZemlarExpertDatabaseMeta::Table(dbtProxy);
    ASSERT_EQ(data.FieldCount(), proxy.Columns.size());
    const struct {
        const char *name;
        TFieldType type;
        int size;
    } expected[] = {{"Row", ftAutoInc, 0},   {"ProxyID", ftInteger, 0},  {"Name", ftString, 50},
                    {"Comment", ftMemo, 0},  {"DTCreate", ftDateTime, 0}, {"ProxyHost", ftString, 50}};
    // Schema columns map to field types: Row to auto-increment, integers, text of size 50, Comment
    // to memo, times to date-time; only strings carry a size.
    for (const auto &e : expected) {
        const int field = data.FindField(e.name);
        ASSERT_GE(field, 0) << e.name;
        EXPECT_EQ(data.FieldDef(field).DataType, e.type) << e.name;
        EXPECT_EQ(data.FieldDef(field).Size, e.size) << e.name;
    }
    // With true the table is opened after defining it; real columns such as MinMoveSpeed become
    // ftFloat.
    TZemlarExpertDatabase::InitByMetaTable(dbtFilter, data, true);
    EXPECT_TRUE(data.Active());
    const int speed = data.FindField("MinMoveSpeed");
    ASSERT_GE(speed, 0);
    EXPECT_EQ(data.FieldDef(speed).DataType, ftFloat);
}

TEST(Database, TablesToMemoryTablesAndBackRenumberTheRows)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    TZemlarExpertDatabase &db = run.module;
    // Proxy 4 is enabled and 2 disabled; the default proxy 0 is already present.
    home.Sql("INSERT INTO TProxy (ProxyID, Name, Enabled, ProxyPort, DTCreate) VALUES (4, 'Четыре', 1, 3128, 40659.25);"
             "INSERT INTO TProxy (ProxyID, Name, Enabled, ProxyPort) VALUES (2, 'Выключен', 0, 80);");
    // Row numbers before the transfer, to check later that new rows are numbered past them.
    const QString rowsBefore = home.Sql("SELECT Row FROM TProxy ORDER BY Row");

    TdxMemDataEx data;
    // With false, true every row comes in and the schema defines the columns; rows arrive in
    // ProxyID order 0, 2, 4 with Row left null.
    db.DBTableToMemData(dbtProxy, data, false, true);
    ASSERT_EQ(data.RecordCount(), 3);
    const int row = data.FieldIndex("Row"), id = data.FieldIndex("ProxyID"), name = data.FieldIndex("Name");
    // Key order; the auto-increment column is not copied.
    EXPECT_EQ(data.CellValue(0, id).toInt(), 0);
    EXPECT_EQ(data.CellValue(1, id).toInt(), 2);
    EXPECT_EQ(data.CellValue(2, name).toString(), "Четыре");
    EXPECT_EQ(data.CellValue(2, data.FieldIndex("DTCreate")).toDouble(), 40659.25);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(data.CellIsNull(i, row));

    // Only enabled rows, appended to a table of its own columns.
    TdxMemDataEx names;
    names.AddField("ProxyID", ftInteger);
    names.AddField("Name", ftString, 50);
    names.AddField("RECID", ftInteger);
    names.Open();
    names.AppendRecord({9, "Был", 1});
    // With true, false only the enabled proxies 0 and 4 are appended after the record already
    // there, using its own columns; RECID, not a table column, stays null.
    db.DBTableToMemData(dbtProxy, names, true, false);
    ASSERT_EQ(names.RecordCount(), 3);
    EXPECT_EQ(names.CellValue(2, 1).toString(), "Четыре");
    EXPECT_TRUE(names.CellIsNull(2, 2));

    // Back into the table: the table numbers its rows afresh, the dataset's
    // numbers and a column RECID or one the table lacks are not copied.
    TdxMemDataEx rows;
    rows.AddField("Row", ftAutoInc);
    rows.AddField("ProxyID", ftInteger);
    rows.AddField("Name", ftString, 50);
    rows.AddField("Enabled", ftBoolean);
    rows.AddField("Unknown", ftString, 10);
    rows.Open();
    rows.AppendRecord({500, 7, "Семь", true, "x"});
    rows.AppendRecord({501, 8, "Восемь", false, "y"});
    // With true the table is emptied first; the dataset's Row values 500 and 501 and the Unknown
    // column are not copied.
    db.DBTableAppendFromDataSet(dbtProxy, rows, true);
    EXPECT_EQ(home.Sql("SELECT ProxyID, Name, Enabled FROM TProxy ORDER BY Row"), "7|Семь|1\n8|Восемь|0");
    const QStringList newRows = home.Sql("SELECT Row FROM TProxy ORDER BY Row").split('\n');
    ASSERT_EQ(newRows.size(), 2);
    EXPECT_FALSE(newRows.contains("500"));
    EXPECT_GT(newRows[0].toInt(), rowsBefore.split('\n').last().toInt()); // numbered on, not reused

    // Without clearing the rows stay; the whole table round trips.
    db.DBTableAppendFromDataSet(dbtProxy, data, false);
    // Without clearing, the earlier dataset's rows 0, 2 and 4 follow 7 and 8, and the port and
    // time of 4 survive both transfers.
    EXPECT_EQ(home.Sql("SELECT ProxyID FROM TProxy ORDER BY Row"), "7\n8\n0\n2\n4");
    EXPECT_EQ(home.Sql("SELECT Name, ProxyPort, DTCreate FROM TProxy WHERE ProxyID = 4"), "Четыре|3128|40659.25");
}

TEST(Database, QueriesIntoMemoryTables)
{
    DatabaseHome home;
    DatabaseRun run(home.Setup());
    ASSERT_EQ(run.Start(), QString());
    TZemlarExpertDatabase &db = run.module;
    home.Sql("INSERT INTO TObject (ObjectID, Name, Enabled, DTCreate) VALUES (5, 'Пятый', 1, 40659.5);"
             "INSERT INTO TObject (ObjectID, Name, Enabled) VALUES (3, 'Выключен', 0);");

    TdxMemDataEx data;
    // The text "3" binds as the lower bound, so object 0 is left out and 3 and 5 remain.
    db.DBExecQuery("select ObjectID, Name, DTCreate, ObjectID * 2 as Twice, 'x' || Name as Label, 0.5 as Half "
                   "from TObject where ObjectID >= :min order by ObjectID",
                   {"min"}, {"3"}, data);
    ASSERT_EQ(data.RecordCount(), 2);
    // After filling, the first record is current.
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_EQ(data.Value("ObjectID").toInt(), 3);
    // Columns of the schema keep their types; others take their values'.
    const struct {
        const char *name;
        TFieldType type;
    } types[] = {{"ObjectID", ftInteger}, {"Name", ftString}, {"DTCreate", ftDateTime},
                 {"Twice", ftInteger},    {"Label", ftMemo},  {"Half", ftFloat}};
    // Schema columns keep their types; computed ones take their values': integer, memo for the
    // concatenated text, float.
    for (const auto &t : types)
        EXPECT_EQ(data.FieldDef(data.FieldIndex(t.name)).DataType, t.type) << t.name;
    EXPECT_EQ(data.CellValue(1, data.FieldIndex("DTCreate")).toDouble(), 40659.5);
    // The second record is object 5, so Twice is 10.
    EXPECT_EQ(data.CellValue(1, data.FieldIndex("Twice")).toInt(), 10);

    // Any other statement empties the table.
    db.DBExecQuery("update TObject set Comment = :c where ObjectID = 5", {"c"}, {"новый"}, data);
    EXPECT_EQ(data.RecordCount(), 0);
    EXPECT_EQ(home.Sql("SELECT Comment FROM TObject WHERE ObjectID = 5"), "новый");

    // Records of a table: all its columns, the row numbers too.
    db.DBGetRecords(dbtObject, data, false, "Name");
    // DBGetRecords redefines the memory table with every schema column and, unlike
    // DBTableToMemData, fills Row.
    ASSERT_EQ(data.FieldCount(), TZemlarExpertDatabaseMeta::Table(dbtObject).Columns.size());
    EXPECT_EQ(data.RecordCount(), 3);
    // Ordered by name, the disabled object comes first, its initial letter sorting before those of
    // the other two names.
    EXPECT_EQ(data.Value("Name").toString(), "Выключен");
    EXPECT_FALSE(data.IsNull(data.FieldIndex("Row")));
    // The enabled list replaces the previous content: objects 0 and 5.
    db.DBGetEnabledRecords(dbtObject, data);
    ASSERT_EQ(data.RecordCount(), 2);
    EXPECT_EQ(data.CellValue(1, data.FieldIndex("ObjectID")).toInt(), 5);
    // A bad order clause is refused here too, and the table keeps three rows.
    EXPECT_EQ(Message([&] { db.DBGetRecords(dbtObject, data, false, "Name; DROP TABLE TObject"); }),
              "EZemlarExpertDatabaseError: Параметр некорректен (порядок сортировки: Name; DROP TABLE TObject).");
    EXPECT_EQ(home.Sql("SELECT COUNT(*) FROM TObject"), "3");
}
