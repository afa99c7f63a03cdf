/*
 * Builds index key bytes: each appender adds a flag byte, then codes whose byte order follows the
 * index's sort order. Text appenders look up every character (a local table for plain names, the
 * sort code tables for General legacy and General 97). A character with no known code is returned
 * or thrown before `key` is touched. Longs are written big-endian with the sign bit flipped.
 */
#include "IndexKey.h"

#include <vector>

#include "JetError.h"
#include "SortCodes.h"

namespace jet::index_key {
namespace {

// General (Jet4): letters ignore case.
constexpr uint8_t kJet4Letters[26] = {0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
                                      0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
constexpr uint8_t kJet4Digit0 = 0x36;  // then every second code
constexpr uint8_t kJet4Space = 0x07;
constexpr uint8_t kJet4TextEnd[2] = {0x01, 0x00};

// General 97 (Jet3), as seen in engine-made files; 0 = not known.
constexpr uint8_t kJet3Letters[26] = {0x60, 0x61, 0x62, 0x64, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x00, 0x6D, 0x6F,
                                      0x70, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x00, 0x00, 0x00, 0x7D, 0x00};
constexpr uint8_t kJet3Digit0 = 0x56;  // then every code
constexpr uint8_t kJet3TextEnd = 0x00;

int code(char ch, Version v) {
    // Lower case folds to upper case first, so 'a' and 'A' get the same code in both versions.
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
    if (v == Version::Jet4) {
        if (ch >= 'A' && ch <= 'Z') return kJet4Letters[ch - 'A'];
        // Jet4 digits step by two: '3' gives 0x36 + 6 = 0x3C.
        if (ch >= '0' && ch <= '9') return kJet4Digit0 + 2 * (ch - '0');
        if (ch == ' ') return kJet4Space;
        return -1;
    }
    // A zero in the Jet3 table means no known code. Jet3 also has no code for a space, so both
    // return -1.
    if (ch >= 'A' && ch <= 'Z') return kJet3Letters[ch - 'A'] ? kJet3Letters[ch - 'A'] : -1;
    // '3' gives 0x56 + 3 = 0x59.
    if (ch >= '0' && ch <= '9') return kJet3Digit0 + (ch - '0');
    return -1;
}

}  // namespace

void appendLong(Bytes& key, int32_t value) {
    key.push_back(kAscendingValue);
    // Flipping the sign bit makes byte order follow number order: -1 becomes 7F FF FF FF and 0
    // becomes 80 00 00 00.
    const uint32_t v = uint32_t(value) ^ 0x80000000u;
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(uint8_t(v >> shift));
}

void appendNull(Bytes& key) { key.push_back(key_flag::AscendingNull); }

// Trailing spaces are stripped first, so "AB  " and "AB" get equal keys.
std::optional<char16_t> appendGeneralLegacyText(Bytes& key, std::u16string_view text) {
    namespace gl = general_legacy;
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    // Codes and marks are built apart and joined into `key` only at the end, so an unknown
    // character returns with `key` unchanged.
    Bytes codes{kAscendingValue}, marks;
    uint16_t before = 0;  // characters with codes so far
    for (char16_t c : text) {
        const SortCode* code = generalLegacyCode(c);
        if (!code) return c;
        if (code->kind == kIgnorable) {
            // An ignorable character adds no code; it is recorded by how many coded characters
            // came before it. After two, its mark is MarkBase + 2 * MarkStep, written high byte
            // first, then the separator and its first code.
            const uint16_t mark = uint16_t(gl::MarkBase + gl::MarkStep * before);
            marks.insert(marks.end(), {uint8_t(mark >> 8), uint8_t(mark), gl::MarkSeparator, code->codes[0]});
            continue;
        }
        codes.insert(codes.end(), code->codes, code->codes + code->length);
        ++before;
    }
    codes.push_back(gl::SectionEnd);
    if (!marks.empty()) {
        // Inserts ExtraSections copies of SectionEnd between the codes and the marks.
        codes.insert(codes.end(), gl::ExtraSections, gl::SectionEnd);
        codes.insert(codes.end(), marks.begin(), marks.end());
    }
    codes.push_back(gl::KeyEnd);
    key.insert(key.end(), codes.begin(), codes.end());
    return std::nullopt;
}

std::optional<char16_t> appendGeneral97Text(Bytes& key, std::u16string_view text) {
    if (text.empty() || text.back() == u' ') return u' ';
    Bytes codes{kAscendingValue};
    std::vector<uint8_t> weights;
    for (char16_t c : text) {
        const General97Code* code = general97Code(c);
        if (!code) return c;
        codes.insert(codes.end(), code->codes, code->codes + code->length);
        if (code->weight) weights.push_back(code->weight);
    }
    appendGeneral97Weights(codes, std::move(weights));
    key.insert(key.end(), codes.begin(), codes.end());
    return std::nullopt;
}

void appendGeneral97Weights(Bytes& key, std::vector<uint8_t> weights) {
    namespace g97 = general_97;
    while (!weights.empty() && weights.back() == g97::PlainWeight) weights.pop_back();
    // Trailing plain weights were dropped above, so a value whose last characters carry only the
    // plain weight ends like one without them.
    std::vector<uint8_t> nibbles{g97::WeightsStart};
    nibbles.insert(nibbles.end(), weights.begin(), weights.end());
    nibbles.push_back(g97::WeightsEnd);
    if (nibbles.size() % 2) nibbles.push_back(0);
    // Nibbles pack two to a byte, high nibble first, after padding to an even count. Weights {a,
    // b} become WeightsStart|a and b|WeightsEnd. Each weight is treated as a four-bit value.
    for (size_t i = 0; i < nibbles.size(); i += 2) key.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
}

bool textSupported(std::string_view text, Version v) {
    // A space is accepted only inside a Jet4 name, since code() has none for Jet3.
    if (text.empty() || text.back() == ' ') return false;
    for (char ch : text)
        if (code(ch, v) < 0) return false;
    return true;
}

void appendText(Bytes& key, std::string_view text, Version v) {
    if (!textSupported(text, v))
        throw UnsupportedError("表名“" + std::string(text) +
                               "”含有无法建立系统索引的字符（只能使用英文字母和数字）");
    key.push_back(kAscendingValue);
    for (char ch : text) key.push_back(uint8_t(code(ch, v)));
    if (v == Version::Jet4)
        key.insert(key.end(), kJet4TextEnd, kJet4TextEnd + 2);
    else
        key.push_back(kJet3TextEnd);
}

}  // namespace jet::index_key
