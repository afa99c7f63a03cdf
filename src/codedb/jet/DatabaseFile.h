#pragma once
// A database file opened for writing: an exclusive lock held for the whole
// read-change-write, the bytes as they are under that lock, and a commit
// that writes changed pages in an order that keeps the file readable, with
// old or new content, at every instant.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bytes.h"
#include "FileLock.h"
#include "MutableFile.h"

namespace jet {

class DatabaseFile {
public:
    // Opens read-write and waits for the exclusive lock, at most `lockWaitMs`
    // (FileBusyError past it); rolls back a change a stopped writer left
    // half done. Throws FileAccessError with the reason (read-only file or
    // file system, missing file, no permission).
    explicit DatabaseFile(const std::string& path, int lockWaitMs = kDefaultLockWaitMs);
    ~DatabaseFile();
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // The file's content as read under the lock.
    MutableFile& content() { return *content_; }
    const MutableFile& content() const { return *content_; }
    const std::string& path() const { return path_; }

    // Writes every page that differs from what was read: first new pages
    // and pages nothing reads before the switch, then `switchPages` in the
    // given order, each made durable before the next (the last, when it is
    // the row count written after the rows, needs no barrier before it
    // unless `barrierBeforeLast`); durable when it returns. On failure
    // (disk full, I/O error) the file is restored to what it was and a
    // FileAccessError is thrown. Afterwards the written state is the new
    // baseline for a further commit.
    void commit(const std::vector<uint32_t>& switchPages, bool barrierBeforeLast = false);
    // Writes every page that differs from what was read, as one change:
    // the old pages go to a rollback journal first (see RollbackJournal.h),
    // so pages that must change together (rows, index pages, the table
    // definition) are all old or all new after a crash at any instant.
    // Failures as for commit().
    void commitAtomically();
    // The file as it was read (or last committed).
    PageFile baseline() const { return PageFile::view(baseline_.data(), baseline_.size()); }
    // Forgets the changes made in memory since then.
    void discardChanges() { *content_ = MutableFile(baseline_); }
    // True when the last failed commit could not put the old pages back.
    bool restoreFailed() const { return restoreFailed_; }

private:
    void writePage(uint32_t page);
    void restoreAfter(int err);
    void sync();
    std::string path_;
    int fd_ = -1;
    std::unique_ptr<MutableFile> content_;
    Bytes baseline_;
    bool restoreFailed_ = false;
};

}  // namespace jet
