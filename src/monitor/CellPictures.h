#pragma once
// The pictures of the object table's image cells, also used wherever the
// same states are shown (relay states, the connection button).

#include "monitor/ObjectTableModel.h"

#include <QPixmap>

namespace zemlar {

inline constexpr int CellPictureSize = 16;

// 16 × 16: ImageGrey (off or unknown), ImageRed, ImageGreen; a null pixmap
// for any other value.
const QPixmap &CellPicture(int image);

} // namespace zemlar
