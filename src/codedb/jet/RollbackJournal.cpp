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
// checksum of the records; the new file length, a checksum of the pages'
// new content, and the database file's identity (device, inode and birth
// time: an inode number alone may be handed to a file made later); then per
// page u32 number + old bytes.
constexpr char kMagic[8] = {'J', 'E', 'T', 'J', 'R', 'N', 'L', '2'};
constexpr size_t kPageSizeAt = 8;
constexpr size_t kOldLengthAt = 12;
constexpr size_t kCountAt = 20;
constexpr size_t kChecksumAt = 24;
constexpr size_t kNewLengthAt = 32;
constexpr size_t kNewChecksumAt = 40;
constexpr size_t kDeviceAt = 48;
constexpr size_t kInodeAt = 56;
constexpr size_t kBirthAt = 64;  // u64 seconds, u64 nanoseconds; 0 where the file system keeps none
constexpr size_t kHeaderSize = 80;
constexpr size_t kRecordHeader = 4;

constexpr uint64_t kChecksumStart = 0xcbf29ce484222325ull;

uint64_t checksum(const uint8_t* data, size_t size, uint64_t h = kChecksumStart) {
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 0x100000001b3ull;  // FNV-1a
    return h;
}

// What a change wrote: the overwritten `pages` and every page from
// `oldLength` on, in a file of `length` bytes.
uint64_t contentChecksum(const uint8_t* file, size_t length, size_t pageSize, const std::vector<uint32_t>& pages,
                         size_t oldLength) {
    uint64_t h = checksum(reinterpret_cast<const uint8_t*>(&length), sizeof length);
    for (uint32_t p : pages)
        if (size_t(p + 1) * pageSize <= length) h = checksum(file + size_t(p) * pageSize, pageSize, h);
    if (length > oldLength) h = checksum(file + oldLength, length - oldLength, h);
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

// Zeroes the header in place: the file and its blocks stay for the next change.
bool emptyHeader(int fd) {
    const uint8_t zeros[kHeaderSize] = {};
    return writeAllAt(fd, zeros, sizeof zeros, 0);
}

// Whether the journal's header is a journal's: an emptied one is zeroed.
bool holdsChange(int fd) {
    char magic[sizeof kMagic] = {};
    return ::pread(fd, magic, sizeof magic, 0) == ssize_t(sizeof magic) && std::memcmp(magic, kMagic, sizeof kMagic) == 0;
}

struct FileIdentity {
    uint64_t device = 0, inode = 0, bornSeconds = 0, bornNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOf(int fd, FileIdentity& id) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return false;
    id.device = (uint64_t(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    id.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) {
        id.bornSeconds = uint64_t(sx.stx_btime.tv_sec);
        id.bornNanoseconds = sx.stx_btime.tv_nsec;
    }
    return true;
}

FileAccessError failure(const std::string& what, const std::string& path, int err) {
    return FileAccessError(what + " " + journalPath(path) + "：" + describeSystemError(err));
}

}  // namespace

std::string journalPath(const std::string& databasePath) { return databasePath + "-journal"; }

bool journalExists(const std::string& databasePath) {
    const int fd = ::open(journalPath(databasePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool holds = holdsChange(fd);
    ::close(fd);
    return holds;
}

void writeJournal(const std::string& databasePath, int databaseFd, const Bytes& old, const Bytes& now, size_t pageSize,
                  const std::vector<uint32_t>& pages) {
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
    put64(journal.data() + kNewLengthAt, now.size());
    put64(journal.data() + kNewChecksumAt, contentChecksum(now.data(), now.size(), pageSize, pages, old.size()));
    struct stat db {};
    FileIdentity id;
    if (::fstat(databaseFd, &db) != 0 || !identityOf(databaseFd, id)) throw failure("无法写入回滚日志", databasePath, errno);
    put64(journal.data() + kDeviceAt, id.device);
    put64(journal.data() + kInodeAt, id.inode);
    put64(journal.data() + kBirthAt, id.bornSeconds);
    put64(journal.data() + kBirthAt + 8, id.bornNanoseconds);
    const std::string path = journalPath(databasePath);
    struct stat st {};
    const bool existed = ::lstat(path.c_str(), &st) == 0;
    // Whoever may write the library must be able to roll it back.
    const mode_t mode = db.st_mode & 0666;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) throw failure("无法写入回滚日志", databasePath, errno);
    // Written over the last one without cutting the file: its blocks are
    // reused, so making it durable flushes data and no file-system metadata.
    if (!writeAllAt(fd, journal.data(), journal.size(), 0) || ::fdatasync(fd) != 0) {
        const int err = errno;
        emptyHeader(fd);
        ::close(fd);
        throw failure("无法写入回滚日志", databasePath, err);
    }
    ::close(fd);
    // A new journal must be findable before the first page changes.
    if (!existed) syncFolder(path);
}

void clearJournal(const std::string& databasePath, bool durably) {
    const std::string path = journalPath(databasePath);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return;
        throw failure("无法清空回滚日志", databasePath, errno);
    }
    const bool ok = emptyHeader(fd) && (!durably || ::fdatasync(fd) == 0);
    const int err = errno;
    ::close(fd);
    if (!ok) throw failure("无法清空回滚日志", databasePath, err);
}

void settleJournal(const std::string& databasePath) {
    const int fd = ::open(journalPath(databasePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    const bool ok = ::fdatasync(fd) == 0;
    const int err = errno;
    ::close(fd);
    if (!ok) throw failure("无法写入回滚日志", databasePath, err);
}

bool rollBack(int fd, const std::string& databasePath) {
    const std::string path = journalPath(databasePath);
    const int jfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (jfd < 0) {
        if (errno == ENOENT) return false;
        throw failure("无法读取回滚日志", databasePath, errno);
    }
    if (!holdsChange(jfd)) {
        ::close(jfd);
        return false;  // emptied after the last change, or cut short before its header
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
                   journal.size() >= kHeaderSize + count * (kRecordHeader + pageSize) &&
                   v.u64(kChecksumAt) == checksum(journal.data() + kHeaderSize, count * (kRecordHeader + pageSize));
    }
    if (!complete) {
        // Cut short while it was written: the database was not touched.
        clearJournal(databasePath);
        return false;
    }
    // A journal of another file (one renamed over this path since), or of a
    // change that reached every page before its journal was emptied: the
    // file stands as it is.
    struct stat db {};
    FileIdentity id;
    if (::fstat(fd, &db) != 0 || !identityOf(fd, id))
        throw failure("无法按回滚日志恢复数据库，日志", databasePath, errno);
    const FileIdentity journalled{v.u64(kDeviceAt), v.u64(kInodeAt), v.u64(kBirthAt), v.u64(kBirthAt + 8)};
    bool stands = !(journalled == id);
    if (!stands && uint64_t(db.st_size) == v.u64(kNewLengthAt)) {
        std::vector<uint32_t> pages;
        for (size_t i = 0; i < count; ++i) pages.push_back(v.u32(kHeaderSize + i * (kRecordHeader + pageSize)));
        const Bytes current = readWholeFile(fd, databasePath);
        stands = current.size() == v.u64(kNewLengthAt) &&
                 contentChecksum(current.data(), current.size(), pageSize, pages, v.u64(kOldLengthAt)) ==
                     v.u64(kNewChecksumAt);
    }
    if (stands) {
        clearJournal(databasePath);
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
