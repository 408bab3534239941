/*
 * Presents a flat source model as a two-level tree. When a valid group column is set, the top rows
 * are groups, one per distinct display text of that column, and their children are the source rows
 * holding that text; otherwise the top rows are the source rows themselves. Each source change
 * calls Rebuild, which resets the model and recomputes the groups. index, parent, rowCount and
 * data tell rows apart by the internal id: 0 for a top row, and the group's position plus one for
 * a child.
 */
#include "player/report/ReportGroupModel.h"

#include <QHash>

namespace zemlar {

namespace {

// Level rows of group g carry g + 1; top rows carry 0.
constexpr quintptr TopRow = 0;

} // namespace

TReportGroupModel::TReportGroupModel(QObject *AParent) : QAbstractItemModel(AParent) {}

void TReportGroupModel::SetSourceModel(QAbstractItemModel *ASource)
{
    // disconnect(this) drops every connection from the old source to this model, so a replaced
    // source no longer triggers rebuilds.
    if (FSource)
        FSource->disconnect(this);
    FSource = ASource;
    if (FSource) {
        const auto rebuild = [this] { Rebuild(); };
        // Any change, even one edited cell, rebuilds all groups with a full reset, since a changed
        // value can move a row to another group; each rebuild is one pass over all source rows.
        connect(FSource, &QAbstractItemModel::modelReset, this, rebuild);
        connect(FSource, &QAbstractItemModel::layoutChanged, this, rebuild);
        connect(FSource, &QAbstractItemModel::rowsInserted, this, rebuild);
        connect(FSource, &QAbstractItemModel::rowsRemoved, this, rebuild);
        connect(FSource, &QAbstractItemModel::columnsInserted, this, rebuild);
        connect(FSource, &QAbstractItemModel::columnsRemoved, this, rebuild);
        connect(FSource, &QAbstractItemModel::dataChanged, this, rebuild);
        // Header changes are forwarded unchanged because columns map one to one onto the source's.
        connect(FSource, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    Rebuild();
}

void TReportGroupModel::SetGroupColumn(int AColumn)
{
    FGroupColumn = AColumn;
    Rebuild();
}

void TReportGroupModel::Rebuild()
{
    beginResetModel();
    FGroups.clear();
    // A column outside the source's range leaves FGroups empty, and rowCount repeats the same
    // range check, so the plain rows are shown.
    if (FSource && FGroupColumn >= 0 && FGroupColumn < FSource->columnCount()) {
        // Maps a value to its group's position in FGroups, so groups keep the order of their first
        // row; values A, B, A give group A with rows {0, 2}, then B with {1}.
        QHash<QString, size_t> index;
        for (int row = 0; row < FSource->rowCount(); ++row) {
            const QString value = FSource->index(row, FGroupColumn).data().toString();
            auto it = index.constFind(value);
            if (it == index.constEnd()) {
                it = index.insert(value, FGroups.size());
                FGroups.push_back({value, {}});
            }
            FGroups[it.value()].Rows.push_back(row);
        }
    }
    endResetModel();
}

bool TReportGroupModel::IsGroupRow(const QModelIndex &AIndex) const
{
    // The empty check also covers a group column beyond the source's columns, since Rebuild then
    // leaves no groups and top rows stay level rows.
    return AIndex.isValid() && AIndex.internalId() == TopRow && FGroupColumn >= 0 && !FGroups.empty();
}

QModelIndex TReportGroupModel::MapToSource(const QModelIndex &AIndex) const
{
    if (!AIndex.isValid() || !FSource || IsGroupRow(AIndex))
        return QModelIndex();
    if (AIndex.internalId() == TopRow)
        return FSource->index(AIndex.row(), AIndex.column());
    // The id minus one picks the group, and the child's row picks the source row from its list;
    // with A {0, 2} first, id 1 and row 1 give source row 2.
    const TGroup &group = FGroups[size_t(AIndex.internalId() - 1)];
    return FSource->index(group.Rows[size_t(AIndex.row())], AIndex.column());
}

QModelIndex TReportGroupModel::index(int ARow, int AColumn, const QModelIndex &AParent) const
{
    // Checking against rowCount of the parent rejects children of level rows, because rowCount
    // returns 0 for them.
    if (ARow < 0 || AColumn < 0 || ARow >= rowCount(AParent) || AColumn >= columnCount(AParent))
        return QModelIndex();
    if (!AParent.isValid())
        return createIndex(ARow, AColumn, TopRow);
    // The parent's row plus one keeps a child's id nonzero, so it never equals TopRow.
    return createIndex(ARow, AColumn, quintptr(AParent.row()) + 1);
}

QModelIndex TReportGroupModel::parent(const QModelIndex &AChild) const
{
    if (!AChild.isValid() || AChild.internalId() == TopRow)
        return QModelIndex();
    // The parent is rebuilt from the id alone, in column 0, because only column 0 of a group row
    // has children.
    return createIndex(int(AChild.internalId() - 1), 0, TopRow);
}

int TReportGroupModel::rowCount(const QModelIndex &AParent) const
{
    if (!FSource)
        return 0;
    const bool grouped = FGroupColumn >= 0 && FGroupColumn < FSource->columnCount();
    if (!AParent.isValid())
        return grouped ? int(FGroups.size()) : FSource->rowCount();
    if (AParent.column() == 0 && IsGroupRow(AParent))
        return int(FGroups[size_t(AParent.row())].Rows.size());
    return 0;
}

int TReportGroupModel::columnCount(const QModelIndex &) const
{
    return FSource ? FSource->columnCount() : 0;
}

QVariant TReportGroupModel::data(const QModelIndex &AIndex, int ARole) const
{
    if (!AIndex.isValid() || !FSource)
        return QVariant();
    if (IsGroupRow(AIndex)) {
        // A group row shows text only in column 0 and only for the display role; its other cells
        // stay empty.
        if (ARole != Qt::DisplayRole || AIndex.column() != 0)
            return QVariant();
        const TGroup &group = FGroups[size_t(AIndex.row())];
        // Caption "Object", value "12" and three rows give "Object: 12 (3)", followed by four
        // spaces and the summary when GroupSummary is set.
        QString text = FSource->headerData(FGroupColumn, Qt::Horizontal).toString() + QStringLiteral(": ") +
                       group.Value + QStringLiteral(" (") + QString::number(group.Rows.size()) + QLatin1Char(')');
        if (GroupSummary)
            text += QStringLiteral("    ") + GroupSummary(group.Rows);
        return text;
    }
    return MapToSource(AIndex).data(ARole);
}

QVariant TReportGroupModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
    return FSource ? FSource->headerData(ASection, AOrientation, ARole) : QVariant();
}

} // namespace zemlar
