// codewriter-db: scripted work on a code library file (and any Jet file).
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <optional>

#include "CodeLibrary.h"
#include "Csv.h"
#include "RecordValidation.h"
#include "jet/Database.h"
#include "jet/JetFormat.h"

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;

namespace {

const QStringList kCsvHeader = {"model", "baud", "parity", "vga", "video", "power_on", "power_off"};

struct UsageError {
    QString message;
};

void out(const QString& s) { std::fwrite(s.toUtf8().constData(), 1, size_t(s.toUtf8().size()), stdout); }
void err(const QString& s) { std::cerr << s.toStdString() << std::endl; }

int usage() {
    err(QStringLiteral(
        "用法：\n"
        "  codewriter-db create FILE [--jet3|--jet4]   新建空的代码库（默认 Access 2000 格式）\n"
        "  codewriter-db import FILE CSV               把 CSV 中的记录追加到代码库\n"
        "  codewriter-db export FILE [CSV] [--table NAME]  导出代码库（或任意表）为 CSV\n"
        "  codewriter-db list FILE                     按型号顺序列出记录\n"
        "  codewriter-db tables FILE                   列出数据库中的用户表\n"
        "  codewriter-db add FILE MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db update FILE OLD_MODEL MODEL BAUD PARITY VGA VIDEO POWER_ON POWER_OFF\n"
        "  codewriter-db delete FILE MODEL             （update、delete 按型号找到唯一的一条记录）\n"
        "CSV 表头：model,baud,parity,vga,video,power_on,power_off（parity 为 无/奇/偶）"));
    return 2;
}

QString normaliseParity(const QString& p) {
    const QString l = p.trimmed().toLower();
    if (l == "none" || l == "n") return QStringLiteral("无");
    if (l == "odd" || l == "o") return QStringLiteral("奇");
    if (l == "even" || l == "e") return QStringLiteral("偶");
    return p.trimmed();
}

// Reads the CSV into records; any bad line names itself and nothing is kept.
// `lines` gets each record's starting line, for errors found later.
std::vector<ProjectorRecord> readCsv(const QString& path, QList<int>* lines) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw CodeLibraryError(QStringLiteral("无法打开 CSV 文件 %1：%2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes && !bytes.startsWith("\xEF\xBB\xBF"))
        throw CodeLibraryError(QStringLiteral("CSV 文件 %1 不是 UTF-8 编码").arg(path));
    std::optional<csv::ParseError> parseError;
    const std::vector<csv::Record> records = csv::parse(text, &parseError);
    if (parseError)
        throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：%2").arg(parseError->line).arg(parseError->message));
    if (records.empty()) throw CodeLibraryError(QStringLiteral("CSV 文件 %1 是空的，缺少表头").arg(path));
    QStringList header;
    for (const QString& h : records[0].fields) header << h.trimmed().toLower();
    std::vector<int> at;
    for (const QString& name : kCsvHeader) {
        const int i = int(header.indexOf(name));
        if (i < 0)
            throw CodeLibraryError(QStringLiteral("CSV 表头缺少列“%1”（应为 %2）").arg(name, kCsvHeader.join(',')));
        at.push_back(i);
    }
    std::vector<ProjectorRecord> out;
    QStringList seen;
    for (size_t k = 1; k < records.size(); ++k) {
        const csv::Record& r = records[k];
        if (r.fields.size() != header.size())
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：应有 %2 个字段，实际有 %3 个")
                                       .arg(r.line)
                                       .arg(header.size())
                                       .arg(r.fields.size()));
        ProjectorRecord rec;
        rec.model = r.fields[at[0]];
        rec.baud = r.fields[at[1]].trimmed();
        rec.parity = normaliseParity(r.fields[at[2]]);
        rec.vga = r.fields[at[3]].trimmed();
        rec.video = r.fields[at[4]].trimmed();
        rec.powerOn = r.fields[at[5]].trimmed();
        rec.powerOff = r.fields[at[6]].trimmed();
        if (auto problem = codedb::validateRecordStrict(rec))
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行（%2）：%3").arg(r.line).arg(rec.model, *problem));
        if (seen.contains(rec.model))
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：型号“%2”在文件中重复").arg(r.line).arg(rec.model));
        seen << rec.model;
        lines->append(r.line);
        out.push_back(rec);
    }
    return out;
}

void writeText(const std::optional<QString>& path, const QString& text) {
    if (!path) {
        out(text);
        return;
    }
    QSaveFile f(*path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit())
        throw CodeLibraryError(QStringLiteral("无法写入 %1：%2").arg(*path, f.errorString()));
}

int create(const QStringList& args) {
    if (args.isEmpty() || args.size() > 2) return usage();
    jet::Version version = jet::Version::Jet4;
    if (args.size() == 2) {
        if (args[1] == "--jet3")
            version = jet::Version::Jet3;
        else if (args[1] != "--jet4")
            return usage();
    }
    CodeLibrary::create(args[0], version);
    return 0;
}

int import(const QStringList& args) {
    if (args.size() != 2) return usage();
    QList<int> lines;
    const std::vector<ProjectorRecord> records = readCsv(args[1], &lines);
    CodeLibrary library(args[0]);
    QSet<QString> existing;
    for (const ProjectorRecord& r : library.allRecords()) existing.insert(r.model);
    for (size_t k = 0; k < records.size(); ++k)
        if (existing.contains(records[k].model))
            throw CodeLibraryError(QStringLiteral("CSV 第 %1 行：型号“%2”已经在代码库中，没有导入任何记录")
                                       .arg(lines[qsizetype(k)])
                                       .arg(records[k].model));
    library.append(records);
    err(QStringLiteral("已导入 %1 条记录").arg(records.size()));
    return 0;
}

int exportTable(const QStringList& argsIn) {
    QStringList args = argsIn;
    std::optional<QString> table;
    const qsizetype t = args.indexOf("--table");
    if (t >= 0) {
        if (t + 1 >= args.size()) return usage();
        table = args[t + 1];
        args.remove(t, 2);
    }
    if (args.isEmpty() || args.size() > 2) return usage();
    const std::optional<QString> target = args.size() == 2 ? std::optional<QString>(args[1]) : std::nullopt;
    QString text;
    if (table) {
        try {
            const jet::Database db = jet::Database::open(args[0].toStdString());
            const jet::TableDef def = db.tableDef(table->toStdString());
            std::vector<std::optional<QString>> header;
            for (const jet::Column& c : def.columns) header.push_back(QString::fromStdString(c.name));
            text += csv::line(header) + '\n';
            db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& v) {
                std::vector<std::optional<QString>> row;
                for (const auto& value : v)
                    row.push_back(value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt);
                text += csv::line(row) + '\n';
            });
        } catch (const jet::JetError& e) {
            throw CodeLibraryError(QStringLiteral("无法导出 %1：%2").arg(args[0], QString::fromStdString(e.what())));
        }
    } else {
        CodeLibrary library(args[0]);
        std::vector<std::optional<QString>> header(kCsvHeader.begin(), kCsvHeader.end());
        text += csv::line(header) + '\n';
        for (const ProjectorRecord& r : library.allRecords()) {
            std::vector<std::optional<QString>> row;
            for (const QString& f : r.fields()) row.push_back(f);
            text += csv::line(row) + '\n';
        }
    }
    writeText(target, text);
    return 0;
}

int list(const QStringList& args) {
    if (args.size() != 1) return usage();
    CodeLibrary library(args[0]);
    const std::vector<ProjectorRecord> records = library.allRecords();
    QString text;
    for (const ProjectorRecord& r : records) text += r.fields().join('\t') + '\n';
    out(text);
    err(QStringLiteral("共 %1 条记录").arg(records.size()));
    return 0;
}

ProjectorRecord recordFrom(const QStringList& f) {
    ProjectorRecord r;
    r.model = f[0];
    r.baud = f[1].trimmed();
    r.parity = normaliseParity(f[2]);
    r.vga = f[3].trimmed();
    r.video = f[4].trimmed();
    r.powerOn = f[5].trimmed();
    r.powerOff = f[6].trimmed();
    if (auto problem = codedb::validateRecordStrict(r)) throw CodeLibraryError(*problem);
    return r;
}

// The one record carrying exactly this model name.
ProjectorRecord onlyRecord(const CodeLibrary& library, const QString& model) {
    const std::vector<ProjectorRecord> found = library.findByModel(model);
    if (found.empty()) throw CodeLibraryError(QStringLiteral("代码库中没有型号为“%1”的记录").arg(model));
    if (found.size() > 1)
        throw CodeLibraryError(
            QStringLiteral("代码库中有 %1 条型号为“%2”的记录，无法确定要修改哪一条").arg(found.size()).arg(model));
    return found.front();
}

int add(const QStringList& args) {
    if (args.size() != 8) return usage();
    CodeLibrary library(args[0]);
    const ProjectorRecord r = recordFrom(args.mid(1));
    if (!library.findByModel(r.model).empty())
        throw CodeLibraryError(QStringLiteral("数据库中已经存在该型号投影机，新增失败！（%1）").arg(r.model));
    library.add(r);
    return 0;
}

int update(const QStringList& args) {
    if (args.size() != 9) return usage();
    CodeLibrary library(args[0]);
    const ProjectorRecord current = onlyRecord(library, args[1]);
    const ProjectorRecord replacement = recordFrom(args.mid(2));
    if (replacement.model != current.model && !library.findByModel(replacement.model).empty())
        throw CodeLibraryError(QStringLiteral("型号“%1”已经在代码库中").arg(replacement.model));
    library.update(current, replacement);
    return 0;
}

int remove(const QStringList& args) {
    if (args.size() != 2) return usage();
    CodeLibrary library(args[0]);
    library.remove(onlyRecord(library, args[1]));
    return 0;
}

int tables(const QStringList& args) {
    if (args.size() != 1) return usage();
    try {
        for (const jet::TableEntry& t : jet::Database::open(args[0].toStdString()).tables())
            out(QString::fromStdString(t.name) + '\n');
    } catch (const jet::JetError& e) {
        throw CodeLibraryError(QString::fromStdString(e.what()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return usage();
    const QString command = args.takeFirst();
    try {
        if (command == "create") return create(args);
        if (command == "import") return import(args);
        if (command == "export") return exportTable(args);
        if (command == "list") return list(args);
        if (command == "tables") return tables(args);
        if (command == "add") return add(args);
        if (command == "update") return update(args);
        if (command == "delete") return remove(args);
        return usage();
    } catch (const CodeLibraryError& e) {
        err(e.message());
        return 1;
    }
}
