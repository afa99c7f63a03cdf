/*
 * Converts template coordinates to pixels. Base units come from the font's alphabet width and
 * height, and each coordinate goes through mulDiv with divisor 4 across and 8 down.
 */
#include "ui/templates/DialogUnits.h"

#include <QFontMetrics>
#include <cstdlib>

namespace ui {

int mulDiv(int a, int b, int c) {
    // The product is taken in 64 bits so it cannot overflow an int. Half the divisor is added to
    // the magnitude before dividing, and the sign is applied afterwards. Example: mulDiv(-3, 5, 4)
    // gives -((15 + 2) / 4) = -4.
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(c) / 2;
    const long long rounded = (product >= 0) == (c >= 0) ? (std::llabs(product) + half) / std::llabs(c)
                                                         : -((std::llabs(product) + half) / std::llabs(c));
    return static_cast<int>(rounded);
}

// Example: an alphabet 364 px wide gives (364 / 26 + 1) / 2 = (14 + 1) / 2 = 7.
BaseUnits baseUnitsFromMetrics(int alphabetWidth, int height) { return {(alphabetWidth / 26 + 1) / 2, height}; }

BaseUnits baseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return baseUnitsFromMetrics(width, metrics.height());
}

QRect toPixels(const QRect& du, BaseUnits base) {
    const int left = mulDiv(du.x(), base.x, 4);
    const int top = mulDiv(du.y(), base.y, 8);
    const int right = mulDiv(du.x() + du.width(), base.x, 4);
    const int bottom = mulDiv(du.y() + du.height(), base.y, 8);
    return QRect(left, top, right - left, bottom - top);
}

QSize toPixels(const QSize& du, BaseUnits base) {
    return QSize(mulDiv(du.width(), base.x, 4), mulDiv(du.height(), base.y, 8));
}

}  // namespace ui
