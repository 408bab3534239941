/*
 * Tests the cursor that walks the points of several day files as one numbered sequence. ThreeDays
 * writes the files of days 6, 7 and 8; the cursor drops the day 7 file, whose only record lies on
 * day 8, and numbers the remaining five points 1 to 5. The tests check that only one file is
 * loaded at a time, and that OnDataSetChange reports each table switched to and a null on close.
 * They also cover where LocateDateTime lands or fails, and what Open raises for an empty list or a
 * bad name, leaving the cursor closed.
 */
#include "PointFixture.h"

#include "store/PointCursor.h"

#include <QTemporaryDir>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Day 6: three points; day 7: none (its only record lies on day 8); day 8:
// two points.
struct ThreeDays {
    // Owns the temporary folder, so the day files go away with the fixture.
    QTemporaryDir Dir;
    QStringList Files;

    // MakeDayFile is called for days 6, 7 and 8, and Files keeps the names in that order.
    ThreeDays()
    {
        Files << MakeDayFile(Dir.path(), 6,
                             {Record(At(6, 10, 0, 0), 51.1, 39.0), Record(At(6, 10, 0, 2), 51.2, 39.0),
                              Record(At(6, 10, 0, 4), 51.3, 39.0)});
        Files << MakeDayFile(Dir.path(), 7, {Record(At(8, 1, 0, 0), 50.0, 39.0)});
        Files << MakeDayFile(Dir.path(), 8, {Record(At(8, 9, 0, 0), 51.4, 39.0), Record(At(8, 9, 0, 2), 51.5, 39.0)});
    }
};

// Reads the latitude of the current record through its opvLat index.
double LatOf(const TZemlarExpertObjectPointCursor &cursor)
{
    return cursor.RecordData()[opvLat].toDouble();
}

TEST(PointCursor, WalksAcrossDaysSkippingAnEmptyOne)
{
    ThreeDays days;
    TZemlarExpertObjectPointCursor cursor;
    QList<int> loadedCounts;
    // Records the record count of each table the cursor switches to, or -1 when it passes null.
    cursor.OnDataSetChange = [&](TZemlarExpertObjectPointCursor *sender, TZemlarExpertObjectPointDataSet *table) {
        EXPECT_EQ(sender, &cursor);
        loadedCounts << (table ? table->RecordCount() : -1);
    };
    // Open loads the first file with points at once, which is why a single 3 has already been
    // recorded.
    cursor.Open(days.Files);
    EXPECT_EQ(cursor.FileCount(), 2);
    EXPECT_EQ(cursor.RecordCount(), 5);
    EXPECT_EQ(cursor.ObjectDateBeg(), At(6, 0, 0, 0));
    EXPECT_EQ(cursor.ObjectDateEnd(), At(8, 0, 0, 0));
    EXPECT_EQ(loadedCounts, QList<int>{3});

    QList<double> lats;
    QList<int> recNos;
    // Forward walk: RecNo counts across files. Stepping past point 3 unloads day 6 and loads day
    // 8, which adds one callback with 2.
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        lats << LatOf(cursor);
        recNos << cursor.RecNo();
        EXPECT_EQ(cursor.Files(0)->Loaded() + cursor.Files(1)->Loaded(), 1) << "one file in memory";
    }
    EXPECT_EQ(lats, (QList<double>{51.1, 51.2, 51.3, 51.4, 51.5}));
    EXPECT_EQ(recNos, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(loadedCounts, (QList<int>{3, 2}));

    lats.clear();
    recNos.clear();
    // Walking back from point 5 reloads day 6 only on the step from point 4 to 3, so exactly one
    // more callback with 3 follows.
    for (cursor.Last(); !cursor.Bof(); cursor.Prior()) {
        lats << LatOf(cursor);
        recNos << cursor.RecNo();
    }
    EXPECT_EQ(lats, (QList<double>{51.5, 51.4, 51.3, 51.2, 51.1}));
    EXPECT_EQ(recNos, (QList<int>{5, 4, 3, 2, 1}));
    EXPECT_EQ(loadedCounts, (QList<int>{3, 2, 3}));

    // SetRecNo accepts 1..RecordCount; 6 and 0 lie outside that range and leave RecNo at 4.
    cursor.SetRecNo(4);
    EXPECT_EQ(LatOf(cursor), 51.4);
    cursor.SetRecNo(6);
    cursor.SetRecNo(0);
    EXPECT_EQ(cursor.RecNo(), 4) << "out of range is ignored";

    // After Close, RecNo is 0, Bof and Eof both hold, and every move raises the not-opened error.
    cursor.Close();
    EXPECT_EQ(loadedCounts.last(), -1);
    EXPECT_EQ(cursor.RecNo(), 0);
    EXPECT_TRUE(cursor.Bof() && cursor.Eof());
    for (const auto &move : {&TZemlarExpertObjectPointCursor::First, &TZemlarExpertObjectPointCursor::Last,
                             &TZemlarExpertObjectPointCursor::Next, &TZemlarExpertObjectPointCursor::Prior})
        EXPECT_EQ(Raised([&] { (cursor.*move)(); }),
                  QStringLiteral("EZemlarExpertObjectPointCursorError: Набор файлов данных не открыт."));
}

TEST(PointCursor, LocateDateTimeSearchesTheFileOfThatDay)
{
    ThreeDays days;
    TZemlarExpertObjectPointCursor cursor;
    cursor.Open(days.Files);
    cursor.SetRecNo(2);
    // From point 2 on day 6, the exact search for 09:00:02 on day 8 searches that day's file and
    // sets RecNo to 5.
    EXPECT_TRUE(cursor.LocateDateTime(At(8, 9, 0, 2), ldtmAccurately));
    EXPECT_EQ(cursor.RecNo(), 5);
    // No point at 11:00 on day 6, so the search fails and the cursor returns to point 5.
    EXPECT_FALSE(cursor.LocateDateTime(At(6, 11, 0, 0), ldtmAccurately));
    EXPECT_EQ(cursor.RecNo(), 5) << "a failed search goes back";
    EXPECT_FALSE(cursor.LocateDateTime(At(7, 1, 0, 0), ldtmNearest)) << "no file holds that day's points";
    // 10:00:03 is one second from both point 2 and point 3, and the nearest search lands on 2.
    EXPECT_TRUE(cursor.LocateDateTime(At(6, 10, 0, 3), ldtmNearest));
    EXPECT_EQ(cursor.RecNo(), 2);
}

TEST(PointCursor, OpenKeepsOneFileOfEmptyDaysAndReportsFailures)
{
    ThreeDays days;
    TZemlarExpertObjectPointCursor cursor;
    // A set holding only the day 7 file keeps that file but has no points, so Bof and Eof both
    // hold and RecNo is 0.
    cursor.Open({days.Files[1]});
    EXPECT_EQ(cursor.FileCount(), 1);
    EXPECT_EQ(cursor.RecordCount(), 0);
    EXPECT_TRUE(cursor.Bof() && cursor.Eof());
    EXPECT_EQ(cursor.RecNo(), 0);
    EXPECT_FALSE(cursor.LocateDateTime(At(7, 1, 0, 0), ldtmNearest));

    // Open failures wrap the cause in the open-set message and leave the cursor closed with no
    // files, even when the first file in the list was good.
    EXPECT_EQ(Raised([&] { cursor.Open({}); }),
              QStringLiteral("EZemlarExpertObjectPointCursorError: Ошибка открытия набора файлов данных. "
                             "EZemlarExpertObjectPointCursorError: Список файлов пуст."));
    EXPECT_FALSE(cursor.Opened());
    EXPECT_EQ(Raised([&] { cursor.Open({days.Files[0], days.Dir.filePath(QStringLiteral("bad.mdat"))}); }),
              QStringLiteral("EZemlarExpertObjectPointCursorError: Ошибка открытия набора файлов данных. "
                             "EZemlarExpertObjectPointDataFileError: Имя файла некорректно (длина имени)."));
    EXPECT_FALSE(cursor.Opened());
    EXPECT_EQ(cursor.FileCount(), 0);
}

} // namespace
