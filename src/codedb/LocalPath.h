#pragma once
// File names are bytes. A name that is not UTF-8 (a GBK name from an
// archive unpacked here) must reach the system calls unchanged, yet travel
// through QString like any other. Each byte that is no part of a UTF-8
// sequence is kept as the lone surrogate U+DC80 + (byte − 0x80), which no
// real text holds, and turned back into that byte on the way out.
#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace codedb {

// Bytes from argv, the system or the engine's messages, as text.
QString fromLocalBytes(std::string_view bytes);
// The bytes a path or message stands for, for the system calls.
QByteArray localBytes(const QString& text);
inline std::string localPath(const QString& path) { return localBytes(path).toStdString(); }
// For the user: each kept byte shown as \xNN, everything else as it is.
QString shownText(const QString& text);

}  // namespace codedb
