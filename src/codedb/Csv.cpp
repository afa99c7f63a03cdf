#include "Csv.h"

#include <algorithm>

namespace csv {

std::vector<Record> parse(const QString& input, std::optional<ParseError>* error) {
    std::vector<Record> out;
    QString text = input;
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    const qsizetype n = text.size();
    qsizetype i = 0;
    int line = 1;
    qsizetype width = 8;  // fields per record, as the last one had
    while (i < n) {
        Record rec;
        rec.line = line;
        rec.fields.reserve(width);
        QString cur;
        bool quotedField = false;
        bool recordDone = false;
        while (!recordDone) {
            if (i >= n) {
                rec.fields << cur;
                break;
            }
            const QChar c = text[i];
            if (cur.isEmpty() && !quotedField && c == '"') {
                quotedField = true;
                ++i;
                const int startLine = line;
                bool closed = false;
                while (i < n) {
                    if (text[i] == '"') {
                        if (i + 1 < n && text[i + 1] == '"') {
                            cur += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (text[i] == '\n') ++line;
                    cur += text[i++];
                }
                if (!closed) {
                    *error = ParseError{startLine, int(rec.fields.size()) + 1, QStringLiteral("引号没有闭合")};
                    return {};
                }
                if (i < n && text[i] != ',' && text[i] != '\n' && text[i] != '\r') {
                    *error = ParseError{line, int(rec.fields.size()) + 1, QStringLiteral("引号后面多了字符")};
                    return {};
                }
                continue;
            }
            if (c == ',') {
                rec.fields << cur;
                cur.clear();
                quotedField = false;
                ++i;
            } else if (c == '\r' || c == '\n') {
                rec.fields << cur;
                if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
                ++i;
                ++line;
                recordDone = true;
            } else {
                // The rest of an unquoted field in one piece.
                qsizetype end = i + 1;
                while (end < n && text[end] != ',' && text[end] != '\r' && text[end] != '\n') ++end;
                cur += QStringView(text).mid(i, end - i);
                i = end;
            }
        }
        width = std::max(width, rec.fields.size());
        const bool blank = rec.fields.size() == 1 && rec.fields[0].isEmpty();
        if (!blank) out.push_back(std::move(rec));
    }
    error->reset();
    return out;
}

QString field(const std::optional<QString>& value) {
    if (!value) return {};
    const QString& v = *value;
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
