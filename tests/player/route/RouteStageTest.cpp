// The stage table and the route stream.

#include "player/route/RouteFixture.h"
#include "player/route/RouteTexts.h"
#include "store/ValueStream.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace zemlar::test {
namespace {

TZemlarExpertObjectStageArray SampleStages()
{
    TZemlarExpertObjectStage stop = TZemlarExpertObjectStage::Make(ostStop, 0, 1, 145, At(6, 8, 0, 0), At(6, 8, 10, 0));
    stop.PointCount = 1;
    TZemlarExpertObjectStage move = TZemlarExpertObjectStage::Make(ostMove, 1, 1, 145, At(6, 8, 10, 10), At(6, 8, 20, 0));
    move.SpeedMin = 0.5;
    move.SpeedMax = 32.25;
    move.SpeedAvg = 30.125;
    move.Distance = 5338.75;
    move.PointCount = 2;
    return {stop, move};
}

TEST(RouteStage, TableKeepsEveryFieldAndNamesKinds)
{
    TZemlarExpertObjectStageDataSet table;
    EXPECT_EQ(table.GetRecordData(), TZemlarExpertObjectStage{});
    table.FromArray(SampleStages());
    EXPECT_EQ(table.ToArray(), SampleStages());
    table.Last();
    EXPECT_EQ(table.GetRecordData(), SampleStages()[1]);
    EXPECT_EQ(table.RecNo(), 2); // ToArray keeps the row
    EXPECT_EQ(TZemlarExpertObjectStage{}.ValueType, 1);

    EXPECT_EQ(ObjectStageTypeName(ostStop), "Остановка");
    EXPECT_EQ(ObjectStageTypeName(ostMove), "Движение");
    EXPECT_EQ(ObjectStageTypeName(ostNoData), "Данные не поступали");

    table.Close();
    EXPECT_EQ(Raised([&] { table.ToArray(); }), "EZemlarExpertObjectStageError: " + texts::StageTableInactive);
}

TEST(RouteStage, RouteStreamRoundTripAndChecks)
{
    TZemlarExpertObjectRoute route(7, 1, 145);
    route.Stages()->FromArray(SampleStages());
    TZemlarExpertObjectPoint point;
    point.SetValue(opvStageID, 1);
    point.SetValue(opvDateTime, At(6, 8, 10, 10));
    point.SetValue(opvLat, Lat0);
    point.SetValue(opvLng, Lng0);
    route.Points()->FromArray({point, point});

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    route.WriteToStream(&buffer);
    EXPECT_TRUE(buffer.data().startsWith(QByteArray("TPF0\x07\x18TZemlarExpertObjectRoute\x02\x07\x02\x01\x03\x91\x00", 32)));

    TZemlarExpertObjectRoute read;
    buffer.seek(0);
    read.ReadFromStream(&buffer);
    EXPECT_EQ(read.RouteID(), 7);
    EXPECT_EQ(read.ObjectNumber(), 145);
    EXPECT_EQ(read.Stages()->ToArray(), SampleStages());
    EXPECT_EQ(read.Points()->ToArray(), route.Points()->ToArray());

    QByteArray foreign = buffer.data();
    foreign[7] = 'X';
    QBuffer other(&foreign);
    other.open(QIODevice::ReadOnly);
    EXPECT_EQ(Raised([&] { read.ReadFromStream(&other); }),
              "EZemlarExpertObjectRouteError: " + texts::RouteFormatClassName);
    EXPECT_EQ(Raised([&] { read.ReadFromStream(nullptr); }), "EZemlarExpertObjectRouteError: " + texts::RouteStreamNull);
}

} // namespace
} // namespace zemlar::test
