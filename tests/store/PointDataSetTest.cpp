/*
 * Tests the object point table with Google Test. The cases cover importing encoded data files,
 * filtering them to the object's day and sorting by time, decoding each record's status block on
 * its own, and skipping truncated tails. They also cover refusing bad sources, the progress and
 * filter callbacks, locating by time, converting and refusing point values, nearest-point search,
 * array and row conversion, and the point-array helpers. Records are built with the fixture's
 * Record, At, StatusBlock and EncodeDataFile, and errors are compared as the description text
 * Raised returns. Each test builds its own table, so no state passes between tests.
 */
#include "PointFixture.h"

#include "link/ObjectStatus.h"
#include "store/PointDataSet.h"

#include <QBuffer>

#include <cmath>
#include <limits>
#include <random>

using namespace zemlar;
using namespace zemlar::test;

namespace {

// Reads the date-time column of every row, in table order, so tests can compare sorting and day
// filtering against plain lists of At values.
QList<double> Times(const TZemlarExpertObjectPointDataSet &table)
{
    QList<double> times;
    for (const TZemlarExpertObjectPoint &point : table.ToArray())
        times << point[opvDateTime].toDouble();
    return times;
}

// With object date At(6, 12, 30, 0), only the four day-6 records stay, from 10:00:00 to 23:59:59.
// The day-7 records and the zero-time record go, and the survivors come out ascending even though
// they were written as 10:00:20, …, 10:00:00, 10:00:10.
TEST(PointDataSet, ImportKeepsOnlyTheObjectDaySortedByTime)
{
    const QByteArray dat = EncodeDataFile({
        Record(At(6, 10, 0, 20), 51.70, 39.20),
        Record(At(6, 23, 59, 59), 51.71, 39.21),
        Record(At(7, 0, 0, 0), 51.72, 39.22), // the next day
        Record(At(6, 10, 0, 0), 51.73, 39.23),
        Record(0, 51.74, 39.24),              // no time
        Record(At(6, 10, 0, 10), 51.75, 39.25),
        Record(At(7, 9, 0, 0), 51.76, 39.26),
    });
    TZemlarExpertObjectPointDataSet table;
    table.Import(dat, At(6, 12, 30, 0), 1, 145);
    EXPECT_EQ(Times(table), (QList<double>{At(6, 10, 0, 0), At(6, 10, 0, 10), At(6, 10, 0, 20), At(6, 23, 59, 59)}));
    // After an import the current row is the first one, since RecNo counts from 1.
    EXPECT_EQ(table.RecNo(), 1);

    // The same table is imported again and replaced. Six of the seven records remain, and the
    // latest sorted time is the day-7 09:00 record.
    table.Import(dat, 0, 1, 145);
    EXPECT_EQ(table.RecordCount(), 6) << "object date 0 keeps every day";
    EXPECT_EQ(Times(table).last(), At(7, 9, 0, 0));
}

TEST(PointDataSet, ImportFillsEveryColumnOfAPoint)
{
    TZemlarExpertObjectPointDataSet table;
    // Raw coordinates 3102.2883 and 2355.6 are expected to come out as latitude 51.704805 and
    // longitude 39.26, within 1e-12.
    table.Import(EncodeDataFile({TDataFileRecord{At(6, 10, 0, 0), 3102.2883L, 2355.6L, StatusBlock(true)}}),
                 At(6, 0, 0, 0), 7, 145);
    const TZemlarExpertObjectPoint point = table.RecordData();
    // The server id and object number are the last two Import arguments, 7 and 145. An imported
    // point always gets stage 0.
    EXPECT_EQ(point[opvServerID], QVariant(7));
    EXPECT_EQ(point[opvObjectNumber], QVariant(145));
    EXPECT_EQ(point[opvStageID], QVariant(0));
    EXPECT_EQ(point[opvDateTime].toDouble(), At(6, 10, 0, 0));
    EXPECT_NEAR(point[opvLat].toDouble(), 51.704805, 1e-12);
    EXPECT_NEAR(point[opvLng].toDouble(), 39.26, 1e-12);
    // Import leaves distance, azimuth and speed at zero rather than null.
    for (auto v : {opvDistance, opvAzimuth, opvSpeed})
        EXPECT_EQ(point[v], QVariant(0.0));
    // These sensor values are what StatusBlock(true) decodes to, including the board voltage
    // stored to four decimals here.
    EXPECT_EQ(point[opvTemperature].toDouble(), 13.32);
    EXPECT_EQ(point[opvIsValid], QVariant(true));
    EXPECT_EQ(point[opvBoardVoltage].toDouble(), 14.2879);
    EXPECT_EQ(point[opvEngineSensor], QVariant(1));
    EXPECT_EQ(point[opvTankSensor], QVariant(0));
    EXPECT_EQ(point[opvGuard4], QVariant(0));
}

// An undecodable block (under 4 bytes) gives an invalid point: no sensors
// of the point before it, and no bytes of the record after it.
TEST(PointDataSet, EachPointIsDecodedFromItsOwnBlockAlone)
{
    // A 20-byte block with only byte 3 set. The expected engine sensor of 1 follows from that bit.
    QByteArray longBlock(20, '\0');
    longBlock[3] = char(0x04); // ignition
    // The second record carries a 2-byte block, too short to decode, between two good blocks.
    const QByteArray dat = EncodeDataFile({
        Record(At(6, 10, 0, 0), 51.7, 39.2, StatusBlock(true)),
        Record(At(6, 10, 0, 2), 51.7, 39.2, QByteArray(2, '\x7f')),
        Record(At(6, 10, 0, 4), 51.7, 39.2, longBlock),
        Record(At(6, 10, 0, 6), 51.7, 39.2, StatusBlock(false)),
    });
    TZemlarExpertObjectPointDataSet table;
    table.Import(dat, At(6, 0, 0, 0), 1, 145);
    const TZemlarExpertObjectPointArray points = table.ToArray();
    ASSERT_EQ(points.size(), 4u);

    // The short block gives an invalid point with temperature 0, and every column from board
    // voltage through guard 4 is null. Nothing is copied from the valid point before it.
    EXPECT_EQ(points[1][opvIsValid], QVariant(false));
    EXPECT_EQ(points[1][opvTemperature], QVariant(0.0)) << "temperature of an empty status";
    for (int v = opvBoardVoltage; v <= opvGuard4; ++v)
        EXPECT_TRUE(points[1].IsNull(TZemlarExpertObjectPointValue(v))) << ObjectPointFieldName(TZemlarExpertObjectPointValue(v)).toStdString();

    // The long block lacks its 21st byte (the voltage's low byte): it reads
    // as 0, not as the first byte of the next record's time.
    TObjectStatus alone;
    // The reference voltage comes from decoding the block alone, rounded to five decimal places as
    // the table column holds it.
    ASSERT_TRUE(DecodeObjectStatus(longBlock, alone));
    EXPECT_EQ(points[2][opvBoardVoltage].toDouble(), std::nearbyint(alone.BoardVoltage * 1e5) / 1e5);
    EXPECT_EQ(points[2][opvEngineSensor], QVariant(1));
}

TEST(PointDataSet, TruncatedLastRecordIsIgnored)
{
    QByteArray dat = EncodeDataFile({Record(At(6, 10, 0, 0), 51.7, 39.2), Record(At(6, 10, 0, 2), 51.7, 39.2),
                                     Record(At(6, 10, 0, 4), 51.7, 39.2)});
    TZemlarExpertObjectPointDataSet table;
    // Cuts from 1 to 40 bytes each leave the third record incomplete, so only two rows are read.
    // left returns a copy, so dat keeps all three records.
    for (qsizetype cut : {1, 5, 12, 13, 40}) {
        SCOPED_TRACE(cut);
        table.Import(dat.left(dat.size() - cut), At(6, 0, 0, 0), 1, 145);
        EXPECT_EQ(table.RecordCount(), 2);
    }
    // A last record with an empty block, 41 bytes in all, is not read.
    dat += EncodeDataFile({Record(At(6, 10, 0, 6), 51.7, 39.2, QByteArray())});
    // With the appended empty-block record, only the three full records are read.
    table.Import(dat, At(6, 0, 0, 0), 1, 145);
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST(PointDataSet, ImportRefusesAndCancels)
{
    TZemlarExpertObjectPointDataSet table;
    // A null device and an open but empty buffer are refused with different messages.
    EXPECT_EQ(Raised([&] { table.Import(static_cast<QIODevice *>(nullptr), 0, 1, 145); }),
              QStringLiteral("EZemlarExpertObjectPointDataSetError: Источник некорректен."));
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_EQ(Raised([&] { table.Import(&empty, 0, 1, 145); }),
              QStringLiteral("EZemlarExpertObjectPointDataSetError: Ошибка импорта (источник пуст)."));

    const QByteArray dat = EncodeDataFile({Record(At(6, 10, 0, 4), 51.7, 39.2), Record(At(6, 10, 0, 2), 51.7, 39.2),
                                           Record(At(6, 10, 0, 0), 51.7, 39.2)});
    QList<int> positions;
    int maximum = 0;
    // The callback receives the table as sender and a cancel flag. It asks to cancel on its third
    // call.
    table.OnImportProgress = [&](QObject *sender, int min, int max, int position, bool &cancel) {
        EXPECT_EQ(sender, &table);
        positions << position;
        maximum = max;
        cancel = positions.size() == 3;
    };
    EXPECT_EQ(Raised([&] { table.Import(dat, 0, 1, 145); }),
              QStringLiteral("EZemlarExpertUserCancelError: Процесс прерван пользователем."));
    // The callback fires at record offsets 0, 53 and 106, so each of these records takes 53 bytes.
    // The maximum reported is the last byte offset, dat.size() - 1.
    EXPECT_EQ(positions, (QList<int>{0, 53, 106}));
    EXPECT_EQ(maximum, dat.size() - 1);
    // Cancelling raises the user-cancel error, but the two rows stored before the third call are
    // kept.
    EXPECT_EQ(table.RecordCount(), 2) << "the rows read before the cancel stay";
}

TEST(PointDataSet, ImportFilterChangesAndRefusesPoints)
{
    TZemlarExpertObjectPointDataSet table;
    // The filter may edit the point and refuse it. Here it drops latitudes of 60 or more, sets
    // stage 9 and clears the engine sensor on every point it sees.
    table.OnImportFilter = [](QObject *, TZemlarExpertObjectPoint &point, bool &accept) {
        accept = point[opvLat].toDouble() < 60;
        point.SetValue(opvStageID, 9);
        point.SetValue(opvEngineSensor, QVariant());
    };
    table.Import(EncodeDataFile({Record(At(6, 10, 0, 4), 51.7, 39.2), Record(At(6, 10, 0, 2), 61.7, 39.2),
                                 Record(At(6, 10, 0, 0), 51.6, 39.2)}),
                 0, 1, 145);
    const TZemlarExpertObjectPointArray points = table.ToArray();
    // The 61.7 record is refused. The two kept are sorted by time, so row 1 is the 10:00:04 record
    // carrying the filter's changes.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0][opvDateTime].toDouble(), At(6, 10, 0, 0)) << "filtered points are sorted too";
    EXPECT_EQ(points[1][opvStageID], QVariant(9));
    EXPECT_TRUE(points[1][opvEngineSensor].isNull());
}

TEST(PointDataSet, LocateDateTimeFindsTheNearestTime)
{
    TZemlarExpertObjectPointDataSet table;
    table.Import(EncodeDataFile({Record(At(6, 10, 0, 0), 51.70, 39.2), Record(At(6, 10, 0, 10), 51.71, 39.2)}), 0, 1,
                 145);
    const struct {
        TDateTime Value;
        TdxMemDataExSmartLocateDateTimeMode Mode;
        bool Found;
        int RecNo;
    } cases[] = {
        {At(6, 10, 0, 5), ldtmNearest, true, 1},  {At(6, 10, 0, 6), ldtmNearest, true, 2},
        {At(6, 10, 0, 10), ldtmAccurately, true, 2}, {At(6, 10, 0, 5), ldtmAccurately, false, 2},
        {At(6, 10, 0, 0), ldtmPartial, true, 1},  {At(7, 10, 0, 5), ldtmNearest, false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(DateTimeText(c.Value).toStdString() + " mode " + std::to_string(c.Mode));
        // First resets the current row before each case, so each expected RecNo comes from that
        // one search alone.
        table.First();
        EXPECT_EQ(table.LocateDateTime(c.Value, c.Mode), c.Found);
        EXPECT_EQ(table.RecNo(), c.RecNo);
    }
}

// Builds a point with only stage, time and position set. All other columns stay null.
TZemlarExpertObjectPoint PointAt(double lat, double lng, int stage = 0, TDateTime time = 0)
{
    TZemlarExpertObjectPoint point;
    point.SetValue(opvStageID, stage);
    point.SetValue(opvDateTime, time);
    point.SetValue(opvLat, lat);
    point.SetValue(opvLng, lng);
    return point;
}

// A point converts what it is given as a row of the table does, refuses
// what the column cannot hold, and goes into a table and back unchanged.
TEST(PointDataSet, PointValuesAreConvertedOrRefusedAsTheTableDoes)
{
    // Text "51.5" becomes a double, 1 becomes true and 12.0 becomes the integer 12. SetNumber
    // accepts -7, 255 and NaN where the columns allow them.
    TZemlarExpertObjectPoint text = PointAt(51, 39, 2);
    text.SetValue(opvLat, QStringLiteral("51.5"));
    text.SetValue(opvIsValid, 1);
    text.SetValue(opvFuelLevel, 12.0);
    text.SetNumber(opvServerID, -7);
    text.SetNumber(opvGuard4, 255);
    text.SetNumber(opvTemperature, std::nan(""));
    EXPECT_EQ(text[opvLat], QVariant(51.5));
    EXPECT_EQ(text[opvIsValid], QVariant(true));
    EXPECT_EQ(text[opvFuelLevel], QVariant(12));
    EXPECT_EQ(text[opvServerID], QVariant(-7));
    EXPECT_EQ(text[opvGuard4], QVariant(255));
    EXPECT_TRUE(std::isnan(text.Number(opvTemperature)));

    const TZemlarExpertObjectPoint before = text;
    // Each value is out of its column's range or type: 70000 exceeds a word, -1 and 256 exceed a
    // byte, 1.5 is not an integer stage, 2147483648 exceeds int, infinity is no date-time and
    // "north" is no number.
    for (const auto &[value, data] : std::vector<std::pair<TZemlarExpertObjectPointValue, QVariant>>{
             {opvFuelLevel, 70000}, // a word column
             {opvEngineSensor, -1}, // a byte column
             {opvGuard1, 256},
             {opvStageID, 1.5},
             {opvObjectNumber, 2147483648.0},
             {opvDateTime, std::numeric_limits<double>::infinity()},
             {opvLat, QStringLiteral("north")}}) {
        const QString refused =
            QStringLiteral("EdxMemDataExError: Значение поля некорректно (поле %1).").arg(ObjectPointFieldName(value));
        EXPECT_EQ(Raised([&] { text.SetValue(value, data); }), refused);
        // SetNumber takes a double, so only the non-text values are tried through it as well.
        if (data.typeId() != QMetaType::QString) {
            EXPECT_EQ(Raised([&] { text.SetNumber(value, data.toDouble()); }), refused);
        }
        // Comparing with the copy proves a refused value changes no column, not even partly.
        EXPECT_EQ(text, before) << "a refused value leaves the point";
    }

    TZemlarExpertObjectPointDataSet table;
    table.FromArray({PointAt(50, 38, 1), text});
    const TZemlarExpertObjectPointArray read = table.ToArray();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], PointAt(50, 38, 1));
    EXPECT_EQ(read[1], text);
    // RowData counts rows from 0, unlike RecNo, so index 1 is the second point, text.
    EXPECT_EQ(table.RowData(1), text);
    // SetNull stores an invalid QVariant, and equality then tells the point from its stored copy.
    text.SetNull(opvLat);
    EXPECT_TRUE(text.IsNull(opvLat));
    EXPECT_FALSE(text[opvLat].isValid());
    EXPECT_FALSE(text == read[1]);
}

TEST(PointDataSet, NearestPointTakesTheFirstOfEqualDistances)
{
    TZemlarExpertObjectPointDataSet table;
    // With the current row set to 2, the searches below must not move it.
    table.FromArray({PointAt(0, 1, 1), PointAt(5, 5, 2), PointAt(0, -1, 3), PointAt(0, 1, 4), PointAt(1, 0, 5)});
    table.SetRecNo(2);
    // (0, 1), (0, -1) and (1, 0) are all one degree from the origin.
    EXPECT_EQ(table.GetNearestPoint(TGeoPoint(0, 0))[opvStageID], QVariant(1));
    // (0.1, -1) is nearest to (0, -1), which is row index 2 counting from 0. (4, 4) is nearest to
    // (5, 5), index 1.
    EXPECT_EQ(table.NearestRow(TGeoPoint(0.1, -1)), 2);
    EXPECT_EQ(table.NearestRow(TGeoPoint(4, 4)), 1);
    EXPECT_EQ(table.RecNo(), 2) << "the current row stays";
    EXPECT_EQ(PointArrayNearestIndex(table.ToArray(), TGeoPoint(0, 0)), 0);

    // A NaN query and an empty table raise the same error. A closed table raises the inactive
    // error, and ToArray raises it too.
    EXPECT_EQ(Raised([&] { table.NearestRow(TGeoPoint(qQNaN(), 0)); }),
              QStringLiteral("EZemlarExpertObjectPointError: Неожиданная ошибка поиска ближайшей точки."));
    table.FromArray({});
    EXPECT_EQ(Raised([&] { table.GetNearestPoint(TGeoPoint(0, 0)); }),
              QStringLiteral("EZemlarExpertObjectPointError: Неожиданная ошибка поиска ближайшей точки."));
    table.Close();
    EXPECT_EQ(Raised([&] { table.GetNearestPoint(TGeoPoint(0, 0)); }),
              QStringLiteral("EZemlarExpertObjectPointError: Датасет точек объекта не активен."));
    EXPECT_EQ(Raised([&] { table.ToArray(); }),
              QStringLiteral("EZemlarExpertObjectPointError: Датасет точек объекта не активен."));
}

// The indexed search gives what the linear rule gives, over tracks with
// stops (repeated positions), a grid of exact ties, odd values and nulls,
// also after the rows change.
TEST(PointDataSet, IndexedNearestMatchesTheLinearRule)
{
    // A fixed seed keeps the data and queries reproducible. About 30% of the 3000 steps repeat the
    // previous position, so the track has stops.
    std::mt19937_64 random(20120306);
    std::uniform_real_distribution<double> unit(0, 1);
    TZemlarExpertObjectPointArray points;
    double lat = 51.6, lng = 39.2;
    for (int i = 0; i < 3000; ++i) {
        if (unit(random) < 0.7) { // a stop repeats the position
            lat += (unit(random) - 0.5) * 1e-3;
            lng += (unit(random) - 0.5) * 1e-3;
        }
        points.push_back(PointAt(lat, lng, i));
    }
    // The 20 by 20 grid uses a 0.001-degree step. Its stages start at 100000, so they stay apart
    // from the track's.
    for (int i = 0; i < 400; ++i) // a grid: many exactly equal distances
        points.push_back(PointAt(51.6 + (i / 20) * 0.001, 39.2 + (i % 20) * 0.001, 100000 + i));
    for (auto [a, b] : {std::pair{0.0, 0.0}, {-0.0, 180.0}, {90.0, 0.0}, {-90.0, 45.0}, {0.0, -180.0},
                        {1e7, 3.0}, {51.6, 39.2 + 360.0}, {qQNaN(), 1.0}, {qInf(), 1.0}})
        points.push_back(PointAt(a, b, int(points.size())));
    // After shuffling, ties no longer follow insertion order, which tests the first-of-equal rule.
    points.push_back(TZemlarExpertObjectPoint{}); // null position counts as 0, 0
    std::shuffle(points.begin(), points.end(), random);

    TZemlarExpertObjectPointDataSet table;
    table.FromArray(points);
    // The row found, or the error raised.
    const auto check = [&](const TGeoPoint &query) {
        const auto outcome = [](const std::function<int()> &search) {
            try {
                return QString::number(search());
            } catch (const EException &e) {
                return e.Describe();
            }
        };
        ASSERT_EQ(outcome([&] { return table.NearestRow(query); }),
                  outcome([&] { return PointArrayNearestIndex(points, query); }))
            << query.Lat.Value << "," << query.Lng.Value;
    };
    // The queries cycle by i % 3 through spreads of 1e-2 and 1e-5 around a random stored point,
    // and an exact hit on it.
    for (int i = 0; i < 450; ++i) {
        const TZemlarExpertObjectPoint &near = points[size_t(random() % points.size())];
        const double spread = i % 3 == 0 ? 1e-2 : i % 3 == 1 ? 1e-5 : 0;
        check(TGeoPoint(near[opvLat].toDouble() + (unit(random) - 0.5) * spread,
                        near[opvLng].toDouble() + (unit(random) - 0.5) * spread));
    }
    for (int i = 0; i < 100; ++i)
        check(TGeoPoint((unit(random) - 0.5) * 180, (unit(random) - 0.5) * 360));
    // i / 20 stays at or below 9, so only the first ten grid rows get midpoints. Each one ties
    // with four neighbours.
    for (int i = 0; i < 200; ++i) // grid midpoints: ties between neighbours
        check(TGeoPoint(51.6 + (i / 20) * 0.001 + 0.0005, 39.2 + (i % 20) * 0.001 + 0.0005));
    check(TGeoPoint(2e7, 5));
    check(TGeoPoint(qQNaN(), 5));

    // A changed table is searched anew.
    points[0] = PointAt(-33.9, 151.2, -5);
    table.FromArray(points);
    check(TGeoPoint(-33.9, 151.2));
    // Row 1 is the first row, the changed point, so deleting it matches erasing points.begin().
    table.SetRecNo(1);
    table.Delete();
    points.erase(points.begin());
    check(TGeoPoint(-33.9, 151.2));
}

TEST(PointDataSet, ArrayAndRowsConvertBothWays)
{
    TZemlarExpertObjectPointDataSet table;
    // An empty table's current record reads as a point with every column null.
    EXPECT_EQ(table.RecordData(), TZemlarExpertObjectPoint{}) << "empty table: all null";
    TZemlarExpertObjectPoint point = PointAt(51.7, 39.2, 3, At(6, 10, 0, 0));
    point.SetValue(opvServerID, 1);
    point.SetValue(opvIsValid, true);
    point.SetValue(opvFuelLevel, 65535);
    point.SetValue(opvRelay2, 1);
    const TZemlarExpertObjectPointArray points{point, PointAt(51.8, 39.3)};
    table.FromArray(points);
    EXPECT_EQ(table.ToArray(), points);
    // After FromArray the first row is current.
    EXPECT_EQ(table.RecNo(), 1);
    EXPECT_EQ(table.RecordData(), point);
    // Writing a point into a null dataset pointer is refused with its own message.
    EXPECT_EQ(Raised([] { ObjectPointToDataSet(TZemlarExpertObjectPoint{}, nullptr); }),
              QStringLiteral("EZemlarExpertObjectPointError: Объект датасета некорректен."));
    EXPECT_EQ(ObjectPointValueName(opvAlertButton).Name, QStringLiteral("Тревожная кнопка"));
}

TEST(PointDataSet, PointArrayHelpers)
{
    // A point whose stage is explicitly null is selected by stage -1 below.
    TZemlarExpertObjectPoint unstaged = PointAt(51.66, 39.27);
    unstaged.SetValue(opvStageID, QVariant());
    const TZemlarExpertObjectPointArray points{
        PointAt(51.65, 39.26, 1, At(6, 10, 0, 0, 5)), unstaged, PointAt(51.67, 39.28, 1, At(6, 10, 0, 1)),
        PointAt(51.65, 39.26, 2, At(6, 10, 0, 0, 5))};

    EXPECT_EQ(PointArrayByStage(points, 1), (TZemlarExpertObjectPointArray{points[0], points[2]}));
    EXPECT_EQ(PointArrayByStage(points, -1), (TZemlarExpertObjectPointArray{points[1]}));
    const struct {
        int Stage;
        int Index;
    } stages[] = {{1, 0}, {-1, 1}, {2, 3}, {7, -1}};
    for (const auto &c : stages)
        EXPECT_EQ(PointArrayStageIndex(points, c.Stage), c.Index) << c.Stage;

    const struct {
        TZemlarExpertObjectPoint Point;
        int Index;
    } found[] = {
        {PointAt(0, 0, 2, At(6, 10, 0, 0, 5)), 3},  // stage and millisecond decide, not the position
        {PointAt(0, 0, 1, At(6, 10, 0, 0, 6)), -1}, // another millisecond
        {PointAt(0, 0, 1, At(6, 10, 0, 1)), 2},
    };
    for (const auto &c : found)
        EXPECT_EQ(PointArrayIndexOf(points, c.Point), c.Index);

    // The path text lists latitude and longitude of each point in order, all comma separated.
    EXPECT_EQ(PointArrayPathText({points[0], points[1]}), QStringLiteral("51.65,39.26,51.66,39.27"));
    EXPECT_EQ(PointArrayPathLength({points[0]}), 0);
    // The path length is the sum of the segment distances, and a single point gives zero.
    EXPECT_NEAR(PointArrayPathLength({points[0], points[1], points[2]}),
                TGeoPoint::DistanceAndAzimuth(TGeoPoint(51.65, 39.26), TGeoPoint(51.66, 39.27)).Distance +
                    TGeoPoint::DistanceAndAzimuth(TGeoPoint(51.66, 39.27), TGeoPoint(51.67, 39.28)).Distance,
                1e-6);
    // The array helper raises the same error as the table search on an empty array.
    EXPECT_EQ(Raised([] { PointArrayNearestIndex({}, TGeoPoint(0, 0)); }),
              QStringLiteral("EZemlarExpertObjectPointError: Неожиданная ошибка поиска ближайшей точки."));
}

} // namespace
