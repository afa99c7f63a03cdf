// Derives the sort codes of the General 97 order (Jet 3, sort order 1033)
// from keys that Access 97 wrote: every entry of every one-column ascending
// Text index of the given files, beside the text of the row it points at.
//   derive-general97-codes FILE... > src/codedb/jet/General97SortCodes.inc
// A key is 7F, the characters' codes, then the weights of its letters and
// digits (see general_97 in JetFormat.h). A character's codes come from a
// key whose text holds no other character of unknown codes; a letter's or
// digit's weight from a key whose text holds no other one of unknown weight.
// Letters and digits are the characters whose codes start at or above the
// digit 0's. Every key is then made again from the table; if one differs
// from what Access wrote, nothing is printed. Characters the files do not
// show stay out of the table, so the engine refuses keys holding them.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codedb/jet/Database.h"
#include "codedb/jet/IndexKey.h"
#include "codedb/jet/IndexNode.h"
#include "codedb/jet/TextCodec.h"

using namespace jet;
namespace g97 = general_97;

namespace {

constexpr char16_t kUndecodable = 0xFFFD;

struct Sample {
    std::u16string text;
    Bytes key;  // without the row pointer
};

struct Code {
    Bytes codes;
    int weight = -1;  // unknown; 0 for a character that leaves none
};

std::vector<Bytes> leafEntries(const PageFile& file, uint32_t root) {
    IndexNode n = decodeIndexNode(file.page(root), file.format());
    while (!n.leaf) n = decodeIndexNode(file.page(n.entries.empty() ? n.tail : childOf(n.entries.front())), file.format());
    std::vector<Bytes> out = n.entries;
    while (n.next) {
        n = decodeIndexNode(file.page(n.next), file.format());
        out.insert(out.end(), n.entries.begin(), n.entries.end());
    }
    return out;
}

void collect(const std::string& path, std::vector<Sample>& samples) {
    const Database db = Database::open(path);
    for (const TableEntry& t : db.tables(true)) {
        const TableDef def = db.tableDef(t);
        std::map<std::pair<uint32_t, uint32_t>, std::vector<RawField>> rows;
        db.forEachRawRow(def, [&](const RowLocation& at, const std::vector<RawField>& f) { rows[{at.page, at.slot}] = f; });
        for (const RealIndex& r : def.realIndexes) {
            if (r.columns.size() != 1 || r.orders[0] != tdef::IndexAscending) continue;
            size_t col = 0;
            while (col < def.columns.size() && def.columns[col].number != r.columns[0]) ++col;
            if (col == def.columns.size() || !def.columns[col].isText()) continue;
            for (const Bytes& e : leafEntries(db.file(), r.rootPage)) {
                const size_t k = e.size() - index_entry::RowPointerSize;
                const auto row = rows.find({(uint32_t(e[k]) << 16) | (uint32_t(e[k + 1]) << 8) | e[k + 2], e[k + 3]});
                if (row == rows.end() || !row->second[col].present) continue;
                Sample s;
                text::utf8ToUtf16(text::decodeCodePage(row->second[col].bytes, def.columns[col].codePage), s.text);
                s.key.assign(e.begin(), e.begin() + long(k));
                // Bytes the code page leaves undefined read as U+FFFD: no character to learn.
                if (s.text.find(kUndecodable) == std::u16string::npos) samples.push_back(std::move(s));
            }
        }
    }
}

// The codes part of a key: after the flag, up to the first byte below every code.
Bytes codesOf(const Bytes& key) {
    size_t end = 1;
    while (end < key.size() && key[end] >= g97::LowestCode) ++end;
    return Bytes(key.begin() + 1, key.begin() + long(end));
}

// The weights a key lists, without the nibbles around them.
std::vector<uint8_t> weightsOf(const Bytes& key) {
    std::vector<uint8_t> nibbles;
    for (size_t i = 1 + codesOf(key).size(); i < key.size(); ++i) nibbles.insert(nibbles.end(), {uint8_t(key[i] >> 4), uint8_t(key[i] & 0xF)});
    if (!nibbles.empty()) nibbles.erase(nibbles.begin());
    while (!nibbles.empty() && nibbles.back() == g97::WeightsEnd) nibbles.pop_back();
    return nibbles;
}

bool deriveCodes(const std::vector<Sample>& samples, std::map<char16_t, Code>& table) {
    bool progress = false;
    for (const Sample& s : samples) {
        char16_t unknown = 0;
        size_t count = 0, known = 0;
        bool single = true;
        for (char16_t c : s.text) {
            if (table.count(c)) {
                known += table[c].codes.size();
            } else if (!count || c == unknown) {
                unknown = c;
                ++count;
            } else {
                single = false;
            }
        }
        const Bytes codes = codesOf(s.key);
        if (!single || !count || codes.size() <= known || (codes.size() - known) % count) continue;
        const size_t length = (codes.size() - known) / count;
        size_t at = 0;
        for (char16_t c : s.text) {
            if (c == unknown) break;
            at += table[c].codes.size();
        }
        table[unknown].codes.assign(codes.begin() + long(at), codes.begin() + long(at + length));
        progress = true;
    }
    return progress;
}

bool deriveWeights(const std::vector<Sample>& samples, std::map<char16_t, Code>& table, uint8_t firstWeighted) {
    bool progress = false;
    for (const Sample& s : samples) {
        std::vector<char16_t> weighted;
        bool complete = true;
        for (char16_t c : s.text) {
            if (!table.count(c)) complete = false;
            else if (table[c].codes.front() >= firstWeighted) weighted.push_back(c);
        }
        if (!complete) continue;
        char16_t unknown = 0;
        size_t place = 0, unknowns = 0;
        for (size_t i = 0; i < weighted.size(); ++i)
            if (table[weighted[i]].weight < 0 && (!unknowns || weighted[i] != unknown)) {
                unknown = weighted[i];
                place = i;
                ++unknowns;
            }
        if (unknowns != 1) continue;
        const std::vector<uint8_t> w = weightsOf(s.key);
        table[unknown].weight = place < w.size() ? w[place] : g97::PlainWeight;
        progress = true;
    }
    return progress;
}

// The key the table makes for a text, or nothing if a character is missing.
std::optional<Bytes> keyFor(const std::u16string& text, std::map<char16_t, Code>& table) {
    Bytes key{key_flag::AscendingValue};
    std::vector<uint8_t> weights;
    for (char16_t c : text) {
        const auto it = table.find(c);
        if (it == table.end() || it->second.weight < 0) return std::nullopt;
        key.insert(key.end(), it->second.codes.begin(), it->second.codes.end());
        if (it->second.weight) weights.push_back(uint8_t(it->second.weight));
    }
    index_key::appendGeneral97Weights(key, std::move(weights));
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: derive-general97-codes FILE...\n");
        return 2;
    }
    std::vector<Sample> samples;
    for (int i = 1; i < argc; ++i) collect(argv[i], samples);
    std::map<char16_t, Code> table;
    while (deriveCodes(samples, table)) {
    }
    if (!table.count(u'0')) {
        std::fprintf(stderr, "the files show no key for the digit 0\n");
        return 1;
    }
    const uint8_t firstWeighted = table[u'0'].codes.front();
    for (auto& [c, code] : table)
        if (code.codes.empty() || code.codes.size() > 2) code.weight = -2;  // not a code this table can hold
        else if (code.codes.front() < firstWeighted) code.weight = 0;
    while (deriveWeights(samples, table, firstWeighted)) {
    }
    size_t made = 0, unmade = 0;
    for (const Sample& s : samples) {
        const auto key = keyFor(s.text, table);
        if (!key) {
            ++unmade;
            continue;
        }
        if (*key != s.key) {
            std::fprintf(stderr, "a key comes out other than Access wrote it (%zu characters)\n", s.text.size());
            return 1;
        }
        ++made;
    }
    std::printf("// Sort codes of the General 97 order (Jet 3, sort order 1033), derived\n"
                "// from keys Access 97 wrote, by tools/sort-codes/derive-general97.sh; do not edit.\n"
                "// {character, code count, codes, weight}: weight 0 = the character leaves none.\n");
    size_t listed = 0;
    for (const auto& [c, code] : table) {
        if (code.weight < 0) continue;
        std::printf("{0x%04X, %zu, {0x%02X, 0x%02X}, %d},\n", unsigned(c), code.codes.size(), code.codes[0],
                    code.codes.size() > 1 ? code.codes[1] : 0, code.weight);
        ++listed;
    }
    std::fprintf(stderr, "%zu characters; %zu keys made again as written, %zu with characters left out\n", listed, made,
                 unmade);
    return 0;
}
