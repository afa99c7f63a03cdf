/*
 * Draws a fixed 10-by-10 lamp from the lamp picture; setLit stores the state and schedules a
 * repaint.
 */
#include "ui/ports/PortLamp.h"

#include <QPainter>

#include "ui/templates/Images.h"

namespace ui {

PortLamp::PortLamp(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("portLamp"));
    setFixedSize(10, 10);
    setFocusPolicy(Qt::NoFocus);
}

void PortLamp::setLit(bool lit) {
    lit_ = lit;
    update();
}

void PortLamp::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode copies the picture's pixels, alpha included, instead of blending them over the
    // background.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(QPoint(0, 0), ui::lampPicture(lit_), QRect(0, 0, 10, 10));
}

}  // namespace ui
