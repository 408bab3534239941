#pragma once
// The memory table of the offline side: typed nullable columns, rows kept
// column by column, a current row, and the binary record stream (beginning
// "TPF0") in which day files, route files and export files store tables.
//
// Failures raise EdxMemDataExError with the texts of the table; faults of
// the value encoding below it raise EValueStreamError.

#include "core/GeoTypes.h"
#include "shell/Errors.h"
#include "store/ValueStream.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

class QIODevice;

namespace zemlar {

// Data types of columns. All but ftLargeint have a stream encoding.
enum TFieldType : int {
    ftString,   // text of at most Size characters (the size is kept, not enforced)
    ftSmallint, // −32768…32767
    ftInteger,  // 32-bit signed
    ftWord,     // 0…65535
    ftBoolean,
    ftFloat,    // double
    ftCurrency, // fixed point, 4 decimals
    ftDate,     // TDateTime
    ftTime,     // TDateTime
    ftDateTime, // TDateTime
    ftBytes,
    ftAutoInc,  // 32-bit signed; holds what is assigned
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftByte,     // 0…255
    ftLargeint  // 64-bit signed; no stream encoding
};

// "ftString", "ftSmallint", …: the names used in the stream and in messages.
QString FieldTypeName(TFieldType type);
bool FieldTypeFromName(const QString &name, TFieldType &type);
bool IsDateTimeType(TFieldType type);
// MD5 of the bytes as upper-case hexadecimal: the hash text of tables and
// export files.
QString MD5HexText(const QByteArray &bytes);
// DecodeDateTime for the years 1 to 9999 only; false outside them.
bool DecodeCalendarDateTime(TDateTime value, QDate &date, QTime &time);
// Blob, memo, graphic and formatted memo: always written, as their text.
bool IsBlobType(TFieldType type);

struct TFieldDef {
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0;
    QString Caption; // header text of views; the name when empty

    QString DisplayName() const { return Caption.isEmpty() ? Name : Caption; }
};

// A value in the form a column of the definition stores and gives back
// (null, int, qlonglong, bool, double, text or bytes), or
// EdxMemDataExError "Значение поля некорректно (поле <name>).".
QVariant NormalizeFieldValue(const TFieldDef &def, const QVariant &value);

// The record stream in pieces, for writers that make rows without a table
// (a day file converted straight from a history file). WriteToStream is
// built from the same pieces: the same columns and cells give the same
// bytes.
//
// Items 1 to 5: "TPF0", the class name, the field description, the row
// count and the start of the row list. Each row then writes one cell per
// column (RECID aside) and WriteRecordStreamEnd closes the list.
void WriteRecordStreamHead(TValueWriter &writer, const QString &className, const std::vector<TFieldDef> &defs,
                           int count);
inline void WriteRecordStreamEnd(TValueWriter &writer)
{
    writer.WriteListEnd();
}
// The cells of columns kept as numbers, written into room reserved in the
// writer (at most MaxNumberCellSize bytes each): the null flag, then the
// value. Integer kinds, Boolean (0 or 1) and currency (× 10000) are kept as
// integers; a date, time or date-time of 0 counts as no value.
inline constexpr qsizetype MaxNumberCellSize = 1 + TValueWriter::FloatSize;
inline char *PutIntegerCell(char *p, TFieldType type, bool isNull, qint64 value)
{
    p = TValueWriter::PutBoolean(p, isNull);
    if (isNull)
        return p;
    if (type == ftBoolean)
        return TValueWriter::PutBoolean(p, value != 0);
    if (type == ftCurrency)
        return TValueWriter::PutCurrency(p, value);
    return TValueWriter::PutInteger(p, qint32(value));
}
inline char *PutRealCell(char *p, TFieldType type, bool isNull, double value)
{
    const bool noValue = isNull || (type != ftFloat && value == 0);
    p = TValueWriter::PutBoolean(p, noValue);
    if (noValue)
        return p;
    return type == ftFloat ? TValueWriter::PutDouble(p, value) : TValueWriter::PutDate(p, value);
}

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };
QString DataSetStateName(TDataSetState state);

using TdxMemDataExProgressEvent = std::function<void(int AMin, int AMax, int APosition, bool &ACancel)>;

enum TdxMemDataExSmartLocateDateTimeMode { ldtmAccurately = 0, ldtmNearest = 1, ldtmPartial = 2 };

class TdxMemDataEx : public QObject {
    Q_OBJECT
public:
    explicit TdxMemDataEx(QObject *parent = nullptr);
    ~TdxMemDataEx() override;

    // Written into and compared with the stream; subclasses name themselves.
    virtual QString ClassName() const { return QStringLiteral("TdxMemDataEx"); }

    // ------------------------------------------------------------ columns
    // Only while closed. A name is non-empty, has no line break and is
    // unique without regard to letter case.
    void AddField(const QString &name, TFieldType type, int size = 0, const QString &caption = QString());
    int FieldCount() const { return int(FColumns.size()); }
    const TFieldDef &FieldDef(int field) const;
    int FindField(const QString &name) const; // −1 when missing
    int FieldIndex(const QString &name) const; // raises when missing

    // Closes the table and removes all columns.
    void Clear();
    // Closes the table (dropping all rows) and reopens it when asked.
    void Empty(bool AAutoOpen);
    void Open();
    void Close(); // drops all rows
    bool Active() const { return FState != dsInactive; }
    TDataSetState State() const { return FState; }

    // ------------------------------------------------------------ rows
    int RecordCount() const { return FRowCount; }
    bool IsEmpty() const { return FRowCount == 0; }
    // From 1; 0 for an empty table. Setting moves to that row, out of
    // range is ignored.
    int RecNo() const { return FRowCount == 0 ? 0 : FRecNo + 1; }
    void SetRecNo(int value);
    bool Bof() const { return FBof; }
    bool Eof() const { return FEof; }
    void First();
    void Last();
    void Next();
    void Prior();

    // Append starts a new row at the end, Edit changes the current one;
    // Post keeps, Cancel drops the change. Moving, Append, Edit and the
    // stream and copy operations post a pending change first.
    void Append();
    void Edit();
    void Post();
    void Cancel();
    void Delete(); // the current row
    // Appends one row with the values in column order (missing ones null).
    void AppendRecord(const QVariantList &values);

    // The current row (the pending one while editing); null for none.
    QVariant Value(int field) const;
    QVariant Value(const QString &name) const { return Value(FieldIndex(name)); }
    bool IsNull(int field) const { return !Value(field).isValid(); }
    // Only while editing. Integers, booleans and texts as QVariant holds
    // them; floats, currency and dates as double (dates as TDateTime, a
    // QDateTime is converted); a null QVariant clears the value. A value
    // the column cannot hold raises.
    void SetValue(int field, const QVariant &value);
    void SetValue(const QString &name, const QVariant &value) { SetValue(FieldIndex(name), value); }

    // Any row, for views: the same value types as Value().
    QVariant CellValue(int row, int field) const;
    bool CellIsNull(int row, int field) const;
    // A cell as a number without a QVariant: the value CellValue(row,
    // field).toDouble() gives, false (and 0) for a null cell.
    bool CellNumber(int row, int field, double &value) const;

    // ------------------------------------------------------------ streams
    TdxMemDataExProgressEvent OnProgress;

    void WriteToStream(QIODevice *AStream, int ABufSize = 64 * 1024);
    // Written through a temporary file beside it, which replaces it at the end.
    void WriteToFile(const QString &AFileName, int ABufSize = 64 * 1024);
    // Strict (AVersioningMode false): the table takes the stored columns
    // and rows; the stored class name must be ClassName(). Lenient: the
    // table keeps its columns and receives, by CopyDataFrom, the stored
    // rows of the columns it shares with the stream.
    void ReadFromStream(QIODevice *AStream, bool AVersioningMode, int ABufSize = 64 * 1024);
    void ReadFromFile(const QString &AFileName, bool AVersioningMode, int ABufSize = 64 * 1024);

    // Appends the source's rows, copying the columns whose name (except
    // RECID) and data type both tables share; the others stay null.
    void CopyDataFrom(const TdxMemDataEx *ASource);
    // MD5 of the record stream, upper-case hexadecimal.
    QString GetHash();
    // Moves to a row by the time of a date-time column; see the .cpp.
    bool SmartLocateDateTime(TDateTime AValue, const QString &AFieldName, TdxMemDataExSmartLocateDateTimeMode AMode);

    // Orders the rows by a column, ascending, nulls first; rows of equal
    // values keep their order. The table ends on its first row.
    void SortByField(int field);

    // While disabled (nesting), changes raise no signals; the last enable
    // raises Reset when anything changed.
    void DisableControls();
    void EnableControls();
    // Counts every change of columns or rows, signalled or not: what is
    // derived from the rows is stale when it differs.
    quint64 ChangeCount() const { return FChangeCount; }

signals:
    // Raised after the change: the whole content or the columns changed;
    // rows were appended at the end; one row changed; one row was removed
    // (announced before by RowAboutToBeRemoved, while it is still there).
    void Reset();
    void RowsAppended(int first, int count);
    void RowChanged(int row);
    void RowAboutToBeRemoved(int row);
    void RowRemoved(int row);

protected:
    // One column's values; only the vector of its storage kind is used:
    // integers, booleans (0 or 1) and currency (×10000) in Ints, floats and
    // dates in Reals, texts in Texts, bytes in Bins. A null cell holds 0 or
    // the empty value beside its flag.
    struct TColumn {
        TFieldDef Def;
        std::vector<quint8> Nulls;
        std::vector<qint64> Ints;
        std::vector<double> Reals;
        std::vector<QString> Texts;
        std::vector<QByteArray> Bins;
    };
    using TColumns = std::vector<TColumn>;

    // For subclasses that fill or scan whole columns without a QVariant
    // per cell: the stored column, and a bulk append of count rows given
    // as columns in the table's order (their Def is ignored; the values
    // must fit the columns as SetValue would leave them).
    const TColumn &Column(int field) const { return FColumns[size_t(field)]; }
    void AppendRows(TColumns &&columns, int count);

private:
    void CheckActive() const;
    void CheckInactive() const;
    void CheckBrowseMode();
    void CheckProgress(int min, int max, int position);
    void SetEmptyPosition();
    QVariant Normalize(int field, const QVariant &value) const;
    void PutRow(int row, const std::vector<QVariant> &values);
    void ReadStrict(QIODevice &stream, bool compareClass, int bufSize);
    void CopyColumns(const TdxMemDataEx *ASource, TdxMemDataEx *take);
    void NotifyReset();
    void NotifyAppended(int first, int count);
    void NotifyChanged(int row);
    void NotifyRemoved(int row);

    TColumns FColumns;
    int FRowCount = 0;
    TDataSetState FState = dsInactive;
    int FRecNo = -1;
    bool FBof = true;
    bool FEof = true;
    std::vector<QVariant> FBuffer; // the pending row while editing
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
    quint64 FChangeCount = 0;
};

} // namespace zemlar
