/*
 * Tests the export file format end to end: WriteExportFile and ReadExportFile on memory buffers,
 * and SaveExportFile and LoadExportFile on disk. Each file carries a TZemlarExpertDBExportImport
 * kind, a date and a password-dependent encoding. For the store kind, a golden file under the test
 * data directory fixes the exact bytes, so any change in write order, hashing or key derivation
 * shows up as a hex difference. The damage cases edit single bytes of that golden file and compare
 * the full error text, so reader messages and their exception class names are also held fixed
 * here.
 */
#include "MemDataFixture.h"
#include "store/ExportFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace zemlar;
using namespace zemlar::test;

namespace {

const TDateTime ExportDate = 40659.5; // 26.04.2011 12:00
// The golden file's password: the default of the build setting, named here
// so that a build with another one still reads the golden file.
const QByteArray GoldenPassword = "wqpt8317rxzbne";
// CRLF line ends are part of the expected text, so StoreTextFromExportPayload must return these
// exact characters and not normalised lines.
const QString StoreText = QStringLiteral(
    "[TZemlarExpertStore.Begin]\r\nTFormPlayer.Left=10\r\nTFormPlayer.Top=20\r\n[TZemlarExpertStore.End]\r\n");

// Every write uses the fixed ExportDate, so the bytes depend only on kind, payload and password,
// and two exports can be compared directly.
QByteArray ExportBytes(TZemlarExpertDBExportImport kind, const QByteArray &payload,
                       const QByteArray &password = GoldenPassword)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteExportFile(buffer, kind, payload, ExportDate, password);
    return buffer.data();
}

// Reader errors are thrown, not returned, which is why callers wrap this in Raised; pass a
// TDateTime pointer to receive the stored date.
QByteArray ImportBytes(const QByteArray &file, TZemlarExpertDBExportImport kind, TDateTime *when = nullptr,
                       const QByteArray &password = GoldenPassword)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return ReadExportFile(buffer, kind, password, when);
}

// File names pad the id to three digits and the object number to six: id 7 becomes 007 while 1234
// stays whole, and number 145 becomes 000145. The 09:05:07 time becomes 090507.
TEST(ExportFile, KindsTheirNamesAndFileNames)
{
    const QDateTime when(QDate(2011, 4, 26), QTime(9, 5, 7));
    struct {
        TZemlarExpertDBExportImport Kind;
        int Id, Number;
        const char *Ident, *FileName, *Description;
    } kinds[] = {
        {eiSystem, 0, 0, "ZemlarExpert.ExportFile[eiSystem]", "20110426-090507-system-options.zemlar-expert-system",
         "Системные настройки"},
        {eiProxy, 7, 0, "ZemlarExpert.ExportFile[eiProxy]", "20110426-090507-proxy-007.zemlar-expert-proxy",
         "Прокси-сервер"},
        {eiServer, 3, 0, "ZemlarExpert.ExportFile[eiServer]", "20110426-090507-server-003.zemlar-expert-server", "Сервер"},
        {eiFilter, 1234, 0, "ZemlarExpert.ExportFile[eiFilter]", "20110426-090507-filter-1234.zemlar-expert-filter",
         "Фильтр"},
        {eiObject, 1, 145, "ZemlarExpert.ExportFile[eiObject]",
         "20110426-090507-object-001-000145.zemlar-expert-object", "Объект"},
        {eiStore, 0, 0, "ZemlarExpert.ExportFile[eiStore]", "20110426-090507-system-store.zemlar-expert-store",
         "Хранилище настроек"},
        {eiDatabase, 0, 0, "ZemlarExpert.ExportFile[eiDatabase]", "20110426-090507-database.zemlar-expert-database",
         "База данных"},
    };
    for (const auto &k : kinds) {
        EXPECT_EQ(ExportTypeIdent(k.Kind), QLatin1String(k.Ident));
        EXPECT_EQ(ExportDefaultFileName(k.Kind, when, k.Id, k.Number), QLatin1String(k.FileName));
        EXPECT_EQ(ExportDescription(k.Kind), QString::fromUtf8(k.Description));
    }
    // The filter text is the kind's description, then the product name, then the extension pattern
    // in parentheses.
    EXPECT_EQ(ExportDialogFilter(eiStore, QStringLiteral("Zemlar 2011 Personal")),
              QStringLiteral("Хранилище настроек Zemlar 2011 Personal (*.zemlar-expert-store)"));
}

// Writing must reproduce the golden file byte for byte; the hex comparison makes a failure show
// the first differing byte pair. Reading the golden file must then give back both the date and the
// text.
TEST(ExportFile, StoreExportIsTheGoldenFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(ExportDefaultFileName(eiStore, QDateTime(QDate(2011, 4, 26), QTime(12, 0))));
    SaveExportFile(name, eiStore, StoreExportPayload(StoreText), ExportDate, GoldenPassword);
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toHex(), StoreGolden("store.zemlar-expert-store").toHex());

    TDateTime when = 0;
    const QByteArray payload = LoadExportFile(QStringLiteral(ZEMLAR_TESTDATA_DIR "/store/store.zemlar-expert-store"),
                                              eiStore, GoldenPassword, &when);
    EXPECT_EQ(when, ExportDate);
    EXPECT_EQ(StoreTextFromExportPayload(payload), StoreText);
}

// The sizes sit on both sides of 16-byte boundaries, and empty data is included. Adding size into
// the fill pattern makes each size's content different.
TEST(ExportFile, BytesRoundTrip)
{
    QByteArray database;
    for (int size : {0, 1, 15, 16, 17, 4097}) {
        database.resize(size);
        for (int i = 0; i < size; ++i)
            database[i] = char(i * 7 + size);
        const QByteArray file = ExportBytes(eiDatabase, database);
        EXPECT_EQ(ImportBytes(file, eiDatabase), database) << size;
        // If the data were stored as plain hex, the uppercase hex of its first 16 bytes would
        // appear in the file. Below 16 bytes the condition is always false, so only the larger
        // sizes check this.
        EXPECT_FALSE(file.contains(database.left(16).toHex().toUpper()) && size >= 16) << "enciphered";
    }
}

TEST(ExportFile, MemoryTableRoundTrip)
{
    TdxMemDataEx object;
    object.AddField(QStringLiteral("Row"), ftAutoInc);
    object.AddField(QStringLiteral("ObjectID"), ftInteger);
    object.AddField(QStringLiteral("Name"), ftString, 50);
    object.AddField(QStringLiteral("Comment"), ftMemo);
    object.AddField(QStringLiteral("DTCreate"), ftDateTime);
    object.AddField(QStringLiteral("MinMoveSpeed"), ftFloat);
    object.Open();
    // The ftAutoInc Row gets a null value, and the round trip compares whatever the table stored
    // for it.
    object.AppendRecord({QVariant(), 5, QStringLiteral("Объект мониторинга № 5"), QString(), 40659.25, 10.0});

    const QByteArray file = ExportBytes(eiObject, TableExportPayload(object));
    TdxMemDataEx back;
    ReadTableExportPayload(ImportBytes(file, eiObject), back);
    ASSERT_EQ(back.RecordCount(), 1);
    ASSERT_EQ(back.FieldCount(), object.FieldCount());
    for (int field = 0; field < object.FieldCount(); ++field)
        EXPECT_EQ(back.Value(field), object.Value(field)) << field;

    // The payload records the writer's class name, so a table that reports another ClassName must
    // refuse it.
    TNamedTable other;
    EXPECT_FALSE(Raised([&] { ReadTableExportPayload(ImportBytes(file, eiObject), other); }).isEmpty())
        << "the class name must match";
}

// The golden file with the bytes at `from` replaced.
QByteArray Changed(const QByteArray &from, const QByteArray &to)
{
    // lastIndexOf targets the last match; for the final digits of the golden file, that is the end
    // of the data text.
    QByteArray bytes = StoreGolden("store.zemlar-expert-store");
    const qsizetype at = bytes.lastIndexOf(from);
    EXPECT_GE(at, 0);
    return bytes.replace(at, from.size(), to);
}

TEST(ExportFile, DamagedFilesAreRefused)
{
    const QByteArray golden = StoreGolden("store.zemlar-expert-store");
    const QByteArray lastDigits = golden.right(2);
    QByteArray otherDigits = lastDigits;
    // Toggling the last digit between '0' and '1' always changes it and keeps it a hex digit. Only
    // the block hash catches this, not the hex check.
    otherDigits[1] = otherDigits[1] == '0' ? '1' : '0';
    struct {
        const char *Name;
        QByteArray Bytes;
        TZemlarExpertDBExportImport Kind;
        QString Error;
    } cases[] = {
        {"one digit of the data text", Changed(lastDigits, otherDigits), eiStore,
         QStringLiteral("EZemlarExpertDatabaseError: Формат потока некорректен (хэш блока).")},
        {"another kind", golden, eiSystem,
         QStringLiteral("EZemlarExpertDatabaseError: Формат потока некорректен (ExportTypeIdent).")},
        {"a string for the identifier", Changed("\x07\x20ZemlarExpert", "\x06\x20ZemlarExpert"), eiStore,
         QStringLiteral("EZemlarExpertDatabaseError: Формат потока некорректен (ExportTypeIdent).")},
        {"length one less", Changed(QByteArray::fromHex("034601"), QByteArray::fromHex("034501")), eiStore,
         QStringLiteral("EZemlarExpertDatabaseError: Формат потока некорректен (размер блока).")},
        {"cut short", golden.left(golden.size() - 1), eiStore,
         QStringLiteral("EValueStreamError: Формат потока некорректен (неожиданный конец потока).")},
        {"signature", Changed("TPF0", "TPF9"), eiStore,
         QStringLiteral("EValueStreamError: Формат потока некорректен (сигнатура).")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Raised([&] { ImportBytes(c.Bytes, c.Kind); }), c.Error) << c.Name;
}

// Builds an export by hand whose length and uppercase MD5 both match the two-character text. That
// leaves the non-hex 'G' as the only thing for the reader to refuse.
TEST(ExportFile, DataTextMustBeHexadecimal)
{
    const QByteArray text = "0G";
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TValueWriter writer(buffer);
    writer.WriteSignature();
    writer.WriteIdent(ExportTypeIdent(eiDatabase));
    writer.WriteDate(ExportDate);
    // 2 is the length of text, so the size check passes and the data check is reached.
    writer.WriteInteger(2);
    writer.WriteString(QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper()));
    writer.WriteString(QString::fromLatin1(text));
    writer.Flush();
    EXPECT_EQ(Raised([&] { ImportBytes(buffer.data(), eiDatabase); }),
              QStringLiteral("EZemlarExpertDatabaseError: Формат потока некорректен (данные блока)."));
}

TEST(ExportFile, KeyDependsOnThePassword)
{
    const QByteArray file = ExportBytes(eiStore, StoreExportPayload(StoreText), "another password");
    EXPECT_NE(file, StoreGolden("store.zemlar-expert-store"));
    EXPECT_EQ(StoreTextFromExportPayload(ImportBytes(file, eiStore, nullptr, "another password")), StoreText);
    // The wrong-password read may fail either while reading the file or while decoding the store
    // text, so both calls run inside Raised.
    EXPECT_FALSE(Raised([&] { StoreTextFromExportPayload(ImportBytes(file, eiStore)); }).isEmpty());
}

// The old file is large and readable by group and others. After saving, it must hold exactly the
// new bytes with mode 0600, and no side file may remain in the directory.
TEST(ExportFile, FilesAreOwnerOnlyAndReplacedWhole)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("x.zemlar-expert-database"));
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'o'));
        old.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
    }
    SaveExportFile(name, eiDatabase, "db", ExportDate);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &status), 0);
    // Masking with 0777 drops the file-type bits from st_mode, leaving only the permission bits.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(LoadExportFile(name, eiDatabase), QByteArray("db"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("x.zemlar-expert-database")})
        << "no temporary file left";

    // A path inside a directory that does not exist must fail with EZemlarExpertDatabaseError for
    // both saving and loading.
    EXPECT_THROW(SaveExportFile(dir.filePath(QStringLiteral("missing/x")), eiDatabase, "db", ExportDate),
                 EZemlarExpertDatabaseError);
    EXPECT_THROW(LoadExportFile(dir.filePath(QStringLiteral("missing")), eiDatabase), EZemlarExpertDatabaseError);
}

} // namespace
