/*
 * Tests TdxMemDataEx stream writing and reading against the memdata_types.stream golden file. It
 * covers byte-exact output at any buffer size, the value each field reads back, and the errors for
 * damaged input. Strict reads need an exact class and column match and close the table on failure.
 * Lenient reads map shared columns by name and leave the table as it was on failure. It also
 * covers parameter and state checks, progress callbacks with cancel, stopping at the stream's end,
 * file I/O and GetHash.
 */
#include "MemDataFixture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <tuple>
#include <vector>

using namespace zemlar;
using namespace zemlar::test;

namespace {

TEST(MemDataStream, TypesTableIsWrittenAsTheGoldenFile)
{
    TdxMemDataEx table;
    FillTypesTable(table);
    EXPECT_EQ(StreamOf(table).toHex(), StoreGolden("memdata_types.stream").toHex());
    // A one-byte write buffer must give the same bytes as the default 64 KiB buffer.
    EXPECT_EQ(StreamOf(table, 1), StoreGolden("memdata_types.stream")) << "one-byte buffer";
}

TEST(MemDataStream, GoldenFileReadsBackEveryValue)
{
    TdxMemDataEx table;
    ReadInto(table, StoreGolden("memdata_types.stream"), false);
    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.FieldCount(), 18);
    EXPECT_EQ(table.FieldDef(1).Name, QStringLiteral("NAME"));
    EXPECT_EQ(table.FieldDef(1).DataType, ftString);
    EXPECT_EQ(table.FieldDef(1).Size, 50);
    EXPECT_EQ(table.FieldDef(11).Size, 4);
    ASSERT_EQ(table.RecordCount(), 2);
    // After reading, the cursor is left on row 1 and not after the last row.
    EXPECT_EQ(table.RecNo(), 1) << "the table ends on its first row";

    const QVariantList expected = TypesFirstRow();
    for (int field = 0; field < table.FieldCount(); ++field) {
        SCOPED_TRACE(table.FieldDef(field).Name.toStdString());
        if (field == 0)
            EXPECT_FALSE(table.Value(field).isValid()) << "RECID is not stored";
        else
            EXPECT_EQ(table.Value(field), expected[field]);
    }

    table.Next();
    for (int field = 0; field < table.FieldCount(); ++field) {
        SCOPED_TRACE(table.FieldDef(field).Name.toStdString());
        const TFieldType type = table.FieldDef(field).DataType;
        // In the all-null second row, blob-type columns read back as valid empty values, while the
        // other columns read back null.
        if (IsBlobType(type))
            EXPECT_TRUE(table.Value(field).isValid() && table.Value(field).toString().isEmpty())
                << "blobs and memos are always written";
        else
            EXPECT_FALSE(table.Value(field).isValid()) << "a date of 0 reads back as null";
    }
}

// A DATE_TIME of 0.0 is written like a null, so it comes back invalid and a zero date cannot round
// trip.
TEST(MemDataStream, DateTimeZeroIsWrittenAsANullFlagOnly)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    table.Open();
    table.AppendRecord({0.0});
    const QByteArray bytes = StreamOf(table);
    EXPECT_TRUE(bytes.endsWith(QByteArray::fromHex("020101" "09" "00"))) << bytes.toHex().constData();
    TdxMemDataEx back;
    ReadInto(back, bytes, false);
    EXPECT_FALSE(back.Value(0).isValid());
}

TEST(MemDataStream, LargeTableRoundTrips)
{
    TdxMemDataEx table;
    AddTypesFields(table);
    table.Open();
    // Columns vary per row: Row is null when row is a multiple of 7, DATA runs to 299 bytes and
    // Comment to 259 characters, so records cross buffer boundaries unevenly.
    for (int row = 0; row < 500; ++row)
        table.AppendRecord({row, QStringLiteral("Объект %1").arg(row), row - 250, row * 1000, row * 131 % 65536,
                            row % 3 == 0, 51.0 + row / 1000.0, row * 0.0001, 40659.0 + row, (row % 86399 + 1) / 86400.0,
                            40659.0 + row / 1440.0, QByteArray(row % 5, char(row)), row % 7 ? QVariant(row) : QVariant(),
                            QByteArray(row % 300, char(255 - row % 256)), QString(row % 260, QChar(0x0430 + row % 32)),
                            QByteArray(), QString(), row % 256});
    // Different write and read buffer sizes, 333 and 17, put chunk edges in different places on
    // each side.
    const QByteArray bytes = StreamOf(table, 333);
    TdxMemDataEx back;
    ReadInto(back, bytes, false, 17);
    ASSERT_EQ(back.RecordCount(), 500);
    // The loop starts at field 1 because RECID is not stored in the stream.
    for (int row = 0; row < 500; ++row)
        for (int field = 1; field < table.FieldCount(); ++field)
            ASSERT_EQ(back.CellValue(row, field), table.CellValue(row, field)) << row << " " << field;
    // Writing the read-back table must reproduce the same bytes.
    EXPECT_EQ(StreamOf(back), bytes);
}

// The golden stream with one stretch of bytes replaced.
QByteArray Damaged(QByteArray bytes, const QByteArray &from, const QByteArray &to)
{
    // Unlike Changed in the export tests, this replaces the first match.
    const qsizetype at = bytes.indexOf(from);
    EXPECT_GE(at, 0) << from.toHex().constData();
    return bytes.replace(at, from.size(), to);
}

// Each case starts from a filled, open table. After the strict read fails, the table must be
// closed with no columns, whatever stage the error came at.
TEST(MemDataStream, StrictReadOfADamagedStreamFails)
{
    const QByteArray golden = StoreGolden("memdata_types.stream");
    const QByteArray rowsStart = QByteArray::fromHex("0202" "01"); // N = 2, vaList
    struct TCase {
        const char *Name;
        QByteArray Bytes;
        QString Error;
    } cases[] = {
        {"row count 3", Damaged(golden, rowsStart, QByteArray::fromHex("0203" "01")),
         QStringLiteral("EdxMemDataExError: Неожиданная ошибка (несовпадение количества записей).")},
        {"row count 1", Damaged(golden, rowsStart, QByteArray::fromHex("0201" "01")),
         QStringLiteral("EdxMemDataExError: Неожиданная ошибка (несовпадение количества записей).")},
        {"cut in the rows", golden.left(golden.size() - 40),
         QStringLiteral("EValueStreamError: Формат потока некорректен (неожиданный конец потока).")},
        {"list end missing", golden.left(golden.size() - 1),
         QStringLiteral("EValueStreamError: Формат потока некорректен (неожиданный конец потока).")},
        {"list start missing", Damaged(golden, rowsStart, QByteArray::fromHex("0202" "09")),
         QStringLiteral("EValueStreamError: Формат потока некорректен (тип значения 9 вместо начала списка).")},
        {"unknown type name", Damaged(golden, "ftWord 0", "ftWurd 0"),
         QStringLiteral("EValueStreamError: Формат потока некорректен (описание полей).")},
        {"field count", Damaged(golden, "FIELDS 18", "FIELDS 19"),
         QStringLiteral("EValueStreamError: Формат потока некорректен (описание полей).")},
        {"byte out of range", Damaged(golden, QByteArray::fromHex("0803ff00" "09"), QByteArray::fromHex("08032c01" "09")),
         QStringLiteral("EValueStreamError: Формат потока некорректен (значение поля RELAY1).")},
        {"signature", Damaged(golden, "TPF0", "TPF1"),
         QStringLiteral("EValueStreamError: Формат потока некорректен (сигнатура).")},
    };
    for (const TCase &c : cases) {
        TdxMemDataEx table;
        FillTypesTable(table);
        EXPECT_EQ(Raised([&] { ReadInto(table, c.Bytes, false); }), c.Error) << c.Name;
        EXPECT_FALSE(table.Active()) << c.Name;
        EXPECT_EQ(table.FieldCount(), 0) << c.Name << ": closed, columns removed, nothing half read";
    }
}

TEST(MemDataStream, DescriptionTypeWithoutEncodingIsNamed)
{
    // Same length as "ftInteger 0 NUMBER" so the stream stays well formed.
    const QByteArray bytes = Damaged(StoreGolden("memdata_types.stream"), "ftInteger 0 NUMBER", "ftLargeint 0 NUMBE");
    TdxMemDataEx table;
    EXPECT_EQ(Raised([&] { ReadInto(table, bytes, false); }),
              QStringLiteral("EdxMemDataExError: Поля данного типа не поддерживаются (поле NUMBE, тип ftLargeint)."));
}

TEST(MemDataStream, StrictReadComparesTheClassName)
{
    TNamedTable points;
    EXPECT_EQ(Raised([&] { ReadInto(points, StoreGolden("memdata_types.stream"), false); }),
              QStringLiteral("EdxMemDataExError: Несоответствие типов сохраненного объекта (TdxMemDataEx) и объекта "
                             "назначения (TZemlarExpertObjectPointDataSet)."));
}

TEST(MemDataStream, LenientReadTakesTheSharedColumnsByName)
{
    // Lenient mode takes columns by name regardless of letter case, and only when the type
    // matches. Unmatched or mismatched columns become null, and the old rows are discarded.
    TNamedTable table; // another class name is accepted
    table.AddField(QStringLiteral("number"), ftInteger); // letter case differs
    table.AddField(QStringLiteral("LAT"), ftString, 20); // type differs: not taken
    table.AddField(QStringLiteral("NAME"), ftString, 50);
    table.AddField(QStringLiteral("EXTRA"), ftFloat); // not in the stream
    table.AddField(QStringLiteral("RECID"), ftInteger);
    table.Open();
    table.AppendRecord({1, QStringLiteral("old"), QStringLiteral("old"), 1.0, 1});

    ReadInto(table, StoreGolden("memdata_types.stream"), true);
    ASSERT_EQ(table.FieldCount(), 5) << "the table keeps its own columns";
    ASSERT_EQ(table.RecordCount(), 2) << "the old row is gone";
    EXPECT_EQ(table.RecNo(), 1);
    // Column 0 is "number", which takes NUMBER from the first stream row, 100000. LAT, EXTRA and
    // RECID stay null.
    EXPECT_EQ(table.Value(0), QVariant(100000));
    EXPECT_FALSE(table.Value(1).isValid());
    EXPECT_EQ(table.Value(2), QVariant(QStringLiteral("Дом 5")));
    EXPECT_FALSE(table.Value(3).isValid());
    EXPECT_FALSE(table.Value(4).isValid());
    table.Next();
    EXPECT_FALSE(table.Value(0).isValid());
    EXPECT_FALSE(table.Value(2).isValid());
}

TEST(MemDataStream, LenientReadOfADamagedStreamLeavesTheTable)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("NAME"), ftString, 50);
    table.Open();
    table.AppendRecord({QStringLiteral("kept")});
    const QByteArray golden = StoreGolden("memdata_types.stream");
    // In lenient mode, a failure must leave both the old columns and the old row untouched.
    EXPECT_FALSE(Raised([&] { ReadInto(table, golden.left(golden.size() - 40), true); }).isEmpty());
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.Value(0), QVariant(QStringLiteral("kept")));
}

TEST(MemDataStream, ParametersAndStateAreChecked)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("BIG"), ftLargeint);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    // Checks run in this order: the table must be open, then the stream must be non-null, then the
    // buffer size positive, then every field type encodable. All of them run before any byte is
    // written.
    EXPECT_EQ(Raised([&] { table.WriteToStream(&buffer); }), QStringLiteral("EdxMemDataExError: Набор данных не открыт."));
    table.Open();
    EXPECT_EQ(Raised([&] { table.WriteToStream(nullptr); }),
              QStringLiteral("EdxMemDataExError: Неверный параметр (AStream)."));
    EXPECT_EQ(Raised([&] { table.WriteToStream(&buffer, 0); }),
              QStringLiteral("EdxMemDataExError: Неверный параметр (ABufSize)."));
    EXPECT_EQ(Raised([&] { table.WriteToStream(&buffer); }),
              QStringLiteral("EdxMemDataExError: Поля данного типа не поддерживаются (поле BIG, тип ftLargeint)."));
    EXPECT_EQ(buffer.size(), 0) << "nothing written before the checks";
    EXPECT_EQ(Raised([&] { table.ReadFromStream(nullptr, false); }),
              QStringLiteral("EdxMemDataExError: Неверный параметр (AStream)."));
    EXPECT_EQ(Raised([&] { table.ReadFromStream(&buffer, true, 0); }),
              QStringLiteral("EdxMemDataExError: Неверный параметр (ABufSize)."));
}

using TProgressCalls = std::vector<std::tuple<int, int, int>>;

TEST(MemDataStream, ProgressIsReportedAndCancelStops)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("N"), ftInteger);
    table.Open();
    for (int i = 0; i < 3; ++i)
        table.AppendRecord({i});
    TProgressCalls calls;
    // When writing three rows, max is 2. Positions go 0 to 3, and a final call reports 2 again.
    table.OnProgress = [&](int min, int max, int position, bool &) { calls.emplace_back(min, max, position); };
    const QByteArray bytes = StreamOf(table);
    EXPECT_EQ(calls, (TProgressCalls{{0, 2, 0}, {0, 2, 1}, {0, 2, 2}, {0, 2, 3}, {0, 2, 2}}));

    calls.clear();
    TdxMemDataEx back;
    back.OnProgress = table.OnProgress;
    ReadInto(back, bytes, false);
    // A read first reports max 0, since no rows are known yet, then reports 1 to 3 out of 2.
    EXPECT_EQ(calls, (TProgressCalls{{0, 0, 0}, {0, 2, 1}, {0, 2, 2}, {0, 2, 3}}));

    // Setting cancel at position 2 raises the user-abort error on both reading and writing, and a
    // cancelled read leaves the table inactive.
    back.OnProgress = [](int, int, int position, bool &cancel) { cancel = position == 2; };
    EXPECT_EQ(Raised([&] { ReadInto(back, bytes, false); }),
              QStringLiteral("EdxMemDataExError: Процесс прерван пользователем."));
    EXPECT_FALSE(back.Active());
    table.OnProgress = back.OnProgress;
    EXPECT_EQ(Raised([&] { StreamOf(table); }), QStringLiteral("EdxMemDataExError: Процесс прерван пользователем."));
}

TEST(MemDataStream, ReadStopsAfterTheStream)
{
    QBuffer buffer;
    buffer.setData(StoreGolden("memdata_types.stream") + "next");
    buffer.open(QIODevice::ReadOnly);
    TdxMemDataEx table;
    table.ReadFromStream(&buffer, false);
    // The reader must consume exactly the stream and leave any following bytes for the caller.
    EXPECT_EQ(buffer.readAll(), QByteArray("next"));
}

TEST(MemDataStream, FilesAreWrittenAndReadBack)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("day.mdat"));
    TdxMemDataEx table;
    FillTypesTable(table);
    table.WriteToFile(name);
    // Writing the same file a second time must replace its content, not append to it.
    table.WriteToFile(name); // overwritten
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), StoreGolden("memdata_types.stream"));
    TdxMemDataEx back;
    back.ReadFromFile(name, false);
    EXPECT_EQ(back.RecordCount(), 2);
    // Only the start of the message is fixed; the rest of the open error text is not compared.
    EXPECT_EQ(Raised([&] { back.ReadFromFile(dir.filePath(QStringLiteral("missing")), false); })
                  .startsWith(QStringLiteral("EdxMemDataExError: Ошибка открытия файла (")),
              true);
}

// GetHash is the uppercase hex MD5 of the written stream. It is refused while the table is
// inactive, editing or inserting, and after Cancel it gives the golden value again.
TEST(MemDataStream, HashIsTheMd5OfTheStream)
{
    TdxMemDataEx table;
    EXPECT_EQ(Raised([&] { table.GetHash(); }), QStringLiteral("EdxMemDataExError: Набор данных не активен."));
    FillTypesTable(table);
    const QString golden = QString::fromLatin1(
        QCryptographicHash::hash(StoreGolden("memdata_types.stream"), QCryptographicHash::Md5).toHex().toUpper());
    EXPECT_EQ(table.GetHash(), golden);
    table.Edit();
    EXPECT_EQ(Raised([&] { table.GetHash(); }),
              QStringLiteral("EdxMemDataExError: Набор данных в состоянии изменения (dsEdit)."));
    table.Cancel();
    table.Append();
    EXPECT_EQ(Raised([&] { table.GetHash(); }),
              QStringLiteral("EdxMemDataExError: Набор данных в состоянии изменения (dsInsert)."));
    table.Cancel();
    EXPECT_EQ(table.GetHash(), golden);
}

} // namespace
