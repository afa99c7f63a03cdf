/*
 * Reads and builds page 0 of a database file. The part of the header from offset 0x18 is XORed
 * with an RC4 key stream made from a fixed key, and applyHeaderMask applies that XOR in either
 * direction. Parsing therefore copies and unmasks the first 0xA0 bytes before reading any field.
 * Building writes the plain fields and masks the page once near the end. Jet3 and Jet4 keep the
 * sort order at different offsets, and only Jet4 has the creation date and the password words.
 */
#include "FileHeader.h"

#include <chrono>
#include <cmath>
#include <cstring>

namespace jet {
namespace {

constexpr size_t kMaskStart = 0x18;
constexpr uint8_t kMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr char kEngineName[] = "Standard Jet DB";

constexpr size_t kVersionOffset = 0x14;
constexpr size_t kJet3Marker = 0x38;
constexpr size_t kJet3SortOrder = 0x3A;
constexpr size_t kCodePage = 0x3C;
constexpr size_t kDatabaseKey = 0x3E;
constexpr size_t kPassword = 0x42;
constexpr size_t kJet3AfterPassword = 0x56;
constexpr size_t kJet4Unknown6A = 0x6A;
constexpr size_t kJet4SortOrder = 0x6E;
constexpr size_t kJet4CreationDate = 0x72;
constexpr size_t kJet4Constant98 = 0x98;

// The constant run at 0x18 found in every engine-made file.
constexpr uint8_t kLeadingConstant[24] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                          0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                          0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
constexpr uint8_t kJet4Tag98[8] = {0x54, 0x06, 0x00, 0x00, 0x34, 0x2E, 0x30, 0x00};

// RC4: the key schedule mixes the 4-byte key into s, then each output byte is drawn from the
// swapped state. A fixed key always yields the same stream, which is why the mask is its own
// inverse.
void rc4KeyStream(uint8_t* out, size_t n) {
    uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = uint8_t(j + s[i] + kMaskKey[i % 4]);
        std::swap(s[i], s[j]);
    }
    uint8_t a = 0, b = 0;
    for (size_t k = 0; k < n; ++k) {
        a = uint8_t(a + 1);
        b = uint8_t(b + s[a]);
        std::swap(s[a], s[b]);
        out[k] = s[uint8_t(s[a] + s[b])];
    }
}

}  // namespace

void applyHeaderMask(uint8_t* page, Version version) {
    const size_t n = JetFormat::of(version).headerMaskLength;
    // The stream buffer holds 128 bytes, so headerMaskLength must not exceed it.
    uint8_t stream[128];
    rc4KeyStream(stream, n);
    for (size_t i = 0; i < n; ++i) page[kMaskStart + i] ^= stream[i];
}

FileHeader parseFileHeader(ByteView head) {
    // The size check uses the Jet3 page size for both versions, which covers the 0xA0 bytes
    // unmasked below.
    if (head.size() < kJet3.pageSize)
        throw CorruptFileError("文件太短，不是完整的数据库文件头（" + std::to_string(head.size()) + " 字节）");
    if (head.u8(0) != page_type::Header || head.u8(1) != 0x01)
        throw CorruptFileError("文件头的页类型不对，这不是 Access 数据库文件");
    if (std::memcmp(head.data() + 4, kEngineName, sizeof kEngineName) != 0)
        throw UnsupportedError("文件头不是“Standard Jet DB”，这不是 Access 97/2000/2003 格式的数据库");
    FileHeader h;
    // The version byte at 0x14 lies before the masked region, so it is read in the clear. It must
    // be known first because the mask length depends on it.
    const uint8_t v = head.u8(kVersionOffset);
    if (v == 0x00)
        h.version = Version::Jet3;
    else if (v == 0x01)
        h.version = Version::Jet4;
    else
        throw UnsupportedError("数据库版本字节为 " + std::to_string(v) +
                               "（Access 2007 及以后的格式），只支持 Access 97/2000/2003 格式");

    // Only these 0xA0 bytes are unmasked, so every masked field read below must lie under offset
    // 0xA0.
    uint8_t decoded[0xA0];
    std::memcpy(decoded, head.data(), sizeof decoded);
    applyHeaderMask(decoded, h.version);
    ByteView d(decoded, sizeof decoded);
    h.codePage = d.u16(kCodePage);
    h.databaseKey = d.u32(kDatabaseKey);
    if (h.version == Version::Jet3) {
        h.sortOrder = d.u16(kJet3SortOrder);
    } else {
        h.sortOrder = d.u16(kJet4SortOrder);
        h.creationDate = d.f64(kJet4CreationDate);
    }
    // A nonzero key marks an encoded file, which is refused rather than decoded.
    if (h.databaseKey != 0)
        throw UnsupportedError("数据库文件已加密（编码），无法读取");
    return h;
}

Bytes buildFileHeaderPage(const FileHeader& header) {
    const JetFormat& f = JetFormat::of(header.version);
    Bytes page(f.pageSize, 0);
    uint8_t* p = page.data();
    p[0] = page_type::Header;
    p[1] = 0x01;
    std::memcpy(p + 4, kEngineName, sizeof kEngineName);
    p[kVersionOffset] = header.version == Version::Jet3 ? 0x00 : 0x01;
    // These constants, like every field set before applyHeaderMask, end up stored masked.
    std::memcpy(p + kMaskStart, kLeadingConstant, sizeof kLeadingConstant);
    put16(p + kCodePage, header.codePage);
    put32(p + kDatabaseKey, 0);
    if (header.version == Version::Jet3) {
        put16(p + kJet3Marker, 0x0001);
        put16(p + kJet3SortOrder, header.sortOrder);
        // the Jet3 password is plain bytes: all zero means none
        put16(p + kJet3AfterPassword, 0x251E);
    } else {
        // An empty Jet4 password is stored as the date mask itself.
        const int32_t day = int32_t(std::floor(header.creationDate));
        // Ten 32-bit words each hold the whole-day part of the creation date before masking, so
        // 45000.75 stores 45000 in every word.
        for (int i = 0; i < 10; ++i) put32(p + kPassword + 4 * i, uint32_t(day));
        put32(p + kJet4Unknown6A, 0x261C);
        put16(p + kJet4SortOrder, header.sortOrder);
        putF64(p + kJet4CreationDate, header.creationDate);
    }
    applyHeaderMask(p, header.version);
    // These bytes are copied in after masking, so they are stored exactly as given, not XORed.
    if (header.version == Version::Jet4) std::memcpy(p + kJet4Constant98, kJet4Tag98, sizeof kJet4Tag98);

    // Tail area: "01 01" then "00 01" words, as a freshly created file has.
    const size_t tail = header.version == Version::Jet3 ? 0x600 : 0xE00;
    p[tail] = 0x01;
    p[tail + 1] = 0x01;
    // 256 two-byte words, 512 bytes, ending at 0x800 for Jet3 and 0x1000 for Jet4. Word 0 is "01
    // 01" and every other word is "00 01".
    for (size_t w = 1; w < 256; ++w) {
        p[tail + 2 * w] = 0x00;
        p[tail + 2 * w + 1] = 0x01;
    }
    return page;
}

double oleDateNow() {
    using namespace std::chrono;
    const double unixSeconds = duration<double>(system_clock::now().time_since_epoch()).count();
    // A Unix time of 43200 seconds gives 25569.5.
    return 25569.0 + unixSeconds / 86400.0;  // 25569 = days from 1899-12-30 to 1970-01-01
}

}  // namespace jet
