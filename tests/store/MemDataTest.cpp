/*
 * Exercises the in-memory table TdxMemDataEx through its public calls. Fields are declared while
 * it is closed, then it is opened, and rows are appended, walked, edited, posted and deleted
 * through a one-based current row. Each refused call is checked by the exact class and message
 * text that Raised returns, and each typed column is checked for the values it takes and how it
 * stores them. CopyDataFrom is checked for which source columns reach which target columns, and
 * SmartLocateDateTime for the row each of its three modes lands on.
 */
#include "MemDataFixture.h"

#include <QDateTime>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Builds a TDateTime on a fixed month and year where only the day varies, defaulting to 26, so
// passing 25 or 27 puts a row on a neighbouring calendar day.
TDateTime At(int hour, int minute, int second, int day = 26)
{
    return EncodeDateTime(QDate(2011, 4, day), QTime(hour, minute, second));
}

// Takes one table through its whole life in order: calls before Open, the empty open table,
// appends, a walk, a cancelled and a posted edit, a delete, then Empty and Clear.
TEST(MemData, RowsAreAppendedEditedWalkedAndDeleted)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("ID"), ftInteger);
    table.AddField(QStringLiteral("NAME"), ftString, 20);
    // Append needs an open table; Raised yields the class name and message joined by a colon.
    EXPECT_EQ(Raised([&] { table.Append(); }), QStringLiteral("EdxMemDataExError: Набор данных не активен."));
    table.Open();
    // An open table with no rows is at both ends at once and reports row 0, and Value there gives
    // an invalid QVariant instead of raising.
    EXPECT_TRUE(table.Bof() && table.Eof());
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_FALSE(table.Value(0).isValid());
    // Fields can only be added while the table is closed.
    EXPECT_EQ(Raised([&] { table.AddField(QStringLiteral("LATE"), ftInteger); }),
              QStringLiteral("EdxMemDataExError: Операция невозможна для открытого набора данных."));

    // AppendRecord takes values in field order and posts the row at once, leaving the cursor on
    // it, so after three rows the current row is 3.
    for (int id : {1, 2, 3})
        table.AppendRecord({id, QStringLiteral("n%1").arg(id)});
    EXPECT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.RecNo(), 3) << "on the appended row";

    QList<int> walked;
    // Field lookup by name ignores case, so "id" finds the ID column.
    for (table.First(); !table.Eof(); table.Next())
        walked << table.Value(QStringLiteral("id")).toInt();
    EXPECT_EQ(walked, (QList<int>{1, 2, 3}));
    // Next on the last row sets Eof without moving past it, so the walk ends still on row 3.
    EXPECT_EQ(table.RecNo(), 3);

    table.SetRecNo(2);
    table.Edit();
    table.SetValue(QStringLiteral("NAME"), QStringLiteral("changed"));
    EXPECT_EQ(table.Value(1), QVariant(QStringLiteral("changed"))) << "the pending row";
    // Before this, Value already read the unposted change; Cancel drops it and the stored row
    // shows again.
    table.Cancel();
    EXPECT_EQ(table.Value(1), QVariant(QStringLiteral("n2")));
    table.Edit();
    table.SetValue(1, QVariant());
    table.Next(); // posts first
    // CellValue takes a zero-based row, so (1, 1) is NAME of row 2, while RecNo counts from 1.
    EXPECT_FALSE(table.CellValue(1, 1).isValid());
    EXPECT_EQ(table.RecNo(), 3);

    table.SetRecNo(1);
    // Deleting row 1 shifts the rest up, so the cursor stays at position 1, which now holds ID 2.
    table.Delete();
    EXPECT_EQ(table.RecordCount(), 2);
    EXPECT_EQ(table.Value(0), QVariant(2));
    // With only 2 rows left, 9 is out of range and the cursor does not move.
    table.SetRecNo(9); // ignored
    EXPECT_EQ(table.RecNo(), 1);
    // The post by Next left browse mode, so SetValue without Edit or Append raises.
    EXPECT_EQ(Raised([&] { table.SetValue(0, 5); }),
              QStringLiteral("EdxMemDataExError: Набор данных не в режиме редактирования."));

    // Empty removes the rows but keeps the table open with its fields; Clear also closes it and
    // drops the field definitions.
    table.Empty(true);
    EXPECT_TRUE(table.Active());
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_EQ(table.FieldCount(), 2);
    table.Clear();
    EXPECT_FALSE(table.Active());
    EXPECT_EQ(table.FieldCount(), 0);
}

// The refused values lie outside the 16-bit signed, 16-bit unsigned and 8-bit unsigned ranges, or
// are a fraction, 2^31 or text for the integer column, or are of the wrong kind for the boolean,
// date-time, blob and currency columns.
TEST(MemData, ValuesOutsideTheColumnAreRefused)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("S"), ftSmallint);
    table.AddField(QStringLiteral("W"), ftWord);
    table.AddField(QStringLiteral("B"), ftByte);
    table.AddField(QStringLiteral("I"), ftInteger);
    table.AddField(QStringLiteral("F"), ftBoolean);
    table.AddField(QStringLiteral("D"), ftDateTime);
    table.AddField(QStringLiteral("X"), ftBlob);
    table.AddField(QStringLiteral("C"), ftCurrency);
    table.Open();
    table.Append();
    const struct {
        int Field;
        QVariant Value;
    } refused[] = {
        {0, 40000},          {0, -40000},        {1, 65536},         {1, -1},
        {2, 256},            {2, -1},            {3, 1.5},           {3, qlonglong(1) << 31},
        {3, QStringLiteral("x")}, {4, QStringLiteral("yes")}, {4, 0.5}, {5, QStringLiteral("today")},
        {6, QStringLiteral("text")}, {7, 1e300},
    };
    // Every refusal raises the same error naming the field by its declared name; the streamed
    // index and value show which case failed.
    for (const auto &r : refused)
        EXPECT_EQ(Raised([&] { table.SetValue(r.Field, r.Value); }),
                  QStringLiteral("EdxMemDataExError: Значение поля некорректно (поле ") + table.FieldDef(r.Field).Name +
                      QStringLiteral(")."))
            << r.Field << " " << r.Value.toString().toStdString();

    table.SetValue(0, -32768);
    table.SetValue(1, 65535);
    // Values that convert cleanly are taken: the text "255" becomes the integer 255, 7.0 becomes 7
    // and 1 becomes true.
    table.SetValue(2, QStringLiteral("255"));
    table.SetValue(3, 7.0);
    table.SetValue(4, 1);
    table.SetValue(5, QDateTime(QDate(2011, 4, 26), QTime(12, 0)));
    table.SetValue(6, QByteArray("\x00\x01", 2));
    table.SetValue(7, 1.23456);
    table.Post();
    EXPECT_EQ(table.Value(0), QVariant(-32768));
    EXPECT_EQ(table.Value(2), QVariant(255));
    EXPECT_EQ(table.Value(3), QVariant(7));
    EXPECT_EQ(table.Value(4), QVariant(true));
    // A date-time is stored as a day count with the time of day as the fraction, so noon gives the
    // .5 of 40659.5.
    EXPECT_EQ(table.Value(5), QVariant(40659.5));
    EXPECT_EQ(table.Value(6), QVariant(QByteArray("\x00\x01", 2)));
    EXPECT_EQ(table.Value(7), QVariant(1.2346)) << "currency keeps four decimals";
}

// FindField returns -1 for an unknown name while FieldIndex raises. Both, and the duplicate check
// in AddField, compare names without case, and an empty name or one with a line break is refused.
TEST(MemData, FieldNamesAreCheckedAndFoundWithoutCase)
{
    TdxMemDataEx table;
    table.AddField(QStringLiteral("Date_Time"), ftDateTime);
    EXPECT_EQ(table.FindField(QStringLiteral("DATE_TIME")), 0);
    EXPECT_EQ(table.FindField(QStringLiteral("LAT")), -1);
    EXPECT_EQ(Raised([&] { table.FieldIndex(QStringLiteral("LAT")); }),
              QStringLiteral("EdxMemDataExError: Поле не найдено (LAT)."));
    EXPECT_EQ(Raised([&] { table.AddField(QStringLiteral("DATE_TIME"), ftInteger); }),
              QStringLiteral("EdxMemDataExError: Поле с таким именем уже существует (DATE_TIME)."));
    for (const QString &bad : {QString(), QStringLiteral("two\nlines")})
        EXPECT_FALSE(Raised([&] { table.AddField(bad, ftInteger); }).isEmpty());
}

// Every CopyDataFrom test starts from an open target with four columns and one existing row, so
// copied rows begin at zero-based row 1.
class CopyDataFrom : public ::testing::Test {
protected:
    void SetUp() override
    {
        FTarget.AddField(QStringLiteral("RECID"), ftInteger);
        FTarget.AddField(QStringLiteral("LAT"), ftFloat);
        FTarget.AddField(QStringLiteral("LNG"), ftFloat);
        FTarget.AddField(QStringLiteral("SPEED"), ftInteger);
        FTarget.Open();
        FTarget.AppendRecord({100, 1.0, 2.0, 3});
    }

    TdxMemDataEx FTarget;
};

// A one-column source whose name differs from LAT only in case fills just LAT; the other columns
// of the new rows stay null.
TEST_F(CopyDataFrom, OneColumnSourceFillsItsColumn)
{
    TdxMemDataEx source;
    source.AddField(QStringLiteral("lat"), ftFloat);
    source.Open();
    source.AppendRecord({51.5});
    source.AppendRecord({52.5});
    source.SetRecNo(1);

    FTarget.CopyDataFrom(&source);
    ASSERT_EQ(FTarget.RecordCount(), 3) << "appended after the existing row";
    EXPECT_EQ(FTarget.CellValue(1, 1), QVariant(51.5));
    EXPECT_EQ(FTarget.CellValue(2, 1), QVariant(52.5));
    for (int field : {0, 2, 3})
        EXPECT_FALSE(FTarget.CellValue(1, field).isValid()) << field;
    EXPECT_EQ(source.RecNo(), 1) << "the source keeps its row";
}

// Only columns matching in name and type are copied: SPEED differs in type, EXTRA has no target,
// and RECID is passed over though it matches in both.
TEST_F(CopyDataFrom, OnlySameNamedColumnsOfTheSameTypeAndNotRecId)
{
    TdxMemDataEx source;
    source.AddField(QStringLiteral("SPEED"), ftFloat); // another type
    source.AddField(QStringLiteral("LNG"), ftFloat);
    source.AddField(QStringLiteral("RECID"), ftInteger);
    source.AddField(QStringLiteral("EXTRA"), ftString, 10);
    source.Open();
    source.AppendRecord({5.5, 39.25, 7, QStringLiteral("x")});

    FTarget.CopyDataFrom(&source);
    ASSERT_EQ(FTarget.RecordCount(), 2);
    EXPECT_FALSE(FTarget.CellValue(1, 0).isValid()) << "RECID";
    EXPECT_FALSE(FTarget.CellValue(1, 1).isValid());
    EXPECT_EQ(FTarget.CellValue(1, 2), QVariant(39.25));
    EXPECT_FALSE(FTarget.CellValue(1, 3).isValid()) << "float into integer is not copied";
}

// A null source and a closed source each raise before anything is appended.
TEST_F(CopyDataFrom, SourceMustExistAndBothBeOpen)
{
    EXPECT_EQ(Raised([&] { FTarget.CopyDataFrom(nullptr); }),
              QStringLiteral("EdxMemDataExError: Объект источника не определен (null)."));
    TdxMemDataEx closed;
    closed.AddField(QStringLiteral("LAT"), ftFloat);
    EXPECT_EQ(Raised([&] { FTarget.CopyDataFrom(&closed); }),
              QStringLiteral("EdxMemDataExError: Объект не открыт (не активен)."));
    closed.Open();
    FTarget.CopyDataFrom(&closed); // empty source: nothing
    EXPECT_EQ(FTarget.RecordCount(), 1);
    // Copying into itself appends only the rows present when the call began, so 1 row becomes 2,
    // and the new row's LNG is row 0's 2.0.
    FTarget.CopyDataFrom(&FTarget); // itself: its rows once more
    EXPECT_EQ(FTarget.RecordCount(), 2);
    EXPECT_EQ(FTarget.CellValue(1, 2), QVariant(2.0));
}

// Tables here hold one DATE_TIME column, which Locate asks for in lower case.
class SmartLocate : public ::testing::Test {
protected:
    void Fill(std::initializer_list<TDateTime> times)
    {
        FTable.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
        FTable.Open();
        for (TDateTime t : times)
            FTable.AppendRecord({t});
    }

    // The row moved to, from 1; 0 when nothing was found.
    int Locate(TDateTime value, TdxMemDataExSmartLocateDateTimeMode mode)
    {
        const bool found = FTable.SmartLocateDateTime(value, QStringLiteral("date_time"), mode);
        // A search that finds nothing leaves the table at Eof; one that finds a row leaves it
        // there.
        EXPECT_EQ(found, !FTable.Eof());
        return found ? FTable.RecNo() : 0;
    }

    TdxMemDataEx FTable;
};

// With rows at 10:00:00 and 10:00:10, a target at :05 is 5 seconds from each and the tie goes to
// row 1, while :06 is 4 seconds from row 2 against 6 from row 1. Rows on another calendar day
// never count.
TEST_F(SmartLocate, NearestTakesTheCloserRowAndTheEarlierOnATie)
{
    Fill({At(10, 0, 0), At(10, 0, 10)});
    EXPECT_EQ(Locate(At(10, 0, 5), ldtmNearest), 1);
    EXPECT_EQ(Locate(At(10, 0, 6), ldtmNearest), 2);
    // Adding 0.9 second keeps the target at :05, because times are compared in whole seconds.
    EXPECT_EQ(Locate(At(10, 0, 5) + 0.9 / 86400, ldtmNearest), 1) << "milliseconds are ignored";
    EXPECT_EQ(Locate(At(9, 0, 0), ldtmNearest), 1) << "only a row after";
    EXPECT_EQ(Locate(At(23, 0, 0), ldtmNearest), 2) << "only a row before";
    EXPECT_EQ(Locate(At(10, 0, 5, 27), ldtmNearest), 0) << "another day";
}

TEST_F(SmartLocate, NearestPassesOverOtherDaysAndNulls)
{
    Fill({At(10, 0, 0, 25), At(10, 0, 1), At(10, 0, 9, 27), At(10, 0, 20)});
    FTable.AppendRecord({QVariant()});
    // Row 3 has the exact second but falls on another day, as does row 1. For :09, row 2 at 8
    // seconds beats row 4 at 11; for :15, row 4 at 5 seconds beats row 2 at 14. The null last row
    // is skipped.
    EXPECT_EQ(Locate(At(10, 0, 9), ldtmNearest), 2);
    EXPECT_EQ(Locate(At(10, 0, 15), ldtmNearest), 4);
}

TEST_F(SmartLocate, AccuratelyNeedsTheSameSecond)
{
    Fill({At(10, 0, 0), At(10, 0, 10), At(10, 0, 10)});
    // Of two rows at the same second, the first one, row 2, is taken.
    EXPECT_EQ(Locate(At(10, 0, 10), ldtmAccurately), 2);
    EXPECT_EQ(Locate(At(10, 0, 5), ldtmAccurately), 0);
    EXPECT_EQ(FTable.RecNo(), 3) << "left at the end";
}

TEST_F(SmartLocate, PartialMatchesTheHourOrTheMinute)
{
    Fill({At(9, 59, 59), At(10, 0, 7), At(10, 15, 30), At(10, 15, 40), At(11, 0, 0)});
    // Zero seconds and zero minutes match any row of that hour, taking its first row. Zero seconds
    // alone match that minute, and otherwise the second must match exactly, so 10:00:08 finds
    // nothing though 10:00:07 shares its minute.
    EXPECT_EQ(Locate(At(10, 0, 0), ldtmPartial), 2) << "the first row of hour 10";
    EXPECT_EQ(Locate(At(10, 15, 0), ldtmPartial), 3) << "the first row of minute 10:15";
    EXPECT_EQ(Locate(At(10, 15, 40), ldtmPartial), 4) << "the exact second";
    EXPECT_EQ(Locate(At(10, 0, 8), ldtmPartial), 0);
    EXPECT_EQ(Locate(At(12, 0, 0), ldtmPartial), 0);
}

// Searching a closed table raises, while an open table with no rows just returns false.
TEST_F(SmartLocate, ClosedAndEmptyTables)
{
    FTable.AddField(QStringLiteral("DATE_TIME"), ftDateTime);
    EXPECT_EQ(Raised([&] { FTable.SmartLocateDateTime(At(10, 0, 0), QStringLiteral("DATE_TIME"), ldtmNearest); }),
              QStringLiteral("EdxMemDataExError: Набор данных не активен."));
    FTable.Open();
    EXPECT_FALSE(FTable.SmartLocateDateTime(At(10, 0, 0), QStringLiteral("DATE_TIME"), ldtmNearest));
}

} // namespace
