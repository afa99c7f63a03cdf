#pragma once
// Dialog units to pixels, the way dialog templates are laid out: a quarter of
// the font's average character width across, an eighth of its height down.
#include <QFont>
#include <QRect>
#include <QSize>

namespace ui {

struct BaseUnits {
    int x = 0;
    int y = 0;
    bool operator==(const BaseUnits&) const = default;
};

// a * b / c, rounded half away from zero.
int mulDiv(int a, int b, int c);

// From the width of "A".."Z" + "a".."z" and the font's height.
BaseUnits baseUnitsFromMetrics(int alphabetWidth, int height);
BaseUnits baseUnitsOf(const QFont& font);

// Edges are converted, not the width and height, so adjacent controls stay adjacent.
QRect toPixels(const QRect& dialogUnits, BaseUnits base);
QSize toPixels(const QSize& dialogUnits, BaseUnits base);

}  // namespace ui
