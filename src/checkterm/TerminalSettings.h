#pragma once
// Where the terminal keeps what it remembers between runs: the
// application's own settings.
#include <QSettings>

namespace checkterm {

inline QSettings terminalSettings() { return QSettings(QStringLiteral("CodeWriter"), QStringLiteral("CodeWriter")); }

}  // namespace checkterm
