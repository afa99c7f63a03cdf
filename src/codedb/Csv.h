#pragma once
// CSV as spreadsheets write it: comma-separated, fields with commas, quotes
// or line breaks in double quotes, quotes doubled.
#include <QString>
#include <QStringList>
#include <QStringView>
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

// Reads CSV a line at a time, so a file is never held whole: a quoted field
// may run over several lines, and a record ends with the line that closes
// it. A UTF-8 byte-order mark at the start is ignored; blank lines are
// skipped. The first error stops the reading.
class Parser {
public:
    // One line, without its line break ("\n", "\r\n" or a lone "\r"; a
    // "\r" left at its end is taken as part of the break outside quotes).
    // Returns the record the line completes, if any; nothing also after an
    // error.
    std::optional<Record> addLine(QStringView line);
    // The end of the text: the record a last line left open, if any.
    std::optional<Record> finish();

    const std::optional<ParseError>& error() const { return error_; }
    // Characters of the record read so far, for a bound on one record.
    qsizetype pendingSize() const { return fieldsSize_ + field_.size(); }
    // The line where the record being read starts (the next line when none is).
    int recordLine() const { return inRecord_ ? record_.line : line_ + 1; }

private:
    std::optional<Record> complete();
    Record record_;
    QString field_;
    bool inRecord_ = false;
    bool inQuotes_ = false;
    bool quotedField_ = false;
    int quoteLine_ = 0;
    int line_ = 0;
    qsizetype fieldsSize_ = 0;
    std::optional<ParseError> error_;
};

// One field, quoted when needed; a null field is written as nothing.
QString field(const std::optional<QString>& value);
QString line(const std::vector<std::optional<QString>>& values);

}  // namespace csv
