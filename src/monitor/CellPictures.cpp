#include "monitor/CellPictures.h"

#include <QPainter>

#include <array>

namespace zemlar {

namespace {

QPixmap Ball(const QColor &color)
{
    QPixmap pixmap(CellPictureSize, CellPictureSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(color.darker(150));
    painter.setBrush(color);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return pixmap;
}

} // namespace

const QPixmap &CellPicture(int image)
{
    static const std::array<QPixmap, 3> pictures = {Ball(QColor(170, 170, 170)), Ball(QColor(220, 30, 30)),
                                                    Ball(QColor(30, 180, 30))};
    static const QPixmap none;
    return image >= 0 && image < int(pictures.size()) ? pictures[size_t(image)] : none;
}

} // namespace zemlar
