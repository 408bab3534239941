#pragma once
// The cards of a photo table for a list view: the picture as a thumbnail
// and the texts "ObjectStr", "DateStr" and "CameraStr" on separate lines.

#include "store/MemData.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QPointer>

namespace zemlar {

class TPhotoCardModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int ThumbnailSize = 96;
    // The picture data ("ImageJPEG") of a row.
    static constexpr int PictureRole = Qt::UserRole + 1;

    explicit TPhotoCardModel(TdxMemDataEx *table, QObject *parent = nullptr);

    TdxMemDataEx *Table() const { return FTable; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The card's lines: "ObjectStr", "DateStr", "CameraStr".
    QString CardText(int row) const;

private:
    void Rebuild();

    QPointer<TdxMemDataEx> FTable;
    int FRows = 0;
    mutable QHash<int, QPixmap> FThumbnails;
};

} // namespace zemlar
