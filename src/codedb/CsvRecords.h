#pragma once
// The library CSV (header model,baud,parity,vga,video,power_on,power_off,
// other columns ignored) read into records. Every refusal names the line and
// the column.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "ProjectorRecord.h"

namespace codedb {
class CodeLibrary;
}

namespace codedb {

// The header the export writes and the import needs (any case, any order).
const QStringList& libraryCsvHeader();

struct CsvRecord {
    int line = 0;          // where the record starts, from 1
    QStringList columns;   // the header's names as the file spells them, in fields() order
    ProjectorRecord record;
};

// The longest record a library CSV may hold; a code table's line is far
// shorter, and a line without end (/dev/zero) is refused at this point.
inline constexpr qsizetype kMaxCsvRecordBytes = 1024 * 1024;

// The CSV's bytes a piece at a time: fills `chunk` and returns true, or
// returns false at the end. Throws on a read failure.
using CsvSource = std::function<bool(QByteArray& chunk)>;

// Parses and checks the file as it is read (UTF-8, a byte-order mark
// allowed), a line at a time; throws CodeLibraryError for the first bad
// line, a header naming a column twice, or a record longer than
// kMaxCsvRecordBytes, so nothing is half-read.
std::vector<CsvRecord> readLibraryCsv(const CsvSource& source);
std::vector<CsvRecord> readLibraryCsv(const QByteArray& bytes);

// The records as the library CSV: the header, then one line per record.
QString libraryCsvText(const std::vector<ProjectorRecord>& records);

// Reads the library CSV and appends its records in one all-or-nothing write.
// A bad line, a value too long for its column, or a model that the file
// repeats or the library already holds refuses the whole file, naming the
// line and column. Returns how many records were added.
size_t importLibraryCsv(CodeLibrary& library, const QByteArray& bytes);
size_t importLibraryCsv(CodeLibrary& library, std::vector<CsvRecord> rows);

// "CSV 第 N 行“column”列：text"
QString csvRefusal(int line, const QString& column, const QString& text);

}  // namespace codedb
