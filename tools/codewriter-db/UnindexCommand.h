#pragma once
// unindex FILE NEW: a changeable copy of a library whose indexes the
// program cannot keep in step (see jet/ChangeableCopy.h).
#include <QStringList>

namespace tools {

// Exit 0, or throws ToolError / UsageError.
int writeUnindexedCopy(const QStringList& args, int lockWaitMs);

}  // namespace tools
