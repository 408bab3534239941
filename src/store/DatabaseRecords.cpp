/*
 * Maps the settings records (system parameters, proxy, server, filter, object and group) to and
 * from TDBRow through per-record field lists, each entry pairing a column name with a getter and a
 * setter. The lists are built once in function-local statics, and ReadFromRow and WriteToRow walk
 * them by column name, so a row must contain every listed column or TDBRow raises. A record's
 * defaults are read from the default row of its schema table in DatabaseMeta, so the values live
 * in one place. The file also gives the filter's comma-separated text form and its parameter hash,
 * and the object handle's "server-number" text form with its list and sort helpers.
 */
#include "store/DatabaseRecords.h"

#include "core/CommaText.h"
#include "shell/Errors.h"
#include "store/DatabaseSettings.h"
#include "store/DatabaseTexts.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <type_traits>

namespace zemlar {

namespace {

// One field of a record and its column.
template <class R>
struct TField {
    // The column is looked up by name, so list order does not matter to reading or writing, only
    // to which missing column raises first.
    QString Column;
    std::function<QVariant(const R &)> Get;
    std::function<void(R &, const QVariant &)> Set;
};

// Flags are stored as 1 and 0 and read as true only for 1; NULL reads as
// 0, false or empty.
template <class T>
QVariant ToColumn(const T &value)
{
    // Bools become 1 or 0, and enums and quint8 become int. Any other type, such as QString, int,
    // double or TDateTime, goes into the QVariant as it is.
    if constexpr (std::is_same_v<T, bool>)
        return value ? 1 : 0;
    else if constexpr (std::is_enum_v<T> || std::is_same_v<T, quint8>)
        return int(value);
    else
        return value;
}

template <class T>
T FromColumn(const QVariant &value)
{
    // A flag is true only for exactly 1, so 2 or -1 read as false. Other types go through toInt,
    // so NULL or non-numeric text gives 0 and an enum gets the cast int.
    if constexpr (std::is_same_v<T, bool>)
        return value.toLongLong() == 1;
    else if constexpr (std::is_same_v<T, QString>)
        return value.toString();
    else if constexpr (std::is_same_v<T, double>)
        return value.toDouble();
    else
        return T(value.toInt());
}

// T is deduced from the member's type, which picks the branch of ToColumn and FromColumn; the
// member pointer is captured by value.
template <class R, class T>
TField<R> Field(const QString &column, T R::*member)
{
    return {column, [member](const R &r) { return ToColumn(r.*member); },
            [member](R &r, const QVariant &v) { r.*member = FromColumn<T>(v); }};
}

// Every listed column must exist in the row: a missing one raises partway, leaving the fields
// before it already set.
template <class R>
void ReadFields(const QList<TField<R>> &fields, R &record, const TDBRow &row)
{
    for (const TField<R> &f : fields)
        f.Set(record, row.Value(f.Column));
}

// The row must already hold each column, since SetValue never adds one; a row from the table's
// ColumnNames or DefaultRow has them all.
template <class R>
void WriteFields(const QList<TField<R>> &fields, const R &record, TDBRow &row)
{
    for (const TField<R> &f : fields)
        row.SetValue(f.Column, f.Get(record));
}

// Name, short name, comment, flag and times of the settings records.
template <class R>
QList<TField<R>> Heading()
{
    // R must have these six members; DTCreate and DTEdit pass through as numbers, since TDateTime
    // is read and written like a double.
    return {Field(QStringLiteral("Name"), &R::Name),         Field(QStringLiteral("ShortName"), &R::ShortName),
            Field(QStringLiteral("Comment"), &R::Comment),   Field(QStringLiteral("Enabled"), &R::Enabled),
            Field(QStringLiteral("DTCreate"), &R::DTCreate), Field(QStringLiteral("DTEdit"), &R::DTEdit)};
}

using TSystemFields = QList<TField<TZemlarExpertSystemParams>>;

// Only the stored part of the system parameters; the members Defaults sets by hand are missing
// from this list, so they never reach or come from a row.
const TSystemFields &SystemFields()
{
    using P = TZemlarExpertSystemParams;
    // Every entry here has a column in TSystem; a name present on only one side makes reads and
    // writes of the system row raise.
    static const TSystemFields fields{
        Field(QStringLiteral("IsDemoMode"), &P::IsDemoMode),
        Field(QStringLiteral("DefServerID"), &P::DefServerID),
        Field(QStringLiteral("DefServerZemlarProxyID"), &P::DefServerZemlarProxyID),
        Field(QStringLiteral("DefServerDataProxyID"), &P::DefServerDataProxyID),
        Field(QStringLiteral("UpdateOnStart"), &P::UpdateOnStart),
        Field(QStringLiteral("UpdateProxyEnabled"), &P::UpdateProxyEnabled),
        Field(QStringLiteral("UpdateProxyID"), &P::UpdateProxyID),
        Field(QStringLiteral("UpdateHTTPBaseURL"), &P::UpdateHTTPBaseURL),
        Field(QStringLiteral("UpdateHTTPTimeout"), &P::UpdateHTTPTimeout),
        Field(QStringLiteral("UpdateHTTPKeepAliveEnabled"), &P::UpdateHTTPKeepAliveEnabled),
        Field(QStringLiteral("UpdateHTTPKeepAliveTimeout"), &P::UpdateHTTPKeepAliveTimeout),
        Field(QStringLiteral("UpdateHTTPUserAgent"), &P::UpdateHTTPUserAgent),
        Field(QStringLiteral("DownloadConfirmRetry"), &P::DownloadConfirmRetry),
        Field(QStringLiteral("DownloadAutoConfirmTimeout"), &P::DownloadAutoConfirmTimeout),
        Field(QStringLiteral("WebBrowserProxyAutoLogon"), &P::WebBrowserProxyAutoLogon),
        Field(QStringLiteral("WebBrowserProxyLogin"), &P::WebBrowserProxyLogin),
        Field(QStringLiteral("WebBrowserProxyPassword"), &P::WebBrowserProxyPassword),
        Field(QStringLiteral("WebBrowserWebMapStartPoint"), &P::WebBrowserWebMapStartPoint),
        Field(QStringLiteral("WebBrowserWebMapStartZoom"), &P::WebBrowserWebMapStartZoom),
        Field(QStringLiteral("WebBrowserDialogsOff"), &P::WebBrowserDialogsOff),
        Field(QStringLiteral("WebBrowserSilentMode"), &P::WebBrowserSilentMode),
        Field(QStringLiteral("ConfirmSaveChanges"), &P::ConfirmSaveChanges),
        Field(QStringLiteral("ConfirmDeleteProxy"), &P::ConfirmDeleteProxy),
        Field(QStringLiteral("ConfirmDeleteServer"), &P::ConfirmDeleteServer),
        Field(QStringLiteral("ConfirmDeleteFilter"), &P::ConfirmDeleteFilter),
        Field(QStringLiteral("ConfirmDeleteObject"), &P::ConfirmDeleteObject),
        Field(QStringLiteral("ConfirmDeleteGroup"), &P::ConfirmDeleteGroup),
        Field(QStringLiteral("AutosaveObjectFiltering"), &P::AutosaveObjectFiltering),
        Field(QStringLiteral("SupportStopOnStart"), &P::SupportStopOnStart),
    };
    return fields;
}

using TProxyFields = QList<TField<TZemlarExpertProxy>>;

const TProxyFields &ProxyFields()
{
    using P = TZemlarExpertProxy;
    // A lambda fills the static so that the shared heading can sit between the key field and the
    // proxy's own fields.
    static const TProxyFields fields = [] {
        TProxyFields f{Field(QStringLiteral("ProxyID"), &P::ProxyID)};
        f += Heading<P>();
        f += {Field(QStringLiteral("ProxyType"), &P::ProxyType),
              Field(QStringLiteral("ProxyHost"), &P::ProxyHost),
              Field(QStringLiteral("ProxyPort"), &P::ProxyPort),
              Field(QStringLiteral("ProxyLogin"), &P::ProxyLogin),
              Field(QStringLiteral("ProxyPassword"), &P::ProxyPassword),
              Field(QStringLiteral("ProxyTimeout"), &P::ProxyTimeout),
              Field(QStringLiteral("ProxyMode"), &P::ProxyMode)};
        return f;
    }();
    return fields;
}

using TServerFields = QList<TField<TZemlarExpertServer>>;

const TServerFields &ServerFields()
{
    using S = TZemlarExpertServer;
    static const TServerFields fields = [] {
        // ServerGUID is read and written with the record, although the schema never fills it where
        // NULL.
        TServerFields f{Field(QStringLiteral("ServerID"), &S::ServerID),
                        Field(QStringLiteral("ServerGUID"), &S::ServerGUID)};
        f += Heading<S>();
        f += {Field(QStringLiteral("ZemlarHost"), &S::ZemlarHost),
              Field(QStringLiteral("ZemlarPortClient"), &S::ZemlarPortClient),
              Field(QStringLiteral("ZemlarPortExpert"), &S::ZemlarPortExpert),
              Field(QStringLiteral("ZemlarLogin"), &S::ZemlarLogin),
              Field(QStringLiteral("ZemlarPassword"), &S::ZemlarPassword),
              Field(QStringLiteral("ZemlarTimeout"), &S::ZemlarTimeout),
              Field(QStringLiteral("ZemlarProxyEnabled"), &S::ZemlarProxyEnabled),
              Field(QStringLiteral("ZemlarProxyID"), &S::ZemlarProxyID),
              Field(QStringLiteral("DataProtocolType"), &S::DataProtocolType),
              Field(QStringLiteral("DataFTPPort"), &S::DataFTPPort),
              Field(QStringLiteral("DataFTPTimeout"), &S::DataFTPTimeout),
              Field(QStringLiteral("DataFTPPassiveModeEnabled"), &S::DataFTPPassiveModeEnabled),
              Field(QStringLiteral("DataHTTPBaseURL"), &S::DataHTTPBaseURL),
              Field(QStringLiteral("DataHTTPTimeout"), &S::DataHTTPTimeout),
              Field(QStringLiteral("DataHTTPKeepAliveEnabled"), &S::DataHTTPKeepAliveEnabled),
              Field(QStringLiteral("DataHTTPKeepAliveTimeout"), &S::DataHTTPKeepAliveTimeout),
              Field(QStringLiteral("DataHTTPUserAgent"), &S::DataHTTPUserAgent),
              Field(QStringLiteral("DataProxyEnabled"), &S::DataProxyEnabled),
              Field(QStringLiteral("DataProxyID"), &S::DataProxyID),
              Field(QStringLiteral("DataThreadCount"), &S::DataThreadCount),
              Field(QStringLiteral("DataConnectionMode"), &S::DataConnectionMode)};
        return f;
    }();
    return fields;
}

using TFilterFields = QList<TField<TZemlarExpertObjectFilter>>;

const TFilterFields &FilterFields()
{
    using F = TZemlarExpertObjectFilter;
    static const TFilterFields fields = [] {
        TFilterFields f{Field(QStringLiteral("FilterID"), &F::FilterID)};
        f += Heading<F>();
        // TrackSmoothMaxAzimuthDelta has no field, so reading and writing a filter record leaves
        // that column as the row has it.
        f += {Field(QStringLiteral("BetweenPointMaxSeconds"), &F::BetweenPointMaxSeconds),
              Field(QStringLiteral("StageDurationMinSeconds"), &F::StageDurationMinSeconds),
              Field(QStringLiteral("MinMoveSpeed"), &F::MinMoveSpeed),
              Field(QStringLiteral("MaxSpeed"), &F::MaxSpeed),
              Field(QStringLiteral("IsStopEngineOff"), &F::IsStopEngineOff),
              Field(QStringLiteral("IsStopByBoardVoltage"), &F::IsStopByBoardVoltage),
              Field(QStringLiteral("MinBoardVoltage"), &F::MinBoardVoltage),
              Field(QStringLiteral("MaxSmoothAzimuthDelta"), &F::MaxSmoothAzimuthDelta),
              Field(QStringLiteral("MaxSmoothRadius"), &F::MaxSmoothRadius),
              Field(QStringLiteral("MaxPointFromPointDistance"), &F::MaxPointFromPointDistance)};
        return f;
    }();
    return fields;
}

using TObjectFields = QList<TField<TZemlarExpertObject>>;

const TObjectFields &ObjectFields()
{
    using O = TZemlarExpertObject;
    static const TObjectFields fields = [] {
        // Written by hand because the three values live in the nested Handle. The server number is
        // narrowed to quint8 on reading, so the record can hold only 0 to 255.
        TObjectFields f{
            {QStringLiteral("ObjectID"), [](const O &o) -> QVariant { return o.Handle.ObjectID; },
             [](O &o, const QVariant &v) { o.Handle.ObjectID = v.toInt(); }},
            {QStringLiteral("ServerID"), [](const O &o) -> QVariant { return int(o.Handle.ServerID); },
             [](O &o, const QVariant &v) { o.Handle.ServerID = quint8(v.toInt()); }},
            {QStringLiteral("ObjectNumber"), [](const O &o) -> QVariant { return o.Handle.ObjectNumber; },
             [](O &o, const QVariant &v) { o.Handle.ObjectNumber = v.toInt(); }},
        };
        f += Heading<O>();
        // The same names as the object table; ObjGroupID comes before ObjFilterID here, which is
        // harmless because fields are matched by name.
        f += {Field(QStringLiteral("ObjGroupID"), &O::ObjGroupID),
              Field(QStringLiteral("ObjFilterID"), &O::ObjFilterID),
              Field(QStringLiteral("ObjType"), &O::ObjType),
              Field(QStringLiteral("ObjCameraCount"), &O::ObjCameraCount),
              Field(QStringLiteral("ObjRelayCount"), &O::ObjRelayCount),
              Field(QStringLiteral("ObjSensorsEnabled"), &O::ObjSensorsEnabled),
              Field(QStringLiteral("ObjSecurityEnabled"), &O::ObjSecurityEnabled),
              Field(QStringLiteral("ObjTimeZoneDelta"), &O::ObjTimeZoneDelta),
              Field(QStringLiteral("ObjMarkerIcon"), &O::ObjMarkerIcon),
              Field(QStringLiteral("ObjMarkerLabel"), &O::ObjMarkerLabel)};
        return f;
    }();
    return fields;
}

using TGroupFields = QList<TField<TZemlarExpertGroup>>;

const TGroupFields &GroupFields()
{
    using G = TZemlarExpertGroup;
    static const TGroupFields fields = [] {
        TGroupFields f{Field(QStringLiteral("GroupID"), &G::GroupID)};
        f += Heading<G>();
        // ParentID and IconID complete the group record; IconID's default depends on the id, as
        // the schema gives it.
        f += {Field(QStringLiteral("ParentID"), &G::ParentID), Field(QStringLiteral("IconID"), &G::IconID)};
        return f;
    }();
    return fields;
}

// The time comes from the clock at each call, so two default rows built a moment apart can differ
// in DTCreate and DTEdit.
TDBRow DefaultRow(TZemlarExpertDBTable table, int id)
{
    return TZemlarExpertDatabaseMeta::Table(table).DefaultRow(id, DatabaseNow());
}

// Reads the defaults of a new row; an existing row keeps its times.
template <class R>
void ReadDefaults(const QList<TField<R>> &fields, R &record, TZemlarExpertDBTable table, int id, bool exists)
{
    // Saved first because the default row sets both times to now; an existing record gets them
    // back and so keeps its creation and edit times.
    const TDateTime created = record.DTCreate;
    const TDateTime edited = record.DTEdit;
    ReadFields(fields, record, DefaultRow(table, id));
    if (exists) {
        record.DTCreate = created;
        record.DTEdit = edited;
    }
}

QString FlagText(bool value)
{
    // The text form used in ParamsText and ToText, matching the 1 or 0 that FromText's flag
    // parsing reads.
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TDateTime DatabaseNow()
{
    // Local time, not UTC, converted to the numeric TDateTime that the times are stored as.
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// --- System parameters ------------------------------------------------------

void TZemlarExpertSystemParams::Zero()
{
    *this = TZemlarExpertSystemParams();
}

void TZemlarExpertSystemParams::Defaults()
{
    // The stored part comes from the schema's row for id 0. The connection fields below are absent
    // from TSystem, so they are set here and live only in memory.
    ReadFromRow(DefaultRow(dbtSystem, 0));
    ServerHost = build::DatabaseServerHost;
    ServerPort = 7788;
    ServerPortFTP = 2121;
    ServerPortHTTP = 7780;
    Login.clear();
    Password.clear();
    FTPTimeout = 30000;
    HTTPTimeout = 30000;
    HTTPKeepAliveEnabled = true;
    HTTPKeepAliveTimeout = 600;
    HTTPUserAgent = QStringLiteral("Mozilla/4.0 (compatible)");
    HTTPProxyEnabled = false;
    HTTPProxyHost = QStringLiteral("server");
    HTTPProxyPort = 3128;
    HTTPProxyLogin.clear();
    HTTPProxyPassword.clear();
    DataFilesLoadThreadCount = 3;
}

void TZemlarExpertSystemParams::ReadFromRow(const TDBRow &row)
{
    // Raises when the row lacks any column in SystemFields, with the fields before it already
    // read.
    ReadFields(SystemFields(), *this, row);
}

void TZemlarExpertSystemParams::WriteToRow(TDBRow &row) const
{
    WriteFields(SystemFields(), *this, row);
}

// --- Proxy -----------------------------------------------------------------

void TZemlarExpertProxy::Defaults(int id)
{
    // Always treated as a new record, so the times become now; the id sets ProxyID and the
    // numbered texts.
    ReadDefaults(ProxyFields(), *this, dbtProxy, id, false);
}

void TZemlarExpertProxy::ReadFromRow(const TDBRow &row)
{
    ReadFields(ProxyFields(), *this, row);
}

void TZemlarExpertProxy::WriteToRow(TDBRow &row) const
{
    WriteFields(ProxyFields(), *this, row);
}

QStringList TZemlarExpertProxy::FillWhenNullColumns()
{
    return TZemlarExpertDatabaseMeta::Table(dbtProxy).FillWhenNullColumns();
}

// --- Server ----------------------------------------------------------------

void TZemlarExpertServer::Defaults(quint8 id)
{
    // The id is a quint8, so a server key can only be 0 to 255.
    ReadDefaults(ServerFields(), *this, dbtServer, id, false);
}

void TZemlarExpertServer::ReadFromRow(const TDBRow &row)
{
    ReadFields(ServerFields(), *this, row);
}

void TZemlarExpertServer::WriteToRow(TDBRow &row) const
{
    WriteFields(ServerFields(), *this, row);
}

QStringList TZemlarExpertServer::FillWhenNullColumns()
{
    return TZemlarExpertDatabaseMeta::Table(dbtServer).FillWhenNullColumns();
}

// --- Filter ----------------------------------------------------------------

void TZemlarExpertObjectFilter::Defaults(int id, bool exists)
{
    // With exists true, the current DTCreate and DTEdit survive and every other field is reset to
    // the defaults for id.
    ReadDefaults(FilterFields(), *this, dbtFilter, id, exists);
}

void TZemlarExpertObjectFilter::ReadFromRow(const TDBRow &row)
{
    ReadFields(FilterFields(), *this, row);
}

void TZemlarExpertObjectFilter::WriteToRow(TDBRow &row) const
{
    WriteFields(FilterFields(), *this, row);
}

QStringList TZemlarExpertObjectFilter::FillWhenNullColumns()
{
    return TZemlarExpertDatabaseMeta::Table(dbtFilter).FillWhenNullColumns();
}

QString TZemlarExpertObjectFilter::ParamsText() const
{
    // Only the ten filter parameters, with no id, names or times, so two filters with equal
    // parameters give equal text and hash.
    return ToCommaText({QString::number(BetweenPointMaxSeconds), QString::number(StageDurationMinSeconds),
                        DoubleToText(MinMoveSpeed), DoubleToText(MaxSpeed), FlagText(IsStopEngineOff),
                        FlagText(IsStopByBoardVoltage), DoubleToText(MinBoardVoltage),
                        QString::number(MaxSmoothAzimuthDelta), QString::number(MaxSmoothRadius),
                        QString::number(MaxPointFromPointDistance)});
}

QString TZemlarExpertObjectFilter::ParamsHash() const
{
    // The MD5 of the UTF-8 ParamsText in upper-case hex: always 32 characters.
    return QString::fromLatin1(
        QCryptographicHash::hash(ParamsText().toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
}

QString TZemlarExpertObjectFilter::ToText() const
{
    // Seventeen values in a fixed order; FromText expects exactly this order and count.
    return ToCommaText({QString::number(FilterID), Name, ShortName, Comment, FlagText(Enabled),
                        DoubleToText(DTCreate), DoubleToText(DTEdit), QString::number(BetweenPointMaxSeconds),
                        QString::number(StageDurationMinSeconds), DoubleToText(MinMoveSpeed),
                        DoubleToText(MaxSpeed), FlagText(IsStopEngineOff), FlagText(IsStopByBoardVoltage),
                        DoubleToText(MinBoardVoltage), QString::number(MaxSmoothAzimuthDelta),
                        QString::number(MaxSmoothRadius), QString::number(MaxPointFromPointDistance)});
}

TZemlarExpertObjectFilter TZemlarExpertObjectFilter::FromText(const QString &text)
{
    const QStringList values = FromCommaText(text);
    // Any other count raises before anything is read, so a partial text never yields a partly
    // filled filter.
    if (values.size() != 17)
        throw EZemlarExpertObjectFilterError(texts::DbFilterCount);
    TZemlarExpertObjectFilter f;
    // Text that is not an integer after trimming leaves the target unchanged, so the
    // default-constructed value stays.
    auto integer = [](const QString &value, int &target) {
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (ok)
            target = v;
    };
    auto flag = [&integer](const QString &value, bool &target) {
        // Starts from the current value: "1" gives true, "0" or "2" give false, and non-numeric
        // text keeps what was there.
        int v = target ? 1 : 0;
        integer(value, v);
        target = v == 1;
    };
    // The two times and the speeds and voltage go through TextToDouble, the counterpart of the
    // DoubleToText used by ToText.
    auto number = [](const QString &value, double &target) { target = TextToDouble(value); };
    integer(values[0], f.FilterID);
    // The texts are taken as they come, without trimming.
    f.Name = values[1];
    f.ShortName = values[2];
    f.Comment = values[3];
    flag(values[4], f.Enabled);
    number(values[5], f.DTCreate);
    number(values[6], f.DTEdit);
    integer(values[7], f.BetweenPointMaxSeconds);
    integer(values[8], f.StageDurationMinSeconds);
    number(values[9], f.MinMoveSpeed);
    number(values[10], f.MaxSpeed);
    flag(values[11], f.IsStopEngineOff);
    flag(values[12], f.IsStopByBoardVoltage);
    number(values[13], f.MinBoardVoltage);
    integer(values[14], f.MaxSmoothAzimuthDelta);
    integer(values[15], f.MaxSmoothRadius);
    integer(values[16], f.MaxPointFromPointDistance);
    return f;
}

// --- Object handle ---------------------------------------------------------

QString TZemlarExpertObjectHandle::ToText() const
{
    // The server number is padded to three digits and the object number to six: server 7 with
    // number 1234 gives "007-001234". Longer numbers are not cut.
    return QStringLiteral("%1-%2")
        .arg(uint(ServerID), 3, 10, QLatin1Char('0'))
        .arg(uint(ObjectNumber), 6, 10, QLatin1Char('0'));
}

TZemlarExpertObjectHandle TZemlarExpertObjectHandle::FromText(const QString &text)
{
    // Spaces are allowed at the ends and around the dash, so " 7 - 1234 " gives server 7 and
    // number 1234. Only digits match, so signs are refused.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d+)\\s*-\\s*(\\d+)\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    bool serverOk = false;
    bool numberOk = false;
    // With no match, or with digits too large for uint or int, the ok flags stay false and the
    // text is refused below.
    const uint server = match.hasMatch() ? match.captured(1).toUInt(&serverOk) : 0;
    const int number = match.hasMatch() ? match.captured(2).toInt(&numberOk) : 0;
    // The server number is one byte: a larger one is no handle either.
    if (!serverOk || !numberOk || server > 255)
        throw EZemlarExpertError(texts::DbHandleFormat);
    TZemlarExpertObjectHandle handle;
    handle.ServerID = quint8(server);
    handle.ObjectNumber = number;
    return handle;
}

// Each handle's text, joined through ToCommaText; HandlesFromText reads it back.
QString HandlesToText(const TZemlarExpertObjectHandles &handles)
{
    QStringList texts;
    for (const TZemlarExpertObjectHandle &handle : handles)
        texts.append(handle.ToText());
    return ToCommaText(texts);
}

TZemlarExpertObjectHandles HandlesFromText(const QString &text)
{
    // One bad item raises for the whole text, so no partial list is returned.
    TZemlarExpertObjectHandles handles;
    for (const QString &item : FromCommaText(text))
        handles.append(TZemlarExpertObjectHandle::FromText(item));
    return handles;
}

void SortHandles(TZemlarExpertObjectHandles &handles)
{
    // Orders by the padded text, which within six digits means server first and then number:
    // "007-000100" comes before "012-000005". Being stable, equal handles keep their order.
    std::stable_sort(handles.begin(), handles.end(),
                     [](const TZemlarExpertObjectHandle &a, const TZemlarExpertObjectHandle &b) {
                         return a.ToText() < b.ToText();
                     });
}

// --- Object ----------------------------------------------------------------

void TZemlarExpertObject::Defaults(int id, bool exists)
{
    // With exists false the handle's ServerID and ObjectNumber become 0, because the default row
    // sets them to 0.
    ReadDefaults(ObjectFields(), *this, dbtObject, id, exists);
}

void TZemlarExpertObject::ReadFromRow(const TDBRow &row)
{
    // The row must hold ServerID and ObjectNumber besides ObjectID, because the handle is read
    // from all three.
    ReadFields(ObjectFields(), *this, row);
}

void TZemlarExpertObject::WriteToRow(TDBRow &row) const
{
    WriteFields(ObjectFields(), *this, row);
}

QStringList TZemlarExpertObject::FillWhenNullColumns()
{
    return TZemlarExpertDatabaseMeta::Table(dbtObject).FillWhenNullColumns();
}

// --- Group -----------------------------------------------------------------

void TZemlarExpertGroup::Defaults(int id, bool exists)
{
    // Group defaults depend on the id: ids 0 and 1 get their built-in texts and icons.
    ReadDefaults(GroupFields(), *this, dbtGroup, id, exists);
}

void TZemlarExpertGroup::ReadFromRow(const TDBRow &row)
{
    ReadFields(GroupFields(), *this, row);
}

void TZemlarExpertGroup::WriteToRow(TDBRow &row) const
{
    WriteFields(GroupFields(), *this, row);
}

QStringList TZemlarExpertGroup::FillWhenNullColumns()
{
    // Enabled, DTCreate, ParentID and IconID, in column order.
    return TZemlarExpertDatabaseMeta::Table(dbtGroup).FillWhenNullColumns();
}

} // namespace zemlar
