/*
 * Writes a new Jet file that holds one table of a source file: its columns, rows, AutoNumber
 * counter, and those indexes this program can keep up to date. planIndexes decides which logical
 * indexes are kept and records a reason for each one that is dropped. writeChangeableCopy creates
 * a fresh database whose table has the same number of columns and then overwrites that table's
 * definition with the one copySpec builds. It appends every source row through TableAppender, sets
 * the counter, brings the kept indexes up to date against the snapshot taken before the append,
 * and saves the whole file to the target in one step.
 */
#include "ChangeableCopy.h"

#include <algorithm>

#include "DataPageBuilder.h"
#include "Database.h"
#include "DatabaseCreator.h"
#include "FieldText.h"
#include "IndexKey.h"
#include "IndexMaintenance.h"
#include "IndexNode.h"
#include "LongValue.h"
#include "MutableFile.h"
#include "RowKeys.h"
#include "TableAppender.h"
#include "TableDefBuilder.h"
#include "TextCodec.h"
#include "UsageMapWriter.h"

namespace jet {
namespace {

// The logical index type that inRelationship treats as a relationship, along with a nonzero
// related table.
constexpr uint8_t kForeignKey = 0x02;
// The text code page given to a Jet 4 copy's table; a Jet 3 copy takes the code page from the
// source header instead.
constexpr uint16_t kJet4TextCodePage = 1252;

std::string quoted(const std::string& s) { return "“" + s + "”"; }

// An index in a relationship is never copied, because the copy holds only this one table.
bool inRelationship(const LogicalIndex& l) { return l.type == kForeignKey || l.relatedTable != 0; }

// Turns a column number, as indexes store it, into the column's position in def.columns. A number
// that matches no column means the file contradicts itself, so this throws.
size_t positionOf(const TableDef& def, uint16_t number) {
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].number == number) return i;
    throw CorruptFileError("索引引用了表中不存在的列");
}

// A real index of the source and the one logical index that names it in the copy.
struct KeptIndex {
    size_t real;
    LogicalIndex logical;
};

// The source's definition with only real index `real` and its logical
// entries outside relationships: what the engine would say of it alone.
std::optional<std::string> refusalAlone(const TableDef& def, size_t real, const JetFormat& f) {
    // Works on a copy, so def stays untouched. The single real index becomes index 0, so each
    // logical entry that is kept is repointed to 0.
    TableDef one = def;
    one.realIndexes = {def.realIndexes[real]};
    one.logicalIndexes.clear();
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.realIndex == real && !inRelationship(l)) {
            one.logicalIndexes.push_back(l);
            one.logicalIndexes.back().realIndex = 0;
        }
    return indexRefusal(one, f);
}

// Why the engine cannot keep the index, in a few words for the list.
std::string whyNotKept(const TableDef& def, size_t real, const JetFormat& f) {
    // Only a text column outside the general sort order gets a specific reason; any other refusal
    // gets the generic message.
    for (uint16_t number : def.realIndexes[real].columns) {
        const Column& c = def.columns[positionOf(def, number)];
        if (c.isText() && !inGeneralOrder(c, f))
            return "列" + quoted(c.name) + "按排序次序 " + std::to_string(c.collation) + "（版本 " +
                   std::to_string(c.collationVersion) + "）排列，本程序只能维护“常规”排序次序（1033" +
                   (f.version == Version::Jet3 ? "" : "，旧版") + "）的文本索引";
    }
    return "本程序不能维护这种索引";
}

// A text value of a kept index holding a character without a measured sort
// code: the index cannot be kept after all.
std::optional<std::string> unmeasuredValue(const Database& db, const TableDef& def, const RealIndex& r,
                                           const std::vector<RawField>& fields) {
    std::u16string text;
    Bytes scratch;
    for (uint16_t number : r.columns) {
        const size_t at = positionOf(def, number);
        const Column& c = def.columns[at];
        // Columns that are not text, and values that fieldUtf16 does not return as text, are
        // skipped.
        if (!c.isText() || !fieldUtf16(db.file(), c, fields[at], text)) continue;
        scratch.clear();
        // Jet 3 text columns carry their code page and take General 97 codes.
        const auto unknown = appendGeneralTextKey(scratch, c, text);
        if (unknown) {
            std::string character;
            text::appendUtf8(character, *unknown);
            return "列" + quoted(c.name) + "的值" + quoted(*fieldText(db.file(), c, fields[at])) + "中的字符" +
                   quoted(character) + "没有本程序测得的排序码";
        }
    }
    return std::nullopt;
}

struct Plan {
    std::vector<KeptIndex> kept;
    std::vector<std::string> leftOut;
};

Plan planIndexes(const Database& db, const TableDef& def) {
    const JetFormat& f = db.file().format();
    Plan plan;
    // taken marks each real index that a kept logical index has claimed. A second logical name for
    // the same real index is then listed as left out, and the message names the first.
    std::vector<bool> taken(def.realIndexes.size(), false);
    for (const LogicalIndex& l : def.logicalIndexes) {
        if (inRelationship(l)) {
            plan.leftOut.push_back("索引" + quoted(l.name) + "：属于与另一个表的关系，副本中只有这一个表");
            continue;
        }
        // Checked before refusalAlone, which reads def.realIndexes at this position.
        if (l.realIndex >= def.realIndexes.size()) {
            plan.leftOut.push_back("索引" + quoted(l.name) + "：表定义中没有它的数据");
            continue;
        }
        if (refusalAlone(def, l.realIndex, f)) {
            plan.leftOut.push_back("索引" + quoted(l.name) + "：" + whyNotKept(def, l.realIndex, f));
            continue;
        }
        // find_if always finds a match here, because taken is set only together with a push into
        // plan.kept.
        if (taken[l.realIndex]) {
            const auto same = std::find_if(plan.kept.begin(), plan.kept.end(),
                                           [&](const KeptIndex& k) { return k.real == l.realIndex; });
            plan.leftOut.push_back("索引" + quoted(l.name) + "：与索引" + quoted(same->logical.name) +
                                   "是同一个索引，副本中保留了后者");
            continue;
        }
        taken[l.realIndex] = true;
        plan.kept.push_back({l.realIndex, l});
    }
    // Text keys must all have measured codes.
    std::vector<std::optional<std::string>> unmeasured(plan.kept.size());
    // Each kept index keeps only the first unmeasured value found; once it is set, later rows skip
    // the test for that index.
    db.forEachRawRow(def, [&](const RowLocation&, const std::vector<RawField>& fields) {
        for (size_t k = 0; k < plan.kept.size(); ++k)
            if (!unmeasured[k]) unmeasured[k] = unmeasuredValue(db, def, def.realIndexes[plan.kept[k].real], fields);
    });
    // Built as a new list rather than erased in place, so positions in unmeasured still match
    // plan.kept while the loop runs.
    std::vector<KeptIndex> kept;
    for (size_t k = 0; k < plan.kept.size(); ++k) {
        if (unmeasured[k]) plan.leftOut.push_back("索引" + quoted(plan.kept[k].logical.name) + "：" + *unmeasured[k]);
        else kept.push_back(plan.kept[k]);
    }
    plan.kept = std::move(kept);
    return plan;
}

// An OLE value kept elsewhere in the source would point into the wrong file.
void requireCopyable(const TableDef& def, const std::vector<RawField>& fields) {
    for (size_t i = 0; i < def.columns.size(); ++i) {
        const Column& c = def.columns[i];
        // Only present OLE values are checked. Such a value passes only when it is at least a memo
        // header long and flagged as inline, so its bytes travel inside the row.
        if (c.type != column_type::Ole || !fields[i].present) continue;
        if (fields[i].bytes.size() < memo_kind::HeaderSize || !(fields[i].bytes.u8(3) & memo_kind::Inline))
            throw UnsupportedError("列" + quoted(c.name) + "中存有较大的 OLE 对象，本程序不能复制它，没有写出副本");
    }
}

// The copy's table: the source's columns with the long-value maps the
// creator set aside, and the kept indexes, each with an empty root leaf and
// a map row of its own on a new map page.
TableSpec copySpec(MutableFile& file, const TableDef& source, const TableDef& made, const std::vector<KeptIndex>& kept,
                   uint16_t textCodePage) {
    const JetFormat& f = file.format();
    TableSpec spec;
    spec.textCodePage = textCodePage;
    for (const Column& c : source.columns) {
        ColumnSpec cs;
        cs.name = c.name;
        cs.type = c.type;
        cs.length = c.length;
        cs.flags = c.flags;
        cs.extraFlags = c.extraFlags;
        cs.collation = c.collation;
        cs.collationVersion = c.collationVersion;
        spec.columns.push_back(cs);
    }
    // The page maps come from the table the creator made, not from the source, whose pages belong
    // to the other file.
    spec.ownedPages = made.ownedPages;
    spec.freePages = made.freePages;
    for (const LongValueMaps& m : made.longValueMaps) spec.longValueMaps.push_back({m.owned, m.free});
    if (kept.empty()) return spec;

    // All the map rows go on one new data page. add returns nothing once the page is full, and
    // that refuses the copy.
    DataPageBuilder maps(f, 0);
    std::vector<uint16_t> slots;
    for (size_t k = 0; k < kept.size(); ++k) {
        const auto slot = maps.add(Bytes(f.usageMapRowSize, 0));
        if (!slot) throw UnsupportedError("表的索引太多，没有写出副本");
        slots.push_back(*slot);
    }
    const uint32_t mapPage = file.appendPage(maps.bytes());
    for (size_t k = 0; k < kept.size(); ++k) {
        // Each kept index starts with an empty leaf as its root page, which its own usage map row
        // marks as owned.
        Bytes leaf(f.pageSize, 0);
        encodeIndexNode(IndexNode{}, made.page, f, leaf.data());
        const uint32_t root = file.appendPage(leaf);
        const RowPointer map{mapPage, slots[k]};
        writeUsageMap(file, map, {root}, MapMeaning::Owned);
        const RealIndex& r = source.realIndexes[kept[k].real];
        IndexSpec ix;
        ix.name = kept[k].logical.name;
        // Index columns are stored in the spec as column positions, converted from the source's
        // column numbers.
        for (uint16_t number : r.columns) ix.columns.push_back(uint16_t(positionOf(source, number)));
        ix.flags = uint8_t(r.flags & ~index_flag::Jet4);
        ix.type = kept[k].logical.type;
        ix.usageMap = map;
        ix.rootPage = root;
        spec.indexes.push_back(ix);
    }
    return spec;
}

// The highest AutoNumber stored, or the source's counter when higher.
uint32_t counterAbove(const TableDef& def, const std::vector<RawField>& fields, uint32_t counter) {
    // Only positive stored values raise the counter, and fields shorter than four bytes are
    // skipped. Example: with counter 10, a row holding 25 gives 25, and a row holding -3 leaves
    // 10.
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].isAutoNumber() && fields[i].present && fields[i].bytes.size() >= 4) {
            const int32_t value = int32_t(fields[i].bytes.u32(0));
            if (value > 0) counter = std::max(counter, uint32_t(value));
        }
    return counter;
}

}  // namespace

ChangeableCopy writeChangeableCopy(const std::string& sourcePath, const std::string& table, const std::string& target,
                                   int lockWaitMs) {
    // The source is only read through db; every write goes to the in-memory MutableFile until
    // saveAtomically.
    const Database db = Database::open(sourcePath, lockWaitMs);
    const JetFormat& f = db.file().format();
    const TableEntry entry = db.table(table);
    const TableDef def = db.tableDef(entry);
    Plan plan = planIndexes(db, def);
    ChangeableCopy result;
    for (const KeptIndex& k : plan.kept) result.keptIndexes.push_back(k.logical.name);
    // Every other table of the source is listed as left out.
    for (const TableEntry& t : db.tables())
        if (t.page != entry.page) plan.leftOut.push_back("表" + quoted(t.name));
    result.leftOut = std::move(plan.leftOut);

    // A new file with a stand-in table of as many memo columns, whose
    // definition is then replaced by the source's.
    NewTable standIn{entry.name, {}};
    // The columns are named c0, c1 and so on, with long-value columns flagged, so the creator sets
    // aside the long-value maps that copySpec then reuses.
    for (const Column& c : def.columns)
        standIn.columns.push_back({"c" + std::to_string(standIn.columns.size()), c.isLongValue(), 255});
    CreateOptions options;
    options.version = f.version;
    options.jet3CodePage = db.file().header().codePage;
    MutableFile file(buildDatabase({{standIn, {}}}, options));
    // The created file is read back to find the table's definition page and the page maps the
    // creator assigned to it.
    const uint32_t tdefPage = Database::over(file.snapshot()).table(entry.name).page;
    const TableDef made = readTableDef(file.view(), tdefPage);
    const uint16_t textCodePage = f.version == Version::Jet4 ? kJet4TextCodePage : options.jet3CodePage;
    const TableSpec spec = copySpec(file, def, made, plan.kept, textCodePage);
    const Bytes definition = buildTableDef(f, spec, tdefPage).page;
    // The new definition overwrites the old one on the same page, so the table's catalogue entry
    // still points at it.
    std::copy(definition.begin(), definition.end(), file.page(tdefPage));
    writeGlobalMap(file, {});  // a new file has no free pages; the pages just added are used

    // This snapshot of the file before any row is added is later handed to updateIndexes, together
    // with the final definition.
    const PageFile before = file.snapshot();
    // Starting from the source's counter keeps that counter whenever it is above every stored
    // AutoNumber.
    uint32_t counter = def.autoNumber;
    {
        // The appender lives in its own block, so it has finished and is gone before the
        // definition page is patched.
        TableAppender appender(file, tdefPage, TableAppender::Placement::AnyPage, true);
        const TableDef& copy = appender.definition();
        db.forEachRawRow(def, [&](const RowLocation&, const std::vector<RawField>& fields) {
            requireCopyable(def, fields);
            NewRow values(def.columns.size());
            for (size_t i = 0; i < def.columns.size(); ++i)
                if (copy.columns[i].type == column_type::Text || copy.columns[i].type == column_type::Memo)
                    values[i] = fieldText(db.file(), def.columns[i], fields[i]);
            appender.append(values, fields);
            counter = counterAbove(def, fields, counter);
            ++result.rows;
        });
        appender.finish();
    }
    // The counter is patched straight into the definition page, at the format's AutoNumber offset.
    put32(file.page(tdefPage) + f.tdefAutoNumber, counter);
    updateIndexes(file, before, readTableDef(file.view(), tdefPage));
    // Nothing reaches the target if any earlier step threw, because the file is written only here
    // and as a whole.
    saveAtomically(target, file.bytes(), true);
    return result;
}

}  // namespace jet
