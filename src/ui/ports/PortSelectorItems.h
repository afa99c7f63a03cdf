#pragma once
// A port selector's items following ports that come and go. An item is the
// port name, alone or followed by "(description)".
#include <QString>

class QComboBox;

namespace ui {

// The item that names `portName`, or -1.
int portItemIndex(const QComboBox* selector, const QString& portName);

// Adds `item` at the end unless the selector already names its port. The
// selection stays as it was, no selection included.
void addPortItem(QComboBox* selector, const QString& item);

// Removes the item naming `portName`, if any. The selection stays on its
// item; removing the selected one is the caller's decision.
void removePortItem(QComboBox* selector, const QString& portName);

}  // namespace ui
