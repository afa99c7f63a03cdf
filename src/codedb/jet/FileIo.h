#pragma once
// Reading a whole file and naming system errors in the user's language.
#include <string>
#include <sys/types.h>

#include "Bytes.h"

namespace jet {

// A short Chinese reason for an errno value (permission, read-only medium,
// disk full, …).
std::string describeSystemError(int err);

// Why a file of this kind (st_mode) cannot be a library: a folder, a named
// pipe, a device or a socket is refused before anything waits on it.
std::string notRegularFile(mode_t mode);

// Opens `path` (after symlinks) with `flags` without waiting on a pipe or a
// device, and refuses anything but a regular file. Throws FileAccessError
// starting with `failure`; returns the descriptor.
int openRegularFile(const std::string& path, int flags, const std::string& failure);

// Writes all `size` bytes at offset `at`, through short writes and
// interruptions. False with errno set (ENOSPC for a write that took nothing).
bool writeAllAt(int fd, const uint8_t* data, size_t size, off_t at);

// Reads the open file from offset 0 to its current end. Throws
// FileAccessError naming `path`; the descriptor stays open.
Bytes readWholeFile(int fd, const std::string& path);

}  // namespace jet
