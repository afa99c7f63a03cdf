/*
 * Little-endian reads with bounds checks over a borrowed byte range, and writers that put or
 * append little-endian values. ByteView keeps only a pointer and a size, so the bytes it views
 * must outlive it. sub narrows the view to a checked range, so a nested structure can be read with
 * offsets from its own start. Every read calls need first, which throws CorruptFileError instead
 * of reading past the end.
 */
#pragma once
// Little-endian field access with bounds checks. Every read of file bytes
// goes through here so a hostile offset becomes an error, never a stray read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "JetError.h"

namespace jet {

using Bytes = std::vector<uint8_t>;

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteView(const Bytes& bytes) : data_(bytes.data()), size_(bytes.size()) {}

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    uint8_t u8(size_t at) const {
        need(at, 1);
        return data_[at];
    }
    uint16_t u16(size_t at) const {
        need(at, 2);
        // Example: the bytes 34 12 give 0x1234.
        return uint16_t(data_[at] | (data_[at + 1] << 8));
    }
    uint32_t u24(size_t at) const {
        need(at, 3);
        return uint32_t(data_[at]) | (uint32_t(data_[at + 1]) << 8) | (uint32_t(data_[at + 2]) << 16);
    }
    uint32_t u32(size_t at) const {
        need(at, 4);
        return uint32_t(data_[at]) | (uint32_t(data_[at + 1]) << 8) | (uint32_t(data_[at + 2]) << 16) |
               (uint32_t(data_[at + 3]) << 24);
    }
    // Built from two checked 32-bit reads, low half first; an offset too near the end throws on
    // one of them.
    uint64_t u64(size_t at) const { return uint64_t(u32(at)) | (uint64_t(u32(at + 4)) << 32); }
    double f64(size_t at) const {
        uint64_t bits = u64(at);
        double d;
        // memcpy moves the bit pattern into the double without breaking the aliasing rules.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    ByteView sub(size_t at, size_t len) const {
        need(at, len);
        return ByteView(data_ + at, len);
    }
    Bytes copy() const { return Bytes(data_, data_ + size_); }

private:
    void need(size_t at, size_t len) const {
        // Testing len against size_ - at only after at <= size_ is known means at + len is never
        // computed and cannot overflow. An empty read at at == size_ passes.
        if (at > size_ || len > size_ - at)
            throw CorruptFileError("字段超出数据范围（偏移 " + std::to_string(at) + "，长度 " +
                                   std::to_string(len) + "，可用 " + std::to_string(size_) + "）");
    }
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put24(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
}
inline void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void putF64(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    put64(p, bits);
}

// Appending writers used when building pages and rows.
inline void append16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void append32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace jet
