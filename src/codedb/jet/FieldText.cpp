/*
 * Turns a raw field of a row into text. Text and Memo are decoded with the file's own encoding: a
 * code page for Jet3, the Jet4 encoding otherwise. Memo and Ole values are first fetched through
 * the long-value reader, and fixed-size types are formatted from their bytes. fieldText yields
 * UTF-8 and is the general path. fieldUtf16 decodes Jet4 Text and Memo straight to UTF-16 and, for
 * everything else, runs fieldText and converts the result. An absent field gives no value, except
 * Boolean, whose value is the presence itself.
 */
#include "FieldText.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "LongValue.h"
#include "PageFile.h"
#include "TextCodec.h"

namespace jet {
namespace {

// Two uppercase hex digits per byte, high nibble first; an empty view gives an empty string.
std::string hex(ByteView b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    s.reserve(b.size() * 2);
    for (size_t i = 0; i < b.size(); ++i) {
        s.push_back(digits[b.data()[i] >> 4]);
        s.push_back(digits[b.data()[i] & 15]);
    }
    return s;
}

std::string number(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    // Prefer the shortest form that reads back to the same value.
    for (int prec = 1; prec <= 17; ++prec) {
        char shorter[64];
        std::snprintf(shorter, sizeof shorter, "%.*g", prec, d);
        if (std::strtod(shorter, nullptr) == d) return shorter;
    }
    return buf;
}

// A value that is not finite or is outside the accepted range is shown as a plain number. The
// whole part counts days and the fraction is the time of day, rounded to whole seconds. 25569
// shifts day 0 to the Unix epoch, as in oleDateNow, and gmtime_r formats in UTC, so 25569.5 gives
// 1970-01-01 12:00:00. A fraction that rounds up to 86400 seconds rolls into the next day.
std::string oleDate(double d) {
    if (!std::isfinite(d) || d < -657434 || d > 2958465) return number(d);
    const double days = std::floor(d);
    double frac = std::fabs(d - days);
    long long secs = std::llround(frac * 86400.0);
    const long long unixDays = (long long)days - 25569;
    std::time_t t = std::time_t(unixDays * 86400 + secs);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[80];  // room for any int the fields could hold
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Scaled integer to decimal text.
std::string scaled(std::string digits, bool negative, int scale) {
    while (digits.size() <= size_t(scale)) digits.insert(digits.begin(), '0');
    // Earlier, the digits were left-padded with zeros until at least one digit stands before the
    // point: "5" with scale 4 becomes "00005", and here "0.0005". Scale 0 adds no point.
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    return (negative ? "-" : "") + digits;
}

std::string numeric(ByteView b, int scale) {
    // Byte 0 sign (0x80 negative), then four 32-bit words, most significant first.
    const bool negative = b.u8(0) & 0x80;
    uint32_t words[4];
    for (int i = 0; i < 4; ++i) words[i] = b.u32(1 + 4 * i);
    // 128-bit value to decimal by repeated division.
    std::string digits;
    // words[0] is the most significant word as stored; reversing them makes w[0] the least
    // significant and w[3] the most.
    uint32_t w[4] = {words[3], words[2], words[1], words[0]};  // little-endian word order
    auto isZero = [&] { return !(w[0] | w[1] | w[2] | w[3]); };
    if (isZero()) digits = "0";
    // Each pass divides the four words by 10 from the top down, carrying the remainder into the
    // next lower word; the final remainder is the next lowest decimal digit, which is prepended.
    while (!isZero()) {
        uint64_t rem = 0;
        for (int i = 3; i >= 0; --i) {
            const uint64_t cur = (rem << 32) | w[i];
            w[i] = uint32_t(cur / 10);
            rem = cur % 10;
        }
        digits.insert(digits.begin(), char('0' + rem));
    }
    return scaled(digits, negative, scale);
}

}  // namespace

// out is cleared first, so it is empty whenever false is returned.
bool fieldUtf16(const PageFile& file, const Column& c, const RawField& f, std::u16string& out) {
    out.clear();
    if (!f.present && c.type != column_type::Boolean) return false;
    const bool jet4 = file.format().version == Version::Jet4;
    if (jet4 && (c.type == column_type::Text || c.type == column_type::Memo)) {
        Bytes scratch;
        const ByteView b = c.type == column_type::Text ? f.bytes : viewLongValue(file, f.bytes, scratch);
        text::decodeJet4Utf16(b, out);
        return true;
    }
    const std::optional<std::string> utf8 = fieldText(file, c, f);
    if (!utf8) return false;
    // Rare path (Jet3 text, other types).
    text::utf8ToUtf16(*utf8, out);
    return true;
}

std::optional<std::string> fieldText(const PageFile& file, const Column& c, const RawField& f) {
    const JetFormat& fmt = file.format();
    // Boolean is answered before the presence check because the presence flag is the value, so an
    // absent Boolean gives "0" rather than null.
    if (c.type == column_type::Boolean) return f.present ? "1" : "0";
    if (!f.present) return std::nullopt;
    const ByteView b = f.bytes;
    auto decodeText = [&](ByteView bytes) {
        return fmt.version == Version::Jet3 ? text::decodeCodePage(bytes, file.header().codePage)
                                            : text::decodeJet4(bytes);
    };
    switch (c.type) {
    case column_type::Text: return decodeText(b);
    case column_type::Memo: {
        const Bytes value = readLongValue(file, b);
        return decodeText(ByteView(value));
    }
    case column_type::Ole: return hex(ByteView(readLongValue(file, b)));
    case column_type::Binary: return hex(b);
    case column_type::Byte: return std::to_string(b.u8(0));
    case column_type::Int: return std::to_string(int16_t(b.u16(0)));
    case column_type::Long: return std::to_string(int32_t(b.u32(0)));
    case column_type::Money: {
        const int64_t v = int64_t(b.u64(0));
        const bool neg = v < 0;
        // Negating in unsigned arithmetic gives even the most negative value a magnitude (2^63).
        // Scale 4 then turns a stored 12345 into "1.2345".
        const uint64_t mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
        return scaled(std::to_string(mag), neg, 4);
    }
    case column_type::Float: {
        const uint32_t bits = b.u32(0);
        float fl;
        std::memcpy(&fl, &bits, sizeof fl);
        return number(fl);
    }
    case column_type::Double: return number(b.f64(0));
    case column_type::DateTime: return oleDate(b.f64(0));
    case column_type::Guid: {
        char buf[40];
        // The first three groups come from 32- and 16-bit reads of bytes 0 to 7; bytes 8 to 15 are
        // printed one by one in stored order.
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b.u32(0), b.u16(4),
                      b.u16(6), b.u8(8), b.u8(9), b.u8(10), b.u8(11), b.u8(12), b.u8(13), b.u8(14), b.u8(15));
        return buf;
    }
    // The scale is taken from the second byte of the column's collation field.
    case column_type::Numeric: return numeric(b, c.collation >> 8 & 0xFF);
    // Any other type is shown as the hex of its bytes.
    default: return hex(b);
    }
}

}  // namespace jet
