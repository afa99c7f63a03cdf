#pragma once
// The measured sort codes of the General legacy order (data file
// GeneralLegacySortCodes.inc, made by tools/sort-codes/measure.sh).
#include <cstdint>

namespace jet {

struct SortCode {
    char16_t character;
    uint8_t kind;  // kInlineCodes or kIgnorable
    uint8_t length;
    uint8_t codes[4];
};

constexpr uint8_t kInlineCodes = 0;
constexpr uint8_t kIgnorable = 1;  // codes[0] is its mark

// Nullptr for a character that was not measured.
const SortCode* generalLegacyCode(char16_t character);

}  // namespace jet
