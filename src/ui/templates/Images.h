#pragma once
// The program's images, compiled in from res/.
#include <QIcon>
#include <QPixmap>

namespace ui {

QIcon appIcon();
// The port lamp's picture, lit (red) or unlit (grey); the lamp is its
// top-left 10 by 10 corner.
QPixmap lampPicture(bool lit);

}  // namespace ui
