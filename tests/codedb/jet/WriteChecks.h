#pragma once
// Checks shared by the write tests: what each reader must show for the rows
// we stored, and which pages a change to one table may touch.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CodeTables.h"
#include "codedb/jet/DataPage.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/NewTable.h"
#include "codedb/jet/TextCodec.h"
#include "codedb/jet/UsageMap.h"
#include "support/Oracle.h"

namespace writecheck {

using jet::NewRow;

enum class Reader { Engine, Mdbtools, MdbReader };

inline const char* readerName(Reader r) {
    return r == Reader::Engine ? "engine" : r == Reader::Mdbtools ? "mdbtools" : "mdb-reader";
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using codetables::sortedLines;

// Back from a canonical line to values (the inverse of canonicalLine).
inline NewRow parseLine(const std::string& line) {
    NewRow row;
    std::string field;
    bool null = false;
    auto end = [&] {
        row.push_back(null ? std::nullopt : std::optional<std::string>(field));
        field.clear();
        null = false;
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\t') {
            end();
        } else if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == 'N') null = true;
            else field += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            field += c;
        }
    }
    end();
    return row;
}

struct FileKind {
    bool jet3 = false;
    uint16_t codePage = 1252;
};

inline FileKind kindOf(const std::string& path) {
    const jet::Database db = jet::Database::open(path);
    return {db.version() == jet::Version::Jet3, db.file().header().codePage};
}

// The rows as `reader` must show them: mdbtools reports an empty value as
// null; mdb-reader decodes Jet3 text as Windows-1252 whatever the file's
// code page, so it must give back our stored bytes under that decoding.
inline std::vector<std::string> expectedLines(Reader reader, std::vector<NewRow> rows, const FileKind& kind) {
    for (NewRow& r : rows)
        for (auto& v : r) {
            if (!v) continue;
            if (reader == Reader::Mdbtools && v->empty()) v.reset();
            else if (reader == Reader::MdbReader && kind.jet3)
                v = jet::text::decodeCodePage(jet::ByteView(jet::text::encodeCodePage(*v, kind.codePage)), 1252);
        }
    return sortedLines(rows);
}

inline std::vector<std::string> readLines(Reader reader, const std::string& path, const std::string& table,
                                          const std::vector<std::string>& columns, const FileKind& kind) {
    if (reader == Reader::Engine) return testsupport::engineRows(path, table, columns);
    if (reader == Reader::Mdbtools) {
        if (kind.jet3) ::setenv("MDB_JET3_CHARSET", ("CP" + std::to_string(kind.codePage)).c_str(), 1);
        return testsupport::oracleRows(testsupport::Oracle::Mdbtools, path, table, columns);
    }
    return testsupport::oracleRows(testsupport::Oracle::MdbReader, path, table, columns);
}

// Readers to ask: always the engine, the oracles when asked and installed.
inline std::vector<Reader> readers(bool withOracles) {
    std::vector<Reader> out{Reader::Engine};
    if (withOracles && testsupport::requireOracle(testsupport::Oracle::Mdbtools)) out.push_back(Reader::Mdbtools);
    if (withOracles && testsupport::requireOracle(testsupport::Oracle::MdbReader)) out.push_back(Reader::MdbReader);
    return out;
}

// The row count the table definition carries, as mdb-count reports it.
inline std::string mdbCount(const std::string& path, const std::string& table) {
    return testsupport::runCommand({"mdb-count", path, table}).out;
}

// Every reader shows exactly `rows` (and mdb-count their number); returns
// what differs, empty when all agree.
inline std::string readersDisagree(const std::string& path, const std::string& table,
                                   const std::vector<std::string>& columns, const std::vector<NewRow>& rows,
                                   bool withOracles = true, bool checkCount = true) {
    const FileKind kind = kindOf(path);
    std::string problems;
    for (Reader r : readers(withOracles)) {
        std::vector<std::string> got;
        try {
            got = readLines(r, path, table, columns, kind);
        } catch (const std::exception& e) {
            problems += std::string(readerName(r)) + " failed: " + e.what() + "\n";
            continue;
        }
        const std::vector<std::string> want = expectedLines(r, rows, kind);
        if (got == want) continue;
        problems += std::string(readerName(r)) + " read " + std::to_string(got.size()) + " rows, expected " +
                    std::to_string(want.size()) + ":\n";
        std::vector<std::string> extra, missing;
        std::set_difference(got.begin(), got.end(), want.begin(), want.end(), std::back_inserter(extra));
        std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
        for (size_t i = 0; i < extra.size() && i < 5; ++i) problems += "  unexpected: " + extra[i].substr(0, 200) + "\n";
        for (size_t i = 0; i < missing.size() && i < 5; ++i) problems += "  missing: " + missing[i].substr(0, 200) + "\n";
    }
    if (checkCount && withOracles && testsupport::requireOracle(testsupport::Oracle::Mdbtools)) {
        const std::string count = mdbCount(path, table);
        if (count != std::to_string(rows.size()) + "\n")
            problems += "mdb-count says " + count + " instead of " + std::to_string(rows.size()) + "\n";
    }
    return problems;
}

// ---- pages ----------------------------------------------------------------

// Pages a change to `table` may write: its definition pages, the pages that
// hold its usage-map rows (and their bitmap pages), its data and LVAL pages,
// and the global map's page and bitmap pages. `mapRows` gets the map rows.
inline std::set<uint32_t> pagesOf(const jet::PageFile& f, const std::string& table,
                                  std::set<std::pair<uint32_t, uint32_t>>* mapRows = nullptr) {
    const jet::Database db = jet::Database::fromBytes(f.bytes().copy());
    const jet::TableDef def = db.tableDef(table);
    std::set<uint32_t> pages;
    for (uint32_t p = def.page; p != 0; p = f.page(p).u32(4)) pages.insert(p);
    std::vector<jet::RowPointer> maps{def.ownedPages, def.freePages, {1, 0}};
    for (const jet::LongValueMaps& lv : def.longValueMaps) {
        maps.push_back(lv.owned);
        maps.push_back(lv.free);
        for (uint32_t p : jet::readUsageMap(f, lv.owned)) pages.insert(p);
    }
    for (uint32_t p : jet::readUsageMap(f, def.ownedPages)) pages.insert(p);
    for (const jet::RowPointer& m : maps) {
        pages.insert(m.page);
        if (mapRows) mapRows->insert({m.page, m.slot});
        const jet::ByteView row = jet::rowAt(f, m);
        if (row.size() > 0 && row.u8(0) == jet::usage_map::ReferenceType)
            for (size_t k = 1; k + 4 <= row.size(); k += 4)
                if (row.u32(k)) pages.insert(row.u32(k));
    }
    return pages;
}

// Every page a change to `table` has no business with is byte-identical and
// keeps its used/free state in the global map; on pages shared with map rows
// of others, the others' rows keep their bytes. Returns what differs.
inline std::string otherPagesChanged(const jet::PageFile& before, const jet::PageFile& after, const std::string& table) {
    std::set<std::pair<uint32_t, uint32_t>> ourRows;
    std::set<uint32_t> ours = pagesOf(before, table, &ourRows);
    for (uint32_t p : pagesOf(after, table, &ourRows)) ours.insert(p);
    const std::vector<uint32_t> freeBefore = jet::readUsageMap(before, {1, 0});
    const std::vector<uint32_t> freeAfter = jet::readUsageMap(after, {1, 0});
    auto isFree = [](const std::vector<uint32_t>& list, uint32_t p) {
        return std::binary_search(list.begin(), list.end(), p);
    };
    std::string problems;
    const size_t ps = before.format().pageSize;
    for (uint32_t p = 0; p < before.pageCount(); ++p) {
        if (p >= after.pageCount()) {
            problems += "page " + std::to_string(p) + " is gone\n";
            continue;
        }
        if (isFree(freeBefore, p) != isFree(freeAfter, p) && !ours.count(p))
            problems += "page " + std::to_string(p) + " changed its free state\n";
        if (!ours.count(p)) {
            if (std::memcmp(before.page(p).data(), after.page(p).data(), ps) != 0)
                problems += "page " + std::to_string(p) + " (not the table's) changed\n";
            continue;
        }
        // A page holding our map rows may hold rows of others too.
        const jet::ByteView b = before.page(p), a = after.page(p);
        if (b.u8(0) != jet::page_type::Data) continue;
        bool holdsOurMaps = false;
        for (const auto& r : ourRows) holdsOurMaps |= r.first == p;
        if (!holdsOurMaps) continue;
        const jet::DataPage db(b, before.format()), da(a, after.format());
        for (uint16_t s = 0; s < db.slotCount(); ++s) {
            if (ourRows.count({p, s})) continue;
            const jet::Slot sb = db.slot(s);
            const jet::Slot sa = s < da.slotCount() ? da.slot(s) : jet::Slot{};
            const bool same = s < da.slotCount() && (sb.raw & 0xC000) == (sa.raw & 0xC000) &&
                              (sb.deleted() || (sb.length() == sa.length() &&
                                                std::memcmp(db.row(sb).data(), da.row(sa).data(), sb.length()) == 0));
            if (!same) problems += "row " + std::to_string(p) + ":" + std::to_string(s) + " of another owner changed\n";
        }
    }
    return problems;
}

}  // namespace writecheck
