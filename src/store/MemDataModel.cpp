/*
 * Presents a memory table to Qt item views as a read-only flat table and turns cell values into
 * display text. The model caches the row and column counts it reports and changes them only inside
 * begin/end notifications, driven by the table's Reset, RowsAppended, RowChanged and removal
 * signals. Any change that does not fit an in-place step falls back to a full reset through
 * Rebuild. Cell values and headers are read from the table on each request.
 */
#include "store/MemDataModel.h"

namespace zemlar {

QString MemDataDisplayText(const TFieldDef &def, const QVariant &value)
{
    // A null cell shows as empty text, whatever the field type.
    if (!value.isValid())
        return QString();
    switch (def.DataType) {
    case ftFloat:
    case ftCurrency:
        return DoubleToText(value.toDouble());
    case ftDate:
    case ftTime:
    case ftDateTime: {
        QDate date;
        QTime time;
        // Date and time cells hold a calendar number; one that does not decode shows empty rather
        // than a wrong date.
        if (!DecodeCalendarDateTime(value.toDouble(), date, time))
            return QString();
        if (def.DataType == ftDate)
            return date.toString(QStringLiteral("dd.MM.yyyy"));
        if (def.DataType == ftTime)
            return time.toString(QStringLiteral("H:mm:ss"));
        return DateTimeText(QDateTime(date, time));
    }
    // Empty because a boolean cell is drawn from CheckStateRole in data instead.
    case ftBoolean:
        return QString();
    case ftBytes:
    case ftBlob:
        return QStringLiteral("(BLOB)");
    case ftGraphic:
        return QStringLiteral("(GRAPHIC)");
    default:
        return value.toString();
    }
}

TMemDataModel::TMemDataModel(TdxMemDataEx *table, QObject *parent) : QAbstractTableModel(parent), FTable(table)
{
    if (table) {
        connect(table, &TdxMemDataEx::Reset, this, &TMemDataModel::Rebuild);
        // When the table goes away, the model drops its pointer and resets to zero rows and
        // columns.
        connect(table, &QObject::destroyed, this, [this] {
            FTable = nullptr;
            Rebuild();
        });
        connect(table, &TdxMemDataEx::RowsAppended, this, [this](int first, int count) {
            // Only an append at the current end with an unchanged field count is applied in place.
            // With FRows 10, first 10 and count 3, rows 10 to 12 are inserted and FRows becomes
            // 13. With first 8, or a changed field count, the whole model is reset.
            if (first != FRows || FColumns != FTable->FieldCount())
                return Rebuild();
            beginInsertRows(QModelIndex(), first, first + count - 1);
            FRows += count;
            endInsertRows();
        });
        connect(table, &TdxMemDataEx::RowChanged, this, [this](int row) {
            if (row < FRows && FColumns > 0)
                emit dataChanged(index(row, 0), index(row, FColumns - 1));
        });
        connect(table, &TdxMemDataEx::RowAboutToBeRemoved, this, [this](int row) {
            // Remembers whether beginRemoveRows was called, so the next RowRemoved either finishes
            // that removal or rebuilds for a row the model never reported.
            FRemoving = row < FRows;
            if (FRemoving)
                beginRemoveRows(QModelIndex(), row, row);
        });
        connect(table, &TdxMemDataEx::RowRemoved, this, [this](int) {
            if (!FRemoving)
                return Rebuild();
            FRemoving = false;
            --FRows;
            endRemoveRows();
        });
    }
    FRows = table ? table->RecordCount() : 0;
    FColumns = table ? table->FieldCount() : 0;
}

void TMemDataModel::Rebuild()
{
    beginResetModel();
    FRows = FTable ? FTable->RecordCount() : 0;
    FColumns = FTable ? FTable->FieldCount() : 0;
    endResetModel();
}

int TMemDataModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

int TMemDataModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FColumns;
}

QVariant TMemDataModel::data(const QModelIndex &index, int role) const
{
    // Bounds are checked against the table's live counts, not the cached ones, so a request made
    // between a table change and its signal gets an empty value.
    if (!FTable || !index.isValid() || index.row() >= FTable->RecordCount() || index.column() >= FTable->FieldCount())
        return QVariant();
    const TFieldDef &def = FTable->FieldDef(index.column());
    const QVariant value = FTable->CellValue(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        return MemDataDisplayText(def, value);
    case Qt::EditRole:
        return value;
    case Qt::CheckStateRole:
        if (def.DataType == ftBoolean && value.isValid())
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::TextAlignmentRole: {
        const bool rightAligned = def.DataType != ftString && def.DataType != ftMemo && def.DataType != ftFmtMemo &&
                                  def.DataType != ftBoolean;
        return QVariant::fromValue(Qt::AlignVCenter | (rightAligned ? Qt::AlignRight : Qt::AlignLeft));
    }
    default:
        return QVariant();
    }
}

QVariant TMemDataModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    // Row headers count from 1: section 0 shows 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (!FTable || section < 0 || section >= FTable->FieldCount())
        return QVariant();
    return FTable->FieldDef(section).DisplayName();
}

} // namespace zemlar
