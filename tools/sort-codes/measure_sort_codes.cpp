// The two ends of measure.sh:
//   measure-sort-codes rows          one library row per measured character
//   measure-sort-codes table FILE    the codes read from FILE's model index,
//                                    as the engine's data file
// A character's key alone is 7F, its codes, 01, then sections for accents
// and the like, then 00. Characters whose key is only codes are "inline";
// those that leave no code but a positioned mark after three more 01s
// (hyphen, apostrophe) are "ignorable"; every other character stays out of
// the table, so the engine refuses keys holding it.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codedb/jet/Database.h"
#include "codedb/jet/IndexNode.h"
#include "codedb/jet/UsageMap.h"

using namespace jet;

namespace {

// Printable ASCII (the space is measured before a letter: alone it is
// trailing and dropped), CJK symbols and punctuation, the ideographs, the
// full-width forms.
const std::vector<std::pair<char32_t, char32_t>> kRanges = {
    {0x21, 0x7E}, {0x3000, 0x303F}, {0x4E00, 0x9FA5}, {0xFF01, 0xFF5E}, {0xFFE0, 0xFFE6}};
constexpr char32_t kSpace = 0x20;
const std::string kSpaceProbe = " A";

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) s += char(c);
    else if (c < 0x800) s += {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
    else s += {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    return s;
}

int printRows() {
    for (const auto& [first, last] : kRanges)
        for (char32_t c = first; c <= last; ++c) std::printf("%s\t9600\tN\t1\t2\t3\t4\n", utf8(c).c_str());
    std::printf("%s\t9600\tN\t1\t2\t3\t4\n", kSpaceProbe.c_str());
    return 0;
}

// Every leaf entry's key, with the model of the row it points at.
std::map<std::string, Bytes> keysByModel(const std::string& path) {
    const Database db = Database::open(path);
    const TableDef def = db.tableDef("DATA");
    std::map<std::pair<uint32_t, uint32_t>, std::string> modelAt;
    size_t modelColumn = 0;
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].isText()) {
            modelColumn = i;
            break;
        }
    db.forEachRow(def, [&](const RowLocation& at, const RowValues& v) {
        modelAt[{at.page, at.slot}] = v[modelColumn].value_or("");
    });
    const PageFile& file = db.file();
    uint32_t page = def.realIndexes.at(0).rootPage;
    IndexNode n = decodeIndexNode(file.page(page), file.format());
    while (!n.leaf) {
        page = n.entries.empty() ? n.tail : childOf(n.entries.front());
        n = decodeIndexNode(file.page(page), file.format());
    }
    std::map<std::string, Bytes> out;
    for (;;) {
        for (const Bytes& e : n.entries) {
            const size_t k = e.size() - index_entry::RowPointerSize;
            const uint32_t dataPage = (uint32_t(e[k]) << 16) | (uint32_t(e[k + 1]) << 8) | e[k + 2];
            out[modelAt.at({dataPage, e[k + 3]})] = Bytes(e.begin(), e.begin() + long(k));
        }
        if (!n.next) break;
        n = decodeIndexNode(file.page(n.next), file.format());
    }
    return out;
}

constexpr uint8_t kFlag = 0x7F, kSection = 0x01, kEnd = 0x00;

// 7F codes 01 00: the codes.
bool inlineCodes(const Bytes& key, Bytes& codes) {
    if (key.size() < 3 || key[0] != kFlag || key[key.size() - 2] != kSection || key.back() != kEnd) return false;
    codes.assign(key.begin() + 1, key.end() - 2);
    for (uint8_t b : codes)
        if (b == kSection || b == kEnd) return false;
    return !codes.empty();
}

// 7F 01 01 01 01 80 07 06 XX 00: the mark XX of an ignorable character in first place.
bool ignorableMark(const Bytes& key, uint8_t& mark) {
    const Bytes shape{kFlag, 1, 1, 1, 1, 0x80, 0x07, 0x06};
    if (key.size() != shape.size() + 2 || !std::equal(shape.begin(), shape.end(), key.begin()) || key.back() != kEnd)
        return false;
    mark = key[key.size() - 2];
    return true;
}

int printTable(const std::string& path) {
    const std::map<std::string, Bytes> keys = keysByModel(path);
    std::printf("// Sort codes of the General legacy order (Jet 4, sort order 1033, version 0),\n"
                "// measured through the index oracle by tools/sort-codes/measure.sh; do not edit.\n"
                "// {character, kind, code count, codes}: kind 0 = inline codes, 1 = ignorable\n"
                "// (a positioned mark after the codes; the one code is the mark).\n");
    size_t inlined = 0, ignorable = 0, left = 0;
    auto line = [](char32_t c, int kind, const Bytes& codes) {
        std::printf("{0x%04X, %d, %zu, {", unsigned(c), kind, codes.size());
        for (size_t i = 0; i < codes.size(); ++i) std::printf("%s0x%02X", i ? ", " : "", codes[i]);
        std::printf("}},\n");
    };
    // The space: its codes are what comes before the letter's in " A".
    Bytes probe, letter;
    if (keys.count(kSpaceProbe) && keys.count("A") && inlineCodes(keys.at(kSpaceProbe), probe) &&
        inlineCodes(keys.at("A"), letter) && probe.size() > letter.size()) {
        line(kSpace, 0, Bytes(probe.begin(), probe.end() - long(letter.size())));
        ++inlined;
    }
    for (const auto& [first, last] : kRanges)
        for (char32_t c = first; c <= last; ++c) {
            const auto it = keys.find(utf8(c));
            Bytes codes;
            uint8_t mark;
            if (it != keys.end() && inlineCodes(it->second, codes) && codes.size() <= 4) {
                line(c, 0, codes);
                ++inlined;
            } else if (it != keys.end() && ignorableMark(it->second, mark)) {
                line(c, 1, Bytes{mark});
                ++ignorable;
            } else {
                ++left;
            }
        }
    std::fprintf(stderr, "%zu inline, %zu ignorable, %zu left out\n", inlined, ignorable, left);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "rows" && argc == 2) return printRows();
    if (mode == "table" && argc == 3) return printTable(argv[2]);
    std::fprintf(stderr, "usage: measure-sort-codes rows | table FILE\n");
    return 2;
}
