#include "RowKeys.h"

#include <algorithm>

#include "IndexKey.h"
#include "TextCodec.h"

namespace jet {
namespace {

constexpr uint8_t kForeignKey = 0x02;

const Column* columnNumbered(const TableDef& def, uint16_t number, size_t* position) {
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].number == number) {
            *position = i;
            return &def.columns[i];
        }
    return nullptr;
}

// The General order whose codes the engine has: legacy in Jet 4, General 97 in Jet 3.
bool generalOrder(const Column& c, const JetFormat& f) {
    if (f.version == Version::Jet3) return c.collation == general_97::SortOrder && c.codePage != 0;
    return c.collation == general_legacy::SortOrder && c.collationVersion == general_legacy::SortVersion;
}

std::string hexCode(char16_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(c >> shift) & 0xF];
    return s;
}

}  // namespace

std::string indexNames(const TableDef& def, size_t index) {
    std::string names;
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.realIndex == index) names += (names.empty() ? "" : "、") + l.name;
    return names.empty() ? "第 " + std::to_string(index + 1) + " 个索引" : names;
}

std::optional<std::string> indexRefusal(const TableDef& def, const JetFormat& f) {
    static const std::string kRefusal = "这个表带有索引，本程序不能在不破坏索引的情况下修改它，文件没有改变";
    if (def.realIndexes.empty() && def.logicalIndexes.empty()) return std::nullopt;
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.type == kForeignKey || l.relatedTable != 0 || l.realIndex >= def.realIndexes.size()) return kRefusal;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        const RealIndex& r = def.realIndexes[i];
        if (r.columns.empty()) return kRefusal;
        for (size_t k = 0; k < r.columns.size(); ++k) {
            size_t at;
            const Column* c = columnNumbered(def, r.columns[k], &at);
            if (!c || r.orders[k] != tdef::IndexAscending) return kRefusal;
            if (c->isText() && !generalOrder(*c, f))
                return "索引“" + indexNames(def, i) + "”按排序次序 " + std::to_string(c->collation) + "（版本 " +
                       std::to_string(c->collationVersion) + "）排列列“" + c->name + "”，本程序只能维护“常规”排序次序（1033" +
                       (f.version == Version::Jet3 ? "" : "，旧版") + "）的文本索引，文件没有改变";
            if (c->type != column_type::Long && !c->isText()) return kRefusal;
        }
    }
    return std::nullopt;
}

std::optional<IndexEntry> indexEntryOf(const TableDef& def, size_t index, const std::vector<RawField>& fields,
                                       RowPointer at) {
    const RealIndex& r = def.realIndexes[index];
    IndexEntry e;
    bool allNull = true;
    for (uint16_t number : r.columns) {
        size_t pos;
        const Column* c = columnNumbered(def, number, &pos);
        if (!c) throw CorruptFileError("索引引用了表中不存在的列");
        const RawField& field = fields[pos];
        if (!field.present) {
            index_key::appendNull(e.entry);
            e.anyNull = true;
            continue;
        }
        allNull = false;
        if (c->isText()) {
            // Only Jet 3 text columns have a code page; their text is kept in it.
            std::u16string text;
            if (c->codePage) text::utf8ToUtf16(text::decodeCodePage(field.bytes, c->codePage), text);
            else text::decodeJet4Utf16(field.bytes, text);
            const auto unknown = c->codePage ? index_key::appendGeneral97Text(e.entry, text)
                                             : index_key::appendGeneralLegacyText(e.entry, text);
            if (unknown)
                throw UnsupportedError("索引“" + indexNames(def, index) + "”（“常规”排序次序）中，列“" + c->name +
                                       (c->codePage && *unknown == u' '
                                            ? "”的值为空或以空格结尾，本程序不知道这种值的排序码"
                                            : "”的值含有本程序没有排序码的字符（" + hexCode(*unknown) + "）") +
                                       "，不能为它维护索引，文件没有改变");
            continue;
        }
        if (field.bytes.size() < 4) throw CorruptFileError("列“" + c->name + "”的值太短");
        index_key::appendLong(e.entry, int32_t(field.bytes.u32(0)));
    }
    if (allNull && (r.flags & index_flag::IgnoreNulls)) return std::nullopt;
    e.keyLength = e.entry.size();
    e.entry.push_back(uint8_t(at.page >> 16));
    e.entry.push_back(uint8_t(at.page >> 8));
    e.entry.push_back(uint8_t(at.page));
    e.entry.push_back(uint8_t(at.slot));
    return e;
}

}  // namespace jet
