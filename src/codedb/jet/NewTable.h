#pragma once
// What a caller asks for when creating a table or adding rows to it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jet {

struct NewColumn {
    std::string name;
    bool memo = false;        // Memo (long text) instead of Text
    uint16_t maxChars = 255;  // Text only: 1..255 characters
};

struct NewTable {
    std::string name;
    std::vector<NewColumn> columns;
};

// One value per column, in column order; nullopt is NULL.
using NewRow = std::vector<std::optional<std::string>>;

}  // namespace jet
