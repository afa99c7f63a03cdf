/*
 * Looks up the sort codes of one character in the compiled-in tables of the two General orders, by
 * binary search.
 */
#include "SortCodes.h"

#include <algorithm>
#include <iterator>

namespace jet {
namespace {

constexpr SortCode kLegacyCodes[] = {
#include "GeneralLegacySortCodes.inc"
};

constexpr General97Code k97Codes[] = {
#include "General97SortCodes.inc"
};

// Tables are sorted by character.
template <typename Code, size_t N>
const Code* find(const Code (&table)[N], char16_t c) {
    // lower_bound requires each table to stay sorted by character; a miss returns nullptr.
    const auto it = std::lower_bound(std::begin(table), std::end(table), c,
                                     [](const Code& s, char16_t x) { return s.character < x; });
    return it != std::end(table) && it->character == c ? it : nullptr;
}

}  // namespace

const SortCode* generalLegacyCode(char16_t c) { return find(kLegacyCodes, c); }

const General97Code* general97Code(char16_t c) { return find(k97Codes, c); }

}  // namespace jet
