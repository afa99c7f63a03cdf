#pragma once
// The file as an array of pages. Below it are bytes; above it, records.
#include <cstdint>
#include <memory>
#include <string>

#include "Bytes.h"
#include "FileHeader.h"
#include "FileLock.h"
#include "JetFormat.h"

namespace jet {

// Throws CorruptFileError unless `size` is a whole number of pages.
void requireWholePages(size_t size, const JetFormat& format);

class PageFile {
public:
    // Reads the whole file; throws FileAccessError / CorruptFileError.
    static PageFile open(const std::string& path, int lockWaitMs = kDefaultLockWaitMs);
    // Over bytes already in memory (tests, fuzzing).
    static PageFile fromBytes(Bytes bytes);
    // Reads and checks only the header page, without the rest of the file:
    // whether the file is a Jet database at all. Throws as open() does.
    static FileHeader readHeader(const std::string& path);
    // Over bytes owned elsewhere, without a copy; they must outlive the
    // PageFile and stay unchanged while it is used.
    static PageFile view(const uint8_t* data, size_t size);

    const JetFormat& format() const { return *format_; }
    const FileHeader& header() const { return header_; }
    uint32_t pageCount() const { return pageCount_; }

    // Throws CorruptFileError for a page past the end of the file.
    ByteView page(uint32_t number) const;
    // A page that must carry the given type byte.
    ByteView pageOfType(uint32_t number, uint8_t type, const char* what) const;

    ByteView bytes() const { return ByteView(data_, size_); }

private:
    PageFile(std::shared_ptr<const Bytes> storage, const uint8_t* data, size_t size);
    std::shared_ptr<const Bytes> storage_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    FileHeader header_;
    const JetFormat* format_ = nullptr;
    uint32_t pageCount_ = 0;
};

}  // namespace jet
