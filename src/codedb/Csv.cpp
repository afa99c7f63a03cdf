/*
 * Turns CSV text into records a line at a time, and values back into CSV. Parser keeps the open
 * record, the field being built and whether it is inside quotes between calls, so lines must come
 * in order with finish last. complete hands the record out and resets that state for the next one.
 */
#include "Csv.h"

namespace csv {

std::optional<Record> Parser::addLine(QStringView text) {
    if (error_) return std::nullopt;
    ++line_;
    if (line_ == 1 && text.startsWith(QChar(0xFEFF))) text = text.mid(1);
    if (!inRecord_) {
        record_ = Record{line_, {}};
        inRecord_ = true;
    }
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        // A doubled quote is one literal quote. A lone quote closes the field, and anything after
        // it but a comma or the line's end is refused, so "ab"c fails at the field being read.
        if (inQuotes_) {
            const qsizetype quote = text.indexOf(QLatin1Char('"'), i);
            if (quote < 0) {
                field_ += text.mid(i);
                i = n;
                break;
            }
            field_ += text.mid(i, quote - i);
            if (quote + 1 < n && text[quote + 1] == QLatin1Char('"')) {
                field_ += QLatin1Char('"');
                i = quote + 2;
                continue;
            }
            inQuotes_ = false;
            i = quote + 1;
            if (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r')) {
                error_ = ParseError{line_, int(record_.fields.size()) + 1, QStringLiteral("引号后面多了字符")};
                return std::nullopt;
            }
            continue;
        }
        const QChar c = text[i];
        // A quote opens a quoted field only as the field's first character, so x"y keeps its quote
        // as text.
        if (field_.isEmpty() && !quotedField_ && c == QLatin1Char('"')) {
            inQuotes_ = quotedField_ = true;
            quoteLine_ = line_;
            ++i;
        } else if (c == QLatin1Char(',')) {
            fieldsSize_ += field_.size() + 1;
            record_.fields << field_;
            field_.clear();
            quotedField_ = false;
            ++i;
        } else if (c == QLatin1Char('\r')) {
            break;  // the "\r" of "\r\n": the line ends here
        } else {
            qsizetype end = i + 1;
            while (end < n && text[end] != QLatin1Char(',') && text[end] != QLatin1Char('\r')) ++end;
            field_ += text.mid(i, end - i);
            i = end;
        }
    }
    // A lone "\r" break inside quotes becomes "\n"; a "\r\n" keeps the "\r" already copied from
    // the text.
    if (inQuotes_) {
        // The line break belongs to the quoted field.
        field_ += QLatin1Char('\n');
        return std::nullopt;
    }
    return complete();
}

std::optional<Record> Parser::complete() {
    record_.fields << field_;
    field_.clear();
    quotedField_ = false;
    inRecord_ = false;
    fieldsSize_ = 0;
    const bool blank = record_.fields.size() == 1 && record_.fields[0].isEmpty();
    if (blank) return std::nullopt;
    return std::move(record_);
}

std::optional<Record> Parser::finish() {
    if (error_ || !inRecord_) return std::nullopt;
    if (inQuotes_) {
        error_ = ParseError{quoteLine_, int(record_.fields.size()) + 1, QStringLiteral("引号没有闭合")};
        return std::nullopt;
    }
    return complete();
}

QString field(const std::optional<QString>& value) {
    if (!value) return {};
    const QString& v = *value;
    // Empty text is quoted so it reads back distinct from the nothing a null field writes. Edge
    // spaces are quoted so readers that trim keep them. Example: a"b is written "a""b".
    const bool quote = v.isEmpty() || v.contains(',') || v.contains('"') || v.contains('\n') || v.contains('\r') ||
                       v.startsWith(' ') || v.endsWith(' ');
    if (!quote) return v;
    QString escaped = v;
    escaped.replace('"', QStringLiteral("\"\""));
    return '"' + escaped + '"';
}

QString line(const std::vector<std::optional<QString>>& values) {
    QStringList parts;
    for (const auto& v : values) parts << field(v);
    return parts.join(',');
}

}  // namespace csv
