/*
 * Loads a database file into memory and exposes it as an array of fixed-size pages, with the
 * format chosen from the header's version. open reads the file under a shared lock. If it finds a
 * journal left by a stopped writer, it drops the lock, rolls the change back under the exclusive
 * lock, and reads once more. A PageFile either shares ownership of its bytes or, through view,
 * points at bytes owned elsewhere. The constructor rejects files that are not whole pages or that
 * have fewer than three pages.
 */
#include "PageFile.h"

#include "FileLock.h"
#include "FileIo.h"
#include "JournalRecovery.h"
#include "RollbackJournal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

void requireWholePages(size_t size, const JetFormat& format) {
    // With 4096-byte pages, a 10,000-byte file has torn = 1808, so the message reports that page 2
    // lacks 2288 bytes.
    const size_t torn = size % format.pageSize;
    if (torn == 0) return;
    throw CorruptFileError("文件长度 " + std::to_string(size) + " 字节不是页大小 " + std::to_string(format.pageSize) +
                           " 的整数倍，第 " + std::to_string(size / format.pageSize) + " 页缺少 " +
                           std::to_string(format.pageSize - torn) + " 字节，文件不完整");
}

PageFile PageFile::open(const std::string& path, int lockWaitMs) {
    // The second pass only follows a rollback; a journal still found then is an error instead of
    // another loop.
    for (int attempt = 0;; ++attempt) {
        const int fd = openRegularFile(path, O_RDONLY, "无法打开数据库文件 " + path);
        // Writers hold an exclusive lock while they change pages.
        Bytes bytes;
        bool halfWritten = false;
        try {
            SharedReadLock lock(fd, lockWaitMs, path);
            // With the lock ours, a journal is one a stopped writer left.
            halfWritten = journalExists(path);
            // The bytes are read only while the shared lock is held, so a writer cannot change
            // them mid-read.
            if (!halfWritten) bytes = readWholeFile(fd, path);
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
        // The lock and descriptor are already released here, because recovery opens the file again
        // and needs the exclusive lock.
        if (!halfWritten) return fromBytes(std::move(bytes));
        if (attempt > 0) throw FileAccessError("数据库文件 " + path + " 的回滚日志无法处理");
        try {
            // FileBusyError passes through unchanged, so callers can still tell a busy file apart.
            // Other access failures are rewrapped to say the last change was interrupted and write
            // permission is needed to restore the file.
            recoverInterruptedChange(path, lockWaitMs);
        } catch (const FileBusyError&) {
            throw;
        } catch (const FileAccessError& e) {
            throw FileAccessError("数据库文件 " + path + " 上次修改时被中断，需要可写权限才能恢复到修改前的内容（" +
                                  e.what() + "）");
        }
    }
}

PageFile PageFile::fromBytes(Bytes bytes) {
    // The data pointer comes from the shared buffer, so copies of the PageFile share one buffer,
    // which lives as long as any of them.
    auto storage = std::make_shared<const Bytes>(std::move(bytes));
    const uint8_t* data = storage->data();
    const size_t size = storage->size();
    return PageFile(std::move(storage), data, size);
}

// Without an owner, the caller keeps the bytes alive and unchanged.
PageFile PageFile::view(const uint8_t* data, size_t size) { return PageFile(nullptr, data, size); }

PageFile::PageFile(std::shared_ptr<const Bytes> storage, const uint8_t* data, size_t size)
    : storage_(std::move(storage)), data_(data), size_(size) {
    header_ = parseFileHeader(ByteView(data_, size_));
    format_ = &JetFormat::of(header_.version);
    // A partial last page is a file cut short: what it held is gone.
    requireWholePages(size_, *format_);
    const size_t count = size_ / format_->pageSize;
    if (count < 3) throw CorruptFileError("文件太短，缺少系统表（只有 " + std::to_string(count) + " 页）");
    // Counts above UINT32_MAX >> 8, that is 16,777,215 pages, are refused.
    if (count > UINT32_MAX >> 8) throw UnsupportedError("文件太大");
    pageCount_ = uint32_t(count);
}

ByteView PageFile::page(uint32_t number) const {
    if (number >= pageCount_)
        throw CorruptFileError("引用了文件末尾之后的第 " + std::to_string(number) + " 页（文件只有 " +
                               std::to_string(pageCount_) + " 页）");
    return ByteView(data_ + size_t(number) * format_->pageSize, format_->pageSize);
}

ByteView PageFile::pageOfType(uint32_t number, uint8_t type, const char* what) const {
    if (number >= pageCount_)
        throw CorruptFileError(std::string(what) + "第 " + std::to_string(number) + " 页在文件末尾之后（文件只有 " +
                               std::to_string(pageCount_) + " 页），文件不完整");
    ByteView p = page(number);
    if (p.u8(0) != type)
        throw CorruptFileError("第 " + std::to_string(number) + " 页应为" + what + "，但页类型为 " +
                               std::to_string(p.u8(0)));
    return p;
}

FileHeader PageFile::readHeader(const std::string& path) {
    const int fd = openRegularFile(path, O_RDONLY, "无法打开数据库文件 " + path);
    struct stat st {};
    ::fstat(fd, &st);
    // Only one page's worth is read; head is then cut to what was actually read, so parsing sees
    // no zero padding.
    Bytes head(kJet4.pageSize);  // the larger page size: enough for either header
    ssize_t got = 0;
    while (got < ssize_t(head.size())) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - size_t(got), got);
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error stops reading, and whatever arrived so far is parsed.
        if (n <= 0) break;
        got += n;
    }
    ::close(fd);
    head.resize(size_t(got));
    const FileHeader header = parseFileHeader(ByteView(head.data(), head.size()));
    const JetFormat& format = JetFormat::of(header.version);
    // The size checks use the length from fstat, because only the first page was read.
    requireWholePages(size_t(st.st_size), format);
    if (size_t(st.st_size) / format.pageSize < 3) throw CorruptFileError("文件太短，缺少系统表");
    return header;
}

}  // namespace jet
