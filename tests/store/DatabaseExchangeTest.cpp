/*
 * Round-trips data through the exchange module: rows of the proxy, server, filter and object
 * tables, the system parameters, the store and the whole database, each written to an export file
 * and read back. Malformed, mismatched or altered files must be refused with a fixed message and
 * leave the data as it was. Message turns a thrown exception into its DescribeException text, so
 * each expectation compares strings. The batch summary, the import-target question and the
 * shutdown export run through hooks that record dialogs and message boxes and answer them.
 */
#include "store/DatabaseExchange.h"
#include "store/DatabaseFixture.h"

#include "shell/Errors.h"
#include "store/MemData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace zemlar;
using namespace zemlar::testkit;

namespace {

// Empty when the call returns; only exceptions derived from std::exception are caught.
QString Message(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::exception &e) {
        return DescribeException(e);
    }
    return {};
}

// An unreadable file gives an empty array, which fails any comparison with real content.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Masked out of a file's permissions, it must leave nothing, so no group or other bit is set.
const QFileDevice::Permissions OwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;

// Members start in declaration order: the home, a module on its setup, an exchange on that module,
// then a file path in the temporary folder; the constructor runs the start-up before any test
// step.
struct Started {
    DatabaseHome home;
    DatabaseRun run{home.Setup()};
    TZemlarExpertDBExchange exchange{run.module};
    QString file = home.dir.path() + "/export.dat";

    Started() { EXPECT_EQ(run.Start(), QString()); }
};

} // namespace

TEST(DatabaseExchange, RowKindsRoundTripThroughTheDatabase)
{
    const struct {
        TZemlarExpertDBExportImport kind;
        const char *table;
        const char *key;
        const char *insert; // the row with key 5 and a value the test changes
        const char *column;
        const char *value;
        const char *namePart; // of the default file name
    } cases[] = {
        {eiProxy, "TProxy", "ProxyID",
         "INSERT INTO TProxy (ProxyID, Name, Enabled, ProxyHost, ProxyPort, DTCreate) "
         "VALUES (5, 'Прокси офиса', 1, 'proxy.local', 3128, 40659.25)",
         "ProxyHost", "proxy.local", "-proxy-005.zemlar-expert-proxy"},
        {eiServer, "TServer", "ServerID",
         "INSERT INTO TServer (ServerID, Name, Enabled, ZemlarHost, ZemlarPortClient) "
         "VALUES (5, 'Резервный', 1, 'backup.local', 7789)",
         "ZemlarHost", "backup.local", "-server-005.zemlar-expert-server"},
        {eiFilter, "TFilter", "FilterID",
         "INSERT INTO TFilter (FilterID, Name, Enabled, MinMoveSpeed, MaxSpeed) VALUES (5, 'Город', 1, 7.5, 150)",
         "MinMoveSpeed", "7.5", "-filter-005.zemlar-expert-filter"},
        {eiObject, "TObject", "ObjectID",
         "INSERT INTO TObject (ObjectID, ServerID, ObjectNumber, Name, Enabled, ObjRelayCount) "
         "VALUES (5, 1, 145, 'Грузовик', 1, 3)",
         "Name", "Грузовик", "-object-001-000145.zemlar-expert-object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.table);
        Started s;
        s.home.Sql(c.insert);
        const QString select = QString("SELECT %1 FROM %2 WHERE %3 = ").arg(c.column, c.table, c.key);

        // The stamp is the given time as digits, then kind and padded key: proxy 5 gives
        // "-proxy-005", while an object is named by ServerID 1 and ObjectNumber 145 as
        // "001-000145", not by its key.
        EXPECT_TRUE(RowExportFileName(c.kind, s.exchange.KeyRow(c.kind, 5), QDateTime({2011, 4, 26}, {9, 5, 7}))
                        .endsWith(QString("20110426-090507") + c.namePart));
        s.exchange.ExportRow(c.kind, 5, s.file);
        EXPECT_EQ(QFileInfo(s.file).permissions() & ~OwnerOnly, QFileDevice::Permissions());

        // Into the selected row: the exported value comes back.
        s.home.Sql(QString("UPDATE %1 SET %2 = NULL WHERE %3 = 5").arg(c.table, c.column, c.key));
        // With the column cleared, the value can only come from the file; the import returns the
        // key it wrote.
        EXPECT_EQ(s.exchange.ImportRow(c.kind, s.file, 5), 5);
        EXPECT_EQ(s.home.Sql(select + "5"), c.value);

        // Into a new row: the next free key, every other value as exported.
        EXPECT_EQ(s.exchange.ImportRow(c.kind, s.file, std::nullopt), 6);
        // With 5 the highest key here, std::nullopt made the import insert at 6.
        EXPECT_EQ(s.home.Sql(select + "6"), c.value);
        const QString others = QString("SELECT * FROM %1 WHERE %2 = %3").arg(c.table, c.key);
        // Drops the first two columns, Row and the key, which differ between the copies; all other
        // columns must match.
        auto withoutRowAndKey = [&](int key) {
            QStringList values = s.home.Sql(others.arg(key)).split('|');
            values.removeFirst(); // Row
            values.removeFirst(); // the key
            return values;
        };
        EXPECT_EQ(withoutRowAndKey(6), withoutRowAndKey(5));
        // Two rows only: the import into 5 updated it in place rather than inserting.
        EXPECT_EQ(s.home.Sql(QString("SELECT COUNT(*) FROM %1 WHERE %2 IN (5, 6)").arg(c.table, c.key)), "2");
    }
}

TEST(DatabaseExchange, SystemParametersRoundTripThroughTheirRecord)
{
    DatabaseHome home;
    const QString file = home.dir.path() + "/system.dat";
    TZemlarExpertSystemParams params;
    params.Defaults();
    params.UpdateHTTPUserAgent = "Агент/2.0";
    params.WebBrowserWebMapStartZoom = 14;
    params.ConfirmDeleteGroup = false;
    ExportSystemParams(params, file);

    TZemlarExpertSystemParams read;
    read.Defaults();
    read.Login = "в памяти";
    ImportSystemParams(file, read);
    EXPECT_EQ(read.UpdateHTTPUserAgent, "Агент/2.0");
    EXPECT_EQ(read.WebBrowserWebMapStartZoom, 14);
    EXPECT_FALSE(read.ConfirmDeleteGroup);
    EXPECT_EQ(read.Login, "в памяти"); // not stored: stays
    // A system-parameter file read as a proxy row fails on the export type identifier it carries.
    EXPECT_EQ(Message([&] { LoadExportFile(file, eiProxy); }),
              "EZemlarExpertDatabaseError: Формат потока некорректен (ExportTypeIdent).");
}

TEST(DatabaseExchange, AnImportedServerOrObjectWithABadHandleIsRefused)
{
    // ObjectNumber 100000 passes and 100001 fails; ServerID 255 passes and 256 fails, for both
    // kinds; a negative ObjectID fails.
    const struct {
        TZemlarExpertDBExportImport kind;
        const char *column;
        int value;
        bool valid;
    } cases[] = {
        {eiObject, "ObjectNumber", 100001, false}, {eiObject, "ObjectNumber", 100000, true},
        {eiObject, "ObjectID", -1, false},         {eiObject, "ServerID", 256, false},
        {eiServer, "ServerID", 256, false},        {eiServer, "ServerID", 255, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.column) + "=" + std::to_string(c.value));
        Started s;
        // The row is built and saved directly, bypassing ExportRow, so the file can hold any
        // handle value.
        const TZemlarExpertDBTable table = ExportKindTable(c.kind);
        TDBRow row = TZemlarExpertDatabaseMeta::Table(table).DefaultRow(7, 40659.5);
        row.SetValue(c.column, c.value);
        SaveExportFile(s.file, c.kind, RowExportPayload(c.kind, row), 40659.5);
        const QString count = QString("SELECT COUNT(*) FROM %1").arg(TZemlarExpertDatabaseMeta::Table(table).Name);
        // Counted before and after, so a refused import is shown to add no row and a valid one
        // exactly one.
        const QString before = s.home.Sql(count);
        const QString error = Message([&] { s.exchange.ImportRow(c.kind, s.file, std::nullopt); });
        if (c.valid) {
            EXPECT_EQ(error, QString());
            EXPECT_EQ(s.home.Sql(count).toInt(), before.toInt() + 1);
        } else {
            EXPECT_EQ(error, "EZemlarExpertDatabaseError: Формат описателя объекта некорректен.");
            EXPECT_EQ(s.home.Sql(count), before);
        }
    }
}

TEST(DatabaseExchange, RowFilesHoldOnePlainMemoryTableRow)
{
    // A default filter row with id 3; its numbered name must come back from the payload.
    TDBRow row = TZemlarExpertDatabaseMeta::Table(dbtFilter).DefaultRow(3, 40659.5);
    const QByteArray payload = RowExportPayload(eiFilter, row);
    EXPECT_EQ(RowFromExportPayload(eiFilter, payload).Value("Name").toString(), "Фильтр объекта № 3");
    // The payload is a memory-table stream, named by TdxMemDataEx inside it.
    EXPECT_TRUE(payload.contains("TdxMemDataEx"));

    TdxMemDataEx two;
    // Same columns as a filter row but two empty records, which a row file must not hold.
    TZemlarExpertDatabase::InitByMetaTable(dbtFilter, two, true);
    two.AppendRecord({});
    two.AppendRecord({});
    EXPECT_EQ(Message([&] { RowFromExportPayload(eiFilter, TableExportPayload(two)); }),
              "EZemlarExpertDatabaseError: Формат потока некорректен (количество записей).");
    // A proxy row is no filter.
    EXPECT_EQ(Message([&] {
                  // A proxy payload lacks TFilter.FilterID, so reading it as a filter fails on
                  // that missing field.
                  RowFromExportPayload(eiFilter, RowExportPayload(eiProxy, TZemlarExpertDatabaseMeta::Table(dbtProxy)
                                                                                 .DefaultRow(1, 40659.5)));
              }),
              "EZemlarExpertDatabaseError: Неожиданная ошибка (поле TFilter.FilterID не найдено).");
}

TEST(DatabaseExchange, StoreImportReplacesTheContent)
{
    DatabaseHome home;
    const QString file = home.dir.path() + "/store.dat";
    TZemlarExpertStore store;
    store.StoreString("TFormMain.Left", "10");
    store.StoreString("Пробел в значении", "a = b");
    ExportStore(store, file);

    TZemlarExpertStore other;
    other.StoreString("Stale", "1");
    other.StoreString("TFormMain.Left", "99");
    ImportStore(file, other);
    // Import replaces the whole content: Stale is gone, TFormMain.Left is overwritten, and the
    // value holding spaces and its own = survives whole.
    EXPECT_EQ(other.Entries(), QStringList({"TFormMain.Left=10", "Пробел в значении=a = b"}));

    // A text that is no store leaves the store as it was.
    SaveExportFile(file, eiStore, StoreExportPayload("[Something.Begin]\r\n"), 40659.5);
    EXPECT_EQ(Message([&] { ImportStore(file, other); }).startsWith("EDataMessageError: "), true);
    EXPECT_EQ(other.Entries(), QStringList({"TFormMain.Left=10", "Пробел в значении=a = b"}));
}

TEST(DatabaseExchange, DatabaseImportBecomesThePendingImportOfTheNextStart)
{
    DatabaseHome home;
    const QString file = home.dir.path() + "/database.dat";
    {
        DatabaseRun run(home.Setup());
        ASSERT_EQ(run.Start(), QString());
        home.Sql("INSERT INTO TObject (ObjectID, ServerID, ObjectNumber, Name) VALUES (8, 1, 200, 'Экспортирован')");
        TZemlarExpertDBExchange(run.module).ExportDatabase(file);
        home.Sql("DELETE FROM TObject WHERE ObjectID = 8");
        // ImportDatabase writes the pending import file at home.import, taken up by the next
        // start.
        TZemlarExpertDBExchange(run.module).ImportDatabase(file);
        run.module.DBShutdown({});
    }
    // The pending import is a plain SQLite file, starting with the 16-byte SQLite header rather
    // than export-file framing.
    EXPECT_EQ(ReadAll(home.import).left(16), QByteArray("SQLite format 3\0", 16));
    EXPECT_EQ(QFileInfo(home.import).permissions() & ~OwnerOnly, QFileDevice::Permissions());
    // Only one file matches the import name, so no temporary copy is left beside it.
    EXPECT_EQ(QDir(home.home).entryList(QDir::Files | QDir::Hidden).filter(".for-import.dat").size(), 1);

    DatabaseRun next(home.Setup());
    next.answer = mrYes;
    ASSERT_EQ(next.Start(), QString());
    // The only question is whether to use the imported database; mrYes accepts it.
    ASSERT_EQ(next.boxes.size(), 1);
    EXPECT_TRUE(next.boxes[0].text.endsWith("Использовать импортированную базу данных ?"));
    // Taken in, the import file is removed, and object 8, deleted after the export, is back.
    EXPECT_FALSE(QFileInfo::exists(home.import));
    EXPECT_EQ(home.Sql("SELECT Name FROM TObject WHERE ObjectID = 8"), "Экспортирован");
}

TEST(DatabaseExchange, AChangedByteOfAWrittenFileIsRefused)
{
    Started s;
    s.exchange.ExportRow(eiProxy, 0, s.file);
    QByteArray bytes = ReadAll(s.file);
    // The data text runs to the end of the file: change one of its digits.
    const qsizetype at = bytes.size() - 10;
    // 'A' becomes 'B' and anything else 'A', so the byte always changes.
    bytes[at] = bytes[at] == 'A' ? 'B' : 'A';
    QFile file(s.file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    EXPECT_EQ(Message([&] { s.exchange.ImportRow(eiProxy, s.file, 0); }),
              "EZemlarExpertDatabaseError: Формат потока некорректен (хэш блока).");
}

TEST(DatabaseExchange, SummaryAndImportQuestionTexts)
{
    const TExchangeSummary none;
    // The callback runs once per file; "b" and "c" throw, giving 3 files with 2 errors whose texts
    // the summary lists in order.
    const TExchangeSummary two =
        RunExchangeBatch({"a", "b", "c"}, [](const QString &file) {
            if (file == "b")
                throw EZemlarExpertDatabaseError("Формат потока некорректен (хэш блока).");
            if (file == "c")
                throw EdxMemDataExError("Значение поля некорректно (поле Name).");
        });
    EXPECT_EQ(two.Files, 3);
    const struct {
        bool isExport;
        TExchangeSummary summary;
        QString text;
        int kind;
    } cases[] = {
        {true, RunExchangeBatch({"a", "b"}, [](const QString &) {}),
         "Экспорт успешно завершен.\r\rОбработано файлов: 2\rОшибок обработки: 0", qmbkInformation},
        {false, none, "Импорт успешно завершен.\r\rОбработано файлов: 0\rОшибок обработки: 0", qmbkInformation},
        {false, two,
         "Импорт завершен с ошибками.\r\rОбработано файлов: 3\rОшибок обработки: 2\r\r"
         "EZemlarExpertDatabaseError: Формат потока некорректен (хэш блока).\r"
         "EdxMemDataExError: Значение поля некорректно (поле Name).",
         qmbkError},
        {true, two,
         "Экспорт завершен с ошибками.\r\rОбработано файлов: 3\rОшибок обработки: 2\r\r"
         "EZemlarExpertDatabaseError: Формат потока некорректен (хэш блока).\r"
         "EdxMemDataExError: Значение поля некорректно (поле Name).",
         qmbkError},
    };
    for (const auto &c : cases) {
        const TMessageBoxRequest box = ExchangeSummaryBox(c.isExport, c.summary);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.kind, c.kind);
        // An error summary gets a Close button, every other one an OK button.
        EXPECT_EQ(box.buttons, c.kind == qmbkError ? qmbbClose : qmbbOK);
    }
    // A user cancel ends the run.
    QStringList seen;
    // A user cancel is not counted as an error: it leaves the batch, so "c" is never reached.
    EXPECT_THROW(RunExchangeBatch({"a", "b", "c"},
                                  [&](const QString &file) {
                                      seen << file;
                                      if (file == "b")
                                          throw EZemlarExpertUserCancelError();
                                  }),
                 EZemlarExpertUserCancelError);
    EXPECT_EQ(seen, QStringList({"a", "b"}));

    // Yes imports into the selected row, No into a new row, Cancel stops; the question text is the
    // same each time.
    const struct {
        int answer;
        TImportTarget target;
    } answers[] = {{mrYes, itSelectedRow}, {mrNo, itNewRow}, {mrCancel, itCancel}};
    for (const auto &a : answers) {
        TMessageBoxRequest asked;
        EXPECT_EQ(AskImportTarget([&](const TMessageBoxRequest &r) {
                      asked = r;
                      return a.answer;
                  }),
                  a.target);
        EXPECT_EQ(asked.text, "Импортировать файл в текщую выбранную запись ?\r\rВ случае выбора варианта ответа "
                              "\"Нет\" файл будет импортирован в новую запись.");
        EXPECT_EQ(asked.kind, qmbkQuestion);
        EXPECT_EQ(asked.buttons, qmbbYesNoCancel);
    }
}

TEST(DatabaseExchange, ShutdownExportAsksForTheFileAndReports)
{
    Started s;
    s.run.module.DBShutdown({});
    TZemlarExpertStore store;
    QList<TExchangeFileDialog> dialogs;
    QList<TMessageBoxRequest> boxes;
    QStringList events;
    QString answer;
    TZemlarExpertDatabaseExport::THooks hooks;
    hooks.Ask = [&](const TMessageBoxRequest &r) {
        boxes << r;
        events << "box";
        return int(mrOk);
    };
    hooks.ChooseFile = [&](const TExchangeFileDialog &d) {
        dialogs << d;
        return answer;
    };
    hooks.BeginWait = [&] { events << "wait"; };
    hooks.EndWait = [&] { events << "done"; };
    // The fixed clock makes the proposed file name predictable.
    hooks.Now = [] { return QDateTime({2011, 4, 26}, {18, 30, 0}); };
    TZemlarExpertDatabaseExport exporter(store, "Zemlar 2011 Expert", "/home/user/Документы/", hooks);

    // Cancelled: nothing written, nothing stored.
    EXPECT_FALSE(exporter.Run(s.home.db));
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Title, "Укажите имя файла для экспорта");
    EXPECT_EQ(dialogs[0].Folder, "/home/user/Документы/");
    // The proposed name is the clock's time as digits plus "-database" and the database suffix.
    EXPECT_EQ(dialogs[0].FileName, "20110426-183000-database.zemlar-expert-database");
    EXPECT_EQ(dialogs[0].Filter, "База данных Zemlar 2011 Expert (*.zemlar-expert-database)");
    EXPECT_EQ(dialogs[0].DefaultSuffix, "zemlar-expert-database");
    EXPECT_TRUE(dialogs[0].Save);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(store.RestoreStringDef("ExportImportInitialDir", "none"), "none");

    // Chosen: written under the hourglass, reported, the folder kept.
    const QString folder = s.home.dir.path() + "/Экспорт";
    ASSERT_TRUE(QDir().mkpath(folder));
    answer = folder + "/база.zemlar-expert-database";
    EXPECT_TRUE(exporter.Run(s.home.db));
    // Unwrapped, the export file gives back the database bytes exactly.
    EXPECT_EQ(LoadExportFile(answer, eiDatabase), ReadAll(s.home.db));
    // The wait hooks bracket the writing; the report box comes only after EndWait.
    EXPECT_EQ(events, QStringList({"wait", "done", "box"}));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, "Экспорт базы данных выполнен успешно.");
    EXPECT_EQ(boxes[0].kind, qmbkInformation);
    EXPECT_EQ(store.RestoreStringDef("ExportImportInitialDir", ""), folder);
    EXPECT_EQ(dialogs.size(), 2);

    // The next dialog starts there; a failing write gives the summary.
    answer = folder + "/нет такой папки/база.zemlar-expert-database";
    boxes.clear();
    // Run is true once a file was chosen, even though writing into the missing folder fails.
    EXPECT_TRUE(exporter.Run(s.home.db));
    // The third dialog opens in the folder stored by the successful export.
    EXPECT_EQ(dialogs[2].Folder, folder);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].kind, qmbkError);
    EXPECT_TRUE(boxes[0].text.startsWith("Экспорт завершен с ошибками.\r\rОбработано файлов: 1\rОшибок обработки: 1"
                                         "\r\rФайл: " + answer + "\rEZemlarExpertDatabaseError: "))
        << boxes[0].text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(answer));
}
