#pragma once
// Recovery for readers: a reader that finds a journal left by a stopped
// writer takes the writer's lock and puts the old pages back, without
// opening the file for changes.
#include <string>

namespace jet {

// Opens `path` for writing under the exclusive lock (waiting at most
// `lockWaitMs`) and rolls back what its journal holds. Throws FileBusyError
// or FileAccessError when it cannot.
void recoverInterruptedChange(const std::string& path, int lockWaitMs);

}  // namespace jet
