#pragma once
// The schema of the local database: its tables in the order of
// TZemlarExpertDBTable, their columns in order with type, size and default,
// the key column and the columns filled with their default where they are
// NULL. Tables are created from it and default rows are built from it: it is
// the one description of the schema.

#include "core/GeoTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace zemlar {

enum TZemlarExpertDBTable {
    dbtStore,
    dbtVersion,
    dbtSystem,
    dbtProxy,
    dbtServer,
    dbtFilter,
    dbtObject,
    dbtGroup,
    dbtObjectState,
};
inline constexpr int DBTableCount = dbtObjectState + 1;

enum class TDBFieldType { AutoInc, Integer, Float, DateTime, String, Memo };

// The value a column takes in a new row.
struct TDBColumnDefault {
    enum class TKind { Null, Value, Now, ById };
    TKind Kind = TKind::Null;
    QVariant Value;                     // Value
    QVariant (*ById)(int id) = nullptr; // ById: from the row's id
};

struct TDBColumn {
    QString Name;
    TDBFieldType Type = TDBFieldType::Integer;
    int Size = 0; // characters of a string column
    TDBColumnDefault Default;
    bool FillWhenNull = false; // set to its default where NULL in an existing row
};

// One row: values by column name, compared case-insensitively, in column
// order. Asking for a column the row does not have raises
// EZemlarExpertDatabaseError.
class TDBRow {
public:
    TDBRow() = default;
    explicit TDBRow(const QStringList &columns); // every value NULL

    const QStringList &Columns() const { return FColumns; }
    const QVariantList &Values() const { return FValues; }
    int IndexOf(const QString &column) const;
    bool HasColumn(const QString &column) const { return IndexOf(column) >= 0; }
    QVariant Value(const QString &column) const;
    void SetValue(const QString &column, const QVariant &value);
    void Append(const QString &column, const QVariant &value);

private:
    QStringList FColumns;
    QVariantList FValues;
};

struct TDBTableDef {
    TZemlarExpertDBTable Table = dbtStore;
    QString Name;
    QString KeyColumn; // unique by the program's logic; the default sort order
    QList<TDBColumn> Columns;

    // Case-insensitive; null when the table has no such column.
    const TDBColumn *Column(const QString &name) const;
    QStringList ColumnNames() const;
    QStringList FillWhenNullColumns() const;
    // The row a new record with this id gets (the id 0 values for 0);
    // auto-increment columns stay NULL.
    TDBRow DefaultRow(int id, TDateTime now) const;
};

class TZemlarExpertDatabaseMeta {
public:
    // In the order of TZemlarExpertDBTable.
    static const QList<TDBTableDef> &Tables();
    static const TDBTableDef &Table(TZemlarExpertDBTable table);
    // Case-insensitive lookup of a table name; null when none.
    static const TDBTableDef *FindTable(const QString &name);
};

} // namespace zemlar
