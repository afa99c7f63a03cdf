/*
 * Opens the database for writing, takes the exclusive lock and rolls back the journal, closing the
 * descriptor on every path so that an error also releases the lock.
 */
#include "JournalRecovery.h"

#include <fcntl.h>
#include <unistd.h>

#include "FileIo.h"
#include "FileLock.h"
#include "RollbackJournal.h"

namespace jet {

void recoverInterruptedChange(const std::string& path, int lockWaitMs) {
    const int fd = openRegularFile(path, O_RDWR, "无法修改数据库文件 " + path);
    try {
        lockFile(fd, LockKind::Exclusive, lockWaitMs, path);
        rollBack(fd, path);
    } catch (...) {
        ::close(fd);  // closing drops the lock
        throw;
    }
    ::close(fd);
}

}  // namespace jet
