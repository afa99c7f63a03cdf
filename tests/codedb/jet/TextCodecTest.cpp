/*
 * Tests the Jet text codec. Jet4 encoding uses the compressed form (0xFF 0xFE, then one byte per
 * character) only for Latin-1 text longer than two characters, and UTF-16LE otherwise. Decoding
 * must invert each case, and input that cannot round-trip must throw.
 */
#include <gtest/gtest.h>

#include "codedb/jet/TextCodec.h"

using namespace jet;

namespace {
// Truncates each int to uint8_t, so byte tables can be written as plain numbers.
Bytes bytesOf(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(uint8_t(x));
    return b;
}
}  // namespace

TEST(TextCodec, Jet4EncodingChoosesCompressedOnlyForLatin1TextLongerThanTwo) {
    struct Case {
        std::string text;
        Bytes expected;
    } cases[] = {
        {"abc", bytesOf({0xFF, 0xFE, 'a', 'b', 'c'})},
        {"ab", bytesOf({'a', 0, 'b', 0})},
        {"\xC3\xA4\xC3\xA4k", bytesOf({0xFF, 0xFE, 0xE4, 0xE4, 'k'})},
        {"漢字", bytesOf({0x22, 0x6F, 0x57, 0x5B})},
        {"a中b", bytesOf({'a', 0, 0x2D, 0x4E, 'b', 0})},
        {"", {}},
        {"\xF0\x9F\x98\x80", bytesOf({0x3D, 0xD8, 0x00, 0xDE})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::encodeJet4(c.text, true), c.expected) << c.text;
        // Each case checks both directions: the expected bytes must decode back to the original
        // UTF-8 text.
        EXPECT_EQ(text::decodeJet4(ByteView(c.expected)), c.text) << c.text;
    }
    // With compression off, even "abc" is UTF-16LE at two bytes per character.
    EXPECT_EQ(text::encodeJet4("abc", false), bytesOf({'a', 0, 'b', 0, 'c', 0}));
}

TEST(TextCodec, Jet4DecodesMixedCompressedSegments) {
    // compressed "ab", switch, UTF-16 "中", switch, compressed "c"
    Bytes b = bytesOf({0xFF, 0xFE, 'a', 'b', 0x00, 0x2D, 0x4E, 0x00, 'c'});
    EXPECT_EQ(text::decodeJet4(ByteView(b)), "ab中c");
}

TEST(TextCodec, RefusesWhatCannotRoundTrip) {
    EXPECT_THROW(text::encodeJet4("\xEF\xBB\xBF" "abc", true), JetError);  // leading U+FEFF
    EXPECT_THROW(text::encodeJet4("\xC3", true), JetError);             // truncated UTF-8
    // Code page 936 cannot hold the emoji, so encoding throws rather than substituting a
    // character.
    EXPECT_THROW(text::encodeCodePage("\xF0\x9F\x98\x80", 936), JetError);
}

TEST(TextCodec, CodePage936RoundTripsChinese) {
    const std::string s = "投影机型号 ABC";
    Bytes gbk = text::encodeCodePage(s, 936);
    // Code page 936 stores five Chinese characters at two bytes each, plus one byte each for "
    // ABC": 5*2+4 = 14.
    EXPECT_EQ(gbk.size(), 5u * 2 + 4);
    EXPECT_EQ(text::decodeCodePage(ByteView(gbk), 936), s);
    Bytes cp1252 = bytesOf({0x80, 0xE9});
    EXPECT_EQ(text::decodeCodePage(ByteView(cp1252), 1252), "€é");
}
