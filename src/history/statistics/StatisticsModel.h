#pragma once
// The tables of the statistics window: the periods, with a footer of the
// distance and fuel sums, and the summary of the two totals. They own the
// cell texts; the window only draws them.

#include "history/statistics/Statistics.h"

#include <QAbstractTableModel>

#include <array>

namespace zemlar {

enum TStatisticsColumn : int {
    NymberColumn = 0,
    ActionColumn,
    DateColumn,
    StartColumn,
    FinishColumn,
    DurationColumn,
    MileageColumn,
    FuelConsumptionColumn,
    AverageColumn,
    MaxSpeedColumn,
    StatisticsColumnCount
};

// Component names of the columns, by index.
extern const std::array<const char *, StatisticsColumnCount> StatisticsColumnNames;

class TStatisticsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Header data: the caption a narrow column shows instead.
    static constexpr int ShortCaptionRole = Qt::UserRole + 1;

    explicit TStatisticsTableModel(QObject *parent = nullptr);

    void SetStatistics(const TStatistics &statistics);
    void Clear();
    const TStatistics &Statistics() const { return FStatistics; }

    QString CellText(int row, int column) const;
    // The footer: the sums of the distance and fuel columns, empty elsewhere
    // and while there are no rows.
    QString FooterText(int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TStatistics FStatistics;
};

// Two rows without header, "Длительность парковок" and "Длительность
// движения" with their totals; none until statistics are set.
class TStatisticsSummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int { ParameterNameColumn = 0, InfoTextColumn, ColumnCount };

    explicit TStatisticsSummaryModel(QObject *parent = nullptr);

    void SetStatistics(const TStatistics &statistics);
    void Clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<std::array<QString, ColumnCount>> FRows;
};

} // namespace zemlar
