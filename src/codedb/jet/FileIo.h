#pragma once
// Reading a whole file and naming system errors in the user's language.
#include <string>

#include "Bytes.h"

namespace jet {

// A short Chinese reason for an errno value (permission, read-only medium,
// disk full, …).
std::string describeSystemError(int err);

// Reads the open file from offset 0 to its current end. Throws
// FileAccessError naming `path`; the descriptor stays open.
Bytes readWholeFile(int fd, const std::string& path);

}  // namespace jet
