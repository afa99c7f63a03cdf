#pragma once
// CSV as spreadsheets write it: comma-separated, fields with commas, quotes
// or line breaks in double quotes, quotes doubled.
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace csv {

struct Record {
    int line = 0;  // line number where the record starts, from 1
    QStringList fields;
};

struct ParseError {
    int line;
    int field;  // from 1
    QString message;
};

// Parses the whole text; a UTF-8 byte-order mark is ignored. Blank lines are
// skipped. Returns the records or the first error.
std::vector<Record> parse(const QString& text, std::optional<ParseError>* error);

// One field, quoted when needed; a null field is written as nothing.
QString field(const std::optional<QString>& value);
QString line(const std::vector<std::optional<QString>>& values);

}  // namespace csv
