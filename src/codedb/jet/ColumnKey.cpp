/*
 * Builds index key bytes for fixed-size numeric, currency, date and Yes/No values so that
 * comparing bytes orders keys as the values order, and inverts key parts for descending columns.
 * layoutOf is the one table of sizes and signedness that both storedValueSize and
 * appendStoredValue read.
 */
#include "ColumnKey.h"

namespace jet::index_key {
namespace {

enum class Kind { Unsigned, Signed, Floating };

struct ValueLayout {
    size_t size;
    Kind kind;
};

std::optional<ValueLayout> layoutOf(uint8_t type) {
    namespace ct = column_type;
    switch (type) {
    case ct::Byte: return ValueLayout{1, Kind::Unsigned};
    case ct::Int: return ValueLayout{2, Kind::Signed};
    case ct::Long: return ValueLayout{4, Kind::Signed};
    case ct::Money: return ValueLayout{8, Kind::Signed};
    case ct::Float: return ValueLayout{4, Kind::Floating};
    case ct::Double:
    case ct::DateTime: return ValueLayout{8, Kind::Floating};
    default: return std::nullopt;
    }
}

}  // namespace

std::optional<size_t> storedValueSize(uint8_t columnType) {
    if (const auto layout = layoutOf(columnType)) return layout->size;
    return std::nullopt;
}

void appendStoredValue(Bytes& key, uint8_t columnType, ByteView stored) {
    // Dereferenced without a check: callers must pass a type for which storedValueSize returns a
    // size.
    const ValueLayout layout = *layoutOf(columnType);
    key.push_back(key_flag::AscendingValue);
    const size_t first = key.size();
    // Reversing the little-endian stored bytes puts the most significant byte first, so it is
    // compared first.
    for (size_t i = layout.size; i-- > 0;) key.push_back(stored.u8(i));  // big-endian
    const bool negative = key[first] & value_key::SignBit;
    // Negative floats have every byte inverted, because their raw bytes grow with magnitude.
    // Signed integers and positive floats have only the sign bit flipped, which puts negatives
    // below positives.
    if (layout.kind == Kind::Floating && negative) {
        // Larger magnitudes of negative numbers sort first.
        for (size_t i = first; i < key.size(); ++i) key[i] = uint8_t(~key[i]);
    } else if (layout.kind != Kind::Unsigned) {
        key[first] ^= value_key::SignBit;
    }
}

void appendYesNo(Bytes& key, bool value) {
    key.push_back(key_flag::AscendingValue);
    key.push_back(value ? value_key::YesNoTrue : value_key::YesNoFalse);
}

void makeDescending(Bytes& key, size_t from) {
    for (size_t i = from; i < key.size(); ++i) key[i] = uint8_t(~key[i]);
}

void makeDescendingGeneralLegacyText(Bytes& key, size_t from) {
    makeDescending(key, from);
    key.push_back(general_legacy::KeyEnd);
}

}  // namespace jet::index_key
