#include "CodeLibrary.h"

#include <QFile>
#include <algorithm>
#include <sys/statvfs.h>
#include <unistd.h>

#include "CodeColumns.h"
#include "ErrorTranslation.h"
#include "LibraryLocation.h"
#include "LikePattern.h"
#include "LocalPath.h"
#include "ModelSet.h"
#include "ModelCollation.h"
#include "ModelName.h"
#include "RecordValidation.h"
#include "jet/Database.h"
#include "jet/DatabaseCreator.h"
#include "jet/FieldText.h"
#include "jet/TableEditor.h"
#include "server/ServerConnection.h"
#include "server/ServerStore.h"

namespace codedb {

void sortByModel(std::vector<ProjectorRecord>& records) {
    const ModelCollation& collation = ModelCollation::shared();
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(records.size());
    for (size_t i = 0; i < records.size(); ++i) keys.emplace_back(collation.sortKey(records[i].model), i);
    std::sort(keys.begin(), keys.end());
    std::vector<ProjectorRecord> sorted;
    sorted.reserve(records.size());
    for (const auto& k : keys) sorted.push_back(std::move(records[k.second]));
    records = std::move(sorted);
}

namespace {

struct OpenTable {
    jet::Database db;
    jet::TableDef def;
    std::vector<size_t> at;
};

OpenTable openTable(const QString& path, int lockWaitMs) {
    jet::Database db = jet::Database::open(localPath(path), lockWaitMs);
    jet::TableEntry entry;
    try {
        entry = db.table(kCodeTableName);
    } catch (const jet::CorruptFileError&) {
        throw;  // a damaged catalog is not a missing table
    } catch (const jet::JetError&) {
        throw CodeLibraryError(QStringLiteral("代码库 %1 中没有表 DATA").arg(path));
    }
    jet::TableDef def = db.tableDef(entry);
    std::vector<size_t> at = codeColumnPositions(def, path);
    return {std::move(db), std::move(def), std::move(at)};
}

QString readFailure(const QString& path) { return QStringLiteral("无法读取代码库 %1").arg(path); }
QString writeFailure(const QString& path) { return QStringLiteral("无法写入代码库 %1").arg(path); }

// How to get a sound copy of a library whose rows and count disagree: the
// rows that can be read, into a new file.
QString soundCopyAdvice(const QString& path) {
    return QStringLiteral(
               "请先导出能读出的记录（codewriter-db export %1 记录.csv，或窗口中的“导出 CSV…”），"
               "再新建代码库（codewriter-db create 新.mdb）并导入（codewriter-db import 新.mdb 记录.csv）")
        .arg(path);
}

QString countDisagreement(const QString& path, const jet::RowTally& tally) {
    return QStringLiteral("代码库 %1 的表 DATA 记有 %2 条记录，实际读出 %3 条：文件可能有页面损坏，"
                          "或上次写入没有完成。记录照常列出；%4")
        .arg(path)
        .arg(tally.counted)
        .arg(tally.found)
        .arg(tally.rowsMissing() ? QStringLiteral("为免丢失记录，这个文件不能再修改。") + soundCopyAdvice(path)
                                 : QStringLiteral("下一次修改会重新计数。"));
}

// A change to the file, with the engine's refusals in the library's words.
template <typename F>
auto changingFile(const QString& path, F&& work) {
    return translatingErrors(writeFailure(path), path, [&] {
        try {
            return work();
        } catch (const jet::MissingRowsError& e) {
            throw CodeLibraryError(QStringLiteral("%1：%2，文件可能有页面损坏。为免丢失记录，没有修改它。%3")
                                       .arg(writeFailure(path), fromLocalBytes(e.what()), soundCopyAdvice(path)));
        }
    });
}

}  // namespace

void CodeLibrary::checkFileOpens(const QString& path) {
    if (isServerLocation(path)) {
        const server::ServerUrl url = server::ServerUrl::parse(path);
        if (url.problem) throw CodeLibraryError(*url.problem);
        server::sessionFor(path, url);
        return;
    }
    translatingErrors(readFailure(path), path, [&] { return int(jet::PageFile::readHeader(localPath(path)).version); });
}

CodeLibrary::CodeLibrary(QString path, int lockWaitMs) : path_(std::move(path)), lockWaitMs_(lockWaitMs) {
    if (isServerLocation(path_)) {
        server_ = std::make_shared<server::ServerStore>(path_, lockWaitMs_);
        return;
    }
    // The table's pages must all be there, or the library was cut short.
    translatingErrors(readFailure(path_), path_, [&] {
        const OpenTable t = openTable(path_, lockWaitMs_);
        return jet::tableDataPages(t.db.file(), t.def).size();
    });
}

std::vector<ProjectorRecord> CodeLibrary::load(QString* warning) const {
    if (server_) return server_->load();
    return translatingErrors(readFailure(path_), path_, [&] {
        const OpenTable t = openTable(path_, lockWaitMs_);
        std::vector<ProjectorRecord> out;
        out.reserve(std::min<size_t>(t.def.rowCount, 1u << 20));
        std::u16string value;
        // Baud, parity and many commands repeat from record to record: share
        // the previous string instead of allocating an equal one.
        QString previous[7];
        const jet::RowTally tally = t.db.forEachRawRow(t.def, [&](const jet::RowLocation& where, const std::vector<jet::RawField>& raw) {
            ProjectorRecord r;
            r.id = {where.page, where.slot};
            // An empty cell reads as empty text rather than failing the whole list.
            QString* fields[] = {&r.model, &r.baud, &r.parity, &r.vga, &r.video, &r.powerOn, &r.powerOff};
            for (size_t k = 0; k < 7; ++k)
                if (jet::fieldUtf16(t.db.file(), t.def.columns[t.at[k]], raw[t.at[k]], value)) {
                    const QStringView view(value.data(), qsizetype(value.size()));
                    if (previous[k] != view) previous[k] = view.toString();
                    *fields[k] = previous[k];
                }
            out.push_back(std::move(r));
        });
        if (warning && !tally.agrees()) *warning = countDisagreement(path_, tally);
        return out;
    });
}

LoadedRecords CodeLibrary::loadAll() const {
    LoadedRecords loaded;
    loaded.records = load(&loaded.warning);
    sortByModel(loaded.records);
    return loaded;
}

std::vector<ProjectorRecord> CodeLibrary::search(const QString& keyword) const {
    const LikePattern pattern(keyword);
    std::vector<ProjectorRecord> records = load();
    std::erase_if(records, [&](const ProjectorRecord& r) { return !pattern.matches(r.model); });
    sortByModel(records);
    return records;
}

std::vector<ProjectorRecord> CodeLibrary::findByModel(const QString& model) const {
    if (server_) return server_->findByModel(model);
    std::vector<ProjectorRecord> records = load();
    std::erase_if(records, [&](const ProjectorRecord& r) { return r.model != model; });
    return records;
}

namespace {

// The editor's columns in the library's field order.
jet::NewRow rowFor(const jet::TableDef& def, const std::vector<size_t>& at, const ProjectorRecord& r) {
    jet::NewRow row(def.columns.size());
    const QString* fields[] = {&r.model, &r.baud, &r.parity, &r.vga, &r.video, &r.powerOn, &r.powerOff};
    for (size_t k = 0; k < 7; ++k) row[at[k]] = fields[k]->toStdString();
    return row;
}

// Opens the table for a change and checks that `current` is still there
// exactly as it was read.
void requireUnchanged(const jet::TableEditor& editor, const std::vector<size_t>& at, const ProjectorRecord& current) {
    const auto row = editor.read({current.id.page, current.id.slot});
    bool same = row.has_value();
    const QStringList fields = current.fields();
    for (size_t k = 0; same && k < 7; ++k)
        same = QString::fromStdString((*row)[at[k]].value_or(std::string())) == fields[int(k)];
    if (!same)
        throw StaleRecordError(
            QStringLiteral("记录“%1”已被修改、移动或删除，请重新载入后再操作，没有写入任何数据").arg(current.model));
}

void reportMoves(const std::vector<jet::MovedRow>& rows, std::vector<RecordMove>* moved) {
    if (!moved) return;
    for (const jet::MovedRow& m : rows) moved->push_back({{m.from.page, m.from.slot}, {m.to.page, m.to.slot}});
}

// Every model name in the table as stored, letter case kept.
std::vector<QString> storedModels(const jet::TableEditor& editor, const std::vector<size_t>& at) {
    std::vector<QString> models;
    for (const auto& [where, values] : editor.rows())
        models.push_back(QString::fromStdString(values[at[0]].value_or(std::string())));
    return models;
}

// The first of `records` whose model is already stored.
std::optional<size_t> firstStored(const std::vector<ProjectorRecord>& records, const std::vector<QString>& stored) {
    if (stored.empty()) return std::nullopt;
    ModelSet set;
    set.reserve(stored.size());
    for (const QString& model : stored) set.insert(model);
    for (size_t i = 0; i < records.size(); ++i)
        if (set.contains(records[i].model)) return i;
    return std::nullopt;
}

}  // namespace

namespace {

// The record as the library stores it: the one rule for a new or changed
// model on every path, then the record's own rules. Throws CodeLibraryError.
ProjectorRecord admitted(const ProjectorRecord& record, const QString* keptModel = nullptr) {
    ProjectorRecord r = record;
    const bool kept = keptModel && r.model == *keptModel;
    if (!kept) r.model = storedModel(r.model);
    if (auto problem = validateRecord(r)) throw CodeLibraryError(*problem);
    if (!kept)
        if (auto problem = invisibleCharacterProblem(r.model)) throw CodeLibraryError(*problem);
    return r;
}

std::vector<ProjectorRecord> admitted(const std::vector<ProjectorRecord>& records) {
    std::vector<ProjectorRecord> out;
    out.reserve(records.size());
    for (const ProjectorRecord& r : records) out.push_back(admitted(r));
    return out;
}

}  // namespace

bool CodeLibrary::writable(const QString& path) {
    // A server grants or refuses each change itself.
    if (isServerLocation(path)) return true;
    // Only looks: the file's mode and attributes stay as they are.
    const QByteArray name = localBytes(path);
    if (::access(name.constData(), W_OK) != 0) return false;
    struct statvfs fs {};
    return ::statvfs(name.constData(), &fs) == 0 && !(fs.f_flag & ST_RDONLY);
}

size_t CodeLibrary::recordCount() const {
    if (server_) return server_->recordCount();
    return translatingErrors(readFailure(path_), path_, [&] { return size_t(openTable(path_, lockWaitMs_).def.rowCount); });
}

std::vector<ProjectorRecord> CodeLibrary::append(const std::vector<ProjectorRecord>& records) {
    std::vector<ProjectorRecord> stored = admitted(records);
    const std::vector<RecordId> ids = insertAll(stored, false);
    for (size_t i = 0; i < stored.size(); ++i) stored[i].id = ids[i];
    return stored;
}

void CodeLibrary::appendNew(const std::vector<ProjectorRecord>& records) { insertAll(admitted(records), true); }

std::vector<RecordId> CodeLibrary::insertAll(const std::vector<ProjectorRecord>& records, bool refuseExisting) {
    // The server's UNIQUE model refuses a stored model in either case.
    if (server_) return server_->insertAll(records);
    return changingFile(path_, [&] {
        jet::TableEditor editor(localPath(path_), kCodeTableName, lockWaitMs_);
        const std::vector<size_t> at = codeColumnPositions(editor.definition(), path_);
        // Under the editor's lock: no other writer can add the model between
        // this look and the write.
        if (refuseExisting)
            if (const auto i = firstStored(records, storedModels(editor, at)))
                throw DuplicateModelError(records[*i].model, *i);
        std::vector<jet::NewRow> rows;
        rows.reserve(records.size());
        for (const ProjectorRecord& r : records) rows.push_back(rowFor(editor.definition(), at, r));
        const std::vector<jet::RowLocation> places = editor.insertMany(rows);
        std::vector<RecordId> ids;
        ids.reserve(places.size());
        for (const jet::RowLocation& p : places) ids.push_back({p.page, p.slot});
        return ids;
    });
}

ProjectorRecord CodeLibrary::add(const ProjectorRecord& typed) {
    const ProjectorRecord record = admitted(typed);
    if (server_) return server_->add(record);
    return changingFile(path_, [&] {
        jet::TableEditor editor(localPath(path_), kCodeTableName, lockWaitMs_);
        const std::vector<size_t> at = codeColumnPositions(editor.definition(), path_);
        if (firstStored({record}, storedModels(editor, at))) throw DuplicateModelError(record.model, 0);
        const jet::RowLocation where = editor.insert(rowFor(editor.definition(), at, record));
        ProjectorRecord stored = record;
        stored.id = {where.page, where.slot};
        return stored;
    });
}

ProjectorRecord CodeLibrary::update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                    std::vector<RecordMove>* moved) {
    return changeTo(current, admitted(replacement, &current.model), moved);
}

ProjectorRecord CodeLibrary::changeTo(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                      std::vector<RecordMove>* moved) {
    if (server_) return server_->update(current, replacement);
    return changingFile(path_, [&] {
        jet::TableEditor editor(localPath(path_), kCodeTableName, lockWaitMs_);
        const std::vector<size_t> at = codeColumnPositions(editor.definition(), path_);
        requireUnchanged(editor, at, current);
        std::vector<jet::MovedRow> movedRows;
        const jet::RowLocation where =
            editor.update({current.id.page, current.id.slot}, rowFor(editor.definition(), at, replacement), &movedRows);
        reportMoves(movedRows, moved);
        ProjectorRecord stored = replacement;
        stored.id = {where.page, where.slot};
        return stored;
    });
}

void CodeLibrary::remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) {
    if (server_) return server_->remove(current);
    changingFile(path_, [&] {
        jet::TableEditor editor(localPath(path_), kCodeTableName, lockWaitMs_);
        const std::vector<size_t> at = codeColumnPositions(editor.definition(), path_);
        requireUnchanged(editor, at, current);
        std::vector<jet::MovedRow> movedRows;
        editor.remove({current.id.page, current.id.slot}, &movedRows);
        reportMoves(movedRows, moved);
        return 0;
    });
}

void CodeLibrary::createServerLibrary(const QString& url) { server::ServerStore::create(url); }

void CodeLibrary::rememberServerPassword(const QString& url, const QString& password) {
    server::rememberPassword(server::ServerUrl::parse(url), password);
}

void CodeLibrary::create(const QString& path, jet::Version version) { create(path, version, {}); }

void CodeLibrary::create(const QString& path, jet::Version version, const std::vector<ProjectorRecord>& typed) {
    const std::vector<ProjectorRecord> records = admitted(typed);
    try {
        jet::CreateOptions options;
        options.version = version;
        std::vector<jet::NewRow> rows;
        rows.reserve(records.size());
        for (const ProjectorRecord& r : records) rows.push_back(newCodeRow(r));
        jet::createDatabaseFile(localPath(path), newCodeTable(kCodeTableName), rows, options);
    } catch (const std::exception& e) {
        throw CodeLibraryError(failureText(QStringLiteral("无法创建代码库 %1").arg(path), path, fromLocalBytes(e.what())));
    }
}

}  // namespace codedb
