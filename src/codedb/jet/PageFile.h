#pragma once
// The file as an array of pages. Below it are bytes; above it, records.
#include <cstdint>
#include <string>

#include "Bytes.h"
#include "FileHeader.h"
#include "JetFormat.h"

namespace jet {

class PageFile {
public:
    // Reads the whole file; throws FileAccessError / CorruptFileError.
    static PageFile open(const std::string& path);
    // Over bytes already in memory (tests, fuzzing).
    static PageFile fromBytes(Bytes bytes);

    const JetFormat& format() const { return *format_; }
    const FileHeader& header() const { return header_; }
    uint32_t pageCount() const { return pageCount_; }

    // Throws CorruptFileError for a page past the end of the file.
    ByteView page(uint32_t number) const;
    // A page that must carry the given type byte.
    ByteView pageOfType(uint32_t number, uint8_t type, const char* what) const;

    const Bytes& bytes() const { return bytes_; }

private:
    explicit PageFile(Bytes bytes);
    Bytes bytes_;
    FileHeader header_;
    const JetFormat* format_ = nullptr;
    uint32_t pageCount_ = 0;
};

}  // namespace jet
