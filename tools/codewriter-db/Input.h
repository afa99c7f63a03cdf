#pragma once
// Reading a whole input file ("-" is standard input) with the cause of a
// failure in Chinese.
#include <QByteArray>
#include <QString>

namespace tools {

// Throws ToolError naming `what` and the path when the file cannot be read
// or holds more than `limit` bytes (/dev/zero would never end).
QByteArray readInputFile(const QString& path, const QString& what, qint64 limit);

}  // namespace tools
