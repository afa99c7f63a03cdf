/*
 * Holds a whole database file as one byte buffer that callers edit in place through page and row
 * pointers, and grow by appending pages; saveAtomically writes files out by replacing them whole.
 * The format is fixed at construction from the header's version, and the buffer must stay a whole
 * number of pages. Pointers from page() and row() point into the buffer, so an appendPage that
 * reallocates it leaves them dangling.
 */
#include "MutableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DataPage.h"
#include "FileIo.h"
#include "PageFile.h"

namespace jet {
namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    // A path without a slash lies in the working folder, and one whose only slash leads lies in
    // the root: "a.mdb" gives ".", "/a.mdb" gives "/" and "d/a.mdb" gives "d".
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

MutableFile::MutableFile(Bytes bytes) : bytes_(std::move(bytes)) {
    format_ = &JetFormat::of(parseFileHeader(ByteView(bytes_)).version);
    requireWholePages(bytes_.size(), *format_);
}

uint8_t* MutableFile::page(uint32_t number) {
    if (number >= pageCount()) throw CorruptFileError("引用了不存在的第 " + std::to_string(number) + " 页");
    return bytes_.data() + size_t(number) * format_->pageSize;
}

uint32_t MutableFile::appendPage(const Bytes& page) {
    const uint32_t number = pageCount();
    // Page numbers stay below 2^24: once the file holds 16,777,216 pages, no more are added.
    if (number >= (1u << 24)) throw JetError("数据库文件已达到最大页数");
    bytes_.insert(bytes_.end(), page.begin(), page.end());
    // A short page is padded with zeros and a long one is cut to the page size, so the buffer
    // stays whole pages.
    bytes_.resize(size_t(number + 1) * format_->pageSize, 0);
    return number;
}

uint8_t* MutableFile::row(RowPointer where, size_t* length) {
    uint8_t* p = page(where.page);
    DataPage dp(ByteView(p, format_->pageSize), *format_);
    // A row pointer is valid only on a data page and only below that page's slot count.
    if (p[0] != page_type::Data || where.slot >= dp.slotCount())
        throw CorruptFileError("行指针指向第 " + std::to_string(where.page) + " 页不存在的行");
    const Slot s = dp.slot(uint16_t(where.slot));
    // A deleted slot has no bounds worth trusting; nothing is written there.
    if (s.deleted())
        throw CorruptFileError("行指针指向第 " + std::to_string(where.page) + " 页已删除的第 " +
                               std::to_string(where.slot) + " 行");
    *length = s.length();
    return p + s.start;
}

void saveAtomically(const std::string& path, const Bytes& bytes, bool mustNotExist) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && mustNotExist) throw FileAccessError("无法创建 " + path + "：文件已存在");
    // The process id keeps two processes saving the same path from sharing a temporary name;
    // O_EXCL below fails if the name is already taken.
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    // A replaced file keeps its permission bits, and a new one gets 0644, less the umask.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? (st.st_mode & 07777) : 0644);
    if (fd < 0) throw FileAccessError("无法写入 " + path + "：" + describeSystemError(errno));
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw FileAccessError("无法写入 " + path + "：" + describeSystemError(err));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 makes no progress, so it is reported as ENOSPC instead of looping
        // forever.
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += size_t(n);
    }
    // The bytes must reach disk before rename or link makes them visible under the path; otherwise
    // a crash could leave the name over incomplete data.
    if (::fsync(fd) != 0) fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw FileAccessError("无法写入 " + path + "：" + describeSystemError(err));
    }
    if (mustNotExist) {
        // link() fails instead of replacing a file created meanwhile.
        if (::link(temp.c_str(), path.c_str()) != 0) {
            const int err = errno;
            ::unlink(temp.c_str());
            throw FileAccessError("无法创建 " + path + "：" + describeSystemError(err));
        }
        ::unlink(temp.c_str());
    } else if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw FileAccessError("无法写入 " + path + "：" + describeSystemError(err));
    }
    // Syncing the folder makes the new directory entry durable. If the folder cannot be opened,
    // this step is skipped, since the file is already in place.
    const int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace jet
