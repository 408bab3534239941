#include "monitor/ObjectTableModel.h"

#include "core/GeoTypes.h"
#include "monitor/MonitorTexts.h"

namespace zemlar {

const std::array<const char *, ObjectColumnCount> ObjectColumnNames = {
    "ObjectNumberColumn",    "ObjectNoteColumn",      "ConnectStateColumn",     "EngineRunsColumn",
    "SpeedColumn",           "LastActivityTimeColumn", "LastActivityDateColumn", "LatitudeColumn",
    "LongitudeColumn",       "AlertButtonColumn",     "KungTrailerColumn",      "TankCoverSensorColumn",
    "ExtraOut1Column",       "ExtraOut2Column",       "Relay1Column",           "Realy2Column",
    "Reala3Column",          "BoardVoltageColumn",    "FuelLevelColumn",        "TemperatureColumn",
};

namespace {

constexpr int RepaintEvery = 10;

inline int RedWhenZero(std::int32_t value) { return value == 0 ? ImageRed : ImageGrey; }
inline int RedWhenOne(std::int32_t value) { return value == 1 ? ImageRed : ImageGrey; }
inline int GreenWhenOne(std::int32_t value) { return value == 1 ? ImageGreen : ImageGrey; }

} // namespace

bool IsImageColumn(int column)
{
    switch (column) {
    case ConnectStateColumn:
    case EngineRunsColumn:
    case AlertButtonColumn:
    case KungTrailerColumn:
    case TankCoverSensorColumn:
    case ExtraOut1Column:
    case ExtraOut2Column:
    case Relay1Column:
    case Realy2Column:
    case Reala3Column:
        return true;
    default:
        return false;
    }
}

QString FormatCoordinate(long double degrees)
{
    return FixedToText(double(degrees), 6);
}

QString FormatTimeText(TDateTime value)
{
    return TimeText(value);
}

QString FormatDateText(TDateTime value)
{
    return DateText(value);
}

TObjectTableModel::TObjectTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    FCaptions = texts::DesignColumnCaptions;
    FVisible.fill(true);
}

int TObjectTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TObjectTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ObjectColumnCount;
}

QVariant TObjectTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ObjectColumnCount)
        return {};
    const QVariant &cell = FRows[size_t(index.row())][size_t(index.column())];
    const bool image = IsImageColumn(index.column());
    if (role == ImageRole)
        return image ? cell : QVariant();
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return image ? QVariant() : cell;
    return {};
}

QVariant TObjectTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ObjectColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The caption may be cut short in a narrow column; its tooltip is whole.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return FCaptions[size_t(section)];
    return {};
}

Qt::ItemFlags TObjectTableModel::flags(const QModelIndex &index) const
{
    // Read-only; cells are neither edited nor focused.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TObjectTableModel::FillObjectGrid(const TApplicationOptions &options)
{
    beginResetModel();
    FRows.clear();
    FNumbers.clear();
    for (int c = 0; c < ObjectColumnCount; ++c) {
        const QString &name = options.PropertiesName[size_t(c)];
        FCaptions[size_t(c)] = name.isEmpty() ? texts::DesignColumnCaptions[size_t(c)] : name;
        FVisible[size_t(c)] = options.PropertiesVisible[size_t(c)];
    }
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, ObjectColumnCount - 1);

    const int amount = std::clamp(options.ObjectAmount, 0, MaxObjectAmount);
    int first = 0;
    while (first < amount) {
        // Rows 0, 10, 20, … each close a batch.
        const int last = std::min(amount - 1, first == 0 ? 0 : first + RepaintEvery - 1);
        beginInsertRows(QModelIndex(), first, last);
        for (int i = first; i <= last; ++i) {
            TRow row;
            row[ObjectNumberColumn] = QString::number(options.ObjectNumber[size_t(i)]);
            row[ObjectNoteColumn] = options.ObjectNote[size_t(i)];
            for (int c : {ConnectStateColumn, AlertButtonColumn, KungTrailerColumn, ExtraOut1Column,
                          TankCoverSensorColumn, EngineRunsColumn, ExtraOut2Column})
                row[size_t(c)] = int(ImageGrey);
            const TCoordStamp &activity = options.LastActivity[size_t(i)];
            if (activity.DT > 0) {
                row[LastActivityTimeColumn] = FormatTimeText(activity.DT);
                row[LastActivityDateColumn] = FormatDateText(activity.DT);
                row[LatitudeColumn] = FormatCoordinate(activity.GeoCoords.Latitude);
                row[LongitudeColumn] = FormatCoordinate(activity.GeoCoords.Longitude);
            } else {
                for (int c : {LastActivityTimeColumn, LastActivityDateColumn, LatitudeColumn, LongitudeColumn})
                    row[size_t(c)] = QString();
            }
            row[FuelLevelColumn] = QString();
            FRows.push_back(row);
            FNumbers.push_back(options.ObjectNumber[size_t(i)]);
        }
        endInsertRows();
        if (last % RepaintEvery == 0 && FRowsAddedHook)
            FRowsAddedHook(last);
        first = last + 1;
    }
}

bool TObjectTableModel::IsColumnVisible(int column) const
{
    return column >= 0 && column < ObjectColumnCount && FVisible[size_t(column)];
}

QString TObjectTableModel::ColumnCaption(int column) const
{
    return column >= 0 && column < ObjectColumnCount ? FCaptions[size_t(column)] : QString();
}

void TObjectTableModel::SetCell(int row, int column, const QVariant &value)
{
    if (row < 0 || row >= rowCount())
        return;
    QVariant &cell = FRows[size_t(row)][size_t(column)];
    if (cell == value && cell.typeId() == value.typeId())
        return;
    cell = value;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
}

void TObjectTableModel::ShowObjectStatus(int row, const TObjectStatus &status)
{
    if (row < 0 || row >= rowCount())
        return;
    if (status.DataIsValid) {
        SetImage(row, AlertButtonColumn, RedWhenOne(status.AlertBtn));
        SetImage(row, KungTrailerColumn, RedWhenZero(status.KungTrailer));
        SetImage(row, TankCoverSensorColumn, RedWhenZero(status.TankCoverSensor));
        SetImage(row, ExtraOut1Column, RedWhenZero(status.ExOut1));
        SetImage(row, EngineRunsColumn, GreenWhenOne(status.V24Gen));
        SetImage(row, ExtraOut2Column, GreenWhenOne(status.ExOut2));
        SetImage(row, Relay1Column, status.Relay[0] ? ImageGreen : ImageGrey);
        SetImage(row, Realy2Column, status.Relay[1] ? ImageGreen : ImageGrey);
        SetImage(row, Reala3Column, status.Relay[2] ? ImageGreen : ImageGrey);
        SetText(row, BoardVoltageColumn, FixedToText(status.BoardVoltage, 2));
        SetText(row, FuelLevelColumn, FixedToText(status.FuelLevel, 1));
        SetText(row, TemperatureColumn, FixedToText(status.Temperature, 1));
        return;
    }
    for (int c : {AlertButtonColumn, KungTrailerColumn, ExtraOut1Column, TankCoverSensorColumn, EngineRunsColumn,
                  ExtraOut2Column})
        SetImage(row, c, ImageGrey);
    SetText(row, BoardVoltageColumn, texts::InvalidReading);
    SetText(row, FuelLevelColumn, texts::InvalidReading);
}

void TObjectTableModel::ShowObjectTime(int row, TDateTime deviceTime)
{
    SetText(row, LatitudeColumn, texts::NoCoordinate);
    SetText(row, LongitudeColumn, texts::NoCoordinate);
    SetText(row, LastActivityTimeColumn, FormatTimeText(deviceTime));
    SetText(row, LastActivityDateColumn, FormatDateText(deviceTime));
}

void TObjectTableModel::ShowObjectPosition(int row, const TCoordStamp &stamp, const QString &speedText)
{
    SetText(row, SpeedColumn, speedText);
    SetText(row, LastActivityTimeColumn, FormatTimeText(stamp.DT));
    SetText(row, LastActivityDateColumn, FormatDateText(stamp.DT));
    SetText(row, LatitudeColumn, FormatCoordinate(stamp.GeoCoords.Latitude));
    SetText(row, LongitudeColumn, FormatCoordinate(stamp.GeoCoords.Longitude));
}

void TObjectTableModel::SetChannelCell(int row, int image)
{
    SetImage(row, ConnectStateColumn, image);
}

void TObjectTableModel::ResetChannelColumn(int objectAmount)
{
    if (rowCount() != objectAmount)
        return;
    for (int row = 0; row < rowCount(); ++row)
        SetImage(row, ConnectStateColumn, ImageGrey);
}

int TObjectTableModel::CellImage(int row, int column) const
{
    if (row < 0 || row >= rowCount() || !IsImageColumn(column))
        return -1;
    const QVariant &cell = FRows[size_t(row)][size_t(column)];
    return cell.isValid() ? cell.toInt() : -1;
}

QString TObjectTableModel::CellText(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= ObjectColumnCount || IsImageColumn(column))
        return {};
    return FRows[size_t(row)][size_t(column)].toString();
}

int TObjectTableModel::ObjectNumber(int row) const
{
    return row >= 0 && row < rowCount() ? FNumbers[size_t(row)] : -1;
}

} // namespace zemlar
