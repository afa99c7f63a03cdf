#pragma once
// Index key bytes for the system tables' indexes a new file carries. Only
// the character codes that the General sort order is known to use are
// supported; anything else is refused rather than guessed.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "Bytes.h"
#include "JetFormat.h"

namespace jet::index_key {

constexpr uint8_t kAscendingValue = key_flag::AscendingValue;

// 7F + 4 bytes big-endian with the sign bit flipped.
void appendLong(Bytes& key, int32_t value);
// A null value of an ascending column: its flag byte alone.
void appendNull(Bytes& key);
// 7F + a text value in the General legacy sort order. Returns the first
// character whose codes were not measured (key unchanged), or nothing.
std::optional<char16_t> appendGeneralLegacyText(Bytes& key, std::u16string_view text);
// 7F + a text value in the General 97 sort order. Returns the first
// character that the Access 97 files show no code for (key unchanged); an
// empty value or one ending in spaces returns a space, as no key of that
// kind was seen either.
std::optional<char16_t> appendGeneral97Text(Bytes& key, std::u16string_view text);
// The end of a General 97 key: the weights of its letters and digits in order.
void appendGeneral97Weights(Bytes& key, std::vector<uint8_t> weights);
// 7F + one code per character + terminator. Throws UnsupportedError for a
// character outside the known table (letters, digits, and space in Jet4).
void appendText(Bytes& key, std::string_view ascii, Version version);
// Whether appendText accepts the name.
bool textSupported(std::string_view text, Version version);

}  // namespace jet::index_key
