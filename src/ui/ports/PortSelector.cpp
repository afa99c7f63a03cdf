/*
 * A combo box that keeps its full item texts and changes only how they are painted and how wide
 * the popup opens. paintEvent draws the box from a normal style option, then draws the label again
 * with the middle-elided text. showPopup sets the view's minimum width just before opening. The
 * tooltip tracks the current text through a signal, so it is cleared when nothing is selected.
 */
#include "ui/ports/PortSelector.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace ui {

PortSelector::PortSelector(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

// The usable width is the style's edit-field rectangle less one pixel on each side.
int PortSelector::textWidth() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label is drawn a pixel in from each side of the edit field.
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width() - 2;
}

QString PortSelector::shownText() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, textWidth());
}

int PortSelector::popupWidth() const {
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fontMetrics().horizontalAdvance(itemText(i)));
    // An entry takes the room a closed box would give that text.
    QStyleOptionComboBox option;
    initStyleOption(&option);
    int width = style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, 0), this).width();
    // The scroll bar's width is added only when there are more entries than maxVisibleItems, since
    // only then does the list scroll.
    if (count() > maxVisibleItems())
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view()->verticalScrollBar());
    return qMax(width, this->width());
}

void PortSelector::showPopup() {
    view()->setMinimumWidth(popupWidth());
    QComboBox::showPopup();
}

void PortSelector::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Box and arrow come from the unmodified option; only the label pass gets the elided text.
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

}  // namespace ui
