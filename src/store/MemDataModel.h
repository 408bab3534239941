#pragma once
// A read-only view of a memory table for item views: one row per record,
// one column per field, headers from the captions (or names). It follows
// the table's signals; the row and column counts views see change only
// inside the model's own begin/end notifications.

#include "store/MemData.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace zemlar {

// The text a cell shows: numbers with ".", dates as the program's date-time
// text ("dd.MM.yyyy", "H:mm:ss" or both), blobs as "(BLOB)" or
// "(GRAPHIC)", null as empty; booleans show a check box instead.
QString MemDataDisplayText(const TFieldDef &def, const QVariant &value);

class TMemDataModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemDataModel(TdxMemDataEx *table, QObject *parent = nullptr);

    TdxMemDataEx *Table() const { return FTable; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the text; EditRole: the value; CheckStateRole for
    // booleans; TextAlignmentRole: numbers and dates to the right.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void Rebuild();

    QPointer<TdxMemDataEx> FTable;
    int FRows = 0;
    int FColumns = 0;
    bool FRemoving = false;
};

} // namespace zemlar
