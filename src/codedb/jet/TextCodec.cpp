/*
 * Converts text between the engine's UTF-8 and the two stored forms: Jet4 bytes, either UTF-16LE
 * or the compressed form flagged by a leading FF FE, and Jet3 bytes in one code page. A strict
 * UTF-8 reader, nextCodePoint, underlies validation, encoding and length counting, while decoding
 * replaces bad input with U+FFFD instead of failing. Code page 1252 (and 0) is mapped here by a
 * fixed table; other code pages go through iconv descriptors cached per thread, and all-ASCII text
 * bypasses iconv.
 */
#include "TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <memory>
#include <vector>

namespace jet::text {
namespace {

// Decodes one UTF-8 sequence; returns false on malformed input.
bool nextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
    const auto b = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t c = b(i);
    size_t extra;
    if (c < 0x80) {
        cp = c;
        extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
        cp = c & 0x1F;
        extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
        cp = c & 0x0F;
        extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
        cp = c & 0x07;
        extra = 3;
    } else {
        // A continuation byte (10xxxxxx) or a lead byte 0xF8 or above cannot start a sequence.
        return false;
    }
    // Rejects a sequence cut off by the end: a three-byte lead at i = 5 in a 7-byte string gives i
    // + 2 = 7, which is not below 7, so it fails.
    if (i + extra >= s.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The minimum per length rejects overlong forms (C0 80 yields 0, but two bytes must give at
    // least 0x80); values above 0x10FFFF and surrogate halves are refused too.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
    return true;
}

const uint16_t kCp1252High[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                  0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// iconv descriptors are costly to open; keep one per direction and code page.
class Converter {
public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Converter() {
        if (cd_ != iconv_t(-1)) iconv_close(cd_);
    }
    bool ok() const { return cd_ != iconv_t(-1); }
    // Returns false when a character cannot be converted.
    bool run(const char* in, size_t inLen, std::string& out) {
        // Resets the shift state so that a conversion which stopped midway earlier does not affect
        // this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // When output overflows the buffer, iconv reports E2BIG; the loop appends what fit and
        // calls again from where the input stopped.
        std::vector<char> buf(inLen * 4 + 16);
        char* src = const_cast<char*>(in);
        size_t left = inLen;
        while (left > 0) {
            char* dst = buf.data();
            size_t room = buf.size();
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf.data(), size_t(dst - buf.data()));
            // Any other error ends the run, leaving the partial output already appended to out.
            if (r == size_t(-1) && errno != E2BIG) return false;
        }
        return true;
    }

private:
    iconv_t cd_;
};

Converter& converter(const std::string& to, const std::string& from) {
    // Per-thread, so a descriptor and its conversion state are never shared between threads; a
    // failed open stays cached and throws on every later request.
    thread_local std::map<std::pair<std::string, std::string>, std::unique_ptr<Converter>> cache;
    auto& slot = cache[{to, from}];
    if (!slot) slot = std::make_unique<Converter>(to, from);
    if (!slot->ok()) throw UnsupportedError("不支持代码页 " + from + " → " + to);
    return *slot;
}

// Joins surrogate pairs across calls through pendingHigh; an unpaired half becomes U+FFFD. D83D
// then DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
void appendUtf16Unit(std::string& out, uint16_t unit, uint16_t& pendingHigh) {
    if (pendingHigh) {
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((uint32_t(pendingHigh) - 0xD800) << 10) + (unit - 0xDC00));
            pendingHigh = 0;
            return;
        }
        appendUtf8(out, 0xFFFD);
        pendingHigh = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        pendingHigh = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        appendUtf8(out, 0xFFFD);
    } else {
        appendUtf8(out, unit);
    }
}

}  // namespace

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

void decodeJet4Utf16(ByteView bytes, std::u16string& out) {
    const uint8_t* p = bytes.data();
    const size_t n = bytes.size();
    out.clear();
    // In the compressed form each byte is widened to one unit, and every 0x00 switches to or from
    // two-byte little-endian units: FF FE 41 00 3A 26 gives U+0041, U+263A.
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        // Never more units than bytes; trimmed at the end.
        out.resize(n - 2);
        char16_t* o = out.data();
        bool compressed = true;
        size_t i = 2;
        while (i < n) {
            if (p[i] == 0x00) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                *o++ = char16_t(p[i++]);
            } else {
                if (i + 1 >= n) break;
                *o++ = char16_t(p[i] | (p[i + 1] << 8));
                i += 2;
            }
        }
        out.resize(size_t(o - out.data()));
        return;
    }
    out.resize(n / 2);
    for (size_t i = 0; i + 1 < n; i += 2) out[i / 2] = char16_t(p[i] | (p[i + 1] << 8));
}

void decodeJet4Append(ByteView bytes, std::string& out) {
    thread_local std::u16string units;
    decodeJet4Utf16(bytes, units);
    out.reserve(out.size() + units.size());
    uint16_t pendingHigh = 0;
    for (char16_t unit : units) {
        // ASCII is copied directly only when no high surrogate is waiting, because a waiting one
        // must first be flushed as U+FFFD.
        if (unit < 0x80 && !pendingHigh)
            out.push_back(char(unit));
        else
            appendUtf16Unit(out, unit, pendingHigh);
    }
    if (pendingHigh) appendUtf8(out, 0xFFFD);
}

std::string decodeJet4(ByteView bytes) {
    std::string out;
    decodeJet4Append(bytes, out);
    return out;
}

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    uint32_t cp;
    while (i < s.size())
        if (!nextCodePoint(s, i, cp)) return false;
    return true;
}

void utf8ToUtf16(std::string_view s, std::u16string& out) {
    out.clear();
    out.reserve(s.size());
    size_t i = 0;
    uint32_t cp;
    while (i < s.size()) {
        if (!nextCodePoint(s, i, cp)) {
            cp = 0xFFFD;
            ++i;
        }
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
}

// Counts exactly the units utf8ToUtf16 produces: one per malformed byte, two per code point above
// U+FFFF, one otherwise.
size_t utf16Length(std::string_view s) {
    size_t i = 0, n = 0;
    uint32_t cp;
    while (i < s.size()) {
        if (!nextCodePoint(s, i, cp)) {
            ++i;
            ++n;
            continue;
        }
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

Bytes encodeJet4(std::string_view utf8, bool compressionAllowed) {
    std::vector<uint32_t> cps;
    cps.reserve(utf8.size());
    size_t i = 0;
    uint32_t cp;
    while (i < utf8.size()) {
        if (!nextCodePoint(utf8, i, cp)) throw JetError("文本不是有效的 UTF-8 编码");
        cps.push_back(cp);
    }
    // U+FEFF would be stored as FF FE, the very bytes decodeJet4Utf16 takes as the compressed-form
    // marker, so the text would not read back.
    if (!cps.empty() && cps.front() == 0xFEFF)
        throw JetError("文本不能以字节顺序标记（U+FEFF）开头");
    // Compressed only for more than two characters, all in U+0001..U+00FF: 'abc' becomes FF FE 61
    // 62 63, five bytes instead of six, while two characters would tie at four. No 0x00 is
    // written, so the decoder stays in single-byte mode.
    bool compressible = compressionAllowed && cps.size() > 2;
    for (uint32_t c : cps)
        if (c == 0 || c > 0xFF) compressible = false;
    Bytes out;
    if (compressible) {
        out.reserve(cps.size() + 2);
        out.push_back(0xFF);
        out.push_back(0xFE);
        for (uint32_t c : cps) out.push_back(uint8_t(c));
        return out;
    }
    out.reserve(cps.size() * 2);
    for (uint32_t c : cps) {
        // A code point above U+FFFF is split into a high and a low surrogate unit.
        if (c >= 0x10000) {
            const uint32_t v = c - 0x10000;
            append16(out, uint16_t(0xD800 + (v >> 10)));
            append16(out, uint16_t(0xDC00 + (v & 0x3FF)));
        } else {
            append16(out, uint16_t(c));
        }
    }
    return out;
}

std::string decodeCodePage(ByteView bytes, uint16_t codePage) {
    std::string out;
    // Code page 0 is read as 1252. Bytes 0xA0..0xFF keep their value as the code point; 0x80..0x9F
    // go through the table, so 0x85 uses entry 5.
    if (codePage == 1252 || codePage == 0) {
        out.reserve(bytes.size());
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t c = bytes.data()[i];
            if (c < 0x80)
                out.push_back(char(c));
            else if (c < 0xA0)
                appendUtf8(out, kCp1252High[c - 0x80]);
            else
                appendUtf8(out, c);
        }
        return out;
    }
    bool ascii = true;
    for (size_t i = 0; i < bytes.size() && ascii; ++i) ascii = bytes.data()[i] < 0x80;
    if (ascii) return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Converter& c = converter("UTF-8", "CP" + std::to_string(codePage));
    // Input that cannot be converted keeps the part converted so far plus a fixed marker, so bad
    // bytes do not make decoding throw.
    if (!c.run(reinterpret_cast<const char*>(bytes.data()), bytes.size(), out)) out += "\xEF\xBF\xBD";
    return out;
}

Bytes encodeCodePage(std::string_view utf8, uint16_t codePage) {
    if (!isValidUtf8(utf8)) throw JetError("文本不是有效的 UTF-8 编码");
    bool ascii = true;
    for (char ch : utf8) ascii = ascii && uint8_t(ch) < 0x80;
    if (ascii) return Bytes(utf8.begin(), utf8.end());
    std::string out;
    Converter& c = converter("CP" + std::to_string(codePage == 0 ? 1252 : codePage), "UTF-8");
    // A character the code page cannot hold makes iconv fail, and that failure is reported rather
    // than the character being dropped.
    if (!c.run(utf8.data(), utf8.size(), out))
        throw JetError("文本中有代码页 " + std::to_string(codePage) + " 无法表示的字符");
    return Bytes(out.begin(), out.end());
}

}  // namespace jet::text
