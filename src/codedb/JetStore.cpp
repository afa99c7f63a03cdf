#include "JetStore.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include "CodeColumns.h"
#include "ErrorTranslation.h"
#include "LocalPath.h"
#include "ModelSet.h"
#include "jet/Database.h"
#include "jet/FieldText.h"
#include "jet/TableEditor.h"

namespace codedb {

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
        } catch (const jet::IndexRefusalError& e) {
            // Its text names the way out: a changeable copy.
            throw CodeLibraryError(QStringLiteral("%1：%2").arg(writeFailure(path), fromLocalBytes(e.what())));
        } catch (const jet::UnsupportedError& e) {
            // A file the engine will not change as it is: a new library takes the records.
            throw CodeLibraryError(QStringLiteral("%1：%2。要继续修改，%3")
                                       .arg(writeFailure(path), fromLocalBytes(e.what()), soundCopyAdvice(path)));
        }
    });
}

}  // namespace

namespace {

// The editor's columns in the library's field order.
jet::NewRow rowFor(const jet::TableDef& def, const std::vector<size_t>& at, const ProjectorRecord& r) {
    jet::NewRow row(def.columns.size());
    for (int k = 0; k < kRecordFieldCount; ++k) row[at[size_t(k)]] = r.field(k).toStdString();
    return row;
}

// Opens the table for a change and checks that `current` is still there
// exactly as it was read.
void requireUnchanged(const jet::TableEditor& editor, const std::vector<size_t>& at, const ProjectorRecord& current) {
    const auto row = editor.read({current.id.page, current.id.slot});
    bool same = row.has_value();
    const QStringList fields = current.fields();
    for (size_t k = 0; same && k < size_t(kRecordFieldCount); ++k)
        same = QString::fromStdString((*row)[at[k]].value_or(std::string())) == fields[int(k)];
    if (!same)
        throw StaleRecordError(staleRecordMessage(current.model));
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

JetStore::JetStore(QString path, int lockWaitMs) : path_(std::move(path)), lockWaitMs_(lockWaitMs) {
    // The table's pages must all be there, or the library was cut short.
    translatingErrors(readFailure(path_), path_, [&] {
        const OpenTable t = openTable(path_, lockWaitMs_);
        return jet::tableDataPages(t.db.file(), t.def).size();
    });
}

void JetStore::checkOpens(const QString& path) {
    translatingErrors(readFailure(path), path, [&] { return int(jet::PageFile::readHeader(localPath(path)).version); });
}

bool JetStore::writable(const QString& path) {
    // Only looks: the file's mode and attributes stay as they are.
    const QByteArray name = localBytes(path);
    if (::access(name.constData(), W_OK) != 0) return false;
    struct statvfs fs {};
    return ::statvfs(name.constData(), &fs) == 0 && !(fs.f_flag & ST_RDONLY);
}

std::vector<ProjectorRecord> JetStore::load(QString* warning) const {
    return translatingErrors(readFailure(path_), path_, [&] {
        const OpenTable t = openTable(path_, lockWaitMs_);
        std::vector<ProjectorRecord> out;
        out.reserve(std::min<size_t>(t.def.rowCount, 1u << 20));
        std::u16string value;
        // Baud, parity and many commands repeat from record to record: share
        // the previous string instead of allocating an equal one.
        QString previous[kRecordFieldCount];
        const jet::RowTally tally = t.db.forEachRawRow(t.def, [&](const jet::RowLocation& where, const std::vector<jet::RawField>& raw) {
            ProjectorRecord r;
            r.id = {where.page, where.slot};
            // An empty cell reads as empty text rather than failing the whole list.
            for (size_t k = 0; k < size_t(kRecordFieldCount); ++k)
                if (jet::fieldUtf16(t.db.file(), t.def.columns[t.at[k]], raw[t.at[k]], value)) {
                    const QStringView view(value.data(), qsizetype(value.size()));
                    if (previous[k] != view) previous[k] = view.toString();
                    r.field(int(k)) = previous[k];
                }
            out.push_back(std::move(r));
        });
        if (warning && !tally.agrees()) *warning = countDisagreement(path_, tally);
        return out;
    });
}

std::vector<ProjectorRecord> JetStore::findByModel(const QString& model) const {
    std::vector<ProjectorRecord> records = load();
    std::erase_if(records, [&](const ProjectorRecord& r) { return r.model != model; });
    return records;
}

size_t JetStore::recordCount() const {
    return translatingErrors(readFailure(path_), path_, [&] { return size_t(openTable(path_, lockWaitMs_).def.rowCount); });
}

ColumnCapacity JetStore::capacity() const {
    return translatingErrors(readFailure(path_), path_, [&] {
        const OpenTable t = openTable(path_, lockWaitMs_);
        const bool jet3 = t.db.version() == jet::Version::Jet3;
        std::array<size_t, kRecordFieldCount> lengths{};
        for (size_t i = 0; i < lengths.size(); ++i) {
            const jet::Column& c = t.def.columns[t.at[i]];
            // Jet 4 stores UTF-16, two bytes a unit; a memo has no limit.
            if (c.isText()) lengths[i] = jet3 ? c.length : c.length / 2u;
        }
        return jet3 ? ColumnCapacity::inCodePageBytes(lengths, t.db.file().header().codePage) : ColumnCapacity(lengths);
    });
}

std::vector<RecordId> JetStore::insertAll(const std::vector<ProjectorRecord>& records, bool refuseExisting) {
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

ProjectorRecord JetStore::add(const ProjectorRecord& record) {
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

ProjectorRecord JetStore::update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                 std::vector<RecordMove>* moved) {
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

void JetStore::remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) {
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

}  // namespace codedb
