#pragma once
// The fixed pictures of the map pages, drawn on a transparent background.
// The pages anchor the parking pin at (7, 27) and the start and finish
// markers at (20, 40).

#include <QImage>
#include <QString>

#include <functional>
#include <vector>

namespace zemlar {

QImage DrawParkingMarker();  // 13x27 black and yellow pin with a "P"
QImage DrawStartMarker();    // 41x41 red pointer with a yellow rim, tip at the bottom
QImage DrawFinishMarker();   // 41x41 black and yellow chequered flag on a pole
QImage DrawMiniMapIcon();    // 16x16 map sheet with the shown area marked
QImage DrawSearchIcon();     // 16x16 magnifier

struct TFixedPicture {
    QString FileName;
    std::function<QImage()> Draw;
};

// Every fixed picture with the file name the pages load it by.
const std::vector<TFixedPicture> &FixedPictures();

} // namespace zemlar
