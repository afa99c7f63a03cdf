#pragma once
// Commands that a projector's maker gives as text, turned into the hex
// command strings the library stores.
#include <QString>
#include <optional>

namespace codedb {

// Two lowercase hex digits for every byte of `text` in code page 936, in
// order (a Han character is two bytes, four digits). Any length converts
// whole. Nothing when a character has no code page 936 bytes.
std::optional<QString> asciiToHex(const QString& text);

}  // namespace codedb
