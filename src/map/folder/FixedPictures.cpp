#include "map/folder/FixedPictures.h"

#include "map/markers/CarMarkerImage.h"

#include <QPainter>
#include <QPainterPath>

namespace zemlar {

namespace {

const QColor Black(0, 0, 0);
const QColor Yellow(255, 255, 0);
const QColor Red(255, 0, 0);
const QColor Dark(48, 48, 48);

QImage NewPicture(int width, int height)
{
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

} // namespace

QImage DrawParkingMarker()
{
    QImage img = NewPicture(13, 27);
    QPainter p(&img);
    // Pole: columns 6 and 7, so the anchor x = 7 is its middle.
    p.fillRect(6, 12, 2, 15, Black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Black, 1));
    p.setBrush(Yellow);
    p.drawEllipse(QRectF(0.5, 0.5, 12, 12));
    p.setRenderHint(QPainter::Antialiasing, false);
    // The "P": stem, top and middle bars, and the right side of the bowl.
    p.fillRect(4, 3, 2, 7, Black);
    p.fillRect(4, 3, 4, 2, Black);
    p.fillRect(4, 6, 4, 2, Black);
    p.fillRect(8, 4, 1, 3, Black);
    return img;
}

QImage DrawStartMarker()
{
    QImage img = NewPicture(CarMarkerSize, CarMarkerSize);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // A round head over a wedge ending at (20.5, 40).
    QPainterPath head;
    head.addEllipse(QPointF(20.5, 13.5), 12, 12);
    QPainterPath wedge;
    wedge.moveTo(10.5, 19);
    wedge.lineTo(30.5, 19);
    wedge.lineTo(20.5, 40);
    wedge.closeSubpath();
    p.setPen(QPen(Yellow, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.setBrush(Red);
    p.drawPath(head.united(wedge));
    // A yellow triangle in the head pointing right: "go".
    QPainterPath go;
    go.moveTo(16.5, 7.5);
    go.lineTo(26.5, 13.5);
    go.lineTo(16.5, 19.5);
    go.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Yellow);
    p.drawPath(go);
    return img;
}

QImage DrawFinishMarker()
{
    QImage img = NewPicture(CarMarkerSize, CarMarkerSize);
    QPainter p(&img);
    // Pole: columns 19 and 20 down to the bottom row, with a knob on top.
    p.fillRect(19, 4, 2, 37, Black);
    p.fillRect(18, 1, 4, 3, Black);
    // Flag: 6 x 5 squares of 3 pixels in a black frame.
    const int left = 21, top = 4, cell = 3;
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 6; ++col)
            p.fillRect(left + col * cell, top + row * cell, cell, cell, (row + col) % 2 ? Black : Yellow);
    p.setPen(QPen(Black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(left, top, 6 * cell, 5 * cell);
    return img;
}

QImage DrawMiniMapIcon()
{
    QImage img = NewPicture(16, 16);
    QPainter p(&img);
    // Sheet with land and a river, the shown area framed in red.
    p.fillRect(1, 2, 14, 12, QColor(200, 230, 180));
    p.fillRect(1, 9, 14, 2, QColor(90, 150, 230));
    p.setPen(QPen(Dark, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(1, 2, 13, 11);
    p.setPen(QPen(Red, 1));
    p.drawRect(5, 5, 5, 4);
    return img;
}

QImage DrawSearchIcon()
{
    QImage img = NewPicture(16, 16);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Dark, 2));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
    p.setPen(QPen(Dark, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    return img;
}

const std::vector<TFixedPicture> &FixedPictures()
{
    static const std::vector<TFixedPicture> pictures = {
        {QStringLiteral("ParkingMarker.png"), DrawParkingMarker},
        {QStringLiteral("StartMarker.png"), DrawStartMarker},
        {QStringLiteral("FinishMarker.png"), DrawFinishMarker},
        {QStringLiteral("minimap_16.png"), DrawMiniMapIcon},
        {QStringLiteral("search_16.png"), DrawSearchIcon},
    };
    return pictures;
}

} // namespace zemlar
