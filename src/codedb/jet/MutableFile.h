#pragma once
// A database file held in memory for editing; saved whole, atomically.
#include <cstdint>
#include <string>

#include "Bytes.h"
#include "JetFormat.h"
#include "PageFile.h"

namespace jet {

class MutableFile {
public:
    explicit MutableFile(Bytes bytes);

    const JetFormat& format() const { return *format_; }
    uint32_t pageCount() const { return uint32_t(bytes_.size() / format_->pageSize); }
    uint8_t* page(uint32_t number);
    const uint8_t* page(uint32_t number) const { return const_cast<MutableFile*>(this)->page(number); }
    // Appends a page (a whole page of bytes) and returns its number.
    uint32_t appendPage(const Bytes& page);
    // Mutable bytes of a row addressed by a row pointer.
    uint8_t* row(RowPointer where, size_t* length);

    // A read-only copy for the reader classes, unaffected by later changes.
    PageFile snapshot() const { return PageFile::fromBytes(bytes_); }
    // A read-only view without a copy; valid until the next change.
    PageFile view() const { return PageFile::view(bytes_.data(), bytes_.size()); }
    const Bytes& bytes() const { return bytes_; }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    const JetFormat* format_;
};

// Writes the bytes to `path` through a temporary file in the same folder,
// flushed and renamed over the target, so the file is either old or new.
void saveAtomically(const std::string& path, const Bytes& bytes, bool mustNotExist);

}  // namespace jet
