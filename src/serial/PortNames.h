#pragma once
// Ports are named, not numbered: a selector item "name(description)" opens
// the port called `name`, whatever digits it holds.
#include <QString>

namespace serial {

// The text before the first "(", without surrounding blanks. Bare names
// (the code check terminal's items) come back whole. Empty for no selection.
QString portNameFromItem(const QString& item);

// A name the serial control accepts: not empty, no blanks at either end, no
// parentheses (they delimit the selector's description) and no control
// characters.
bool isValidPortName(const QString& name);

// Where a name lives: paths as given, bare names under /dev, the way
// QSerialPort resolves them.
QString devicePathForName(const QString& name);

}  // namespace serial
