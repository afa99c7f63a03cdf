#pragma once
// The program's images, compiled in from res/.
#include <QIcon>
#include <QPixmap>

namespace ui {

// Icon 128.
QIcon appIcon();
// Bitmap 134 (lamp lit) or 135 (lamp unlit).
QPixmap bitmap(int id);

}  // namespace ui
