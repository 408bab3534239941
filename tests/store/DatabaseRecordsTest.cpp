/*
 * Tests the record types that the database layer stores: object handles and their text form,
 * object filters with their parameter text, hash and quoted text form, system parameters, and the
 * row form of servers, objects, groups and proxies. Rows are TDBRow objects whose columns come
 * from TZemlarExpertDatabaseMeta, so each test checks both what a record writes and what a read
 * brings back. It also checks that malformed text and incomplete rows are refused with an
 * exception.
 */
#include "shell/Errors.h"
#include "store/DatabaseRecords.h"

#include <gtest/gtest.h>

using namespace zemlar;

namespace {

// Writes a record into a row shaped like the given table and reads it into a fresh record; callers
// compare the two with operator==, so any field that WriteToRow or ReadFromRow drops shows up as a
// mismatch.
template <class R>
R RoundTrip(const R &record, TZemlarExpertDBTable table)
{
    TDBRow row(TZemlarExpertDatabaseMeta::Table(table).ColumnNames());
    record.WriteToRow(row);
    R back;
    back.ReadFromRow(row);
    return back;
}

} // namespace

TEST(ObjectHandle, TextForms)
{
    const TZemlarExpertObjectHandle handle = TZemlarExpertObjectHandle::FromText("1-145");
    EXPECT_EQ(handle.ServerID, 1);
    EXPECT_EQ(handle.ObjectNumber, 145);
    // ToText pads the server part to three digits and the number to six, so "1-145" comes back as
    // "001-000145"; FromText accepts the unpadded form.
    EXPECT_EQ(handle.ToText(), "001-000145");

    // Each string breaks the form in one way: no dash, empty text, a non-digit, a missing part on
    // either side, three parts, a server part of 256, or a number too long; all must raise the
    // same message.
    for (const char *bad : {"1145", "", "a-1", "1-", "-145", "1-2-3", "256-1", "1-99999999999"}) {
        SCOPED_TRACE(bad);
        try {
            TZemlarExpertObjectHandle::FromText(bad);
            ADD_FAILURE() << "no error";
        } catch (const EZemlarExpertError &e) {
            EXPECT_EQ(e.Message(), "Формат описателя объекта некорректен.");
        }
    }

    TZemlarExpertObjectHandles handles = HandlesFromText("12-7,1-145,2-3");
    EXPECT_EQ(HandlesToText(handles), "012-000007,001-000145,002-000003");
    // SortHandles orders by server part numerically, 1, 2, 12, whereas HandlesToText kept the
    // input order.
    SortHandles(handles);
    EXPECT_EQ(HandlesToText(handles), "001-000145,002-000003,012-000007");
}

TEST(ObjectHandle, Validity)
{
    const struct {
        int id;
        int number;
        bool valid;
    } cases[] = {{0, 0, true}, {5, 100000, true}, {5, 100001, false}, {-1, 10, false}, {3, -1, false}};
    // Zero is allowed, the number may reach 100000 but not 100001, and a negative in either field
    // is refused.
    for (const auto &c : cases) {
        TZemlarExpertObjectHandle handle;
        handle.ObjectID = c.id;
        handle.ObjectNumber = c.number;
        EXPECT_EQ(handle.IsValid(), c.valid) << c.id << " " << c.number;
    }
}

TEST(ObjectFilter, ParameterTextAndHash)
{
    TZemlarExpertObjectFilter filter;
    filter.Defaults(0);
    EXPECT_EQ(filter.Name, "Встроенный фильтр объекта");
    // ParamsText joins only the ten filter parameters, without ID, name or times.
    EXPECT_EQ(filter.ParamsText(), "300,180,10,200,1,0,13.2,10,100,20");
    EXPECT_EQ(filter.ParamsHash(), "A9602F736FE99EC2E3B0693AAC8C7A51");

    TZemlarExpertObjectFilter other = filter;
    other.FilterID = 9;
    other.Name = "другое имя";
    EXPECT_EQ(other.ParamsHash(), filter.ParamsHash()); // identity is no parameter
    // Changing a real parameter must change the hash.
    other.MinBoardVoltage = 12.5;
    EXPECT_NE(other.ParamsHash(), filter.ParamsHash());
}

TEST(ObjectFilter, TextFormRoundTripAndFaults)
{
    TZemlarExpertObjectFilter filter;
    filter.Defaults(3);
    // A comma, a CR/LF pair and double quotes in the comment test the quoting of the text form;
    // the round trip must give back an equal filter.
    filter.Comment = "две строки,\r\nс \"кавычками\"";
    filter.DTCreate = 40659.5;
    filter.DTEdit = 40660.25;
    filter.MinMoveSpeed = 7.25;
    filter.IsStopByBoardVoltage = true;
    filter.Enabled = false;
    EXPECT_EQ(TZemlarExpertObjectFilter::FromText(filter.ToText()), filter);
    EXPECT_TRUE(filter.ToText().startsWith("3,\"Фильтр объекта № 3\",\"Фильтр № 3\",\"две строки,"));

    // Seventeen values: ID, name, short name, comment, a flag, two times and the ten parameters,
    // of which the fourth, "x200", does not convert.
    QStringList values = {"4", "Имя", "Кратко", "", "1", "40659.5", "40659.5", "300", "180", "10", "x200", "1", "0",
                          "13.2", "10", "100", "20"};
    const auto text = [](const QStringList &items) {
        QStringList quoted;
        for (const QString &item : items)
            quoted << "\"" + item + "\"";
        return quoted.join(',');
    };
    const TZemlarExpertObjectFilter read = TZemlarExpertObjectFilter::FromText(text(values));
    EXPECT_EQ(read.FilterID, 4);
    EXPECT_EQ(read.MaxSpeed, 0); // does not convert: stays empty
    EXPECT_EQ(read.MinMoveSpeed, 10);
    // The parameter after MaxSpeed reads "1", so one bad value neither shifts nor stops the rest.
    EXPECT_TRUE(read.IsStopEngineOff);

    // With 16 values FromText throws EZemlarExpertObjectFilterError.
    values.removeLast();
    try {
        TZemlarExpertObjectFilter::FromText(text(values));
        ADD_FAILURE() << "16 values read";
    } catch (const EZemlarExpertObjectFilterError &e) {
        EXPECT_EQ(e.Message(), "Количество значений в строке сохраненных параметров фильтра некорректно.\r"
                               "Возможно, набор значений изменился.");
    }
}

TEST(SystemParams, ZeroAndDefaults)
{
    TZemlarExpertSystemParams zero;
    zero.Defaults();
    // Zero runs after Defaults to show it overwrites them: numbers end at 0 and strings empty,
    // while the first flags checked come out true and the three after false.
    zero.Zero();
    EXPECT_TRUE(zero.IsDemoMode && zero.UpdateHTTPKeepAliveEnabled && zero.DownloadConfirmRetry &&
                zero.HTTPKeepAliveEnabled && zero.ConfirmSaveChanges && zero.ConfirmDeleteProxy &&
                zero.ConfirmDeleteServer && zero.ConfirmDeleteFilter && zero.ConfirmDeleteObject &&
                zero.ConfirmDeleteGroup);
    EXPECT_FALSE(zero.UpdateOnStart || zero.SupportStopOnStart || zero.HTTPProxyEnabled);
    EXPECT_EQ(zero.UpdateHTTPTimeout, 0);
    EXPECT_EQ(zero.ServerPort, 0);
    EXPECT_EQ(zero.UpdateHTTPUserAgent, "");

    TZemlarExpertSystemParams p;
    p.Defaults();
    EXPECT_TRUE(p.UpdateOnStart && p.SupportStopOnStart);
    EXPECT_EQ(p.UpdateHTTPTimeout, 30000);
    EXPECT_EQ(p.DownloadAutoConfirmTimeout, 10);
    EXPECT_EQ(p.WebBrowserProxyLogin, "user");
    EXPECT_EQ(p.WebBrowserWebMapStartZoom, 11);
    EXPECT_EQ(p.ServerPort, 7788);
    EXPECT_EQ(p.ServerPortFTP, 2121);
    EXPECT_EQ(p.ServerPortHTTP, 7780);
    EXPECT_EQ(p.HTTPProxyHost, "server");
    EXPECT_EQ(p.HTTPProxyPort, 3128);
    EXPECT_EQ(p.DataFilesLoadThreadCount, 3);
}

TEST(Records, RowRoundTripsAndFlags)
{
    TZemlarExpertSystemParams params;
    params.Defaults();
    params.IsDemoMode = false;
    params.WebBrowserWebMapStartPoint = "55.75,37.61";
    TDBRow row(TZemlarExpertDatabaseMeta::Table(dbtSystem).ColumnNames());
    params.WriteToRow(row);
    EXPECT_EQ(row.Value("IsDemoMode").toInt(), 0);
    EXPECT_EQ(row.Value("ConfirmDeleteGroup").toInt(), 1);
    // Only 1 is true.
    row.SetValue("ConfirmDeleteGroup", 2);
    TZemlarExpertSystemParams back;
    back.ReadFromRow(row);
    EXPECT_FALSE(back.ConfirmDeleteGroup);
    EXPECT_EQ(back.WebBrowserWebMapStartPoint, "55.75,37.61");

    TZemlarExpertServer server;
    server.Defaults(17);
    server.DataConnectionMode = dcmKeepLogon;
    server.ZemlarPassword = "секрет";
    // The password and a non-default connection mode must survive the row.
    EXPECT_EQ(RoundTrip(server, dbtServer), server);
    TZemlarExpertObject object;
    object.Defaults(12);
    object.Handle.ServerID = 3;
    object.Handle.ObjectNumber = 145;
    EXPECT_EQ(RoundTrip(object, dbtObject), object);
    TZemlarExpertGroup group;
    group.Defaults(1);
    EXPECT_EQ(group.IconID, 1);
    EXPECT_EQ(RoundTrip(group, dbtGroup), group);
    TZemlarExpertProxy proxy;
    proxy.Defaults(2);
    proxy.ProxyType = ptSOCKS5;
    EXPECT_EQ(RoundTrip(proxy, dbtProxy), proxy);

    // A row without a record's column is refused.
    TDBRow narrow(QStringList{"Row", "GroupID"});
    EXPECT_THROW(group.ReadFromRow(narrow), EZemlarExpertDatabaseError);
}

TEST(Records, DefaultsOfAnExistingRowKeepItsTimes)
{
    TZemlarExpertObject object;
    object.DTCreate = 100.5;
    object.DTEdit = 200.5;
    object.Name = "changed";
    // With true, Defaults resets content such as Name but keeps the times already set; with false
    // it stamps new times, seen as a day count above 40000.
    object.Defaults(0, true);
    EXPECT_EQ(object.Name, "Демонстрационный объект");
    EXPECT_EQ(object.DTCreate, 100.5);
    EXPECT_EQ(object.DTEdit, 200.5);
    object.Defaults(0, false);
    EXPECT_GT(object.DTCreate, 40000); // now
}
