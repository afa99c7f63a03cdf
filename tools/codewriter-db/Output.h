#pragma once
// Output whose every write is checked: a failure (disk full, a closed pipe,
// /dev/full) is a ToolError, never a silent success.
#include <QByteArray>
#include <QString>

namespace tools {

// Writes all of `bytes` to standard output.
void writeStandardOutput(const QByteArray& bytes);
// Closes standard output, reporting what the last write left unsaid.
void closeStandardOutput();
// Best effort: a message about a failure has nowhere else to go.
void writeStandardError(const QString& line);

// Writes `bytes` as the whole content of `path`; "-" is standard output.
// A regular file is replaced at once when everything is written and never
// left half-written: on a failure the old file (or no file) stays. A device
// or pipe (/dev/stdout, /dev/null, a FIFO) is written directly.
void writeOutputFile(const QString& path, const QByteArray& bytes);

}  // namespace tools
