#include "CsvRecords.h"

#include <QUtf8StringView>
#include <optional>

#include "ColumnCapacity.h"
#include "Csv.h"
#include "ModelSet.h"
#include "RecordCheck.h"
#include "CodeLibrary.h"

namespace codedb {
namespace {

// The line of the first byte sequence that is not UTF-8, 0 when all are.
int firstNonUtf8Line(const QByteArray& bytes) {
    if (QUtf8StringView(bytes).isValidUtf8()) return 0;
    int line = 1;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        if (!QUtf8StringView(bytes.constData() + start, end - start).isValidUtf8()) return line;
        start = end + 1;
        ++line;
    }
    return 0;
}

}  // namespace

const QStringList& libraryCsvHeader() {
    static const QStringList header = {"model", "baud", "parity", "vga", "video", "power_on", "power_off"};
    return header;
}

QString csvRefusal(int line, const QString& column, const QString& text) {
    return QStringLiteral("CSV 第 %1 行“%2”列：%3").arg(line).arg(column, text);
}

std::vector<CsvRecord> readLibraryCsv(const QByteArray& bytes) {
    if (const int line = firstNonUtf8Line(bytes))
        throw CodeLibraryError(QStringLiteral("CSV 第 %1 行不是 UTF-8 编码（请把文件另存为 UTF-8）").arg(line));
    std::optional<csv::ParseError> parseError;
    const std::vector<csv::Record> rows = csv::parse(QString::fromUtf8(bytes), &parseError);
    if (parseError)
        throw CodeLibraryError(QStringLiteral("CSV 第 %1 行第 %2 个字段：%3")
                            .arg(parseError->line)
                            .arg(parseError->field)
                            .arg(parseError->message));
    if (rows.empty()) throw CodeLibraryError(QStringLiteral("CSV 是空的，缺少表头"));

    const csv::Record& header = rows.front();
    QStringList names;
    for (const QString& h : header.fields) names << h.trimmed().toLower();
    std::vector<qsizetype> at;
    QStringList columns;
    for (const QString& wanted : libraryCsvHeader()) {
        const qsizetype i = names.indexOf(wanted);
        if (i < 0)
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行（表头）缺少列“%2”（应为 %3）")
                                .arg(header.line)
                                .arg(wanted, libraryCsvHeader().join(QLatin1Char(','))));
        at.push_back(i);
        columns << header.fields[i].trimmed();
    }

    std::vector<CsvRecord> out;
    out.reserve(rows.size());
    ModelSet seen;  // views of the models in `out`
    seen.reserve(rows.size());
    for (size_t k = 1; k < rows.size(); ++k) {
        const csv::Record& row = rows[k];
        if (row.fields.size() != header.fields.size())
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：应有 %2 个字段，实际有 %3 个")
                                .arg(row.line)
                                .arg(header.fields.size())
                                .arg(row.fields.size()));
        QStringList texts;
        texts.reserve(7);
        for (qsizetype i : at) texts << row.fields[i];
        CsvRecord r{row.line, columns, recordFromTexts(texts)};
        if (const auto problem = checkRecord(r.record))
            throw CodeLibraryError(csvRefusal(r.line, columns[problem->field], problem->text));
        out.push_back(std::move(r));
        if (!seen.insert(out.back().record.model))
            throw CodeLibraryError(csvRefusal(out.back().line, columns[0],
                                              QStringLiteral("型号“%1”在文件中重复").arg(out.back().record.model)));
    }
    return out;
}

QString libraryCsvText(const std::vector<ProjectorRecord>& records) {
    QString text = csv::line({libraryCsvHeader().begin(), libraryCsvHeader().end()}) + QLatin1Char('\n');
    for (const ProjectorRecord& r : records) {
        const QStringList fields = r.fields();
        text += csv::line({fields.begin(), fields.end()}) + QLatin1Char('\n');
    }
    return text;
}

size_t importLibraryCsv(CodeLibrary& library, const QByteArray& bytes) {
    std::vector<CsvRecord> rows = readLibraryCsv(bytes);
    const ColumnCapacity capacity(library.path(), library.lockWaitMs());
    std::vector<ProjectorRecord> records;
    records.reserve(rows.size());
    std::vector<int> lines;
    lines.reserve(rows.size());
    const QStringList columns = rows.empty() ? QStringList() : rows.front().columns;
    for (CsvRecord& row : rows) {
        ProjectorRecord& r = row.record;
        const QString* fields[] = {&r.model, &r.baud, &r.parity, &r.vga, &r.video, &r.powerOn, &r.powerOff};
        for (int i = 0; i < 7; ++i)
            if (auto overflow = capacity.overflow(i, *fields[i]))
                throw CodeLibraryError(csvRefusal(row.line, row.columns[i], *overflow));
        records.push_back(std::move(r));
        lines.push_back(row.line);
    }
    rows = {};  // a large file's parse is no longer needed while it is written
    try {
        library.appendNew(records);
    } catch (const DuplicateModelError& e) {
        throw CodeLibraryError(csvRefusal(lines[e.index()], columns[0],
                                          QStringLiteral("型号“%1”已经在代码库中，没有导入任何记录").arg(e.model())));
    }
    return records.size();
}

}  // namespace codedb
