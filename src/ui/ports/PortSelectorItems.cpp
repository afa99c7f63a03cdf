/*
 * Compares items by the name serial::portNameFromItem takes from their text, not by the whole
 * text, and the first matching item wins. Adding keeps the selection untouched, and removal leaves
 * the selection to QComboBox's own index handling.
 */
#include "ui/ports/PortSelectorItems.h"

#include <QComboBox>

#include "serial/PortNames.h"

namespace ui {

int portItemIndex(const QComboBox* selector, const QString& portName) {
    for (int i = 0; i < selector->count(); ++i)
        if (serial::portNameFromItem(selector->itemText(i)) == portName)
            return i;
    return -1;
}

void addPortItem(QComboBox* selector, const QString& item) {
    if (portItemIndex(selector, serial::portNameFromItem(item)) >= 0)
        return;
    // The saved index may be -1, and restoring it keeps an unselected selector unselected.
    const int selected = selector->currentIndex();
    selector->addItem(item);
    // An empty selector selects its first item by itself.
    if (selector->currentIndex() != selected)
        selector->setCurrentIndex(selected);
}

void removePortItem(QComboBox* selector, const QString& portName) {
    const int index = portItemIndex(selector, portName);
    // Removing an item before the current one shifts the index, but QComboBox keeps the same entry
    // current.
    if (index >= 0)
        selector->removeItem(index);
}

}  // namespace ui
