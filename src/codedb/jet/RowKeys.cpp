/*
 * Builds the index key of each row and decides whether the engine can keep a table's indexes in
 * step. indexRefusal checks the definition: it refuses relationship indexes, logical indexes
 * pointing past the real ones, and real indexes with no columns, an unknown column or order, text
 * outside the General order, or a type without keys. indexEntryOf joins each key column's part,
 * made by appendKeyPart and inverted when descending, and then adds the row's page and slot. Every
 * refusal goes through indexRefusalText, so each message says the file was left unchanged.
 */
#include "RowKeys.h"

#include <algorithm>

#include "ColumnKey.h"
#include "IndexKey.h"
#include "TextCodec.h"

namespace jet {
namespace {

// Logical index type that indexRefusal treats as the foreign-key side of a relationship.
constexpr uint8_t kForeignKey = 0x02;

// Searches by column number, not by position, and writes the position only on a match, so callers
// must check the returned pointer before they use `position`.
const Column* columnNumbered(const TableDef& def, uint16_t number, size_t* position) {
    for (size_t i = 0; i < def.columns.size(); ++i)
        if (def.columns[i].number == number) {
            *position = i;
            return &def.columns[i];
        }
    return nullptr;
}

// The General order whose codes the engine has: legacy in Jet 4, General 97 in Jet 3.

// Column types whose keys the engine makes (text only in the General legacy order).
bool keyedType(const Column& c) {
    // storedValueSize gives a size only for types whose stored bytes index_key can turn into a
    // key; Yes/No and text are allowed separately because their keys are not built from stored
    // bytes.
    return c.type == column_type::Boolean || c.isText() || index_key::storedValueSize(c.type);
}

bool knownOrder(uint8_t order) { return order == tdef::IndexAscending || order == tdef::IndexDescending; }

// Writes four hex digits from the high nibble down, e.g. 0x00E9 gives "U+00E9".
std::string hexCode(char16_t c) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "U+";
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(c >> shift) & 0xF];
    return s;
}

}  // namespace

// A real index with no logical name gets a one-based ordinal, so index 0 reads as the first index.
std::string indexNames(const TableDef& def, size_t index) {
    std::string names;
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.realIndex == index) names += (names.empty() ? "" : "、") + l.name;
    return names.empty() ? "第 " + std::to_string(index + 1) + " 个索引" : names;
}

bool inGeneralOrder(const Column& c, const JetFormat& f) {
    // A Jet 3 column must also carry a code page, because appendGeneralTextKey picks General 97
    // only when codePage is nonzero.
    if (f.version == Version::Jet3) return c.collation == general_97::SortOrder && c.codePage != 0;
    return c.collation == general_legacy::SortOrder && c.collationVersion == general_legacy::SortVersion;
}

std::optional<char16_t> appendGeneralTextKey(Bytes& key, const Column& c, std::u16string_view text) {
    // The order is chosen by code page, not by file version; the inGeneralOrder check in
    // indexRefusal keeps the two in agreement.
    return c.codePage ? index_key::appendGeneral97Text(key, text) : index_key::appendGeneralLegacyText(key, text);
}

std::string indexRefusalText(const std::string& why) {
    return why + "，文件没有改变。可用“codewriter-db unindex 原文件 新文件”做一个可以修改的副本";
}

std::optional<std::string> indexRefusal(const TableDef& def, const JetFormat& f) {
    static const std::string kRefusal = indexRefusalText(kUnkeptIndexes);
    if (def.realIndexes.empty() && def.logicalIndexes.empty()) return std::nullopt;
    // The relationship check runs first, so its specific message wins over the generic refusal.
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.type == kForeignKey || l.relatedTable != 0)
            return indexRefusalText("索引“" + l.name + "”属于与另一个表的强制关系，本程序修改这个表时不能维护这个关系");
    for (const LogicalIndex& l : def.logicalIndexes)
        if (l.realIndex >= def.realIndexes.size()) return kRefusal;
    for (size_t i = 0; i < def.realIndexes.size(); ++i) {
        const RealIndex& r = def.realIndexes[i];
        if (r.columns.empty()) return kRefusal;
        for (size_t k = 0; k < r.columns.size(); ++k) {
            size_t at;
            const Column* c = columnNumbered(def, r.columns[k], &at);
            // A column number missing from the table, or an order byte other than ascending or
            // descending, gives the generic refusal.
            if (!c || !knownOrder(r.orders[k])) return kRefusal;
            if (c->isText() && !inGeneralOrder(*c, f))
                return indexRefusalText("索引“" + indexNames(def, i) + "”按排序次序 " + std::to_string(c->collation) +
                                        "（版本 " + std::to_string(c->collationVersion) + "）排列列“" + c->name +
                                        "”，本程序只能维护“常规”排序次序（1033" +
                                        (f.version == Version::Jet3 ? "" : "，旧版") + "）的文本索引");
            if (!keyedType(*c)) return kRefusal;
        }
    }
    return std::nullopt;
}

namespace {

// Appends column `c`'s part of a key of real index `index`; false when the
// value is null.
bool appendKeyPart(Bytes& key, const TableDef& def, size_t index, const Column& c, const RawField& field,
                   bool descending) {
    // `from` marks where this column's part starts, so the descending step inverts only these
    // bytes and not earlier parts.
    const size_t from = key.size();
    // A Yes/No column always counts as present because its null-mask bit is the value; it never
    // makes an entry all-null.
    const bool present = field.present || c.type == column_type::Boolean;
    bool generalLegacyText = false;
    if (c.type == column_type::Boolean) {
        index_key::appendYesNo(key, field.present);  // the null-mask bit is the value
    } else if (!field.present) {
        index_key::appendNull(key);
    } else if (c.isText()) {
        // Only Jet 3 text columns have a code page; their text is kept in it.
        std::u16string text;
        // Jet 3 text is decoded from the column's code page through UTF-8; Jet 4 text is read as
        // stored UTF-16.
        if (c.codePage)
            text::utf8ToUtf16(text::decodeCodePage(field.bytes, c.codePage), text);
        else
            text::decodeJet4Utf16(field.bytes, text);
        // On a character without a code, nothing is appended and the throw stops the whole change.
        const auto unknown = appendGeneralTextKey(key, c, text);
        if (unknown)
            throw IndexRefusalError(indexRefusalText(
                "索引“" + indexNames(def, index) + "”（“常规”排序次序）中，列“" + c.name +
                (c.codePage && *unknown == u' ' ? "”的值为空或以空格结尾，本程序不知道这种值的排序码"
                                                : "”的值含有本程序没有排序码的字符（" + hexCode(*unknown) + "）") +
                "，不能为它维护索引"));
        // Access 97's descending text is the plain inversion; Jet 4's General
        // legacy text carries a trailing byte that stays as it is.
        generalLegacyText = !c.codePage;
    } else {
        const auto size = index_key::storedValueSize(c.type);
        if (!size) throw IndexRefusalError(indexRefusalText("列“" + c.name + "”的类型不能用于本程序维护的索引"));
        // Keeps appendStoredValue from reading past the end of a short field.
        if (field.bytes.size() < *size) throw CorruptFileError("列“" + c.name + "”的值太短");
        index_key::appendStoredValue(key, c.type, field.bytes);
    }
    if (descending && generalLegacyText)
        index_key::makeDescendingGeneralLegacyText(key, from);
    else if (descending)
        index_key::makeDescending(key, from);
    // Returns presence, not whether bytes were added: a null value still appends its null marker.
    return present;
}

}  // namespace

std::optional<IndexEntry> indexEntryOf(const TableDef& def, size_t index, const std::vector<RawField>& fields,
                                       RowPointer at) {
    const RealIndex& r = def.realIndexes[index];
    IndexEntry e;
    bool allNull = true;
    for (size_t k = 0; k < r.columns.size(); ++k) {
        size_t pos;
        const Column* c = columnNumbered(def, r.columns[k], &pos);
        if (!c) throw CorruptFileError("索引引用了表中不存在的列");
        const bool descending = r.orders[k] == tdef::IndexDescending;
        // `fields` must be in def.columns order, as splitRow produces, because `pos` is a position
        // in that list.
        if (appendKeyPart(e.entry, def, index, *c, fields[pos], descending))
            allNull = false;
        else
            e.anyNull = true;
    }
    // Only a row whose key columns are all null is left out; a partly null row still gets an
    // entry, with anyNull set.
    if (allNull && (r.flags & index_flag::IgnoreNulls)) return std::nullopt;
    // keyLength is taken before the pointer is added, so key() excludes it, while operator<
    // compares the whole entry and orders equal keys by row place.
    e.keyLength = e.entry.size();
    // The page is written big-endian in three bytes, followed by a one-byte slot, so byte
    // comparison orders by page and then by slot; page 0x012345 slot 7 gives 01 23 45 07.
    e.entry.push_back(uint8_t(at.page >> 16));
    e.entry.push_back(uint8_t(at.page >> 8));
    e.entry.push_back(uint8_t(at.page));
    e.entry.push_back(uint8_t(at.slot));
    return e;
}

}  // namespace jet
