#include "DatabaseFile.h"

#include "FileIo.h"
#include "RollbackJournal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {
namespace {

bool replacedMeanwhile(int fd, const std::string& path) {
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0) return false;
    return held.st_dev != now.st_dev || held.st_ino != now.st_ino;
}

}  // namespace

DatabaseFile::DatabaseFile(const std::string& path, int lockWaitMs) : path_(path) {
    for (;;) {
        fd_ = openRegularFile(path, O_RDWR, "无法修改数据库文件 " + path);
        try {
            lockFile(fd_, LockKind::Exclusive, lockWaitMs, path);
        } catch (...) {
            ::close(fd_);
            throw;
        }
        // A file renamed over this one while we waited (a fresh pull) is
        // the library now; the old one's lock guards nothing.
        if (!replacedMeanwhile(fd_, path)) break;
        ::close(fd_);
    }
    // Read under the lock: never change a picture older than the file. A
    // file cut short is refused here, before anything is written.
    try {
        rollBack(fd_, path_);
        baseline_ = readWholeFile(fd_, path);
        content_ = std::make_unique<MutableFile>(baseline_);
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

DatabaseFile::~DatabaseFile() {
    if (fd_ >= 0) ::close(fd_);  // closing drops the lock
}

void DatabaseFile::writePage(uint32_t page) {
    const size_t ps = content_->format().pageSize;
    const off_t at = off_t(size_t(page) * ps);
    if (!writeAllAt(fd_, content_->bytes().data() + at, ps, at)) throw errno;
}

void DatabaseFile::sync() {
    if (::fdatasync(fd_) != 0) throw errno;
}

void DatabaseFile::commit(const std::vector<uint32_t>& switchPages, bool barrierBeforeLast) {
    restoreFailed_ = false;
    const size_t ps = content_->format().pageSize;
    const Bytes& now = content_->bytes();
    const uint32_t oldCount = uint32_t(baseline_.size() / ps);
    const uint32_t newCount = uint32_t(now.size() / ps);
    const std::set<uint32_t> switching(switchPages.begin(), switchPages.end());
    std::vector<uint32_t> first;
    for (uint32_t p = 0; p < newCount; ++p) {
        if (switching.count(p)) continue;
        if (p >= oldCount || std::memcmp(now.data() + size_t(p) * ps, baseline_.data() + size_t(p) * ps, ps) != 0)
            first.push_back(p);
    }
    // New pages first (they extend the file), then the others in page order.
    std::stable_partition(first.begin(), first.end(), [&](uint32_t p) { return p >= oldCount; });
    if (!first.empty() || !switchPages.empty()) settleJournal(path_);
    try {
        for (uint32_t p : first) writePage(p);
        // What the switch pages point at must be on disk before they are.
        if (!first.empty()) sync();
        bool pending = false;
        for (size_t i = 0; i < switchPages.size(); ++i) {
            const uint32_t p = switchPages[i];
            if (p < oldCount && std::memcmp(now.data() + size_t(p) * ps, baseline_.data() + size_t(p) * ps, ps) == 0)
                continue;
            // Switch pages land in order; the last one (the row count) needs no barrier before it.
            if (pending && (barrierBeforeLast || i + 1 < switchPages.size())) sync();
            writePage(p);
            pending = true;
        }
        if (pending) sync();
    } catch (int err) {
        restoreAfter(err);
    }
    baseline_ = now;
}

void DatabaseFile::commitAtomically() {
    restoreFailed_ = false;
    const size_t ps = content_->format().pageSize;
    const Bytes& now = content_->bytes();
    const uint32_t oldCount = uint32_t(baseline_.size() / ps);
    const uint32_t newCount = uint32_t(now.size() / ps);
    std::vector<uint32_t> overwritten, added;
    for (uint32_t p = 0; p < newCount; ++p) {
        if (p >= oldCount) added.push_back(p);
        else if (std::memcmp(now.data() + size_t(p) * ps, baseline_.data() + size_t(p) * ps, ps) != 0)
            overwritten.push_back(p);
    }
    if (overwritten.empty() && added.empty()) return;
    writeJournal(path_, fd_, baseline_, now, ps, overwritten);
    try {
        for (uint32_t p : added) writePage(p);
        for (uint32_t p : overwritten) writePage(p);
        sync();
    } catch (int err) {
        restoreAfter(err);
    }
    // The pages are durable: the journal need not be emptied durably (see
    // clearJournal), which saves a third wait for the disk.
    clearJournal(path_, false);
    baseline_ = now;
}

void DatabaseFile::restoreAfter(int err) {
    {
        const size_t ps = content_->format().pageSize;
        const uint32_t oldCount = uint32_t(baseline_.size() / ps);
        const uint32_t newCount = uint32_t(content_->bytes().size() / ps);
        // Put back what was there, so a failed write changes nothing.
        bool restored = true;
        for (uint32_t p = 0; p < std::min(oldCount, newCount); ++p)
            restored &= writeAllAt(fd_, baseline_.data() + size_t(p) * ps, ps, off_t(size_t(p) * ps));
        restored &= ::ftruncate(fd_, off_t(baseline_.size())) == 0 && ::fdatasync(fd_) == 0;
        restoreFailed_ = !restored;
        *content_ = MutableFile(baseline_);
        // A journal left behind puts the old pages back on the next open.
        if (restored && journalExists(path_)) clearJournal(path_);
        throw FileAccessError("无法写入数据库文件 " + path_ + "：" + describeSystemError(err) +
                              (restored ? "，文件没有改变" : "，原内容也未能全部写回，请用备份恢复该文件"));
    }
}

}  // namespace jet
