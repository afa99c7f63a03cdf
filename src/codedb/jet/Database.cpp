/*
 * Reads a Jet file through PageFile. tables scans the catalog definition at kCatalogPage for table
 * rows, table resolves a name against that list, and tableDef loads the definition page that a
 * catalog entry names. forEachRawRow walks the data pages listed by the definition's owned-pages
 * map, follows a moved row's header one hop to its data, splits each row into raw fields and hands
 * them to a callback. forEachRow turns those fields into text, and readAll copies every row out.
 * Database holds only the PageFile, so every call rereads the file.
 */
#include "Database.h"

#include "DataPage.h"
#include "FieldText.h"
#include "UsageMap.h"

namespace jet {
namespace {

// The low seven bits of Type give the object kind, and only kind 1 is a table: 0x8001 passes and 2
// does not.
constexpr uint32_t kObjectTypeMask = 0x7F;
constexpr uint32_t kObjectTypeTable = 1;
// A row counts as system when its Flags share any bit with this mask, so 0x80000000 alone or 2
// alone is enough.
constexpr uint32_t kSystemObjectFlags = 0x80000002;
// A table's definition page is the low 24 bits of its Id: Id 0x0100000E gives page 14.
constexpr uint32_t kObjectIdPageMask = 0x00FFFFFF;

// Only A–Z are folded, so bytes outside that range must match exactly and non-ASCII letters that
// differ in case never match.
bool equalsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Keeps the order that readOwnedPages gives. Each listed page must carry the data page type in
// byte 0 and this definition's page in its owner field; otherwise the whole read throws instead of
// skipping the page.
std::vector<uint32_t> tableDataPages(const PageFile& file, const TableDef& def) {
    std::vector<uint32_t> pages = readOwnedPages(file, def.ownedPages, def.described() + "的数据页表");
    for (uint32_t pg : pages) {
        const ByteView p = file.page(pg);
        if (p.u8(0) != page_type::Data)
            throw CorruptFileError(def.described() + "的数据页表列出的第 " + std::to_string(pg) +
                                   " 页不是数据页（页类型 " + std::to_string(p.u8(0)) + "），其中的记录无法读出");
        if (p.u32(file.format().dataOwner) != def.page)
            throw CorruptFileError(def.described() + "的数据页表列出的第 " + std::to_string(pg) +
                                   " 页不属于这个表（页中记的表定义在第 " +
                                   std::to_string(p.u32(file.format().dataOwner)) + " 页），其中的记录无法读出");
    }
    return pages;
}

TableDef Database::tableDef(const TableEntry& entry) const {
    TableDef def = readTableDef(file_, entry.page);
    // The name comes from the catalog entry and replaces whatever readTableDef set.
    def.name = entry.name;
    return def;
}

Database Database::open(const std::string& path, int lockWaitMs) {
    return Database(PageFile::open(path, lockWaitMs));
}
Database Database::fromBytes(Bytes bytes) { return Database(PageFile::fromBytes(std::move(bytes))); }

std::vector<TableEntry> Database::tables(bool includeSystem) const {
    const TableDef catalog = readTableDef(file_, kCatalogPage);
    // Catalog columns are found by exact name, and -1 marks a column not seen; all four are
    // required.
    int idCol = -1, nameCol = -1, typeCol = -1, flagsCol = -1;
    for (size_t i = 0; i < catalog.columns.size(); ++i) {
        const std::string& n = catalog.columns[i].name;
        if (n == "Id") idCol = int(i);
        if (n == "Name") nameCol = int(i);
        if (n == "Type") typeCol = int(i);
        if (n == "Flags") flagsCol = int(i);
    }
    if (idCol < 0 || nameCol < 0 || typeCol < 0 || flagsCol < 0)
        throw CorruptFileError("系统表 MSysObjects 缺少 Id、Name、Type 或 Flags 列");
    const auto& cols = catalog.columns;
    // Gives -1 when the value is absent or under 4 bytes. Otherwise it gives a signed 16-bit value
    // for Int columns or the unsigned 32-bit value. A -1 result drops the row.
    auto longOf = [&](const std::vector<RawField>& f, int i) -> int64_t {
        if (!f[i].present || f[i].bytes.size() < 4) return -1;
        return cols[i].type == column_type::Int ? int16_t(f[i].bytes.u16(0)) : int64_t(f[i].bytes.u32(0));
    };
    std::vector<TableEntry> out;
    forEachRawRow(catalog, [&](const RowLocation&, const std::vector<RawField>& f) {
        // Type needs only 2 bytes and a missing Type skips the row. Flags defaults to 0, which
        // makes the row a user table.
        const int64_t type = f[typeCol].present && f[typeCol].bytes.size() >= 2 ? f[typeCol].bytes.u16(0) : -1;
        if (type < 0 || (uint32_t(type) & kObjectTypeMask) != kObjectTypeTable) return;
        const int64_t id = longOf(f, idCol);
        const int64_t flags = f[flagsCol].present && f[flagsCol].bytes.size() >= 4 ? f[flagsCol].bytes.u32(0) : 0;
        if (id < 0 || !f[nameCol].present) return;
        const bool system = (uint32_t(flags) & kSystemObjectFlags) != 0;
        if (system && !includeSystem) return;
        TableEntry e;
        e.name = *fieldText(file_, cols[nameCol], f[nameCol]);
        // Masking the Id down to its page lets the entry go straight to tableDef.
        e.page = uint32_t(id) & kObjectIdPageMask;
        e.system = system;
        out.push_back(std::move(e));
    });
    return out;
}

TableEntry Database::table(const std::string& name) const {
    // The two passes let an exact match beat an earlier case-insensitive one: with "ORDERS" before
    // "Orders" in the catalog, asking for "Orders" returns the second. System tables are searched
    // too.
    const std::vector<TableEntry> all = tables(true);
    for (const TableEntry& e : all)
        if (e.name == name) return e;
    for (const TableEntry& e : all)
        if (equalsIgnoringAsciiCase(e.name, name)) return e;
    throw JetError("数据库中没有表“" + name + "”");
}

RowTally Database::forEachRawRow(const TableDef& def,
                                 const std::function<void(const RowLocation&, const std::vector<RawField>&)>& visit) const {
    // counted comes from the definition and found grows by one per visited row; only the caller
    // compares them.
    RowTally tally{def.rowCount, 0};
    const JetFormat& f = file_.format();
    // fields and offsets are reused for every row, so a visitor must copy what it keeps before
    // returning.
    std::vector<RawField> fields;
    std::vector<uint16_t> offsets;
    // No two values of a sound file share bytes, so one pass cannot yield
    // more than the file holds. Columns laid over one another, or memos that
    // all point at one long value, would otherwise multiply time and memory.
    size_t budget = file_.bytes().size();
    for (uint32_t pageNo : tableDataPages(file_, def)) {
        DataPage page(file_.page(pageNo), f);
        for (uint16_t s = 0; s < page.slotCount(); ++s) {
            const Slot slot = page.slot(s);
            // A moved-data slot is reached through its overflow header, so each moved row is
            // visited once, under the header's location.
            if (slot.deleted() || slot.movedData()) continue;
            ByteView row = page.row(slot);
            // The header's first 4 bytes point at the real row. A target that is itself a header
            // throws, so chains are never followed.
            if (slot.overflowHeader()) {
                const RowPointer target = RowPointer::decode(row.u32(0));
                Slot targetSlot;
                row = rowAt(file_, target, &targetSlot);
                if (targetSlot.overflowHeader())
                    throw CorruptFileError("移动过的行又指向另一行（第 " + std::to_string(pageNo) + " 页）");
            }
            splitRow(row, def, f, fields, offsets);
            for (size_t i = 0; i < fields.size(); ++i) {
                if (!fields[i].present) continue;
                const ByteView b = fields[i].bytes;
                size_t n = b.size();
                // A long value that is not stored inline is charged its header bytes plus the
                // 24-bit length at its start. A header of h bytes claiming 50,000 costs h +
                // 50,000, which already overruns a 40,960-byte file.
                if (def.columns[i].isLongValue() && n >= memo_kind::HeaderSize && b.u8(3) != memo_kind::Inline)
                    n += b.u24(0);
                if (n > budget)
                    throw CorruptFileError("表（第 " + std::to_string(def.page) +
                                           " 页）的字段相互重叠，读出的数据比整个文件还多");
                budget -= n;
            }
            visit(RowLocation{pageNo, s}, fields);
            ++tally.found;
        }
    }
    return tally;
}

RowTally Database::forEachRow(const TableDef& def,
                              const std::function<void(const RowLocation&, const RowValues&)>& visit) const {
    // One values vector serves every row and is overwritten column by column, so it is valid only
    // during each visit.
    RowValues values(def.columns.size());
    return forEachRawRow(def, [&](const RowLocation& at, const std::vector<RawField>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) values[i] = fieldText(file_, def.columns[i], fields[i]);
        visit(at, values);
    });
}

std::vector<RowValues> Database::readAll(const TableDef& def) const {
    std::vector<RowValues> rows;
    // Each row is copied because forEachRow reuses its vector.
    forEachRow(def, [&](const RowLocation&, const RowValues& v) { rows.push_back(v); });
    return rows;
}

}  // namespace jet
