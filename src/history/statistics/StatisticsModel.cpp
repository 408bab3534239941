#include "history/statistics/StatisticsModel.h"

#include "history/statistics/StatisticsTexts.h"

namespace zemlar {

const std::array<const char *, StatisticsColumnCount> StatisticsColumnNames = {
    "NymberColumn", "ActionColumn",  "DateColumn",           "StartColumn",   "FinishColumn",
    "DurationColumn", "MileageColumn", "FuelConsumptionColumn", "AverageColumn", "MaxSpeedColumn",
};

TStatisticsTableModel::TStatisticsTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void TStatisticsTableModel::SetStatistics(const TStatistics &statistics)
{
    beginResetModel();
    FStatistics = statistics;
    endResetModel();
}

void TStatisticsTableModel::Clear()
{
    SetStatistics({});
}

QString TStatisticsTableModel::CellText(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    const TStatisticsRow &r = FStatistics.Rows[size_t(row)];
    switch (column) {
    case NymberColumn:
        return QString::number(row + 1);
    case ActionColumn:
        return SegmentTypeText(r.Type);
    case DateColumn:
        return DateText(r.Start);
    case StartColumn:
        return TimeText(r.Start);
    case FinishColumn:
        return TimeText(r.Finish);
    case DurationColumn:
        return StatisticsDurationText(r.DurationMinutes);
    case MileageColumn:
        return FixedToText(r.Mileage, 2);
    case FuelConsumptionColumn:
        return FixedToText(r.Fuel, 3);
    case AverageColumn:
        return FixedToText(r.AverageSpeed, 1);
    case MaxSpeedColumn:
        return FixedToText(r.MaxSpeed, 1);
    default:
        return {};
    }
}

QString TStatisticsTableModel::FooterText(int column) const
{
    if (FStatistics.Rows.empty())
        return {};
    double sum = 0;
    switch (column) {
    case MileageColumn:
        for (const TStatisticsRow &r : FStatistics.Rows)
            sum += r.Mileage;
        return FixedToText(sum, 2);
    case FuelConsumptionColumn:
        for (const TStatisticsRow &r : FStatistics.Rows)
            sum += r.Fuel;
        return FixedToText(sum, 3);
    default:
        return {};
    }
}

int TStatisticsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FStatistics.Rows.size());
}

int TStatisticsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : StatisticsColumnCount;
}

QVariant TStatisticsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int((index.column() >= DurationColumn || index.column() == NymberColumn ? Qt::AlignRight
                                                                                         : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    return {};
}

QVariant TStatisticsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= StatisticsColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return texts::StatisticsColumnCaptions[size_t(section)];
    case ShortCaptionRole:
        return texts::StatisticsColumnShortCaptions[size_t(section)];
    default:
        return {};
    }
}

TStatisticsSummaryModel::TStatisticsSummaryModel(QObject *parent) : QAbstractTableModel(parent) {}

void TStatisticsSummaryModel::SetStatistics(const TStatistics &statistics)
{
    beginResetModel();
    FRows = {{texts::StatisticsParkingTotal, StatisticsTotalText(statistics.ParkingMinutes)},
             {texts::StatisticsMovementTotal, StatisticsTotalText(statistics.MovementMinutes)}};
    endResetModel();
}

void TStatisticsSummaryModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

int TStatisticsSummaryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TStatisticsSummaryModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TStatisticsSummaryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= FRows.size())
        return {};
    return FRows[index.row()][size_t(index.column())];
}

} // namespace zemlar
