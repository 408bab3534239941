/*
 * Checks the static table metadata against fixed expectations: the order of the tables and their
 * key columns, name lookup and the comma-joined name list, the columns filled where NULL, and the
 * values of default rows built from an id and a time. Each table's first column must be an
 * auto-increment Row.
 */
#include "store/DatabaseMeta.h"
#include "store/Database.h"

#include <gtest/gtest.h>

using namespace zemlar;

TEST(DatabaseMeta, TablesInEnumerationOrderWithTheirKeys)
{
    QStringList names;
    QStringList keys;
    // Each table's enum value must equal its position in Tables(), so the enumeration works as an
    // index.
    for (const TDBTableDef &table : TZemlarExpertDatabaseMeta::Tables()) {
        EXPECT_EQ(int(table.Table), names.size());
        EXPECT_EQ(table.Columns.first().Name, "Row");
        EXPECT_EQ(table.Columns.first().Type, TDBFieldType::AutoInc);
        names << table.Name;
        // Tables without an id column of their own use Row as the key: TStore, TVersion, TSystem
        // and OObjectState.
        keys << table.KeyColumn;
    }
    EXPECT_EQ(names, QStringList({"TStore", "TVersion", "TSystem", "TProxy", "TServer", "TFilter", "TObject", "TGroup",
                                  "OObjectState"}));
    EXPECT_EQ(keys, QStringList({"Row", "Row", "Row", "ProxyID", "ServerID", "FilterID", "ObjectID", "GroupID", "Row"}));
    // The list follows table order, not argument order: Group, Store, Object give
    // "TStore,TObject,TGroup".
    EXPECT_EQ(TZemlarExpertDatabase::DBTablesToTableNameComma({dbtGroup, dbtStore, dbtObject}), "TStore,TObject,TGroup");

    // Preset to another table, so the check shows the lookup sets it on success.
    TZemlarExpertDBTable found = dbtStore;
    // Lookup ignores case but needs the whole name; "TObjects" finds nothing.
    EXPECT_TRUE(TZemlarExpertDatabase::GetDBTableByTableName("tobject", found));
    EXPECT_EQ(found, dbtObject);
    EXPECT_FALSE(TZemlarExpertDatabase::GetDBTableByTableName("TObjects", found));
}

TEST(DatabaseMeta, ColumnsFilledWhereNull)
{
    // Each list starts with Enabled and DTCreate, except TSystem's, which is empty.
    const auto fill = [](TZemlarExpertDBTable table) { return TZemlarExpertDatabaseMeta::Table(table).FillWhenNullColumns(); };
    EXPECT_EQ(fill(dbtProxy), QStringList({"Enabled", "DTCreate", "ProxyType", "ProxyHost", "ProxyPort", "ProxyLogin",
                                           "ProxyPassword", "ProxyTimeout", "ProxyMode"}));
    EXPECT_EQ(fill(dbtServer),
              QStringList({"Enabled", "DTCreate", "ZemlarHost", "ZemlarPortClient", "ZemlarPortExpert", "ZemlarLogin",
                           "ZemlarPassword", "ZemlarTimeout", "ZemlarProxyEnabled", "ZemlarProxyID", "DataProtocolType",
                           "DataFTPPort", "DataFTPTimeout", "DataFTPPassiveModeEnabled", "DataHTTPBaseURL",
                           "DataHTTPTimeout", "DataHTTPKeepAliveEnabled", "DataHTTPKeepAliveTimeout",
                           "DataHTTPUserAgent", "DataProxyEnabled", "DataProxyID", "DataThreadCount",
                           "DataConnectionMode"}));
    EXPECT_EQ(fill(dbtFilter), QStringList({"Enabled", "DTCreate", "BetweenPointMaxSeconds", "StageDurationMinSeconds",
                                            "MinMoveSpeed", "MaxSpeed", "IsStopEngineOff", "IsStopByBoardVoltage",
                                            "MinBoardVoltage", "MaxSmoothAzimuthDelta", "MaxSmoothRadius",
                                            "MaxPointFromPointDistance"}));
    EXPECT_EQ(fill(dbtObject), QStringList({"Enabled", "DTCreate", "ObjFilterID", "ObjGroupID", "ObjType",
                                            "ObjCameraCount", "ObjRelayCount", "ObjSensorsEnabled",
                                            "ObjSecurityEnabled", "ObjTimeZoneDelta", "ObjMarkerIcon",
                                            "ObjMarkerLabel"}));
    EXPECT_EQ(fill(dbtGroup), QStringList({"Enabled", "DTCreate", "ParentID", "IconID"}));
    EXPECT_TRUE(fill(dbtSystem).isEmpty());
}

TEST(DatabaseMeta, DefaultRowsByIdAndTime)
{
    // A fixed time value; the group row shows it copied into DTCreate and DTEdit.
    const double now = 40659.25;
    // Id 0 gives each table's built-in record and other ids give numbered names, server ids padded
    // to three digits (5 as "005") but the others not. Group IconID is 0, 1 and 2 for ids 0, 1 and
    // 4; the demo object has no relays while object 9 has 4; the system row leaves Row null.
    const struct {
        TZemlarExpertDBTable table;
        int id;
        QString column;
        QVariant value;
    } cases[] = {
        {dbtProxy, 0, "Name", "Прокси-сервер по умолчанию"},
        {dbtProxy, 7, "Name", "Прокси-сервер № 7"},
        {dbtProxy, 7, "ShortName", "Прокси № 7"},
        {dbtProxy, 7, "ProxyID", 7},
        {dbtProxy, 7, "Comment", ""},
        {dbtProxy, 3, "ProxyPort", 8080},
        {dbtServer, 0, "Name", "Основной сервер Zemlar"},
        {dbtServer, 5, "Name", "Подключение к серверу № 005"},
        {dbtServer, 5, "ShortName", "Сервер № 005"},
        {dbtServer, 0, "Comment", "Основное подключение создается по умолчанию. В дальнейшем его параметры можно "
                                  "изменить (удаление данной записи невозможно)."},
        {dbtServer, 1, "DataConnectionMode", 2},
        {dbtFilter, 0, "ShortName", "Встроенный фильтр"},
        {dbtFilter, 2, "Name", "Фильтр объекта № 2"},
        {dbtFilter, 2, "MinBoardVoltage", 13.2},
        {dbtFilter, 2, "TrackSmoothMaxAzimuthDelta", QVariant()},
        {dbtObject, 0, "Name", "Демонстрационный объект"},
        {dbtObject, 0, "ShortName", "Демо-объект"},
        {dbtObject, 0, "ObjRelayCount", 0},
        {dbtObject, 9, "ObjRelayCount", 4},
        {dbtObject, 9, "Name", "Объект мониторинга № 9"},
        {dbtObject, 9, "ObjGroupID", 1},
        {dbtGroup, 0, "Name", "Все группы, серверы и объекты"},
        {dbtGroup, 1, "ShortName", "Общая группа"},
        {dbtGroup, 1, "Comment", "Общая группа создается по умолчанию. Изменение ее параметров или удаление невозможно."},
        {dbtGroup, 0, "IconID", 0},
        {dbtGroup, 1, "IconID", 1},
        {dbtGroup, 4, "IconID", 2},
        {dbtGroup, 4, "Name", "Группа объектов № 4"},
        {dbtGroup, 4, "DTCreate", now},
        {dbtGroup, 4, "DTEdit", now},
        {dbtSystem, 0, "WebBrowserWebMapStartPoint", "51.6575406981495,39.2649171269532"},
        {dbtSystem, 0, "UpdateHTTPUserAgent", "Mozilla/4.0 (compatible)"},
        {dbtSystem, 0, "SupportStopOnStart", 1},
        {dbtSystem, 0, "Row", QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((TZemlarExpertDatabaseMeta::Table(c.table).Name + "." + c.column + " " + QString::number(c.id))
                         .toStdString());
        const QVariant value = TZemlarExpertDatabaseMeta::Table(c.table).DefaultRow(c.id, now).Value(c.column);
        // Nullness is compared first, so a null value and the empty Comment text stay apart
        // although both read as empty text.
        EXPECT_EQ(value.isNull(), c.value.isNull());
        if (!c.value.isNull()) {
            // Compared as text, so 8080, 13.2 and 40659.25 match whatever type the row stores them
            // as.
            EXPECT_EQ(value.toString(), c.value.toString());
        }
    }
}
