#pragma once
// Locks on a database file between programs: readers share, a writer holds
// it alone. Waiting is bounded, so another program holding the file makes a
// clear refusal instead of a program that hangs.
#include <string>

#include "JetError.h"

namespace jet {

// How long a reader or writer waits for another program's lock by default.
inline constexpr int kDefaultLockWaitMs = 5000;

// Another program held the file longer than we were willing to wait.
class FileBusyError : public FileAccessError {
public:
    using FileAccessError::FileAccessError;
};

enum class LockKind { Shared, Exclusive };

// Takes the lock on `fd`, waiting at most `waitMs`. Throws FileBusyError
// (naming `path`) when the wait runs out, FileAccessError on other failures.
void lockFile(int fd, LockKind kind, int waitMs, const std::string& path);

// Shared lock for readers while they read the whole file; waits at most
// `waitMs` for a writer (FileBusyError past it).
class SharedReadLock {
public:
    SharedReadLock(int fd, int waitMs, const std::string& path);
    ~SharedReadLock();

private:
    int fd_;
};

}  // namespace jet
