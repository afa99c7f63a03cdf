/*
 * Holds one length limit per library column, counted either in UTF-16 units or in code page bytes,
 * and checks a record's fields against them. The constructor takes column names from
 * codeColumnNames, index by index. inCodePageBytes switches every limit to bytes in a given code
 * page. ofNewLibrary reads the limits a new library's table would get. A limit of 0 means no
 * limit.
 */
#include "ColumnCapacity.h"

#include "CodeColumns.h"
#include "ProjectorRecord.h"
#include "jet/JetError.h"
#include "jet/TextCodec.h"

namespace codedb {

ColumnCapacity::ColumnCapacity(const std::array<size_t, 7>& utf16Lengths) {
    const QStringList names = codeColumnNames();
    // Names and lengths are paired by index, so lengths must follow codeColumnNames order.
    for (int i = 0; i < 7; ++i) limits_[size_t(i)] = {names[i], utf16Lengths[size_t(i)], false};
}

ColumnCapacity ColumnCapacity::inCodePageBytes(const std::array<size_t, 7>& byteLengths, uint16_t codePage) {
    ColumnCapacity capacity(byteLengths);
    for (Limit& limit : capacity.limits_) limit.inBytes = true;
    capacity.codePage_ = codePage;
    return capacity;
}

ColumnCapacity ColumnCapacity::ofNewLibrary() {
    const jet::NewTable table = newCodeTable(kCodeTableName);
    std::array<size_t, 7> lengths{};
    // Memo columns get 0, which overflow treats as no limit.
    for (size_t i = 0; i < 7; ++i) lengths[i] = table.columns[i].memo ? 0 : table.columns[i].maxChars;
    return ColumnCapacity(lengths);
}

std::optional<FieldProblem> ColumnCapacity::firstOverflow(const ProjectorRecord& record) const {
    // Fields are checked in order and only the first overflow is reported.
    for (int i = 0; i < kRecordFieldCount; ++i)
        if (auto why = overflow(i, record.field(i))) return FieldProblem{i, *why};
    return std::nullopt;
}

std::optional<QString> ColumnCapacity::overflow(int field, const QString& value) const {
    const Limit& limit = limits_[size_t(field)];
    if (limit.maxLength == 0) return std::nullopt;
    if (!limit.inBytes) {
        // Jet counts UTF-16 code units, as QString does.
        if (size_t(value.size()) <= limit.maxLength) return std::nullopt;
        // A string with surrogate pairs has fewer code points than UTF-16 units. The message then
        // explains the counting: with a limit of 10, nine characters plus one emoji count as 11.
        if (value.size() != value.toUcs4().size())
            return QStringLiteral("超过 %1 个 UTF-16 单位（代码库的“%2”列最多存 %1 个；Access 这样计数："
                                  "汉字和一般字符各占一个，表情符号等各占两个，这里共 %3 个）")
                .arg(limit.maxLength)
                .arg(limit.column)
                .arg(value.size());
        return QStringLiteral("超过 %1 个字符（代码库的“%2”列最多存 %1 个字符）").arg(limit.maxLength).arg(limit.column);
    }
    // Code page 936 (and every code page Jet3 uses) takes at most two bytes
    // for a UTF-16 unit and one for ASCII.
    if (size_t(value.size()) * 2 <= limit.maxLength) return std::nullopt;
    try {
        // Only values that might not fit are encoded. A JetError is reported as a character the
        // code page cannot represent.
        if (jet::text::encodeCodePage(value.toStdString(), codePage_).size() <= limit.maxLength) return std::nullopt;
    } catch (const jet::JetError&) {
        return QStringLiteral("有代码页 %1 无法表示的字符（代码库是 Access 97 格式）").arg(codePage_);
    }
    return QStringLiteral("超过 %1 字节（代码库的“%2”列最多存 %1 字节，一个汉字占两个字节）")
        .arg(limit.maxLength)
        .arg(limit.column);
}

}  // namespace codedb
