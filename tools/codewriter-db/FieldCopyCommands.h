#pragma once
// pull and push: a team library taken into a library file for work without
// the network, and the file's changes brought back.
#include <QStringList>

namespace tools {

// pull URL FILE: exit 0, or throws ToolError / CodeLibraryError.
int pullFieldCopy(const QStringList& args, bool replace, bool discardChanges, int lockWaitMs);
// push FILE URL: exit 0 when every change went, 1 when some were refused
// as conflicts or the push stopped early.
int pushFieldCopy(const QStringList& args, bool allNew, int lockWaitMs);

}  // namespace tools
