#pragma once
// The rows of a level grouped by the text of one of its columns: one group
// row per value (in the order of the value's first row, with the column's
// caption, the value and the row count), the level's rows below it.
// Without a group column the rows are shown as they are.

#include <QAbstractItemModel>
#include <QPointer>

#include <functional>
#include <vector>

namespace zemlar {

class TReportGroupModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TReportGroupModel(QObject *AParent = nullptr);

    void SetSourceModel(QAbstractItemModel *ASource);
    QAbstractItemModel *SourceModel() const { return FSource; }
    // −1: no groups.
    void SetGroupColumn(int AColumn);
    int GroupColumn() const { return FGroupColumn; }
    int GroupCount() const { return int(FGroups.size()); }
    bool IsGroupRow(const QModelIndex &AIndex) const;
    // The source index of a level row; invalid for a group row.
    QModelIndex MapToSource(const QModelIndex &AIndex) const;
    // The summary a group row adds after its value and count, from the
    // group's source rows; none when unset.
    std::function<QString(const std::vector<int> &ARows)> GroupSummary;

    QModelIndex index(int ARow, int AColumn, const QModelIndex &AParent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &AChild) const override;
    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

private:
    void Rebuild();

    struct TGroup {
        QString Value;
        std::vector<int> Rows;
    };
    QPointer<QAbstractItemModel> FSource;
    int FGroupColumn = -1;
    std::vector<TGroup> FGroups;
};

} // namespace zemlar
