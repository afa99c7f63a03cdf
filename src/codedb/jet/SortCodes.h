#pragma once
// The sort codes of the General legacy order (Jet 4; data file
// GeneralLegacySortCodes.inc, made by tools/sort-codes/measure.sh) and of
// the General 97 order (Jet 3; General97SortCodes.inc, derived from Access 97
// files by tools/sort-codes/derive-general97.sh).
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

struct General97Code {
    char16_t character;
    uint8_t length;
    uint8_t codes[2];
    uint8_t weight;  // 0: the character leaves no weight (it is no letter or digit)
};

// Nullptr for a character that was not measured.
const SortCode* generalLegacyCode(char16_t character);
// Nullptr for a character the Access 97 files do not show.
const General97Code* general97Code(char16_t character);

}  // namespace jet
