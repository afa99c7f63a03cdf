#pragma once
// Text as Jet stores it: UCS-2 (plain or "compressed") in Jet4, the file's
// code page in Jet3. The engine's own text type is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "Bytes.h"

namespace jet::text {

// Jet4 value bytes (either form) to UTF-8.
std::string decodeJet4(ByteView bytes);
void decodeJet4Append(ByteView bytes, std::string& out);

// Jet4 value bytes to UTF-16 code units (no detour through UTF-8).
void decodeJet4Utf16(ByteView bytes, std::u16string& out);

// UTF-8 to Jet4 bytes: compressed when allowed and worthwhile, else UTF-16LE.
// Invalid UTF-8 and a leading U+FEFF are refused (they cannot round-trip).
Bytes encodeJet4(std::string_view utf8, bool compressionAllowed);

// Code-page bytes (Jet3) to UTF-8 and back. Code pages 1252 and 936 (and any
// iconv knows as CPnnnn) are supported; unmappable characters are refused.
std::string decodeCodePage(ByteView bytes, uint16_t codePage);
Bytes encodeCodePage(std::string_view utf8, uint16_t codePage);

// UTF-8 to UTF-16 code units; a malformed byte becomes U+FFFD.
void utf8ToUtf16(std::string_view utf8, std::u16string& out);

// Characters as Jet counts them for a Text column's limit: UTF-16 code units.
size_t utf16Length(std::string_view utf8);
// Checks that the text is valid UTF-8.
bool isValidUtf8(std::string_view utf8);

void appendUtf8(std::string& out, uint32_t codePoint);

}  // namespace jet::text
