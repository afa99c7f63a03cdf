#include "FieldCopy.h"

#include <QDateTime>
#include <algorithm>

#include "CodeColumns.h"
#include "CodeLibrary.h"
#include "jet/Database.h"
#include "jet/DatabaseCreator.h"
#include "jet/TableEditor.h"

namespace codedb {
namespace {

const char kServerColumn[] = "SERVER";
const char kPulledAtColumn[] = "PULLED_AT";
const char kRowColumn[] = "ROW_ID";
const char kVersionColumn[] = "ROW_VERSION";

jet::NewTable sourceTable() { return {FieldCopy::kSourceTable, {{kServerColumn, false, 255}, {kPulledAtColumn, false, 40}}}; }

jet::NewTable baseTable() {
    jet::NewTable t = newCodeTable(FieldCopy::kBaseTable);
    t.columns.insert(t.columns.begin(), {{kRowColumn, false, 20}, {kVersionColumn, false, 20}});
    return t;
}

jet::NewRow dataRow(const ProjectorRecord& r) {
    jet::NewRow row;
    for (const QString& f : r.fields()) row.push_back(f.toStdString());
    return row;
}

jet::NewRow baseRow(const ProjectorRecord& r) {
    jet::NewRow row = dataRow(r);
    row.insert(row.begin(), {std::to_string(r.id.row), std::to_string(r.id.version)});
    return row;
}

// Column positions by name, in the order asked for.
std::vector<size_t> columnsOf(const jet::TableDef& def, const std::vector<QString>& names, const QString& path,
                              const char* table) {
    std::vector<size_t> at;
    for (const QString& name : names) {
        const auto it = std::find_if(def.columns.begin(), def.columns.end(), [&](const jet::Column& c) {
            return QString::fromStdString(c.name).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (it == def.columns.end())
            throw CodeLibraryError(QStringLiteral("文件 %1 的表 %2 缺少列“%3”").arg(path, QLatin1String(table), name));
        at.push_back(size_t(it - def.columns.begin()));
    }
    return at;
}

std::vector<QString> baseColumnNames() {
    std::vector<QString> names = {QLatin1String(kRowColumn), QLatin1String(kVersionColumn)};
    for (const QString& n : codeColumnNames()) names.push_back(n);
    return names;
}

QString text(const jet::RowValues& values, size_t at) { return QString::fromStdString(values[at].value_or(std::string())); }

int64_t number(const QString& text, const QString& path) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (!ok || n <= 0)
        throw CodeLibraryError(QStringLiteral("文件 %1 的表 %2 中有无效的行号“%3”").arg(path, QLatin1String(FieldCopy::kBaseTable), text));
    return n;
}

bool hasTable(const jet::Database& db, const char* name) {
    const std::vector<jet::TableEntry> tables = db.tables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const jet::TableEntry& t) { return QString::fromStdString(t.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0; });
}

QString readFailure(const QString& path) { return QStringLiteral("无法读取文件 %1 记下的取出内容").arg(path); }

template <typename F>
auto translating(const QString& what, F&& work) {
    try {
        return work();
    } catch (const CodeLibraryError&) {
        throw;
    } catch (const std::exception& e) {
        throw CodeLibraryError(QStringLiteral("%1：%2").arg(what, QString::fromStdString(e.what())));
    }
}

}  // namespace

void FieldCopy::write(const QString& path, const QString& server, const std::vector<ProjectorRecord>& records,
                      bool replace) {
    translating(QStringLiteral("无法写入 %1").arg(path), [&] {
        std::vector<jet::NewTableContent> tables = {{newCodeTable(kCodeTableName), {}}, {sourceTable(), {}}, {baseTable(), {}}};
        tables[1].rows.push_back({server.toStdString(),
                                  QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()});
        for (const ProjectorRecord& r : records) {
            tables[0].rows.push_back(dataRow(r));
            tables[2].rows.push_back(baseRow(r));
        }
        jet::createDatabaseFile(path.toStdString(), tables, {},
                                replace ? jet::ExistingFile::Replace : jet::ExistingFile::Refuse);
        return 0;
    });
}

bool FieldCopy::hasBase(const QString& path, int lockWaitMs) {
    return translating(readFailure(path), [&] {
        const jet::Database db = jet::Database::open(path.toStdString(), lockWaitMs);
        return hasTable(db, kSourceTable) && hasTable(db, kBaseTable);
    });
}

FieldCopy::FieldCopy(QString path, int lockWaitMs) : path_(std::move(path)), lockWaitMs_(lockWaitMs) {
    translating(readFailure(path_), [&] {
        const jet::Database db = jet::Database::open(path_.toStdString(), lockWaitMs_);
        if (!hasTable(db, kSourceTable) || !hasTable(db, kBaseTable))
            throw CodeLibraryError(
                QStringLiteral("文件 %1 不是从团队代码库取出的（没有表 %2、%3）").arg(path_, kSourceTable, kBaseTable));
        const jet::TableDef source = db.tableDef(kSourceTable);
        const std::vector<size_t> s = columnsOf(source, {kServerColumn, kPulledAtColumn}, path_, kSourceTable);
        const std::vector<jet::RowValues> sourceRows = db.readAll(source);
        if (sourceRows.size() != 1)
            throw CodeLibraryError(QStringLiteral("文件 %1 的表 %2 应有一行，现有 %3 行")
                                       .arg(path_, QLatin1String(kSourceTable))
                                       .arg(sourceRows.size()));
        server_ = text(sourceRows[0], s[0]);
        pulledAt_ = text(sourceRows[0], s[1]);

        const jet::TableDef base = db.tableDef(kBaseTable);
        const std::vector<size_t> b = columnsOf(base, baseColumnNames(), path_, kBaseTable);
        db.forEachRow(base, [&](const jet::RowLocation&, const jet::RowValues& v) {
            ProjectorRecord r{{}, text(v, b[2]), text(v, b[3]), text(v, b[4]), text(v, b[5]), text(v, b[6]), text(v, b[7]), text(v, b[8])};
            r.id.row = number(text(v, b[0]), path_);
            r.id.version = number(text(v, b[1]), path_);
            base_.push_back(std::move(r));
        });
        return 0;
    });
}

template <typename F>
void FieldCopy::editBase(F&& edit) {
    translating(QStringLiteral("无法在文件 %1 中记下已上传的内容").arg(path_), [&] {
        jet::TableEditor editor(path_.toStdString(), kBaseTable, lockWaitMs_);
        const std::vector<size_t> at = columnsOf(editor.definition(), baseColumnNames(), path_, kBaseTable);
        edit(editor, at);
        return 0;
    });
}

namespace {

// The base's row for server row `row`; the base is looked up afresh, as the
// editor's places hold only for the file as it is now.
std::optional<jet::RowLocation> baseRowOf(const jet::TableEditor& editor, const std::vector<size_t>& at, int64_t row) {
    const std::string wanted = std::to_string(row);
    for (const auto& [where, values] : editor.rows())
        if (values[at[0]].value_or(std::string()) == wanted) return where;
    return std::nullopt;
}

jet::NewRow baseRowFor(const jet::TableDef& def, const std::vector<size_t>& at, const ProjectorRecord& r) {
    const jet::NewRow values = baseRow(r);
    jet::NewRow row(def.columns.size());
    for (size_t k = 0; k < at.size(); ++k) row[at[k]] = values[k];
    return row;
}

}  // namespace

void FieldCopy::forget(int64_t row) {
    editBase([&](jet::TableEditor& editor, const std::vector<size_t>& at) {
        if (const auto where = baseRowOf(editor, at, row)) editor.remove(*where);
    });
    std::erase_if(base_, [&](const ProjectorRecord& r) { return r.id.row == row; });
}

void FieldCopy::remember(const ProjectorRecord& stored) {
    editBase([&](jet::TableEditor& editor, const std::vector<size_t>& at) {
        editor.insert(baseRowFor(editor.definition(), at, stored));
    });
    base_.push_back(stored);
}

void FieldCopy::replace(int64_t row, const ProjectorRecord& stored) {
    editBase([&](jet::TableEditor& editor, const std::vector<size_t>& at) {
        const jet::NewRow values = baseRowFor(editor.definition(), at, stored);
        if (const auto where = baseRowOf(editor, at, row))
            editor.update(*where, values);
        else
            editor.insert(values);
    });
    for (ProjectorRecord& r : base_)
        if (r.id.row == row) r = stored;
}

}  // namespace codedb
