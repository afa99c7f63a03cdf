#include "RollbackJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileIo.h"
#include "JetError.h"

namespace jet {
namespace {

// Layout: magic, u32 page size, u64 old file length, u32 page count, u64
// checksum of everything after the header; then per page u32 number + bytes.
constexpr char kMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kPageSizeAt = 8;
constexpr size_t kOldLengthAt = 12;
constexpr size_t kCountAt = 20;
constexpr size_t kChecksumAt = 24;
constexpr size_t kHeaderSize = 32;
constexpr size_t kRecordHeader = 4;

uint64_t checksum(const uint8_t* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

void syncFolder(const std::string& path) {
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

FileAccessError failure(const std::string& what, const std::string& path, int err) {
    return FileAccessError(what + " " + journalPath(path) + "：" + describeSystemError(err));
}

}  // namespace

std::string journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

bool journalExists(const std::string& databasePath) {
    struct stat st {};
    return ::lstat(journalPath(databasePath).c_str(), &st) == 0 && st.st_size > 0;
}

void writeJournal(const std::string& databasePath, const Bytes& old, size_t pageSize, const std::vector<uint32_t>& pages) {
    Bytes journal(kHeaderSize);
    journal.reserve(kHeaderSize + pages.size() * (kRecordHeader + pageSize));
    for (uint32_t p : pages) {
        append32(journal, p);
        journal.insert(journal.end(), old.begin() + long(size_t(p) * pageSize), old.begin() + long(size_t(p + 1) * pageSize));
    }
    std::memcpy(journal.data(), kMagic, sizeof kMagic);
    put32(journal.data() + kPageSizeAt, uint32_t(pageSize));
    put64(journal.data() + kOldLengthAt, old.size());
    put32(journal.data() + kCountAt, uint32_t(pages.size()));
    put64(journal.data() + kChecksumAt, checksum(journal.data() + kHeaderSize, journal.size() - kHeaderSize));
    const std::string path = journalPath(databasePath);
    struct stat st {}, db {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    // Whoever may write the library must be able to roll it back.
    const mode_t mode = ::stat(databasePath.c_str(), &db) == 0 ? (db.st_mode & 0666) : 0644;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) throw failure("无法写入回滚日志", databasePath, errno);
    if (!writeAllAt(fd, journal.data(), journal.size(), 0) || ::ftruncate(fd, off_t(journal.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int err = errno;
        ::ftruncate(fd, 0);
        ::close(fd);
        throw failure("无法写入回滚日志", databasePath, err);
    }
    ::close(fd);
    // A new journal must be findable before the first page changes.
    if (!existed) syncFolder(path);
}

void clearJournal(const std::string& databasePath) {
    const std::string path = journalPath(databasePath);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return;
        throw failure("无法清空回滚日志", databasePath, errno);
    }
    const bool ok = ::ftruncate(fd, 0) == 0 && ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) throw failure("无法清空回滚日志", databasePath, err);
}

bool rollBack(int fd, const std::string& databasePath) {
    const std::string path = journalPath(databasePath);
    const int jfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (jfd < 0) {
        if (errno == ENOENT) return false;
        throw failure("无法读取回滚日志", databasePath, errno);
    }
    Bytes journal;
    try {
        journal = readWholeFile(jfd, path);
    } catch (...) {
        ::close(jfd);
        throw;
    }
    ::close(jfd);
    const ByteView v(journal);
    bool complete = journal.size() >= kHeaderSize && std::memcmp(journal.data(), kMagic, sizeof kMagic) == 0;
    size_t pageSize = 0, count = 0;
    if (complete) {
        pageSize = v.u32(kPageSizeAt);
        count = v.u32(kCountAt);
        complete = (pageSize == 2048 || pageSize == 4096) &&
                   journal.size() == kHeaderSize + count * (kRecordHeader + pageSize) &&
                   v.u64(kChecksumAt) == checksum(journal.data() + kHeaderSize, journal.size() - kHeaderSize);
    }
    if (!complete) {
        // Empty, or cut short while it was written: the database was not touched.
        if (!journal.empty()) clearJournal(databasePath);
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const size_t at = kHeaderSize + i * (kRecordHeader + pageSize);
        const uint32_t page = v.u32(at);
        if (!writeAllAt(fd, journal.data() + at + kRecordHeader, pageSize, off_t(size_t(page) * pageSize)))
            throw failure("无法按回滚日志恢复数据库，日志", databasePath, errno);
    }
    if (::ftruncate(fd, off_t(v.u64(kOldLengthAt))) != 0 || ::fdatasync(fd) != 0)
        throw failure("无法按回滚日志恢复数据库，日志", databasePath, errno);
    clearJournal(databasePath);
    return true;
}

}  // namespace jet
