/*
 * Keeps a field copy: a Jet file whose DATA table holds the library's records. A one-row source
 * table names the server, pull time and library id, and a base table holds each record as pulled
 * with its server row id and version. write and replace create that file from server records, and
 * the constructor reads source and base back. forget, remember and replace(row) queue changes and
 * mirror them in base_ at once; save later applies the queue to the base table in one editor
 * session, keeping what failed queued.
 */
#include "FieldCopy.h"

#include <QDateTime>
#include <algorithm>
#include <map>

#include "CodeColumns.h"
#include "LibraryErrors.h"
#include "ColumnCapacity.h"
#include "ErrorTranslation.h"
#include "FieldChanges.h"
#include "LocalPath.h"
#include "jet/Database.h"
#include "jet/DatabaseCreator.h"
#include "jet/HeldFile.h"
#include "jet/TableEditor.h"

namespace codedb {
namespace {

const char kServerColumn[] = "SERVER";
const char kPulledAtColumn[] = "PULLED_AT";
// Added later: files pulled before it name the server by URL only.
const char kLibraryIdColumn[] = "LIBRARY_ID";
const char kRowColumn[] = "ROW_ID";
const char kVersionColumn[] = "ROW_VERSION";

jet::NewTable sourceTable() {
    // LIBRARY_ID comes last; readPulled looks it up by name and treats it as optional.
    return {FieldCopy::kSourceTable,
            {{kServerColumn, false, 255}, {kPulledAtColumn, false, 40}, {kLibraryIdColumn, false, 64}}};
}

jet::NewTable baseTable() {
    jet::NewTable t = newCodeTable(FieldCopy::kBaseTable);
    // The row and version columns go first, in the order baseRow and baseColumnNames also use, so
    // b[0] and b[1] below are those two and b[2] onward are the code columns.
    t.columns.insert(t.columns.begin(), {{kRowColumn, false, 20}, {kVersionColumn, false, 20}});
    return t;
}

jet::NewRow baseRow(const ProjectorRecord& r) {
    jet::NewRow row = newCodeRow(r);
    // Ids are stored as decimal text.
    row.insert(row.begin(), {std::to_string(r.id.row), std::to_string(r.id.version)});
    return row;
}

// Column positions by name, in the order asked for.
std::vector<size_t> columnsOf(const jet::TableDef& def, const QStringList& names, const QString& path,
                              const char* table) {
    return columnPositions(def, names, QStringLiteral("文件 %1").arg(path), QLatin1String(table));
}

QStringList baseColumnNames() {
    return QStringList{QLatin1String(kRowColumn), QLatin1String(kVersionColumn)} + codeColumnNames();
}

QString text(const jet::RowValues& values, size_t at) {
    return QString::fromStdString(values[at].value_or(std::string()));
}

int64_t number(const QString& text, const QString& path) {
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    // Row ids and versions must be positive whole numbers: "", "abc", "0" and "-3" all refuse the
    // file.
    if (!ok || n <= 0)
        throw CodeLibraryError(
            QStringLiteral("文件 %1 的表 %2 中有无效的行号“%3”").arg(path, QLatin1String(FieldCopy::kBaseTable), text));
    return n;
}

bool hasTable(const jet::Database& db, const char* name) {
    const std::vector<jet::TableEntry> tables = db.tables();
    // Table names compare without case.
    return std::any_of(tables.begin(), tables.end(), [&](const jet::TableEntry& t) {
        return QString::fromStdString(t.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    });
}

QString readFailure(const QString& path) { return QStringLiteral("无法读取文件 %1 记下的取出内容").arg(path); }

struct Pulled {
    QString server;
    QString pulledAt;
    QString libraryId;
    std::vector<ProjectorRecord> base;
};

// The server and the base a pulled file remembers.
Pulled readPulled(const jet::Database& db, const QString& path) {
    // Both tables are required here; unpushedWork treats a file with neither as never pulled.
    if (!hasTable(db, FieldCopy::kSourceTable) || !hasTable(db, FieldCopy::kBaseTable))
        throw CodeLibraryError(QStringLiteral("文件 %1 不是从团队代码库取出的（没有表 %2、%3）")
                                   .arg(path, FieldCopy::kSourceTable, FieldCopy::kBaseTable));
    Pulled pulled;
    const jet::TableDef source = db.tableDef(FieldCopy::kSourceTable);
    const std::vector<size_t> s = columnsOf(source, {kServerColumn, kPulledAtColumn}, path, FieldCopy::kSourceTable);
    const std::vector<jet::RowValues> sourceRows = db.readAll(source);
    // Exactly one source row is accepted; none or several are refused.
    if (sourceRows.size() != 1)
        throw CodeLibraryError(QStringLiteral("文件 %1 的表 %2 应有一行，现有 %3 行")
                                   .arg(path, QLatin1String(FieldCopy::kSourceTable))
                                   .arg(sourceRows.size()));
    pulled.server = text(sourceRows[0], s[0]);
    pulled.pulledAt = text(sourceRows[0], s[1]);
    // LIBRARY_ID is found by scanning rather than through columnsOf, so a file without it still
    // opens, with an empty libraryId.
    for (size_t i = 0; i < source.columns.size(); ++i)
        if (QString::fromStdString(source.columns[i].name).compare(QLatin1String(kLibraryIdColumn), Qt::CaseInsensitive) == 0)
            pulled.libraryId = text(sourceRows[0], i);

    const jet::TableDef base = db.tableDef(FieldCopy::kBaseTable);
    const std::vector<size_t> b = columnsOf(base, baseColumnNames(), path, FieldCopy::kBaseTable);
    db.forEachRow(base, [&](const jet::RowLocation&, const jet::RowValues& v) {
        // The leading {} leaves the id empty until it is filled from ROW_ID and ROW_VERSION.
        ProjectorRecord r{
            {}, text(v, b[2]), text(v, b[3]), text(v, b[4]), text(v, b[5]), text(v, b[6]), text(v, b[7]), text(v, b[8])};
        r.id.row = number(text(v, b[0]), path);
        r.id.version = number(text(v, b[1]), path);
        pulled.base.push_back(std::move(r));
    });
    return pulled;
}

// The library's records in table DATA, as text.
std::vector<ProjectorRecord> dataRecords(const jet::Database& db, const QString& path) {
    const jet::TableDef def = db.tableDef(kCodeTableName);
    const std::vector<size_t> at = codeColumnPositions(def, path);
    std::vector<ProjectorRecord> records;
    // Records read from DATA carry no id; fieldChanges matches them by model alone.
    db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& v) {
        records.push_back({{}, text(v, at[0]), text(v, at[1]), text(v, at[2]), text(v, at[3]), text(v, at[4]),
                           text(v, at[5]), text(v, at[6])});
    });
    return records;
}

// What the file's content holds that no push brought to the server.
UnpushedWork unpushedWork(const jet::Bytes& content, const QString& path) {
    // An empty file counts as holding nothing.
    if (content.empty()) return {};
    try {
        const jet::Database db = jet::Database::fromBytes(content);
        const std::vector<ProjectorRecord> local = dataRecords(db, path);
        // A file with neither table was never pulled, so all its DATA records are unpushed. A file
        // with only one of them reaches readPulled, which throws, and is reported as Unreadable.
        if (!hasTable(db, FieldCopy::kSourceTable) && !hasTable(db, FieldCopy::kBaseTable))
            return {local.empty() ? UnpushedWork::Kind::Nothing : UnpushedWork::Kind::NotPulled, local.size(), {}};
        const FieldChanges changes = fieldChanges(readPulled(db, path).base, local);
        // Each change and each ambiguous model counts as one item.
        const size_t count = changes.changes.size() + changes.ambiguous.size();
        return {count ? UnpushedWork::Kind::Changes : UnpushedWork::Kind::Nothing, count, {}};
    } catch (const CodeLibraryError& e) {
        return {UnpushedWork::Kind::Unreadable, 0, e.message()};
    } catch (const std::exception& e) {
        return {UnpushedWork::Kind::Unreadable, 0, fromLocalBytes(e.what())};
    }
}

// A record the server took but a Jet file cannot hold is named, rather
// than failing the whole file without a word about which.
void refuseWhatDoesNotFit(const std::vector<ProjectorRecord>& records) {
    // The file written is always a new library, so a new library's capacity applies, and it is
    // checked before any file is touched.
    const ColumnCapacity capacity = ColumnCapacity::ofNewLibrary();
    for (const ProjectorRecord& r : records)
        if (const auto overflow = capacity.firstOverflow(r))
            throw CodeLibraryError(QStringLiteral("团队代码库中的记录“%1”%2，放不进代码库文件，没有取出任何记录："
                                                  "请先在团队代码库中改短它（codewriter-db update）")
                                       .arg(r.model, overflow->text));
}

std::vector<jet::NewTableContent> pulledTables(const QString& server, const QString& libraryId,
                                               const std::vector<ProjectorRecord>& records) {
    // Tables go in as DATA, source, base. Index 1 gets the single source row with the pull time as
    // UTC in ISO form, and each record gets a row in both 0 and 2.
    std::vector<jet::NewTableContent> tables = {{newCodeTable(kCodeTableName), {}}, {sourceTable(), {}}, {baseTable(), {}}};
    tables[1].rows.push_back({server.toStdString(), QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString(),
                              libraryId.toStdString()});
    for (const ProjectorRecord& r : records) {
        tables[0].rows.push_back(newCodeRow(r));
        tables[2].rows.push_back(baseRow(r));
    }
    return tables;
}

}  // namespace

void FieldCopy::write(const QString& path, const QString& server, const QString& libraryId,
                      const std::vector<ProjectorRecord>& records) {
    refuseWhatDoesNotFit(records);
    translatingErrors(QStringLiteral("无法写入 %1").arg(path), path, [&] {
        // An existing file at path is refused rather than overwritten.
        jet::createDatabaseFile(localPath(path), pulledTables(server, libraryId, records), {},
                                jet::ExistingFile::Refuse);
        return 0;
    });
}

void FieldCopy::replace(const QString& path, const QString& server, const QString& libraryId,
                        const std::vector<ProjectorRecord>& records, int lockWaitMs,
                        const std::function<void(const UnpushedWork&)>& approve) {
    refuseWhatDoesNotFit(records);
    try {
        // The file stays held from reading its content to replacing it, so approve judges exactly
        // what is replaced. approve returns nothing, so it can stop the replacement only by
        // throwing.
        jet::HeldFile held(localPath(path), lockWaitMs);
        approve(unpushedWork(held.content(), path));
        held.replaceWith(jet::buildDatabase(pulledTables(server, libraryId, records)));
    } catch (const jet::JetError& e) {
        // The engine's own messages name the file already.
        throw CodeLibraryError(fromLocalBytes(e.what()));
    }
}

bool FieldCopy::hasBase(const QString& path, int lockWaitMs) {
    return translatingErrors(readFailure(path), path, [&] {
        const jet::Database db = jet::Database::open(localPath(path), lockWaitMs);
        // Same test as readPulled's: both tables must be present.
        return hasTable(db, kSourceTable) && hasTable(db, kBaseTable);
    });
}

FieldCopy::FieldCopy(QString path, int lockWaitMs) : path_(std::move(path)), lockWaitMs_(lockWaitMs) {
    translatingErrors(readFailure(path_), path_, [&] {
        Pulled pulled = readPulled(jet::Database::open(localPath(path_), lockWaitMs_), path_);
        server_ = std::move(pulled.server);
        pulledAt_ = std::move(pulled.pulledAt);
        libraryId_ = std::move(pulled.libraryId);
        base_ = std::move(pulled.base);
        return 0;
    });
}

namespace {

jet::NewRow baseRowFor(const jet::TableDef& def, const std::vector<size_t>& at, const ProjectorRecord& r) {
    const jet::NewRow values = baseRow(r);
    // values follows baseColumnNames order, and at places each one at its column in the table.
    // Columns not named keep a default empty value.
    jet::NewRow row(def.columns.size());
    for (size_t k = 0; k < at.size(); ++k) row[at[k]] = values[k];
    return row;
}

// Where each server row's base row is in the file, followed through the
// moves an update or removal makes.
class BasePlaces {
public:
    // Rows whose ROW_ID is not a number are not tracked, so save treats them as absent.
    BasePlaces(const jet::TableEditor& editor, size_t rowColumn) {
        for (const auto& [where, values] : editor.rows()) {
            bool ok = false;
            const qlonglong row = QString::fromStdString(values[rowColumn].value_or(std::string())).toLongLong(&ok);
            if (ok) set(row, where);
        }
    }
    std::optional<jet::RowLocation> of(int64_t row) const {
        const auto it = byRow_.find(row);
        return it == byRow_.end() ? std::nullopt : std::optional(it->second);
    }
    void set(int64_t row, const jet::RowLocation& where) {
        byRow_[row] = where;
        byPlace_[where] = row;
    }
    void erase(int64_t row) {
        if (const auto at = of(row)) byPlace_.erase(*at);
        byRow_.erase(row);
    }
    // Moves are collected before any is applied. With A moving p1 to p2 and B moving p2 to p3,
    // setting A at p2 during the scan would make B's lookup of p2 find A and carry it to p3. Rows
    // not tracked are ignored.
    void follow(const std::vector<jet::MovedRow>& moved) {
        std::vector<std::pair<int64_t, jet::RowLocation>> carried;
        for (const jet::MovedRow& m : moved)
            if (const auto it = byPlace_.find(m.from); it != byPlace_.end()) {
                carried.emplace_back(it->second, m.to);
                byPlace_.erase(it);
            }
        for (const auto& [row, to] : carried) set(row, to);
    }

private:
    std::map<int64_t, jet::RowLocation> byRow_;
    std::map<jet::RowLocation, int64_t> byPlace_;
};

}  // namespace

void FieldCopy::forget(int64_t row) {
    // Each of these calls queues a change for save and updates base_ at once, so base_ reads as
    // saved before save runs.
    pending_.push_back({Pending::Kind::Forget, row, {}});
    std::erase_if(base_, [&](const ProjectorRecord& r) { return r.id.row == row; });
}

void FieldCopy::remember(const ProjectorRecord& stored) {
    pending_.push_back({Pending::Kind::Remember, stored.id.row, stored});
    base_.push_back(stored);
}

void FieldCopy::replace(int64_t row, const ProjectorRecord& stored) {
    pending_.push_back({Pending::Kind::Replace, row, stored});
    for (ProjectorRecord& r : base_)
        if (r.id.row == row) r = stored;
}

void FieldCopy::save() {
    // With nothing queued the file is not opened.
    if (pending_.empty()) return;
    translatingErrors(QStringLiteral("无法在文件 %1 中记下已上传的内容").arg(path_), path_, [&] {
        jet::TableEditor editor(localPath(path_), kBaseTable, lockWaitMs_);
        const std::vector<size_t> at = columnsOf(editor.definition(), baseColumnNames(), path_, kBaseTable);
        BasePlaces places(editor, at[0]);
        // One pass over the table for the whole batch; each removal or
        // update is a durable change of its own, the new rows go in one.
        std::vector<jet::NewRow> added;
        size_t done = 0;
        try {
            for (; done < pending_.size(); ++done) {
                const Pending& p = pending_[done];
                const auto where = places.of(p.row);
                std::vector<jet::MovedRow> moved;
                // A Forget whose row has no base row in the file does nothing.
                if (p.kind == Pending::Kind::Forget && where) {
                    editor.remove(*where, &moved);
                    places.erase(p.row);
                    places.follow(moved);
                } else if (p.kind != Pending::Kind::Forget && where) {
                    // update may relocate this row and others. The old id is dropped, the moves
                    // are followed, and then the new place is recorded under the stored id, which
                    // is the one later entries look up.
                    const jet::RowLocation now =
                        editor.update(*where, baseRowFor(editor.definition(), at, p.stored), &moved);
                    places.erase(p.row);
                    places.follow(moved);
                    places.set(p.stored.id.row, now);
                } else if (p.kind != Pending::Kind::Forget) {
                    added.push_back(baseRowFor(editor.definition(), at, p.stored));
                }
            }
            if (!added.empty()) editor.insertMany(added);
        } catch (...) {
            // The removals and updates made stay made; the rest stays noted.
            std::vector<Pending> rest;
            // Kept: the entry that failed and every one after it, plus earlier Remember or Replace
            // entries still without a place, which were waiting in added and were never inserted.
            // If insertMany itself fails, done equals the queue's length and only those are kept.
            for (size_t i = 0; i < pending_.size(); ++i)
                if (i >= done || (pending_[i].kind != Pending::Kind::Forget && !places.of(pending_[i].row)))
                    rest.push_back(std::move(pending_[i]));
            pending_ = std::move(rest);
            throw;
        }
        // Cleared only when everything was written.
        pending_.clear();
        return 0;
    });
}

}  // namespace codedb
