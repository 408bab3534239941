/*
 * A list model over a TdxMemDataEx photo table that follows the table's signals to keep its own
 * row count. data() returns the card text, the raw picture bytes, or a thumbnail. Thumbnails are
 * decoded on first request and cached per row. A changed row drops its entry, while a reset or a
 * removed row drops the whole cache.
 */
#include "monitor/camera/PhotoCardModel.h"

#include <QImage>

namespace zemlar {

TPhotoCardModel::TPhotoCardModel(TdxMemDataEx *table, QObject *parent) : QAbstractListModel(parent), FTable(table)
{
    // The count is cached so that an append can call beginInsertRows while the view still sees the
    // old count.
    FRows = FTable ? FTable->RecordCount() : 0;
    if (!FTable)
        return;
    connect(FTable, &TdxMemDataEx::Reset, this, &TPhotoCardModel::Rebuild);
    connect(FTable, &TdxMemDataEx::RowChanged, this, [this](int row) {
        // Dropping the cached thumbnail makes the next DecorationRole request decode the row's
        // picture again.
        FThumbnails.remove(row);
        emit dataChanged(index(row), index(row));
    });
    connect(FTable, &TdxMemDataEx::RowsAppended, this, [this](int first, int count) {
        // Example: 3 rows appended after 5 existing ones give first 5, count 3, and so rows 5 to
        // 7.
        beginInsertRows({}, first, first + count - 1);
        FRows = FTable->RecordCount();
        endInsertRows();
    });
    // A removal shifts the rows after it, so every cached thumbnail keyed by row could be wrong. A
    // full reset is used for that reason.
    connect(FTable, &TdxMemDataEx::RowRemoved, this, [this](int) { Rebuild(); });
}

void TPhotoCardModel::Rebuild()
{
    beginResetModel();
    FThumbnails.clear();
    FRows = FTable ? FTable->RecordCount() : 0;
    endResetModel();
}

int TPhotoCardModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FRows;
}

QString TPhotoCardModel::CardText(int row) const
{
    if (!FTable || row < 0 || row >= FTable->RecordCount())
        return {};
    QStringList lines;
    for (const char *field : {"ObjectStr", "DateStr", "CameraStr"})
        lines << FTable->CellValue(row, FTable->FieldIndex(QLatin1String(field))).toString();
    return lines.join(QLatin1Char('\n')).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QVariant TPhotoCardModel::data(const QModelIndex &index, int role) const
{
    // Both counts are checked because the table can shrink before the model hears about it.
    if (!FTable || !index.isValid() || index.row() >= FRows || index.row() >= FTable->RecordCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return CardText(row);
    case PictureRole:
        return FTable->CellValue(row, FTable->FieldIndex(QStringLiteral("ImageJPEG")));
    case Qt::DecorationRole: {
        auto it = FThumbnails.find(row);
        if (it == FThumbnails.end()) {
            const QImage image =
                QImage::fromData(FTable->CellValue(row, FTable->FieldIndex(QStringLiteral("ImageJPEG"))).toByteArray());
            QPixmap thumbnail;
            // A picture that does not decode is cached as an empty pixmap, so it is not decoded
            // again until its row changes.
            if (!image.isNull())
                thumbnail = QPixmap::fromImage(
                    image.scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            it = FThumbnails.insert(row, thumbnail);
        }
        return *it;
    }
    default:
        return {};
    }
}

} // namespace zemlar
