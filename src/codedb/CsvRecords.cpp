/*
 * Reads the library CSV into checked records, and writes records out as that CSV. readLibraryCsv
 * cuts a chunked byte stream into lines. LibraryCsvReader checks each line is UTF-8 and feeds it
 * to csv::Parser; it takes the first record as the header and checks every later one as it
 * completes. importLibraryCsv then checks column capacity and appends everything in one write.
 * Every failure is thrown as CodeLibraryError naming the line, and the column where one applies.
 */
#include "CsvRecords.h"

#include <QUtf8StringView>
#include <optional>

#include "ColumnCapacity.h"
#include "Csv.h"
#include "ModelName.h"
#include "ModelSet.h"
#include "RecordCheck.h"
#include "CodeLibrary.h"

namespace codedb {
const QStringList& libraryCsvHeader() {
    // Built once from kRecordFields, so its order is the fields() order the reader maps columns
    // to.
    static const QStringList header = [] {
        QStringList names;
        for (const RecordField& f : kRecordFields) names.append(QString::fromLatin1(f.plainName));
        return names;
    }();
    return header;
}

QString csvRefusal(int line, const QString& column, const QString& text) {
    return QStringLiteral("CSV 第 %1 行“%2”列：%3").arg(line).arg(column, text);
}

namespace {

QString parseRefusal(const csv::ParseError& e) {
    return QStringLiteral("CSV 第 %1 行第 %2 个字段：%3").arg(e.line).arg(e.field).arg(e.message);
}

// The library CSV a line at a time: the header first, then each record
// checked as it completes, so the first bad line stops the reading.
class LibraryCsvReader {
public:
    void addLine(QByteArrayView bytes) {
        ++line_;
        // Checking per line works because a break byte ("\n" or "\r") never occurs inside a
        // multi-byte UTF-8 sequence, so cutting at breaks never splits a character.
        if (!QUtf8StringView(bytes).isValidUtf8())
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行不是 UTF-8 编码（请把文件另存为 UTF-8）").arg(line_));
        std::optional<csv::Record> record = parser_.addLine(QString::fromUtf8(bytes));
        if (parser_.error()) throw CodeLibraryError(parseRefusal(*parser_.error()));
        if (record) take(std::move(*record));
        // Checked after every line, so a quoted field that runs over many lines is stopped as
        // well.
        requireBounded(parser_.pendingSize());
    }

    // A line still without its end may not grow past the bound either.
    void requireBounded(qsizetype pending) const {
        if (pending > kMaxCsvRecordBytes)
            throw CodeLibraryError(
                QStringLiteral("CSV 第 %1 行：一条记录超过 %2 MB（代码表中的一行远比这短），没有导入任何记录")
                    .arg(parser_.recordLine())
                    .arg(kMaxCsvRecordBytes / (1024 * 1024)));
    }

    std::vector<CsvRecord> finish() {
        std::optional<csv::Record> record = parser_.finish();
        if (parser_.error()) throw CodeLibraryError(parseRefusal(*parser_.error()));
        if (record) take(std::move(*record));
        if (!header_) throw CodeLibraryError(QStringLiteral("CSV 是空的，缺少表头"));
        return std::move(out_);
    }

private:
    void take(csv::Record&& record) {
        if (!header_) return readHeader(std::move(record));
        // Every record needs as many fields as the header, extra columns included; at_ then picks
        // the seven wanted ones in fields() order.
        if (record.fields.size() != header_->fields.size())
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：应有 %2 个字段，实际有 %3 个")
                                       .arg(record.line)
                                       .arg(header_->fields.size())
                                       .arg(record.fields.size()));
        QStringList texts;
        texts.reserve(7);
        for (qsizetype i : at_) texts << record.fields[i];
        CsvRecord r{record.line, columns_, recordFromTexts(texts)};
        // Every record of a CSV is new: its name is stored as the library stores it.
        r.record.model = storedModel(r.record.model);
        // problem->field indexes fields() order, which columns_ follows, so the refusal names the
        // column as the file spells it.
        if (const auto problem = checkRecord(r.record))
            throw CodeLibraryError(csvRefusal(r.line, columns_[problem->field], problem->text));
        out_.push_back(std::move(r));
        // The record is pushed first because seen_ keeps views of the models held in out_. A
        // failed insert means an earlier line has the same stored model.
        if (!seen_.insert(out_.back().record.model))
            throw CodeLibraryError(csvRefusal(out_.back().line, columns_[0],
                                              QStringLiteral("型号“%1”在文件中重复").arg(out_.back().record.model)));
    }

    void readHeader(csv::Record&& header) {
        QStringList names;
        for (const QString& h : header.fields) names << h.trimmed().toLower();
        // A second column of one name would be dropped without a word.
        for (qsizetype i = 0; i < names.size(); ++i) {
            // Empty names are not compared, so several blank columns are allowed. Example:
            // "Model,baud,MODEL" lowers to model,baud,model; at i = 0 indexOf finds 2, and the
            // refusal names columns 1 and 3.
            const qsizetype again = names[i].isEmpty() ? -1 : names.indexOf(names[i], i + 1);
            if (again > i)
                throw CodeLibraryError(QStringLiteral("CSV 第 %1 行（表头）中列“%2”出现了两次（第 %3 列和第 %4 列）")
                                           .arg(header.line)
                                           .arg(header.fields[again].trimmed())
                                           .arg(i + 1)
                                           .arg(again + 1));
        }
        // For each wanted name, at_ records its position in the file and columns_ its spelling;
        // columns the library does not use stay unmapped and are ignored.
        for (const QString& wanted : libraryCsvHeader()) {
            const qsizetype i = names.indexOf(wanted);
            if (i < 0)
                throw CodeLibraryError(QStringLiteral("CSV 第 %1 行（表头）缺少列“%2”（应为 %3）")
                                           .arg(header.line)
                                           .arg(wanted, libraryCsvHeader().join(QLatin1Char(','))));
            at_.push_back(i);
            columns_ << header.fields[i].trimmed();
        }
        header_ = std::move(header);
    }

    csv::Parser parser_;
    int line_ = 0;
    std::optional<csv::Record> header_;
    std::vector<qsizetype> at_;
    QStringList columns_;
    std::vector<CsvRecord> out_;
    ModelSet seen_;  // views of the models in `out_`
};

// Where the next line break is at or after `from`: "\n", "\r\n" or a lone
// "\r". Returns the break's start and length, or nothing when the bytes
// end first (or end in a "\r" whose "\n" may still come).
std::optional<std::pair<qsizetype, qsizetype>> nextBreak(const QByteArray& bytes, qsizetype from, bool atEnd) {
    const char* data = bytes.constData();
    for (qsizetype i = from; i < bytes.size(); ++i) {
        if (data[i] == '\n') return std::pair{i, qsizetype(1)};
        if (data[i] != '\r') continue;
        if (i + 1 < bytes.size()) return std::pair{i, qsizetype(data[i + 1] == '\n' ? 2 : 1)};
        // A "\r" as the last byte is held back until the end is known, since the next chunk may
        // start with its "\n". Example: chunks "a\r" and "\nb" give one break of length 2.
        return atEnd ? std::optional(std::pair{i, qsizetype(1)}) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::vector<CsvRecord> readLibraryCsv(const CsvSource& source) {
    LibraryCsvReader reader;
    QByteArray pending, chunk;
    bool atEnd = false;
    while (!atEnd) {
        chunk.clear();
        // Whatever source left in chunk on its last call is still appended.
        atEnd = !source(chunk);
        pending += chunk;
        qsizetype start = 0;
        while (const auto lineBreak = nextBreak(pending, start, atEnd)) {
            const auto [at, length] = *lineBreak;
            // A "\r\n" keeps its "\r": inside quotes it is part of the text.
            reader.addLine(QByteArrayView(pending).sliced(start, at - start + (length == 2 ? 1 : 0)));
            start = at + length;
        }
        // The bytes after the last break wait for the next chunk. Their size is bounded, so a file
        // without breaks fails at kMaxCsvRecordBytes instead of filling memory.
        pending.remove(0, start);
        reader.requireBounded(pending.size());
    }
    // A last line with no break after it is still read.
    if (!pending.isEmpty()) reader.addLine(pending);
    return reader.finish();
}

std::vector<CsvRecord> readLibraryCsv(const QByteArray& bytes) {
    bool given = false;
    return readLibraryCsv([&](QByteArray& chunk) {
        if (given) return false;
        chunk = bytes;
        given = true;
        return true;
    });
}

QString libraryCsvText(const std::vector<ProjectorRecord>& records) {
    // Every value is passed as present text, so an empty field is written as "" and not as
    // nothing.
    QString text = csv::line({libraryCsvHeader().begin(), libraryCsvHeader().end()}) + QLatin1Char('\n');
    for (const ProjectorRecord& r : records) {
        const QStringList fields = r.fields();
        text += csv::line({fields.begin(), fields.end()}) + QLatin1Char('\n');
    }
    return text;
}

size_t importLibraryCsv(CodeLibrary& library, const QByteArray& bytes) {
    return importLibraryCsv(library, readLibraryCsv(bytes));
}

size_t importLibraryCsv(CodeLibrary& library, std::vector<CsvRecord> rows) {
    const ColumnCapacity capacity = library.capacity();
    std::vector<ProjectorRecord> records;
    records.reserve(rows.size());
    std::vector<int> lines;
    lines.reserve(rows.size());
    // All rows come from one reader and share its columns_; this copy outlives rows being cleared
    // below.
    const QStringList columns = rows.empty() ? QStringList() : rows.front().columns;
    for (CsvRecord& row : rows) {
        ProjectorRecord& r = row.record;
        // The library's own capacity applies, since older libraries allow different lengths than a
        // new one.
        if (const auto problem = capacity.firstOverflow(r))
            throw CodeLibraryError(csvRefusal(row.line, row.columns[problem->field], problem->text));
        records.push_back(std::move(r));
        // lines runs parallel to records, so a DuplicateModelError's index maps back to its CSV
        // line.
        lines.push_back(row.line);
    }
    rows = {};  // a large file's parse is no longer needed while it is written
    try {
        library.appendNew(records);
    } catch (const DuplicateModelError& e) {
        // columns[0] is the model column, the first in fields() order.
        throw CodeLibraryError(csvRefusal(lines[e.index()], columns[0],
                                          QStringLiteral("型号“%1”已经在代码库中，没有导入任何记录").arg(e.model())));
    }
    return records.size();
}

}  // namespace codedb
