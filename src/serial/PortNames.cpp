/*
 * String rules for port names: taking a name out of a selector item, checking a name, and mapping
 * a name to its device path.
 */
#include "PortNames.h"

namespace serial {

QString portNameFromItem(const QString& item) {
    const qsizetype paren = item.indexOf(QLatin1Char('('));
    return (paren < 0 ? item : item.left(paren)).trimmed();
}

bool isValidPortName(const QString& name) {
    if (name.isEmpty() || name != name.trimmed())
        return false;
    for (QChar c : name)
        if (c == QLatin1Char('(') || c == QLatin1Char(')') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Example: ttyUSB0 becomes /dev/ttyUSB0, while /dev/ttyS0 and ./vport stay as given.
QString devicePathForName(const QString& name) {
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1String("./")) ||
        name.startsWith(QLatin1String("../")))
        return name;
    return QStringLiteral("/dev/") + name;
}

}  // namespace serial
