#include "SortCodes.h"

#include <algorithm>
#include <iterator>

namespace jet {
namespace {

constexpr SortCode kCodes[] = {
#include "GeneralLegacySortCodes.inc"
};

}  // namespace

const SortCode* generalLegacyCode(char16_t c) {
    const auto it = std::lower_bound(std::begin(kCodes), std::end(kCodes), c,
                                     [](const SortCode& s, char16_t x) { return s.character < x; });
    return it != std::end(kCodes) && it->character == c ? it : nullptr;
}

}  // namespace jet
