#pragma once
// The object state table: one row per configured object, 20 read-only
// columns. Image cells hold 0 (grey), 1 (red) or 2 (green) under ImageRole;
// the view maps them to pictures. Between rebuilds only single cells change.

#include "link/ObjectStatus.h"
#include "core/GeoTypes.h"
#include "monitor/ApplicationOptions.h"

#include <QAbstractTableModel>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

namespace zemlar {

enum TObjectColumn : int {
    ObjectNumberColumn = 0,
    ObjectNoteColumn,
    ConnectStateColumn,
    EngineRunsColumn,
    SpeedColumn,
    LastActivityTimeColumn,
    LastActivityDateColumn,
    LatitudeColumn,
    LongitudeColumn,
    AlertButtonColumn,
    KungTrailerColumn,
    TankCoverSensorColumn,
    ExtraOut1Column,
    ExtraOut2Column,
    Relay1Column,
    Realy2Column,
    Reala3Column,
    BoardVoltageColumn,
    FuelLevelColumn,
    TemperatureColumn,
    ObjectColumnCount
};

enum TCellImage : int { ImageGrey = 0, ImageRed = 1, ImageGreen = 2 };

// Component names of the columns, by index.
extern const std::array<const char *, ObjectColumnCount> ObjectColumnNames;

bool IsImageColumn(int column);

// Fixed texts, with "." whatever the locale.
QString FormatCoordinate(long double degrees); // 6 decimals
QString FormatTimeText(TDateTime value);       // "H:mm:ss"
QString FormatDateText(TDateTime value);       // "dd.MM.yyyy"

class TObjectTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ImageRole = Qt::UserRole + 1;

    explicit TObjectTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Called after rows 0, 10, 20, … while FillObjectGrid appends them, so the
    // window can repaint.
    void SetRowsAddedHook(std::function<void(int row)> hook) { FRowsAddedHook = std::move(hook); }

    // Empties the table, takes captions and visibility of the columns and
    // appends one row per object.
    void FillObjectGrid(const TApplicationOptions &options);

    bool IsColumnVisible(int column) const;
    QString ColumnCaption(int column) const;

    // Row-addressed updates; rows outside the table are ignored.
    void ShowObjectStatus(int row, const TObjectStatus &status);
    void ShowObjectTime(int row, TDateTime deviceTime);
    // Time, date and position of a report, and the speed text.
    void ShowObjectPosition(int row, const TCoordStamp &stamp, const QString &speedText);
    void SetChannelCell(int row, int image);
    // Every row's channel cell to 0, only when the table has objectAmount rows.
    void ResetChannelColumn(int objectAmount);

    // Content of one cell: the image (or -1 when it has none), the text.
    int CellImage(int row, int column) const;
    QString CellText(int row, int column) const;
    int ObjectNumber(int row) const;

private:
    using TRow = std::array<QVariant, ObjectColumnCount>;

    void SetCell(int row, int column, const QVariant &value);
    void SetImage(int row, int column, int image) { SetCell(row, column, image); }
    void SetText(int row, int column, const QString &text) { SetCell(row, column, text); }

    std::vector<TRow> FRows;
    std::vector<int> FNumbers;
    std::array<QString, ObjectColumnCount> FCaptions;
    std::array<bool, ObjectColumnCount> FVisible{};
    std::function<void(int)> FRowsAddedHook;
};

} // namespace zemlar
