/*
 * Builds the fixed schema of the local database as a list of table definitions and implements the
 * row and definition helpers declared beside it. Small builders (Value, ById, Long, Double, Text,
 * Heading, RowColumn) assemble each table's columns with type, size, default and fill-when-null
 * flag. Heading inserts the shared name, short name, comment, enabled and time columns, taking the
 * texts from per-table functions of the row id. Tables() builds the list once in a function-local
 * static, so Table and FindTable hand out references and pointers into that same list for the
 * program's life. TDBTableDef::DefaultRow turns the defaults into a TDBRow for a given id and
 * time, and TDBRow keeps names and values in two parallel lists.
 */
#include "store/DatabaseMeta.h"

#include "shell/Errors.h"
#include "store/DatabaseSettings.h"
#include "store/DatabaseTexts.h"

namespace zemlar {

namespace {

using TType = TDBFieldType;
using TKind = TDBColumnDefault::TKind;

// A fixed default; the ById pointer stays null, and DefaultRow only calls that pointer for the
// ById kind.
TDBColumnDefault Value(const QVariant &value)
{
    return {TKind::Value, value, nullptr};
}

// The value is computed from the row id when DefaultRow runs, not when the schema is built; with
// IdValue the key column of a default row for id 7 becomes 7.
TDBColumnDefault ById(QVariant (*byId)(int))
{
    return {TKind::ById, {}, byId};
}

// NoDefault has kind Null, so DefaultRow leaves such a column NULL; Now takes the time passed to
// DefaultRow.
const TDBColumnDefault Now{TKind::Now, {}, nullptr};
const TDBColumnDefault NoDefault{};

// The ById default of every id-keyed table's key column, so a default row's key always equals the
// id it was built for.
QVariant IdValue(int id)
{
    return id;
}

// Pads to at least three digits: 5 gives "005" and 42 gives "042", while a longer number such as
// 1234 is kept whole.
QString Digits3(int id)
{
    return QStringLiteral("%1").arg(uint(id), 3, 10, QLatin1Char('0'));
}

// Columns shared by the settings tables after their id: names, comment,
// enabled flag and the creation and edit times.
QList<TDBColumn> Heading(QVariant (*name)(int), QVariant (*shortName)(int), QVariant (*comment)(int))
{
    // These columns always follow the key column, and list order is column order. Enabled and
    // DTCreate are filled where NULL, but DTEdit is not. The three texts come through plain
    // function pointers, so the lambdas passed in must capture nothing.
    return {
        {QStringLiteral("Name"), TType::String, 50, ById(name), false},
        {QStringLiteral("ShortName"), TType::String, 20, ById(shortName), false},
        {QStringLiteral("Comment"), TType::Memo, 0, ById(comment), false},
        {QStringLiteral("Enabled"), TType::Integer, 0, Value(1), true},
        {QStringLiteral("DTCreate"), TType::DateTime, 0, Now, true},
        {QStringLiteral("DTEdit"), TType::DateTime, 0, Now, false},
    };
}

TDBColumn RowColumn()
{
    // The first column of every table. With no default, DefaultRow leaves it NULL, so the
    // auto-increment value comes from the database.
    return {QStringLiteral("Row"), TType::AutoInc, 0, NoDefault, false};
}

TDBColumn Long(const QString &name, int value, bool fill = true)
{
    // By default fill is true, so an existing row with NULL here gets the default unless the
    // caller passes false.
    return {name, TType::Integer, 0, Value(value), fill};
}

TDBColumn Double(const QString &name, double value, bool fill = true)
{
    return {name, TType::Float, 0, Value(value), fill};
}

TDBColumn Text(const QString &name, int size, const QString &value, bool fill = true)
{
    return {name, TType::String, size, Value(value), fill};
}

TDBTableDef StoreTable()
{
    // No id column here, so the auto-increment Row itself is the key and the default sort order.
    return {dbtStore, QStringLiteral("TStore"), QStringLiteral("Row"),
            {RowColumn(), {QStringLiteral("Store"), TType::Memo, 0, NoDefault, false}}};
}

TDBTableDef VersionTable()
{
    // Keyed by Row as well; neither column has a default, so a default row is all NULL.
    return {dbtVersion, QStringLiteral("TVersion"), QStringLiteral("Row"),
            {RowColumn(),
             {QStringLiteral("LastStartDate"), TType::DateTime, 0, NoDefault, false},
             {QStringLiteral("LastProjectVersion"), TType::String, 50, NoDefault, false}}};
}

TDBTableDef SystemTable()
{
    // The same text is the default of the servers' DataHTTPUserAgent.
    const QString userAgent = QStringLiteral("Mozilla/4.0 (compatible)");
    // Stored as the text that TGeoPoint::ToText produces, so the column holds a string of up to
    // 100 characters, not two numbers.
    const QString startPoint = TGeoPoint(51.6575406981495, 39.2649171269532).ToText();
    // TSystem keeps one row: nothing in it is filled where NULL.
    return {dbtSystem, QStringLiteral("TSystem"), QStringLiteral("Row"),
            {RowColumn(),
             Long(QStringLiteral("IsDemoMode"), 1, false),
             Long(QStringLiteral("DefServerID"), 0, false),
             Long(QStringLiteral("DefServerZemlarProxyID"), 0, false),
             Long(QStringLiteral("DefServerDataProxyID"), 0, false),
             Long(QStringLiteral("UpdateOnStart"), 1, false),
             Long(QStringLiteral("UpdateProxyEnabled"), 0, false),
             Long(QStringLiteral("UpdateProxyID"), 0, false),
             Text(QStringLiteral("UpdateHTTPBaseURL"), 100, build::UpdateBaseURL, false),
             Long(QStringLiteral("UpdateHTTPTimeout"), 30000, false),
             Long(QStringLiteral("UpdateHTTPKeepAliveEnabled"), 1, false),
             Long(QStringLiteral("UpdateHTTPKeepAliveTimeout"), 600, false),
             Text(QStringLiteral("UpdateHTTPUserAgent"), 50, userAgent, false),
             Long(QStringLiteral("DownloadConfirmRetry"), 1, false),
             Long(QStringLiteral("DownloadAutoConfirmTimeout"), 10, false),
             Long(QStringLiteral("WebBrowserProxyAutoLogon"), 0, false),
             Text(QStringLiteral("WebBrowserProxyLogin"), 50, QStringLiteral("user"), false),
             Text(QStringLiteral("WebBrowserProxyPassword"), 50, QString(), false),
             Text(QStringLiteral("WebBrowserWebMapStartPoint"), 100, startPoint, false),
             Long(QStringLiteral("WebBrowserWebMapStartZoom"), 11, false),
             Long(QStringLiteral("WebBrowserDialogsOff"), 0, false),
             Long(QStringLiteral("WebBrowserSilentMode"), 0, false),
             Long(QStringLiteral("ConfirmSaveChanges"), 1, false),
             Long(QStringLiteral("ConfirmDeleteProxy"), 1, false),
             Long(QStringLiteral("ConfirmDeleteServer"), 1, false),
             Long(QStringLiteral("ConfirmDeleteFilter"), 1, false),
             Long(QStringLiteral("ConfirmDeleteObject"), 1, false),
             Long(QStringLiteral("ConfirmDeleteGroup"), 1, false),
             Long(QStringLiteral("AutosaveObjectFiltering"), 0, false),
             Long(QStringLiteral("SupportStopOnStart"), 1, false)}};
}

TDBTableDef ProxyTable()
{
    // Row first, then the key column, whose ById default makes ProxyID equal to the id.
    QList<TDBColumn> columns{RowColumn(), {QStringLiteral("ProxyID"), TType::Integer, 0, ById(IdValue), false}};
    // Id 0 is the built-in record with its own texts; any other id gets a numbered name and an
    // empty comment, e.g. id 3 gives "Прокси-сервер № 3" and "Прокси № 3".
    columns += Heading(
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Прокси-сервер по умолчанию")
                           : QStringLiteral("Прокси-сервер № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Прокси по умолчанию") : QStringLiteral("Прокси № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Данная запись создается по умолчанию. В дальнейшем параметры можно "
                                            "изменить (удаление данной записи невозможно).")
                           : QString();
        });
    // Every proxy setting is filled where NULL, because fill is left at its default true.
    columns += {
        Long(QStringLiteral("ProxyType"), 0),
        Text(QStringLiteral("ProxyHost"), 50, QStringLiteral("proxyhost")),
        Long(QStringLiteral("ProxyPort"), 8080),
        Text(QStringLiteral("ProxyLogin"), 50, QStringLiteral("user")),
        Text(QStringLiteral("ProxyPassword"), 50, build::PasswordPlaceholder),
        Long(QStringLiteral("ProxyTimeout"), 10000),
        Long(QStringLiteral("ProxyMode"), 0),
    };
    // FillWhenNullColumns of this table therefore gives Enabled, DTCreate and these seven columns,
    // in that order.
    return {dbtProxy, QStringLiteral("TProxy"), QStringLiteral("ProxyID"), columns};
}

TDBTableDef ServerTable()
{
    // ServerGUID holds up to 38 characters, defaults to an empty string and, with fill false, is
    // never filled where NULL.
    QList<TDBColumn> columns{RowColumn(),
                             {QStringLiteral("ServerID"), TType::Integer, 0, ById(IdValue), false},
                             Text(QStringLiteral("ServerGUID"), 38, QString(), false)};
    // Server numbers are padded by Digits3: id 12 gives "Подключение к серверу № 012" and "Сервер
    // № 012", and id 0 the built-in texts.
    columns += Heading(
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Основной сервер Zemlar")
                           : QStringLiteral("Подключение к серверу № ") + Digits3(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Основной сервер") : QStringLiteral("Сервер № ") + Digits3(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Основное подключение создается по умолчанию. В дальнейшем его "
                                            "параметры можно изменить (удаление данной записи невозможно).")
                           : QString();
        });
    // Each connection setting is filled where NULL with the default listed here.
    columns += {
        Text(QStringLiteral("ZemlarHost"), 50, build::DatabaseServerHost),
        Long(QStringLiteral("ZemlarPortClient"), 7788),
        Long(QStringLiteral("ZemlarPortExpert"), 8888),
        Text(QStringLiteral("ZemlarLogin"), 50, QStringLiteral("user")),
        Text(QStringLiteral("ZemlarPassword"), 50, build::PasswordPlaceholder),
        Long(QStringLiteral("ZemlarTimeout"), 30000),
        Long(QStringLiteral("ZemlarProxyEnabled"), 0),
        Long(QStringLiteral("ZemlarProxyID"), 0),
        Long(QStringLiteral("DataProtocolType"), 0),
        Long(QStringLiteral("DataFTPPort"), 2121),
        Long(QStringLiteral("DataFTPTimeout"), 30000),
        Long(QStringLiteral("DataFTPPassiveModeEnabled"), 1),
        Text(QStringLiteral("DataHTTPBaseURL"), 100, build::DataBaseURL),
        Long(QStringLiteral("DataHTTPTimeout"), 30000),
        Long(QStringLiteral("DataHTTPKeepAliveEnabled"), 1),
        Long(QStringLiteral("DataHTTPKeepAliveTimeout"), 60),
        Text(QStringLiteral("DataHTTPUserAgent"), 50, QStringLiteral("Mozilla/4.0 (compatible)")),
        Long(QStringLiteral("DataProxyEnabled"), 0),
        Long(QStringLiteral("DataProxyID"), 0),
        Long(QStringLiteral("DataThreadCount"), 3),
        Long(QStringLiteral("DataConnectionMode"), 2),
    };
    // Rows are keyed and sorted by ServerID.
    return {dbtServer, QStringLiteral("TServer"), QStringLiteral("ServerID"), columns};
}

TDBTableDef FilterTable()
{
    // Keyed by FilterID, whose default equals the id.
    QList<TDBColumn> columns{RowColumn(), {QStringLiteral("FilterID"), TType::Integer, 0, ById(IdValue), false}};
    columns += Heading(
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Встроенный фильтр объекта")
                           : QStringLiteral("Фильтр объекта № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Встроенный фильтр") : QStringLiteral("Фильтр № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Встроенный фильтр создается по умолчанию. Изменение его параметров "
                                            "или удаление невозможно.")
                           : QString();
        });
    // TrackSmoothMaxAzimuthDelta has no default and no fill, so default rows leave it NULL. Every
    // other filter parameter gets its default both in new rows and where NULL.
    columns += {
        Long(QStringLiteral("BetweenPointMaxSeconds"), 300),
        Long(QStringLiteral("StageDurationMinSeconds"), 180),
        Double(QStringLiteral("MinMoveSpeed"), 10.0),
        Double(QStringLiteral("MaxSpeed"), 200.0),
        {QStringLiteral("TrackSmoothMaxAzimuthDelta"), TType::Integer, 0, NoDefault, false},
        Long(QStringLiteral("IsStopEngineOff"), 1),
        Long(QStringLiteral("IsStopByBoardVoltage"), 0),
        Double(QStringLiteral("MinBoardVoltage"), 13.2),
        Long(QStringLiteral("MaxSmoothAzimuthDelta"), 10),
        Long(QStringLiteral("MaxSmoothRadius"), 100),
        Long(QStringLiteral("MaxPointFromPointDistance"), 20),
    };
    return {dbtFilter, QStringLiteral("TFilter"), QStringLiteral("FilterID"), columns};
}

TDBTableDef ObjectTable()
{
    QList<TDBColumn> columns{RowColumn(), {QStringLiteral("ObjectID"), TType::Integer, 0, ById(IdValue), false}};
    // Id 0 is the demonstration object; e.g. id 5 gives "Объект мониторинга № 5" and "Объект № 5".
    columns += Heading(
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Демонстрационный объект")
                           : QStringLiteral("Объект мониторинга № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Демо-объект") : QStringLiteral("Объект № ") + QString::number(id);
        },
        [](int id) -> QVariant {
            return id == 0 ? QStringLiteral("Демонстрационный объект создается по умолчанию. Изменение его "
                                            "параметров или удаление невозможно.")
                           : QString();
        });
    columns += {
        // Given by whoever creates the object; the demo object's are 0.
        Long(QStringLiteral("ServerID"), 0, false),
        Long(QStringLiteral("ObjectNumber"), 0, false),
        Long(QStringLiteral("ObjFilterID"), 0),
        Long(QStringLiteral("ObjGroupID"), 1),
        Long(QStringLiteral("ObjType"), 0),
        Long(QStringLiteral("ObjCameraCount"), 0),
        {QStringLiteral("ObjRelayCount"), TType::Integer, 0, ById([](int id) -> QVariant { return id == 0 ? 0 : 4; }),
         true},
        Long(QStringLiteral("ObjSensorsEnabled"), 1),
        Long(QStringLiteral("ObjSecurityEnabled"), 0),
        Long(QStringLiteral("ObjTimeZoneDelta"), 0),
        Long(QStringLiteral("ObjMarkerIcon"), 0),
        Long(QStringLiteral("ObjMarkerLabel"), 0),
    };
    return {dbtObject, QStringLiteral("TObject"), QStringLiteral("ObjectID"), columns};
}

TDBTableDef GroupTable()
{
    // Keyed by GroupID, whose default equals the id.
    QList<TDBColumn> columns{RowColumn(), {QStringLiteral("GroupID"), TType::Integer, 0, ById(IdValue), false}};
    columns += Heading(
        [](int id) -> QVariant {
            // Two groups are built in, id 0 and id 1, each with its own name, short name and
            // comment; from id 2 on the texts are numbered, e.g. "Группа объектов № 2".
            switch (id) {
            case 0: return QStringLiteral("Все группы, серверы и объекты");
            case 1: return QStringLiteral("Общая группа (для распределения)");
            default: return QStringLiteral("Группа объектов № ") + QString::number(id);
            }
        },
        [](int id) -> QVariant {
            switch (id) {
            case 0: return QStringLiteral("Все");
            case 1: return QStringLiteral("Общая группа");
            default: return QStringLiteral("Группа № ") + QString::number(id);
            }
        },
        [](int id) -> QVariant {
            switch (id) {
            case 0:
                return QStringLiteral("Основная группа создается по умолчанию. Изменение ее параметров или "
                                      "удаление невозможно.");
            case 1:
                return QStringLiteral("Общая группа создается по умолчанию. Изменение ее параметров или "
                                      "удаление невозможно.");
            default: return QString();
            }
        });
    columns += {
        Long(QStringLiteral("ParentID"), 0),
        {QStringLiteral("IconID"), TType::Integer, 0, ById([](int id) -> QVariant { return id == 0 || id == 1 ? id : 2; }),
         true},
    };
    return {dbtGroup, QStringLiteral("TGroup"), QStringLiteral("GroupID"), columns};
}

TDBTableDef ObjectStateTable()
{
    // Keyed by Row. No column has a default, so state rows are filled only by whoever writes them.
    return {dbtObjectState, QStringLiteral("OObjectState"), QStringLiteral("Row"),
            {RowColumn(),
             {QStringLiteral("ObjectID"), TType::Integer, 0, NoDefault, false},
             {QStringLiteral("Date"), TType::DateTime, 0, NoDefault, false},
             {QStringLiteral("State"), TType::Memo, 0, NoDefault, false}}};
}

// Declared noreturn so that Value and SetValue need no return path after calling it; the message
// names the column asked for.
[[noreturn]] void MissingColumn(const QString &column)
{
    throw EZemlarExpertDatabaseError(texts::DbColumnMissing.arg(column));
}

} // namespace

// One NULL per column keeps FValues index-aligned with FColumns, which Value and SetValue rely on.
TDBRow::TDBRow(const QStringList &columns) : FColumns(columns)
{
    for (qsizetype i = 0; i < columns.size(); ++i)
        FValues.append(QVariant());
}

// A linear, case-insensitive search: "name" finds "Name". With duplicate names the first wins; -1
// means absent.
int TDBRow::IndexOf(const QString &column) const
{
    for (qsizetype i = 0; i < FColumns.size(); ++i) {
        if (FColumns[i].compare(column, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// Raises instead of returning an invalid QVariant, so a misspelled column is reported and not read
// as NULL.
QVariant TDBRow::Value(const QString &column) const
{
    const int i = IndexOf(column);
    if (i < 0)
        MissingColumn(column);
    return FValues[i];
}

// Only replaces a value in an existing column; it never adds one, so a row built from another
// table's columns raises here.
void TDBRow::SetValue(const QString &column, const QVariant &value)
{
    const int i = IndexOf(column);
    if (i < 0)
        MissingColumn(column);
    FValues[i] = value;
}

// Adds without checking names; if the name is already present, IndexOf keeps finding the earlier
// column.
void TDBRow::Append(const QString &column, const QVariant &value)
{
    FColumns.append(column);
    FValues.append(value);
}

// Returns a pointer into Columns, valid while this definition lives; for definitions from Tables()
// that is the whole run.
const TDBColumn *TDBTableDef::Column(const QString &name) const
{
    for (const TDBColumn &column : Columns) {
        if (column.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &column;
    }
    return nullptr;
}

QStringList TDBTableDef::ColumnNames() const
{
    QStringList names;
    for (const TDBColumn &column : Columns)
        names.append(column.Name);
    return names;
}

// Names come in column order; only columns built with fill true are listed.
QStringList TDBTableDef::FillWhenNullColumns() const
{
    QStringList names;
    for (const TDBColumn &column : Columns) {
        if (column.FillWhenNull)
            names.append(column.Name);
    }
    return names;
}

// The row starts with every column NULL, and Null-kind defaults, including the auto-increment Row,
// stay that way. E.g. for the proxy table with id 0 and time t, ProxyID is 0, Name is
// "Прокси-сервер по умолчанию", Enabled is 1, DTCreate and DTEdit are t, and ProxyPort is 8080.
TDBRow TDBTableDef::DefaultRow(int id, TDateTime now) const
{
    TDBRow row(ColumnNames());
    for (const TDBColumn &column : Columns) {
        switch (column.Default.Kind) {
        case TKind::Null: break;
        case TKind::Value: row.SetValue(column.Name, column.Default.Value); break;
        case TKind::Now: row.SetValue(column.Name, now); break;
        // The function gets this call's id, so one definition serves both built-in and numbered
        // records.
        case TKind::ById: row.SetValue(column.Name, column.Default.ById(id)); break;
        }
    }
    return row;
}

const QList<TDBTableDef> &TZemlarExpertDatabaseMeta::Tables()
{
    // Built once on first use; C++ guarantees that this static is initialised only once, even with
    // concurrent callers. The order must follow TZemlarExpertDBTable, because Table indexes by the
    // enum's value.
    static const QList<TDBTableDef> tables{StoreTable(),  VersionTable(), SystemTable(),
                                           ProxyTable(),  ServerTable(),  FilterTable(),
                                           ObjectTable(), GroupTable(),   ObjectStateTable()};
    return tables;
}

const TDBTableDef &TZemlarExpertDatabaseMeta::Table(TZemlarExpertDBTable table)
{
    // Looks the table up by position, e.g. dbtServer (4) gives the fifth entry, ServerTable.
    return Tables()[int(table)];
}

const TDBTableDef *TZemlarExpertDatabaseMeta::FindTable(const QString &name)
{
    // Compares names case-insensitively, so "tproxy" finds TProxy; the pointer refers into the
    // static list.
    for (const TDBTableDef &table : Tables()) {
        if (table.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    }
    return nullptr;
}

} // namespace zemlar
