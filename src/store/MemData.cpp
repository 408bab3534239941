/*
 * Holds a table in memory by column: each column keeps a null flag per row plus one typed vector
 * picked by its field type, and a cursor (FRecNo, FBof, FEof) with a state of inactive, browse,
 * edit or insert walks the rows. Edits go into a one-row buffer FBuffer; SetValue normalizes each
 * value on entry, Post writes the buffer into the columns through PutRow, and CellValue turns
 * stored cells back into variants. WriteToStream emits a record stream (head, rows of cells, end)
 * and ReadStrict parses one into columns built aside and installed only at the end. Row changes
 * raise signals, which DisableControls and EnableControls can fold into a single Reset.
 */
#include "store/MemData.h"

#include "store/ValueStream.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zemlar {

namespace {

// A name's position is the numeric value of its TFieldType; FieldTypeName and FieldTypeFromName
// both translate through that position, so this order must follow the enumeration.
constexpr std::array<const char *, 18> FieldTypeNames = {
    "ftString", "ftSmallint", "ftInteger", "ftWord",   "ftBoolean", "ftFloat",   "ftCurrency", "ftDate",  "ftTime",
    "ftDateTime", "ftBytes",  "ftAutoInc", "ftBlob",   "ftMemo",    "ftGraphic", "ftFmtMemo",  "ftByte",  "ftLargeint"};

enum class TStorage { Ints, Reals, Texts, Bins };

// Booleans, currency (kept as ten-thousandths, see PutRow) and any type not listed share the Ints
// vector; dates and times are doubles beside ftFloat in Reals.
TStorage StorageOf(TFieldType type)
{
    switch (type) {
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime:
        return TStorage::Reals;
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        return TStorage::Texts;
    case ftBytes:
    case ftBlob:
    case ftGraphic:
        return TStorage::Bins;
    default:
        return TStorage::Ints;
    }
}

// The integer range a column of the type holds (booleans and currency
// are kept apart).
bool IntegerRange(TFieldType type, qint64 &low, qint64 &high)
{
    switch (type) {
    case ftSmallint:
        low = -32768, high = 32767;
        return true;
    case ftInteger:
    case ftAutoInc:
        low = std::numeric_limits<qint32>::min(), high = std::numeric_limits<qint32>::max();
        return true;
    case ftWord:
        low = 0, high = 65535;
        return true;
    case ftByte:
        low = 0, high = 255;
        return true;
    case ftLargeint:
        low = std::numeric_limits<qint64>::min(), high = std::numeric_limits<qint64>::max();
        return true;
    default:
        // Types without a checked integer range return false and leave low and high as the caller
        // set them.
        return false;
    }
}

// Large integers are the one type refused both by WriteToStream and by ParseFieldDescription, so
// such a column can live in memory but cannot be streamed.
bool HasStreamEncoding(TFieldType type)
{
    return type != ftLargeint;
}

// The match ignores case; a column of this name is listed in the field description but its cells
// are neither written nor read, and after a load it holds nulls only.
bool IsRecId(const QString &name)
{
    return name.toUpper() == QLatin1String("RECID");
}

// Line breaks are barred because the description gives one column per line; blanks are allowed
// since the name is the last item on its line.
bool ValidFieldName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

QString UnsupportedTypeText(const TFieldDef &def)
{
    return QStringLiteral("Поля данного типа не поддерживаются (поле ") + def.Name + QStringLiteral(", тип ") +
           FieldTypeName(def.DataType) + QStringLiteral(").");
}

const QString CountMismatchText = QStringLiteral("Неожиданная ошибка (несовпадение количества записей).");

// The field description of the record stream. One text, a header line and
// one line per column, each line ended by "\n":
//   FIELDS <count>
//   <data type name> <size> <name>
// for example "FIELDS 2\nftInteger 0 SERVER_ID\nftString 50 NAME\n". The
// name comes last because it may hold blanks; it never holds a line break.
QString FieldDescription(const std::vector<TFieldDef> &defs)
{
    QString text = QStringLiteral("FIELDS %1\n").arg(defs.size());
    for (const TFieldDef &def : defs)
        text += FieldTypeName(def.DataType) + QLatin1Char(' ') + QString::number(def.Size) + QLatin1Char(' ') + def.Name +
                QLatin1Char('\n');
    return text;
}

// Accepts only the exact shape FieldDescription writes: the text must end with a line break, so
// splitting leaves an empty last piece, and the number of lines must equal the stated count.
// Example: "FIELDS 1\nftString 50 NAME\n" splits into three pieces; the empty last one is dropped,
// the header gives 1 and one column line remains.
std::vector<TFieldDef> ParseFieldDescription(const QString &text)
{
    const auto fail = [] { TValueReader::Fail(QStringLiteral("описание полей")); };
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2 || !lines.takeLast().isEmpty())
        fail();
    const QString header = lines.takeFirst();
    bool ok = false;
    const int count = header.startsWith(QLatin1String("FIELDS ")) ? header.mid(7).toInt(&ok) : -1;
    // Rebuilding the header from the parsed number refuses spellings toInt still accepts, such as
    // "FIELDS 03".
    if (!ok || count != lines.size() || header != QStringLiteral("FIELDS %1").arg(count))
        fail();
    std::vector<TFieldDef> defs;
    for (const QString &line : lines) {
        // The first blank ends the type name and the second ends the size, so "ftString 50 MY
        // NAME" gives type ftString, size 50 and name "MY NAME".
        const int first = int(line.indexOf(QLatin1Char(' ')));
        const int second = first < 0 ? -1 : int(line.indexOf(QLatin1Char(' '), first + 1));
        if (second < 0)
            fail();
        TFieldDef def;
        const int size = line.mid(first + 1, second - first - 1).toInt(&ok);
        def.Name = line.mid(second + 1);
        if (!FieldTypeFromName(line.left(first), def.DataType) || !ok || size < 0 || !ValidFieldName(def.Name))
            fail();
        def.Size = size;
        // Names must be unique ignoring case, the same comparison FindField uses, so every stored
        // column stays reachable by name.
        for (const TFieldDef &other : defs)
            if (other.Name.compare(def.Name, Qt::CaseInsensitive) == 0)
                fail();
        // A known but unstreamable type is reported as an unsupported field, not as a malformed
        // description.
        if (!HasStreamEncoding(def.DataType))
            throw EdxMemDataExError(UnsupportedTypeText(def));
        defs.push_back(def);
    }
    return defs;
}

// Adds one null row to a column: the flag is 1 and only the vector that the storage selects gets a
// zero or empty placeholder, keeping that vector as long as the flags.
void PushNull(std::vector<quint8> &nulls, TStorage storage, std::vector<qint64> &ints, std::vector<double> &reals,
              std::vector<QString> &texts, std::vector<QByteArray> &bins)
{
    nulls.push_back(1);
    switch (storage) {
    case TStorage::Ints:
        ints.push_back(0);
        break;
    case TStorage::Reals:
        reals.push_back(0);
        break;
    case TStorage::Texts:
        texts.emplace_back();
        break;
    case TStorage::Bins:
        bins.emplace_back();
        break;
    }
}

// An empty target takes the whole vector at once; otherwise the elements are moved one by one onto
// the end. Either way from is left moved-from.
template <class T> void AppendVector(std::vector<T> &to, std::vector<T> &&from)
{
    if (to.empty())
        to = std::move(from);
    else
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

// Each byte becomes the character with the same code, 0 to 255; ReadStrict reverses this with
// toLatin1 after refusing any character above 0xFF, so byte columns survive the trip through
// string values.
QString TextOfBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace

// Writes everything that precedes the rows; the description lists every column, RECID included,
// while count is the number of rows that follow. WriteToStream closes the list with
// WriteRecordStreamEnd after the rows.
void WriteRecordStreamHead(TValueWriter &writer, const QString &className, const std::vector<TFieldDef> &defs,
                           int count)
{
    writer.WriteSignature();
    writer.WriteString(className);
    writer.WriteString(FieldDescription(defs));
    writer.WriteInteger(count);
    writer.WriteListBegin();
}

// A value outside the name table gives "ftUnknown", which AddField uses to refuse the type.
QString FieldTypeName(TFieldType type)
{
    const auto index = size_t(type);
    return index < FieldTypeNames.size() ? QLatin1String(FieldTypeNames[index]) : QStringLiteral("ftUnknown");
}

// Exact, case-sensitive match against the name table; type is left untouched when no name matches.
bool FieldTypeFromName(const QString &name, TFieldType &type)
{
    for (size_t i = 0; i < FieldTypeNames.size(); ++i)
        if (name == QLatin1String(FieldTypeNames[i])) {
            type = TFieldType(i);
            return true;
        }
    return false;
}

// Gives the 32 upper-case hexadecimal digits of the MD5 of bytes; GetHash applies it to a table's
// whole record stream.
QString MD5HexText(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

// Values outside a fixed day range fail before decoding; SmartLocateDateTime passes over rows that
// fail and finds nothing when the searched value fails.
bool DecodeCalendarDateTime(TDateTime value, QDate &date, QTime &time)
{
    return value >= -693594.0 && value < 2958466.0 && DecodeDateTime(value, date, time);
}

bool IsDateTimeType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

bool IsBlobType(TFieldType type)
{
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo;
}

// Used for the text of GetHash's error; a state not listed gives an empty string.
QString DataSetStateName(TDataSetState state)
{
    switch (state) {
    case dsInactive:
        return QStringLiteral("dsInactive");
    case dsBrowse:
        return QStringLiteral("dsBrowse");
    case dsEdit:
        return QStringLiteral("dsEdit");
    case dsInsert:
        return QStringLiteral("dsInsert");
    }
    return QString();
}

// ---------------------------------------------------------------- table

TdxMemDataEx::TdxMemDataEx(QObject *parent) : QObject(parent) {}

TdxMemDataEx::~TdxMemDataEx() = default;

void TdxMemDataEx::CheckActive() const
{
    if (!Active())
        throw EdxMemDataExError(QStringLiteral("Набор данных не активен."));
}

void TdxMemDataEx::CheckInactive() const
{
    if (Active())
        throw EdxMemDataExError(QStringLiteral("Операция невозможна для открытого набора данных."));
}

// Commits a pending edit or insert before a move or stream operation, so calling Next during an
// edit first posts the buffer.
void TdxMemDataEx::CheckBrowseMode()
{
    CheckActive();
    if (FState == dsEdit || FState == dsInsert)
        Post();
}

// Without a callback nothing happens; a callback that sets cancel aborts the running operation by
// exception.
void TdxMemDataEx::CheckProgress(int min, int max, int position)
{
    if (!OnProgress)
        return;
    bool cancel = false;
    OnProgress(min, max, position, cancel);
    if (cancel)
        throw EdxMemDataExError(QStringLiteral("Процесс прерван пользователем."));
}

// Columns can be added only while the table is closed, when no rows exist that would need a cell
// for them; names are unique ignoring case through FindField.
void TdxMemDataEx::AddField(const QString &name, TFieldType type, int size, const QString &caption)
{
    CheckInactive();
    if (!ValidFieldName(name) || size < 0 || FieldTypeName(type) == QLatin1String("ftUnknown"))
        throw EdxMemDataExError(QStringLiteral("Описание поля некорректно (") + name + QStringLiteral(")."));
    if (FindField(name) >= 0)
        throw EdxMemDataExError(QStringLiteral("Поле с таким именем уже существует (") + name + QStringLiteral(")."));
    TColumn column;
    column.Def = TFieldDef{name, type, size, caption};
    FColumns.push_back(std::move(column));
    NotifyReset();
}

// Several callers call this and drop the result, using it as the range check on the field index.
const TFieldDef &TdxMemDataEx::FieldDef(int field) const
{
    if (field < 0 || field >= FieldCount())
        throw EdxMemDataExError(QStringLiteral("Индекс поля некорректен (%1).").arg(field));
    return FColumns[size_t(field)].Def;
}

int TdxMemDataEx::FindField(const QString &name) const
{
    for (size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i].Def.Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TdxMemDataEx::FieldIndex(const QString &name) const
{
    const int index = FindField(name);
    if (index < 0)
        throw EdxMemDataExError(QStringLiteral("Поле не найдено (") + name + QStringLiteral(")."));
    return index;
}

// Unlike Empty, which keeps the columns and only drops the rows, this also removes every column
// definition.
void TdxMemDataEx::Clear()
{
    Close();
    FColumns.clear();
    NotifyReset();
}

void TdxMemDataEx::Empty(bool AAutoOpen)
{
    Close();
    if (AAutoOpen)
        Open();
}

// Opening never creates rows; on a table just closed the count is 0, so the cursor lands at -1
// with Bof and Eof both set.
void TdxMemDataEx::Open()
{
    if (Active())
        return;
    FState = dsBrowse;
    SetEmptyPosition();
    NotifyReset();
}

// Each column is rebuilt from its definition with empty vectors, releasing all rows; a pending
// edit buffer is dropped, not posted.
void TdxMemDataEx::Close()
{
    for (TColumn &column : FColumns)
        column = TColumn{column.Def, {}, {}, {}, {}, {}};
    FRowCount = 0;
    FBuffer.clear();
    FState = dsInactive;
    SetEmptyPosition();
    NotifyReset();
}

// FRecNo is zero-based while SetRecNo takes one-based numbers; an empty table gets -1 with Bof and
// Eof both set, otherwise row 0 with Bof set.
void TdxMemDataEx::SetEmptyPosition()
{
    FRecNo = FRowCount > 0 ? 0 : -1;
    FBof = true;
    FEof = FRowCount == 0;
}

// Numbers outside 1 to the row count are ignored without error; SetRecNo(3) puts the cursor on
// index 2.
void TdxMemDataEx::SetRecNo(int value)
{
    CheckBrowseMode();
    if (value < 1 || value > FRowCount)
        return;
    FRecNo = value - 1;
    FBof = FEof = false;
}

void TdxMemDataEx::First()
{
    CheckBrowseMode();
    SetEmptyPosition();
}

// Sets Eof while standing on the last real row, unlike Next and SetRecNo, which clear both flags
// when they reach a row; on an empty table FRecNo becomes -1.
void TdxMemDataEx::Last()
{
    CheckBrowseMode();
    FRecNo = FRowCount - 1;
    FBof = FRowCount == 0;
    FEof = true;
}

// On the last row the cursor stays and only Eof is set: with 3 rows at index 2, Next leaves FRecNo
// at 2 with Eof true.
void TdxMemDataEx::Next()
{
    CheckBrowseMode();
    if (FRecNo < FRowCount - 1) {
        ++FRecNo;
        FBof = FEof = false;
    } else {
        FEof = true;
    }
}

void TdxMemDataEx::Prior()
{
    CheckBrowseMode();
    if (FRecNo > 0) {
        --FRecNo;
        FBof = FEof = false;
    } else {
        FBof = true;
    }
}

// The buffer holds one invalid variant per column, so fields never set are posted as nulls; the
// row itself exists only after Post.
void TdxMemDataEx::Append()
{
    CheckBrowseMode();
    FBuffer.assign(FColumns.size(), QVariant());
    FState = dsInsert;
}

// On an empty table this falls through to Append, so Edit followed by Post inserts the first row;
// otherwise the buffer starts as a copy of the current row.
void TdxMemDataEx::Edit()
{
    CheckBrowseMode();
    if (FRowCount == 0)
        return Append();
    FBuffer.clear();
    for (int field = 0; field < FieldCount(); ++field)
        FBuffer.push_back(CellValue(FRecNo, field));
    FState = dsEdit;
}

// In browse state nothing happens. For an insert, a null row is first pushed onto every column so
// that PutRow can write by index into vectors already long enough, then the cursor moves to the
// new last row.
void TdxMemDataEx::Post()
{
    CheckActive();
    if (FState == dsInsert) {
        std::vector<QVariant> values;
        values.swap(FBuffer);
        FState = dsBrowse;
        for (TColumn &column : FColumns)
            PushNull(column.Nulls, StorageOf(column.Def.DataType), column.Ints, column.Reals, column.Texts, column.Bins);
        ++FRowCount;
        PutRow(FRowCount - 1, values);
        FRecNo = FRowCount - 1;
        FBof = FEof = false;
        NotifyAppended(FRowCount - 1, 1);
    } else if (FState == dsEdit) {
        std::vector<QVariant> values;
        values.swap(FBuffer);
        FState = dsBrowse;
        PutRow(FRecNo, values);
        NotifyChanged(FRecNo);
    }
}

// Outside edit and insert there is nothing to drop, so this is a no-op in browse state.
void TdxMemDataEx::Cancel()
{
    if (FState == dsEdit || FState == dsInsert) {
        FBuffer.clear();
        FState = dsBrowse;
    }
}

// During an insert only the pending row is dropped; an edit in progress is discarded before the
// current row is removed.
void TdxMemDataEx::Delete()
{
    CheckActive();
    if (FState == dsInsert)
        return Cancel();
    Cancel();
    if (FRowCount == 0)
        throw EdxMemDataExError(QStringLiteral("Набор данных пуст."));
    const int row = FRecNo;
    // The advance notice goes out only while controls are enabled; when disabled, NotifyRemoved
    // below records a deferred Reset instead.
    if (FDisableCount == 0)
        emit RowAboutToBeRemoved(row);
    for (TColumn &column : FColumns) {
        column.Nulls.erase(column.Nulls.begin() + row);
        switch (StorageOf(column.Def.DataType)) {
        case TStorage::Ints:
            column.Ints.erase(column.Ints.begin() + row);
            break;
        case TStorage::Reals:
            column.Reals.erase(column.Reals.begin() + row);
            break;
        case TStorage::Texts:
            column.Texts.erase(column.Texts.begin() + row);
            break;
        case TStorage::Bins:
            column.Bins.erase(column.Bins.begin() + row);
            break;
        }
    }
    --FRowCount;
    // The cursor keeps its index and so shows the following row, or moves to the new last row:
    // deleting index 2 of 3 rows leaves FRecNo 1; deleting the only row leaves -1 with Bof and Eof
    // set.
    FRecNo = std::min(row, FRowCount - 1);
    FBof = FRecNo <= 0;
    FEof = FRowCount == 0;
    NotifyRemoved(row);
}

// Values past the last field are ignored and missing ones stay null; a value SetValue refuses
// cancels the pending row and rethrows, so no partial row is added.
void TdxMemDataEx::AppendRecord(const QVariantList &values)
{
    Append();
    try {
        for (int field = 0; field < FieldCount() && field < values.size(); ++field)
            SetValue(field, values[field]);
    } catch (...) {
        Cancel();
        throw;
    }
    Post();
}

// In edit or insert the buffer is read, so uncommitted values are seen; an empty table in browse
// state gives an invalid variant.
QVariant TdxMemDataEx::Value(int field) const
{
    CheckActive();
    FieldDef(field);
    if (FState == dsEdit || FState == dsInsert)
        return FBuffer[size_t(field)];
    if (FRowCount == 0)
        return QVariant();
    return CellValue(FRecNo, field);
}

// Since C++17 the right side of an assignment is evaluated first, so a bad field index throws from
// FieldDef inside Normalize before FBuffer is indexed.
void TdxMemDataEx::SetValue(int field, const QVariant &value)
{
    CheckActive();
    if (FState != dsEdit && FState != dsInsert)
        throw EdxMemDataExError(QStringLiteral("Набор данных не в режиме редактирования."));
    FBuffer[size_t(field)] = Normalize(field, value);
}

QVariant TdxMemDataEx::Normalize(int field, const QVariant &value) const
{
    return NormalizeFieldValue(FieldDef(field), value);
}

// Converts a value to the stored form of the field's type or throws; invalid and null values both
// become the invalid variant that marks a null cell. Integer kinds are range-checked, so 70000 for
// ftSmallint is refused, and come back as int except ftLargeint.
QVariant NormalizeFieldValue(const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    // Declared to return QVariant only so that "return fail()" fits every branch; it always
    // throws.
    const auto fail = [&def]() -> QVariant {
        throw EdxMemDataExError(QStringLiteral("Значение поля некорректно (поле ") + def.Name + QStringLiteral(")."));
    };
    const int typeId = value.typeId();
    const bool floating = typeId == QMetaType::Double || typeId == QMetaType::Float;
    bool ok = false;
    qint64 low = 0, high = 0;
    if (IntegerRange(def.DataType, low, high)) {
        // Whole floating values such as 3.0 pass; 3.5 is refused rather than cut down by
        // toLongLong.
        if (floating && std::floor(value.toDouble()) != value.toDouble())
            return fail();
        const qlonglong number = value.toLongLong(&ok);
        if (!ok || number < low || number > high)
            return fail();
        return def.DataType == ftLargeint ? QVariant(number) : QVariant(int(number));
    }
    switch (def.DataType) {
    case ftBoolean:
        if (typeId == QMetaType::Bool)
            return value.toBool();
        // Floating values are refused for booleans; any other value convertible to an integer
        // gives true when nonzero.
        if (floating || !value.canConvert<qlonglong>())
            return fail();
        {
            const qlonglong number = value.toLongLong(&ok);
            return ok ? QVariant(number != 0) : fail();
        }
    case ftFloat: {
        const double number = value.toDouble(&ok);
        return ok ? QVariant(number) : fail();
    }
    case ftCurrency: {
        const double number = value.toDouble(&ok);
        // The negated comparison also refuses NaN, for which every comparison is false; the bound
        // keeps the value times 10000 inside a 64-bit integer.
        if (!ok || !(std::fabs(number) < 9.2e14))
            return fail();
        // Rounds to four decimals: 1.23456 becomes 12345.6, llround gives 12346, and the result is
        // 1.2346.
        return double(std::llround(number * 10000)) / 10000;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // A QDate is taken at midnight; any other value must be a finite number, used as the day
        // count as it stands.
        if (typeId == QMetaType::QDateTime)
            return QDateTimeToDateTime(value.toDateTime());
        if (typeId == QMetaType::QDate)
            return EncodeDateTime(value.toDate(), QTime(0, 0));
        const double number = value.toDouble(&ok);
        return ok && std::isfinite(number) ? QVariant(number) : fail();
    }
    case ftString:
    case ftMemo:
    case ftFmtMemo:
        if (!value.canConvert<QString>())
            return fail();
        return value.toString();
    case ftBytes:
    case ftBlob:
    case ftGraphic:
        // Only a QByteArray is accepted for byte kinds, not text that could be converted.
        if (typeId != QMetaType::QByteArray)
            return fail();
        return value.toByteArray();
    default:
        return fail();
    }
}

// Expects values already normalized and the row already present in every column; an invalid value
// sets the null flag and a zero or empty placeholder.
void TdxMemDataEx::PutRow(int row, const std::vector<QVariant> &values)
{
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TColumn &column = FColumns[i];
        const QVariant &value = values[i];
        const bool isNull = !value.isValid();
        column.Nulls[size_t(row)] = isNull ? 1 : 0;
        switch (StorageOf(column.Def.DataType)) {
        case TStorage::Ints:
            // Currency is kept as an integer number of ten-thousandths: 1.2346 is stored as 12346.
            column.Ints[size_t(row)] = isNull                              ? 0
                                       : column.Def.DataType == ftCurrency ? std::llround(value.toDouble() * 10000)
                                       : column.Def.DataType == ftBoolean  ? (value.toBool() ? 1 : 0)
                                                                          : value.toLongLong();
            break;
        case TStorage::Reals:
            column.Reals[size_t(row)] = isNull ? 0 : value.toDouble();
            break;
        case TStorage::Texts:
            column.Texts[size_t(row)] = isNull ? QString() : value.toString();
            break;
        case TStorage::Bins:
            column.Bins[size_t(row)] = isNull ? QByteArray() : value.toByteArray();
            break;
        }
    }
}

// Reverses PutRow: currency is divided by 10000, booleans come back as bool, and integer kinds
// other than ftLargeint as int.
QVariant TdxMemDataEx::CellValue(int row, int field) const
{
    const TFieldDef &def = FieldDef(field);
    if (row < 0 || row >= FRowCount)
        throw EdxMemDataExError(QStringLiteral("Номер записи некорректен (%1).").arg(row + 1));
    const TColumn &column = FColumns[size_t(field)];
    const auto at = size_t(row);
    if (column.Nulls[at])
        return QVariant();
    switch (StorageOf(def.DataType)) {
    case TStorage::Ints:
        if (def.DataType == ftBoolean)
            return column.Ints[at] != 0;
        if (def.DataType == ftCurrency)
            return double(column.Ints[at]) / 10000;
        if (def.DataType == ftLargeint)
            return qlonglong(column.Ints[at]);
        return int(column.Ints[at]);
    case TStorage::Reals:
        return column.Reals[at];
    case TStorage::Texts:
        return column.Texts[at];
    case TStorage::Bins:
        return column.Bins[at];
    }
    return QVariant();
}

// Gives numbers without going through a variant for Ints and Reals; text and byte cells fall back
// to CellValue's conversion. A null cell returns false with value 0.
bool TdxMemDataEx::CellNumber(int row, int field, double &value) const
{
    const TFieldDef &def = FieldDef(field);
    if (row < 0 || row >= FRowCount)
        throw EdxMemDataExError(QStringLiteral("Номер записи некорректен (%1).").arg(row + 1));
    const TColumn &column = FColumns[size_t(field)];
    const auto at = size_t(row);
    value = 0;
    if (column.Nulls[at])
        return false;
    switch (StorageOf(def.DataType)) {
    case TStorage::Ints:
        if (def.DataType == ftBoolean)
            value = column.Ints[at] != 0 ? 1 : 0;
        else if (def.DataType == ftCurrency)
            value = double(column.Ints[at]) / 10000;
        else if (def.DataType == ftLargeint)
            value = double(column.Ints[at]);
        else
            value = double(int(column.Ints[at]));
        return true;
    case TStorage::Reals:
        value = column.Reals[at];
        return true;
    default:
        value = CellValue(row, field).toDouble();
        return true;
    }
}

bool TdxMemDataEx::CellIsNull(int row, int field) const
{
    FieldDef(field);
    if (row < 0 || row >= FRowCount)
        throw EdxMemDataExError(QStringLiteral("Номер записи некорректен (%1).").arg(row + 1));
    return FColumns[size_t(field)].Nulls[size_t(row)] != 0;
}

// ---------------------------------------------------------------- stream

namespace {

// A cell of a text or bytes column. Null rule: no value when the column is
// null; blob kinds are always written, a null one as the empty text.
void WriteTextCell(TValueWriter &writer, const TFieldDef &def, bool isNull, const QString *text,
                   const QByteArray *bytes)
{
    // A null ftMemo cell writes false and then an empty string, so it reads back as an empty memo
    // rather than null; a null ftString cell writes only true.
    const bool noValue = isNull && !IsBlobType(def.DataType);
    writer.WriteBoolean(noValue);
    if (noValue)
        return;
    if (text)
        writer.WriteString(*text);
    else
        writer.WriteString(TextOfBytes(*bytes));
}

} // namespace

// Posts a pending edit, then refuses any unstreamable column before anything reaches the device.
// Number cells are formatted into room reserved in the writer and committed; progress is reported
// from 0 to count − 1, once per row.
void TdxMemDataEx::WriteToStream(QIODevice *AStream, int ABufSize)
{
    if (!Active())
        throw EdxMemDataExError(QStringLiteral("Набор данных не открыт."));
    if (!AStream)
        throw EdxMemDataExError(QStringLiteral("Неверный параметр (AStream)."));
    if (ABufSize < 1)
        throw EdxMemDataExError(QStringLiteral("Неверный параметр (ABufSize)."));
    CheckBrowseMode();
    std::vector<TFieldDef> defs;
    std::vector<int> streamed;
    for (int field = 0; field < FieldCount(); ++field) {
        const TFieldDef &def = FColumns[size_t(field)].Def;
        if (!HasStreamEncoding(def.DataType))
            throw EdxMemDataExError(UnsupportedTypeText(def));
        defs.push_back(def);
        if (!IsRecId(def.Name))
            streamed.push_back(field);
    }

    const int count = FRowCount;
    CheckProgress(0, count - 1, 0);
    TValueWriter writer(*AStream, ABufSize);
    WriteRecordStreamHead(writer, ClassName(), defs, count);
    // Caches each streamed column's storage and type so the row loop does no lookup by field
    // index.
    struct TStreamed {
        const TColumn *C;
        TStorage Storage;
        TFieldType DataType;
    };
    std::vector<TStreamed> columns;
    for (int field : streamed) {
        const TColumn &c = FColumns[size_t(field)];
        columns.push_back({&c, StorageOf(c.Def.DataType), c.Def.DataType});
    }
    for (int row = 0; row < count; ++row) {
        const auto at = size_t(row);
        for (const TStreamed &s : columns) {
            const TColumn &c = *s.C;
            const bool isNull = c.Nulls[at] != 0;
            switch (s.Storage) {
            case TStorage::Ints:
                writer.Commit(PutIntegerCell(writer.Reserve(MaxNumberCellSize), s.DataType, isNull, c.Ints[at]));
                break;
            case TStorage::Reals:
                writer.Commit(PutRealCell(writer.Reserve(MaxNumberCellSize), s.DataType, isNull, c.Reals[at]));
                break;
            case TStorage::Texts:
                WriteTextCell(writer, c.Def, isNull, &c.Texts[at], nullptr);
                break;
            case TStorage::Bins:
                WriteTextCell(writer, c.Def, isNull, nullptr, &c.Bins[at]);
                break;
            }
        }
        CheckProgress(0, count - 1, row + 1);
    }
    WriteRecordStreamEnd(writer);
    CheckProgress(0, count - 1, count - 1);
    writer.Flush();
}

// QSaveFile writes into a temporary file and replaces the target only on commit; when
// WriteToStream throws, the uncommitted file is discarded on destruction and an existing file
// stays as it was.
void TdxMemDataEx::WriteToFile(const QString &AFileName, int ABufSize)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EdxMemDataExError(QStringLiteral("Ошибка создания файла (") + AFileName + QStringLiteral("): ") +
                                file.errorString());
    WriteToStream(&file, ABufSize);
    if (!file.commit())
        throw EdxMemDataExError(QStringLiteral("Ошибка записи файла (") + AFileName + QStringLiteral("): ") +
                                file.errorString());
}

// Strict mode replaces this table's columns and rows and demands the stored class name. Versioning
// mode reads into a scratch table with any class name, then keeps this table's own columns,
// empties its rows and fills them from same-named columns of the same type, nulls elsewhere; a
// failed read leaves this table untouched.
void TdxMemDataEx::ReadFromStream(QIODevice *AStream, bool AVersioningMode, int ABufSize)
{
    if (!AStream)
        throw EdxMemDataExError(QStringLiteral("Неверный параметр (AStream)."));
    if (ABufSize < 1)
        throw EdxMemDataExError(QStringLiteral("Неверный параметр (ABufSize)."));
    if (!AVersioningMode)
        return ReadStrict(*AStream, true, ABufSize);

    TdxMemDataEx scratch;
    scratch.OnProgress = OnProgress;
    scratch.ReadStrict(*AStream, false, ABufSize);
    // Disabling controls folds the reset of Empty and the append of CopyColumns into one Reset
    // when controls are enabled again.
    DisableControls();
    try {
        Empty(true);
        // Passing the scratch table as source and as take moves its rows out instead of copying
        // them, since it is dropped afterwards.
        CopyColumns(&scratch, &scratch);
        First();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TdxMemDataEx::ReadFromFile(const QString &AFileName, bool AVersioningMode, int ABufSize)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EdxMemDataExError(QStringLiteral("Ошибка открытия файла (") + AFileName + QStringLiteral("): ") +
                                file.errorString());
    ReadFromStream(&file, AVersioningMode, ABufSize);
}

// Closes the table and drops its columns first; the stored columns and rows
// are installed only when the whole stream has been read.
void TdxMemDataEx::ReadStrict(QIODevice &stream, bool compareClass, int bufSize)
{
    // Asking the callback before Clear lets a cancel at the start leave the table untouched.
    CheckProgress(0, 0, 0);
    Clear();
    TValueReader reader(stream, bufSize);
    reader.ReadSignature();
    const QString storedClass = reader.ReadString();
    // Versioning mode reads with compareClass false, so any stored class name is accepted there.
    if (compareClass && storedClass != ClassName())
        throw EdxMemDataExError(QStringLiteral("Несоответствие типов сохраненного объекта (") + storedClass +
                                QStringLiteral(") и объекта назначения (") + ClassName() + QStringLiteral(")."));
    TColumns columns;
    for (const TFieldDef &def : ParseFieldDescription(reader.ReadString())) {
        columns.emplace_back();
        columns.back().Def = def;
    }
    std::vector<size_t> streamed;
    for (size_t i = 0; i < columns.size(); ++i)
        if (!IsRecId(columns[i].Def.Name))
            streamed.push_back(i);

    const qint32 count = reader.ReadInteger();
    reader.ReadListBegin();
    // Room for the stated rows, but never for more than the bytes left can
    // hold: every value takes at least one byte. Flags and numbers are
    // stored by row into room made (zeroed) beforehand, grown when the rows
    // outrun it and cut to the rows read at the end; texts are appended.
    struct TFill {
        TColumn *C;
        qint64 Low, High;
    };
    std::vector<TFill> fills;
    for (size_t i : streamed) {
        TFill fill{&columns[i], 0, 0};
        IntegerRange(columns[i].Def.DataType, fill.Low, fill.High);
        fills.push_back(fill);
    }
    size_t room = 0;
    const auto makeRoom = [&fills, &room](size_t rows) {
        room = rows;
        for (TFill &f : fills) {
            f.C->Nulls.resize(room);
            switch (StorageOf(f.C->Def.DataType)) {
            case TStorage::Ints:
                f.C->Ints.resize(room);
                break;
            case TStorage::Reals:
                f.C->Reals.resize(room);
                break;
            case TStorage::Texts:
                f.C->Texts.reserve(room);
                break;
            case TStorage::Bins:
                f.C->Bins.reserve(room);
                break;
            }
        }
    };
    // Example: a stated count of 1000000 with 3 streamed columns and 600 bytes left makes room for
    // 200 rows.
    if (count > 0 && !streamed.empty())
        makeRoom(size_t(std::min<qint64>(count, reader.Remaining() / qint64(streamed.size()))));
    int rows = 0;
    // With no streamed columns no rows are read and rows stays 0, so only a stated count of 0
    // passes the check below.
    while (!streamed.empty() && !reader.EndOfList()) {
        // Room doubles with a floor of 16 rows: 200 grows to 400.
        if (size_t(rows) == room)
            makeRoom(std::max<size_t>(16, room * 2));
        const auto at = size_t(rows);
        for (const TFill &f : fills) {
            TColumn &c = *f.C;
            // A null leaves the zeroed Ints or Reals slot as it is; text and byte columns get an
            // empty entry so their indices keep matching the rows.
            if (reader.ReadBoolean()) {
                c.Nulls[at] = 1;
                if (StorageOf(c.Def.DataType) == TStorage::Texts)
                    c.Texts.emplace_back();
                else if (StorageOf(c.Def.DataType) == TStorage::Bins)
                    c.Bins.emplace_back();
                continue;
            }
            const auto badValue = [&c] { TValueReader::Fail(QStringLiteral("значение поля ") + c.Def.Name); };
            switch (c.Def.DataType) {
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftByte: {
                // Integer kinds are read as 32-bit numbers and checked against the column's range,
                // so 300 in an ftByte column is refused.
                const qint32 value = reader.ReadInteger();
                if (value < f.Low || value > f.High)
                    badValue();
                c.Ints[at] = value;
                break;
            }
            case ftBoolean:
                c.Ints[at] = reader.ReadBoolean() ? 1 : 0;
                break;
            case ftFloat:
                c.Reals[at] = reader.ReadDouble();
                break;
            case ftCurrency:
                // Currency arrives already scaled and goes straight into Ints, in the same
                // ten-thousandths PutRow uses.
                c.Ints[at] = reader.ReadCurrency();
                break;
            case ftDate:
            case ftTime:
            case ftDateTime:
                c.Reals[at] = reader.ReadDate();
                break;
            case ftString:
            case ftMemo:
            case ftFmtMemo:
                c.Texts.push_back(reader.ReadString());
                break;
            case ftBytes:
            case ftBlob:
            case ftGraphic: {
                const QString text = reader.ReadString();
                // Characters above 0xFF cannot have come from TextOfBytes and would be lost by
                // toLatin1, so they are refused.
                if (std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.unicode() > 0xFF; }))
                    badValue();
                c.Bins.push_back(text.toLatin1());
                break;
            }
            default:
                throw EdxMemDataExError(QStringLiteral("Неожиданная ошибка чтения (поле ") + c.Def.Name +
                                        QStringLiteral(", тип ") + FieldTypeName(c.Def.DataType) +
                                        QStringLiteral(" не поддерживается)."));
            }
        }
        // Stops the row counter before it would overflow int.
        if (rows == std::numeric_limits<int>::max())
            throw EdxMemDataExError(CountMismatchText);
        ++rows;
        CheckProgress(0, count - 1, rows);
    }
    // Cuts the zero-filled room back to the rows actually read; text and byte vectors were
    // appended and are already that long.
    for (TFill &f : fills) {
        f.C->Nulls.resize(size_t(rows));
        if (StorageOf(f.C->Def.DataType) == TStorage::Ints)
            f.C->Ints.resize(size_t(rows));
        else if (StorageOf(f.C->Def.DataType) == TStorage::Reals)
            f.C->Reals.resize(size_t(rows));
    }
    reader.ReadListEnd();
    reader.Finish();
    // The stated count must equal the rows read, in both directions.
    if (rows != count)
        throw EdxMemDataExError(CountMismatchText);

    // Columns left out of the rows (RECID) hold nulls.
    for (TColumn &c : columns)
        if (int(c.Nulls.size()) != rows)
            for (int row = 0; row < rows; ++row)
                PushNull(c.Nulls, StorageOf(c.Def.DataType), c.Ints, c.Reals, c.Texts, c.Bins);
    // Only now do the new columns replace the table's, so a failure anywhere above leaves no
    // partly read rows.
    FColumns = std::move(columns);
    FRowCount = rows;
    FState = dsBrowse;
    SetEmptyPosition();
    NotifyReset();
}

// ---------------------------------------------------------------- copy

void TdxMemDataEx::CopyDataFrom(const TdxMemDataEx *ASource)
{
    CopyColumns(ASource, nullptr);
}

// The rows of a scratch table given as take are moved instead of copied.
void TdxMemDataEx::CopyColumns(const TdxMemDataEx *ASource, TdxMemDataEx *take)
{
    if (!ASource)
        throw EdxMemDataExError(QStringLiteral("Объект источника не определен (null)."));
    if (!Active() || !ASource->Active())
        throw EdxMemDataExError(QStringLiteral("Объект не открыт (не активен)."));
    CheckBrowseMode();
    const int count = ASource->FRowCount;
    // A source with no columns or no rows adds nothing and sends no notice.
    if (ASource->FieldCount() < 1 || count < 1)
        return;
    TColumns incoming(FColumns.size());
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const TFieldDef &def = FColumns[i].Def;
        TColumn &to = incoming[i];
        to.Def = def;
        const int from = IsRecId(def.Name) ? -1 : ASource->FindField(def.Name);
        // The type must match exactly: an ftSmallint source column does not fill an ftInteger
        // column, which gets nulls instead.
        if (from >= 0 && ASource->FColumns[size_t(from)].Def.DataType == def.DataType) {
            if (take) {
                TColumn &source = take->FColumns[size_t(from)];
                to.Nulls = std::move(source.Nulls);
                to.Ints = std::move(source.Ints);
                to.Reals = std::move(source.Reals);
                to.Texts = std::move(source.Texts);
                to.Bins = std::move(source.Bins);
            } else {
                const TColumn &source = ASource->FColumns[size_t(from)];
                to.Nulls = source.Nulls;
                to.Ints = source.Ints;
                to.Reals = source.Reals;
                to.Texts = source.Texts;
                to.Bins = source.Bins;
            }
        } else {
            for (int row = 0; row < count; ++row)
                PushNull(to.Nulls, StorageOf(def.DataType), to.Ints, to.Reals, to.Texts, to.Bins);
        }
    }
    // The incoming columns are complete before any of this table's vectors change.
    AppendRows(std::move(incoming), count);
}

// Each incoming column must hold count rows. Example: 5 existing rows plus 3 give first 5, a row
// count of 8 and the cursor on index 7, with one RowsAppended notice for the block.
void TdxMemDataEx::AppendRows(TColumns &&incoming, int count)
{
    for (size_t i = 0; i < FColumns.size(); ++i) {
        TColumn &to = FColumns[i];
        TColumn &from = incoming[i];
        AppendVector(to.Nulls, std::move(from.Nulls));
        AppendVector(to.Ints, std::move(from.Ints));
        AppendVector(to.Reals, std::move(from.Reals));
        AppendVector(to.Texts, std::move(from.Texts));
        AppendVector(to.Bins, std::move(from.Bins));
    }
    const int first = FRowCount;
    FRowCount += count;
    FRecNo = FRowCount - 1;
    FBof = FEof = false;
    NotifyAppended(first, count);
}

// ---------------------------------------------------------------- hash

QString TdxMemDataEx::GetHash()
{
    if (!Active())
        throw EdxMemDataExError(QStringLiteral("Набор данных не активен."));
    if (FState == dsEdit || FState == dsInsert)
        throw EdxMemDataExError(QStringLiteral("Набор данных в состоянии изменения (") + DataSetStateName(FState) +
                                QStringLiteral(")."));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    WriteToStream(&buffer);
    return MD5HexText(buffer.data());
}

// ---------------------------------------------------------------- locate

// Walks the rows from the first, passing over those of another day than
// AValue (and nulls); milliseconds are ignored throughout.
//   ldtmAccurately: the first row with AValue's hour, minute and second;
//   ldtmNearest: the last row at or before AValue and the first row after
//     it are remembered; at the end the one closer to AValue wins, a tie
//     goes to the earlier one; either alone is taken;
//   ldtmPartial: the first row whose "hhmmss" matches a pattern of
//     AValue: "hh????" when minute and second are 0, "hhmm??" when only
//     the second is 0, else "hhmmss".
// Found: the table stands on that row. Not found: at its end.
bool TdxMemDataEx::SmartLocateDateTime(TDateTime AValue, const QString &AFieldName,
                                       TdxMemDataExSmartLocateDateTimeMode AMode)
{
    CheckBrowseMode();
    const int field = FieldIndex(AFieldName);
    if (FRowCount == 0)
        return false;
    const TColumn &column = FColumns[size_t(field)];
    // Float columns share Reals storage with date and time columns and are accepted too, their
    // values read as dates.
    if (StorageOf(column.Def.DataType) != TStorage::Reals)
        throw EdxMemDataExError(QStringLiteral("Поле не содержит дату и время (поле ") + AFieldName + QStringLiteral(")."));

    QDate day;
    QTime time;
    int found = -1;
    if (DecodeCalendarDateTime(AValue, day, time)) {
        const int target = time.hour() * 3600 + time.minute() * 60 + time.second();
        QString pattern = QStringLiteral("%1").arg(time.hour(), 2, 10, QLatin1Char('0'));
        if (time.minute() == 0 && time.second() == 0)
            pattern += QLatin1String("????");
        else if (time.second() == 0)
            pattern += QStringLiteral("%1??").arg(time.minute(), 2, 10, QLatin1Char('0'));
        else
            pattern += QStringLiteral("%1%2").arg(time.minute(), 2, 10, QLatin1Char('0')).arg(time.second(), 2, 10, QLatin1Char('0'));

        int before = -1, after = -1, beforeAt = 0, afterAt = 0;
        // The walk stops at the first match; in nearest mode found stays -1, so every row is
        // visited.
        for (int row = 0; row < FRowCount && found < 0; ++row) {
            QDate rowDay;
            QTime rowTime;
            if (column.Nulls[size_t(row)] || !DecodeCalendarDateTime(column.Reals[size_t(row)], rowDay, rowTime) || rowDay != day)
                continue;
            const int at = rowTime.hour() * 3600 + rowTime.minute() * 60 + rowTime.second();
            switch (AMode) {
            case ldtmAccurately:
                if (at == target)
                    found = row;
                break;
            case ldtmNearest:
                // before is overwritten on each qualifying row, while after keeps only the first
                // later row.
                if (at <= target) {
                    before = row;
                    beforeAt = at;
                } else if (after < 0) {
                    after = row;
                    afterAt = at;
                }
                break;
            case ldtmPartial: {
                const QString digits = rowTime.toString(QStringLiteral("HHmmss"));
                bool match = true;
                for (int k = 0; k < 6 && match; ++k)
                    match = pattern[k] == QLatin1Char('?') || pattern[k] == digits[k];
                if (match)
                    found = row;
                break;
            }
            }
        }
        if (AMode == ldtmNearest) {
            // A tie keeps before: for a target of 52200, a row at 52140 and one at 52260 are each
            // 60 away, 60 < 60 is false, so the earlier row is taken.
            if (before >= 0 && after >= 0)
                found = afterAt - target < target - beforeAt ? after : before;
            else
                found = before >= 0 ? before : after;
        }
    }
    if (found < 0) {
        Last();
        return false;
    }
    // The cursor is set directly; browse mode was already ensured at the start.
    FRecNo = found;
    FBof = FEof = false;
    return true;
}

// ---------------------------------------------------------------- sort

void TdxMemDataEx::SortByField(int field)
{
    CheckBrowseMode();
    FieldDef(field);
    const TColumn &key = FColumns[size_t(field)];
    const TStorage storage = StorageOf(key.Def.DataType);
    const auto less = [&key, storage](int a, int b) {
        const auto i = size_t(a), j = size_t(b);
        if (key.Nulls[i] || key.Nulls[j])
            return key.Nulls[i] > key.Nulls[j];
        switch (storage) {
        case TStorage::Ints:
            return key.Ints[i] < key.Ints[j];
        case TStorage::Reals:
            return key.Reals[i] < key.Reals[j];
        case TStorage::Texts:
            return key.Texts[i] < key.Texts[j];
        case TStorage::Bins:
            return key.Bins[i] < key.Bins[j];
        }
        return false;
    };
    std::vector<int> order(static_cast<size_t>(FRowCount));
    for (int row = 0; row < FRowCount; ++row)
        order[size_t(row)] = row;
    if (!std::is_sorted(order.begin(), order.end(), less)) {
        std::stable_sort(order.begin(), order.end(), less);
        // Each column uses only one typed vector, so the empty ones are skipped; every other
        // vector is rebuilt in sorted row order.
        const auto permute = [&order](auto &values) {
            if (values.empty())
                return;
            std::remove_reference_t<decltype(values)> sorted;
            sorted.reserve(values.size());
            for (int row : order)
                sorted.push_back(std::move(values[size_t(row)]));
            values.swap(sorted);
        };
        for (TColumn &column : FColumns) {
            permute(column.Nulls);
            permute(column.Ints);
            permute(column.Reals);
            permute(column.Texts);
            permute(column.Bins);
        }
        NotifyReset();
    }
    SetEmptyPosition();
}

// ---------------------------------------------------------------- signals

void TdxMemDataEx::DisableControls()
{
    ++FDisableCount;
}

void TdxMemDataEx::EnableControls()
{
    // Extra calls at zero are ignored; when the count reaches zero, one Reset stands for every
    // change made meanwhile, and none is sent if nothing changed.
    if (FDisableCount > 0 && --FDisableCount == 0 && FChangedWhileDisabled) {
        FChangedWhileDisabled = false;
        emit Reset();
    }
}

void TdxMemDataEx::NotifyReset()
{
    // FChangeCount grows on every change, whether the signal is sent now or deferred.
    ++FChangeCount;
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit Reset();
}

void TdxMemDataEx::NotifyAppended(int first, int count)
{
    ++FChangeCount;
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit RowsAppended(first, count);
}

void TdxMemDataEx::NotifyChanged(int row)
{
    ++FChangeCount;
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit RowChanged(row);
}

void TdxMemDataEx::NotifyRemoved(int row)
{
    ++FChangeCount;
    if (FDisableCount > 0)
        FChangedWhileDisabled = true;
    else
        emit RowRemoved(row);
}

} // namespace zemlar
