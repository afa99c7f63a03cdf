/*
 * Carries out the record store's reads and changes against a PostgreSQL library through this
 * thread's Session. Each statement is prepared and bound by run, and any server error is turned by
 * fail into a CodeLibraryError whose wording depends on whether it came during a read, a change or
 * a commit. session() applies the lock timeout and the schema check whenever the session's
 * recorded state says they are due. reading() retries a read once after a lost connection;
 * changing() wraps work in one transaction and retries only its BEGIN. Writes validate and
 * size-check every record before any statement runs, and rows are matched by id and version, so a
 * record changed by someone else meanwhile is refused as stale.
 */
#include "ServerStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariantList>

#include <algorithm>
#include <libpq-fe.h>

#include "ServerConnection.h"
#include "ServerFailure.h"
#include "ServerSchema.h"
#include "codedb/ColumnCapacity.h"
#include "codedb/LibraryErrors.h"
#include "codedb/ModelSet.h"
#include "codedb/RecordValidation.h"

namespace codedb::server {
namespace {

// Where a statement failed, which decides the message. A failed read wrote nothing, and a failed
// change was rolled back. A failure while committing leaves it unknown whether the change landed.
enum class Phase { Read, Change, Commit };

// The model's UNIQUE constraint refused a write; the caller names the record.
class ModelTaken : public CodeLibraryError {
public:
    using CodeLibraryError::CodeLibraryError;
};

// The connection went away under a statement.
class ConnectionLost : public CodeLibraryError {
public:
    using CodeLibraryError::CodeLibraryError;
};

// Prefers the server's own message and falls back to the driver's text when the server supplied
// none.
QString serverText(const QSqlError& e) {
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// A failure counts as a lost connection in three cases: the driver reports the connection broken,
// the SQLSTATE is in class 08 (connection exceptions), or the SQLSTATE begins with 57P0 (operator
// intervention).
bool lostConnection(const Session& s, const QSqlError& e) {
    const QString code = e.nativeErrorCode();
    return connectionBroken(s.database()) || code.startsWith(QLatin1String("08")) ||
           code.startsWith(QLatin1String("57P0"));
}

// Never returns. Connection loss is tested first, so that reading() and changing() can catch
// ConnectionLost and retry. The other SQLSTATEs are tested in order: 55P03 during a read gets the
// read message, and only otherwise the per-record write message. Anything unrecognized gets a
// general read or write message.
[[noreturn]] void fail(const ServerUrl& url, Session& s, const QSqlError& e, Phase phase) {
    const QString reason = serverText(e);
    if (lostConnection(s, e)) {
        // The server rolls back a transaction whose connection is gone, unless
        // the loss came while it was committing.
        switch (phase) {
        case Phase::Read:
            throw ConnectionLost(
                withServerDetail(QStringLiteral("与代码库服务器 %1 的连接断开了").arg(url.hostPort()), reason));
        case Phase::Change:
            throw ConnectionLost(withServerDetail(
                QStringLiteral("与代码库服务器 %1 的连接断开了，修改没有保存").arg(url.hostPort()), reason));
        case Phase::Commit:
            throw ConnectionLost(withServerDetail(
                QStringLiteral("与代码库服务器 %1 的连接在提交修改时断开，无法确定修改是否已经保存，请重新载入后查看")
                    .arg(url.hostPort()),
                reason));
        }
    }
    const QString code = e.nativeErrorCode();
    // A unique violation. ModelTaken carries only the server text, because only the caller knows
    // which record's model it was.
    if (code == QLatin1String("23505")) throw ModelTaken(reason);
    // Insufficient privilege. During a read it means the account was granted nothing; during a
    // change, that the account can only read.
    if (code == QLatin1String("42501")) {
        const QString user = connectedUser(s.database());
        if (phase == Phase::Read) throw CodeLibraryError(noReadPermission(url, user));
        throw CodeLibraryError(
            QStringLiteral("账户 %1 对代码库 %2 只有读取权限，不能修改，没有写入任何数据").arg(user, url.display()));
    }
    if (code == QLatin1String("55P03") && phase == Phase::Read)
        throw CodeLibraryError(QStringLiteral("代码库 %1 正被其他程序锁定，等待超时，没有读到记录").arg(url.display()));
    // Undefined table: the library's tables are gone. Clearing schemaChecked makes the next
    // session() run checkSchema again instead of trusting the earlier check.
    if (code == QLatin1String("42P01")) {
        s.schemaChecked = false;
        throw CodeLibraryError(
            QStringLiteral("代码库 %1 中没有代码表，请先用 codewriter-db create 建立").arg(url.display()));
    }
    if (code == QLatin1String("55P03"))
        throw CodeLibraryError(
            QStringLiteral("代码库 %1 中的这条记录正被其他程序修改，等待超时，没有写入任何数据").arg(url.display()));
    if (code == QLatin1String("22001"))
        throw CodeLibraryError(withServerDetail(
            QStringLiteral("内容超出代码库 %1 中该列的长度，没有写入任何数据").arg(url.display()), reason));
    // When failureCause recognizes the server text, its cause is appended after a full-width
    // colon. Otherwise the message ends at the library's address, with the raw server text added
    // by withServerDetail.
    const std::optional<QString> known = failureCause(reason);
    const QString cause = known ? QStringLiteral("：") + *known : QString();
    if (phase == Phase::Read)
        throw CodeLibraryError(withServerDetail(QStringLiteral("无法读取代码库 %1%2").arg(url.display(), cause), reason));
    throw CodeLibraryError(
        withServerDetail(QStringLiteral("无法写入代码库 %1，没有写入任何数据%2").arg(url.display(), cause), reason));
}

// Prepares through the session, binds positionally (values[0] to the first ?) and executes. A
// failed prepare and a failed exec both go through fail, so whatever this returns has executed
// successfully. The query lives in the session rather than with the caller, and every caller calls
// finish() once it has read the rows.
QSqlQuery& run(const ServerUrl& url, Session& s, const QString& sql, const QVariantList& values, Phase phase) {
    QSqlError error;
    QSqlQuery* q = s.prepared(sql, &error);
    if (!q) fail(url, s, error, phase);
    for (int i = 0; i < values.size(); ++i) q->bindValue(i, values[i]);
    if (!q->exec()) fail(url, s, q->lastError(), phase);
    return *q;
}

// The texts in field order. That order matches the columns after id and version in kColumns and in
// the INSERT and UPDATE statements below.
QVariantList contentOf(const ProjectorRecord& r) {
    QVariantList content;
    for (int k = 0; k < kRecordFieldCount; ++k) content.append(r.field(k));
    return content;
}

// The order matters: recordAt and recordsOf read id at 0, version at 1 and the texts from 2 on.
// rowState and history place their extra columns after these nine.
const QString kColumns = QStringLiteral("id, version, model, baud, parity, vga, video, power_on, power_off");

// Reads one row laid out as kColumns. A NULL text becomes an empty string through toString.
ProjectorRecord recordAt(const QSqlQuery& q) {
    ProjectorRecord r;
    r.id.row = q.value(0).toLongLong();
    r.id.version = q.value(1).toLongLong();
    for (int k = 0; k < kRecordFieldCount; ++k) r.field(k) = q.value(2 + k).toString();
    return r;
}

// The rows of a finished query. Read straight from libpq's result when the
// driver hands it out: baud, parity and many commands repeat from record to
// record, so an equal text shares the previous string instead of being
// converted and allocated again.
std::vector<ProjectorRecord> recordsOf(QSqlQuery& q) {
    std::vector<ProjectorRecord> out;
    // The driver exposes libpq's PGresult only through handle(). Its type name is checked before
    // the cast, and any other type falls back to the slower QSqlQuery path.
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const PGresult* result = nullptr;
    if (handle.isValid() && (qstrcmp(handle.typeName(), "PGresult*") == 0 || qstrcmp(handle.typeName(), "pg_result*") == 0))
        result = *static_cast<PGresult* const*>(handle.data());
    // Nine columns is the kColumns layout. A result of any other shape is read row by row through
    // QSqlQuery instead.
    if (!result || PQnfields(result) != 9) {
        while (q.next()) out.push_back(recordAt(q));
        return out;
    }
    // libpq returns text-format values, so id and version are parsed from their digits.
    const int rows = PQntuples(result);
    out.resize(size_t(rows));
    // previousBytes points into the PGresult, which stays alive until q.finish(), so comparing
    // against it holds for the whole loop.
    QByteArrayView previousBytes[kRecordFieldCount];
    QString previous[kRecordFieldCount];
    for (int i = 0; i < rows; ++i) {
        ProjectorRecord& r = out[size_t(i)];
        r.id.row = QByteArrayView(PQgetvalue(result, i, 0)).toLongLong();
        r.id.version = QByteArrayView(PQgetvalue(result, i, 1)).toLongLong();
        for (int k = 0; k < kRecordFieldCount; ++k) {
            const QByteArrayView bytes(PQgetvalue(result, i, k + 2), PQgetlength(result, i, k + 2));
            // Example: if rows 0 and 1 both hold baud 9600, row 1's bytes compare equal. Row 1
            // then receives the QString already made for row 0, sharing its data rather than
            // converting the bytes again.
            if (i == 0 || bytes != previousBytes[k]) {
                previous[k] = QString::fromUtf8(bytes);
                previousBytes[k] = bytes;
            }
            r.field(k) = previous[k];
        }
    }
    return out;
}

void requireValid(const ProjectorRecord& r) {
    // validateRecord returns a message when the record is unacceptable, and that message becomes
    // the error unchanged.
    if (auto problem = validateRecord(r)) throw CodeLibraryError(*problem);
}

// The server counts characters; a Jet file, and so a field copy, counts
// UTF-16 units. What the library takes must fit both.
void requireFits(const ProjectorRecord& r, const ColumnCapacity& capacity) {
    // firstOverflow names the first field too long for its column. The error adds the record's
    // model, so in a batch it points at the offending record.
    if (const auto overflow = capacity.firstOverflow(r))
        throw CodeLibraryError(QStringLiteral("记录“%1”：%2，没有写入任何数据").arg(r.model, overflow->text));
}

}  // namespace

ServerStore::ServerStore(QString location, int lockWaitMs)
    : location_(std::move(location)), url_(ServerUrl::parse(location_)), lockWaitMs_(lockWaitMs) {
    // The location is parsed before anything connects, so a malformed URL, or one carrying a
    // password, is refused without contacting the server.
    if (url_.problem) throw CodeLibraryError(*url_.problem);
    // Calling session() here makes a failed connection, lock setting or schema check surface from
    // the constructor rather than from the first operation.
    session();
}

// Reads wait for a lock as long as changes do: a table another program
// locked must not hold a list or a pull for the whole of its lock.
Session& ServerStore::session() const {
    // The lock timeout is recorded per session, not per store. A store with a different wait
    // sharing this thread's session therefore sets it again on its first statement.
    Session& s = sessionFor(location_, url_);
    if (s.lockTimeoutMs != lockWaitMs_) {
        // set_config with false keeps the value for the whole session, not just one transaction. A
        // wait of 0 or less becomes 1ms, because a lock_timeout of 0 means waiting without limit.
        run(url_, s, QStringLiteral("SELECT set_config('lock_timeout', ?, false)"),
            {QStringLiteral("%1ms").arg(std::max(lockWaitMs_, 1))}, Phase::Read).finish();
        s.lockTimeoutMs = lockWaitMs_;
    }
    // The schema is checked, and an older one upgraded, once per session. It is checked again only
    // after fail clears the flag on a missing table.
    if (!s.schemaChecked) {
        QSqlDatabase db = s.database();
        checkSchema(db, url_);
        s.schemaChecked = true;
    }
    return s;
}

// A connection that sat idle may have been dropped by the server (restarted,
// or ended by an administrator); that shows only at the next statement. A
// read, or a change not yet begun, then runs once more on a new connection.
template <typename F>
auto ServerStore::reading(F&& work) const {
    // Only ConnectionLost is retried, and only once. The second attempt goes through session()
    // again, and a second loss propagates. Reads change nothing, so running work twice does no
    // harm.
    try {
        return work(session());
    } catch (const ConnectionLost&) {
        return work(session());
    }
}

namespace {

// A failed BEGIN is reported as a change, so a lost connection here says the change was not saved.
void begin(const ServerUrl& url, Session& s) {
    QSqlDatabase db = s.database();
    if (!db.transaction()) fail(url, s, db.lastError(), Phase::Change);
}

}  // namespace

// Runs `work` as one transaction on this thread's connection.
template <typename F>
auto ServerStore::changing(F&& work) const {
    // Only the BEGIN is retried after a lost connection: no part of the change has been sent yet.
    // Once work has started, a loss propagates to the caller.
    Session* s = &session();
    try {
        begin(url_, *s);
    } catch (const ConnectionLost&) {
        s = &session();
        begin(url_, *s);
    }
    QSqlDatabase db = s->database();
    // Separates failures inside work, which are rolled back here, from a failed commit, after
    // which no rollback is attempted. A broken connection also skips the rollback, since the
    // server discards the open transaction itself.
    bool committing = false;
    try {
        auto result = work(*s);
        committing = true;
        // A failed commit is reported with Phase::Commit, whose message says the outcome is
        // unknown and asks for a reload.
        if (!db.commit()) fail(url_, *s, db.lastError(), Phase::Commit);
        return result;
    } catch (...) {
        if (!committing && !connectionBroken(db)) db.rollback();
        throw;
    }
}

// Reads the whole table in one statement through the fast row reader. The warning pointer goes
// unused here.
std::vector<ProjectorRecord> ServerStore::load(QString*) const {
    return reading([&](Session& s) {
        QSqlQuery& q = run(url_, s, QStringLiteral("SELECT %1 FROM projector_codes").arg(kColumns), {}, Phase::Read);
        std::vector<ProjectorRecord> out = recordsOf(q);
        q.finish();
        return out;
    });
}

std::vector<ProjectorRecord> ServerStore::findByModel(const QString& model) const {
    return reading([&](Session& s) {
        // Exact text equality on model.
        QSqlQuery& q = run(url_, s, QStringLiteral("SELECT %1 FROM projector_codes WHERE model = ?").arg(kColumns),
                           {model}, Phase::Read);
        std::vector<ProjectorRecord> out = recordsOf(q);
        q.finish();
        return out;
    });
}

size_t ServerStore::recordCount() const {
    return reading([&](Session& s) {
        QSqlQuery& q = run(url_, s, QStringLiteral("SELECT count(*) FROM projector_codes"), {}, Phase::Read);
        // The empty-result branch yields 0, though count(*) always returns one row.
        const size_t count = q.next() ? size_t(q.value(0).toLongLong()) : 0;
        q.finish();
        return count;
    });
}

std::array<size_t, 7> ServerStore::columnLengths() const {
    return reading([&](Session& s) {
        // information_schema rows are matched to fields by the plain field names, so the array
        // comes out in field order whatever order the server lists columns in. A column with no
        // declared maximum, and any field with no matching column, stays 0, meaning no limit.
        QSqlQuery& q = run(url_, s,
                           QStringLiteral("SELECT column_name, character_maximum_length FROM information_schema.columns"
                                          " WHERE table_name = 'projector_codes' AND table_schema = current_schema()"),
                           {}, Phase::Read);
        std::array<size_t, 7> lengths{};
        while (q.next())
            for (size_t k = 0; k < lengths.size(); ++k)
                if (q.value(0).toString() == QLatin1String(kRecordFields[k].plainName) && !q.value(1).isNull())
                    lengths[k] = size_t(q.value(1).toLongLong());
        q.finish();
        return lengths;
    });
}

ColumnCapacity ServerStore::capacity() const {
    // Cached in capacity_ on the first call and not read again. A column resized while this store
    // is open is therefore not noticed.
    if (!capacity_) capacity_ = ColumnCapacity(columnLengths());
    return *capacity_;
}

std::optional<ServerRowState> ServerStore::rowState(int64_t row) const {
    return reading([&](Session& s) {
        QSqlQuery& q = run(url_, s,
                           QStringLiteral("SELECT %1, changed_by, changed_at FROM projector_codes WHERE id = ?")
                               .arg(kColumns),
                           {QVariant::fromValue(qlonglong(row))}, Phase::Read);
        std::optional<ServerRowState> state;
        // Columns 9 and 10 follow the nine of kColumns, so recordAt reads the record part
        // unchanged. A missing row yields nothing rather than an error.
        if (q.next()) state = ServerRowState{recordAt(q), q.value(9).toString(), q.value(10).toDateTime()};
        q.finish();
        return state;
    });
}

std::vector<RecordId> ServerStore::insertAll(const std::vector<ProjectorRecord>& records, bool) {
    // Every record is validated and size-checked before anything is sent, so one bad record
    // refuses the whole batch with nothing written. refuseExisting is not consulted.
    for (const ProjectorRecord& r : records) requireValid(r);
    const ColumnCapacity limits = capacity();
    for (const ProjectorRecord& r : records) requireFits(r, limits);
    if (records.empty()) return {};
    // The batch travels as one bound JSON value: one statement, one round trip.
    QJsonArray batch;
    QJsonArray models;
    for (const ProjectorRecord& r : records) {
        QJsonObject row;
        // The object keys are the plain field names. They must match the column names declared in
        // json_to_recordset's list below.
        for (int k = 0; k < kRecordFieldCount; ++k) row.insert(QLatin1String(kRecordFields[k].plainName), r.field(k));
        batch.append(row);
        models.append(r.model);
    }
    try {
        return changing([&](Session& s) {
            QSqlQuery& q = run(
                url_, s,
                QStringLiteral("INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
                               " SELECT model, baud, parity, vga, video, power_on, power_off"
                               " FROM json_to_recordset(CAST(? AS json)) AS r(model text, baud text, parity text,"
                               " vga text, video text, power_on text, power_off text)"
                               " RETURNING id, version, model"),
                {QString::fromUtf8(QJsonDocument(batch).toJson(QJsonDocument::Compact))}, Phase::Change);
            // Returned ids are matched back to the input by model rather than by position. The
            // result then follows the order of records; a model with no returned row gets a
            // default RecordId.
            QHash<QString, RecordId> byModel;
            byModel.reserve(qsizetype(records.size()));
            while (q.next()) byModel.insert(q.value(2).toString(), RecordId{0, 0, q.value(0).toLongLong(), q.value(1).toLongLong()});
            q.finish();
            std::vector<RecordId> ids;
            ids.reserve(records.size());
            for (const ProjectorRecord& r : records) ids.push_back(byModel.value(r.model));
            return ids;
        });
    } catch (const ModelTaken&) {
        // Name the first record refused: stored already, or earlier in the batch.
        const std::vector<QString> stored = reading([&](Session& s) {
            QSqlQuery& q = run(url_, s,
                               QStringLiteral("SELECT model FROM projector_codes"
                                              " WHERE model IN (SELECT json_array_elements_text(CAST(? AS json)))"),
                               {QString::fromUtf8(QJsonDocument(models).toJson(QJsonDocument::Compact))}, Phase::Read);
            std::vector<QString> found;
            while (q.next()) found.push_back(q.value(0).toString());
            q.finish();
            return found;
        });
        // The set is seeded with the models already stored, so the first record whose model is
        // stored, or repeats an earlier one in the batch, fails to insert and is reported with its
        // index. Example: batch A, B, A with nothing stored reports A at index 2.
        ModelSet seen;
        for (const QString& m : stored) seen.insert(m);
        for (size_t i = 0; i < records.size(); ++i)
            if (!seen.insert(records[i].model)) throw DuplicateModelError(records[i].model, i);
        // Reached when no culprit turns up, for instance when the conflicting row was deleted
        // before the lookup ran. The first record is then named.
        throw DuplicateModelError(records.front().model, 0);
    }
}

ProjectorRecord ServerStore::add(const ProjectorRecord& record) {
    requireValid(record);
    requireFits(record, capacity());
    try {
        // The server assigns id and version, and RETURNING copies them into the returned record. A
        // unique violation becomes DuplicateModelError at index 0.
        return changing([&](Session& s) {
            QSqlQuery& q = run(url_, s,
                               QStringLiteral("INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
                                              " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING id, version"),
                               contentOf(record), Phase::Change);
            ProjectorRecord stored = record;
            if (q.next()) stored.id = {0, 0, q.value(0).toLongLong(), q.value(1).toLongLong()};
            q.finish();
            return stored;
        });
    } catch (const ModelTaken&) {
        throw DuplicateModelError(record.model, 0);
    }
}

ProjectorRecord ServerStore::update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                    std::vector<RecordMove>*) {
    requireValid(replacement);
    requireFits(replacement, capacity());
    // A record without a server row cannot be matched, so it is refused as stale before anything
    // is sent.
    if (current.id.row == 0) throw StaleRecordError(staleRecordMessage(current.model));
    QVariantList values = contentOf(replacement);
    // id and version bind to the two trailing placeholders. If another program changed or deleted
    // the row since it was read, no row matches and nothing comes back.
    values << QVariant::fromValue(qlonglong(current.id.row)) << QVariant::fromValue(qlonglong(current.id.version));
    try {
        return changing([&](Session& s) {
            QSqlQuery& q = run(url_, s,
                               QStringLiteral("UPDATE projector_codes SET model = ?, baud = ?, parity = ?, vga = ?,"
                                              " video = ?, power_on = ?, power_off = ?"
                                              " WHERE id = ? AND version = ? RETURNING id, version"),
                               values, Phase::Change);
            const bool found = q.next();
            ProjectorRecord stored = replacement;
            if (found) stored.id = {0, 0, q.value(0).toLongLong(), q.value(1).toLongLong()};
            q.finish();
            // Throwing inside work makes changing() roll back the transaction, even though the
            // update touched nothing.
            if (!found) throw StaleRecordError(staleRecordMessage(current.model));
            return stored;
        });
    } catch (const ModelTaken&) {
        throw DuplicateModelError(replacement.model, 0);
    }
}

void ServerStore::remove(const ProjectorRecord& current, std::vector<RecordMove>*) {
    if (current.id.row == 0) throw StaleRecordError(staleRecordMessage(current.model));
    changing([&](Session& s) {
        QSqlQuery& q = run(url_, s, QStringLiteral("DELETE FROM projector_codes WHERE id = ? AND version = ?"),
                           {QVariant::fromValue(qlonglong(current.id.row)), QVariant::fromValue(qlonglong(current.id.version))},
                           Phase::Change);
        const int removed = q.numRowsAffected();
        q.finish();
        // Exactly one row must go. 0 means the row changed or vanished since it was read.
        if (removed != 1) throw StaleRecordError(staleRecordMessage(current.model));
        // A placeholder value, since changing() returns whatever work returns.
        return 0;
    });
}

// Only parses and connects. Without session(), no lock timeout is set and the tables are not
// looked at.
void ServerStore::checkOpens(const QString& location) {
    const ServerUrl url = ServerUrl::parse(location);
    if (url.problem) throw CodeLibraryError(*url.problem);
    sessionFor(location, url);
}

QString ServerStore::libraryId() const {
    return reading([&](Session& s) {
        QSqlQuery& q = run(url_, s, QStringLiteral("SELECT library_id FROM codewriter_schema"), {}, Phase::Read);
        // Takes the first row of codewriter_schema; an empty table gives an empty id.
        const QString id = q.next() ? q.value(0).toString() : QString();
        q.finish();
        return id;
    });
}

std::optional<int64_t> ServerStore::rowOfModel(const QString& model) const {
    return reading([&](Session& s) {
        // The live row ranks 0 and the latest history entry with the model ranks 1. A current
        // holder therefore wins, and otherwise the most recent past holder is returned. The
        // parentheses let the history branch apply its own ORDER BY and LIMIT before the UNION.
        QSqlQuery& q = run(url_, s,
                           QStringLiteral("SELECT id FROM (SELECT id, 0 AS rank FROM projector_codes WHERE model = ?"
                                          " UNION ALL (SELECT record_id, 1 FROM projector_codes_history WHERE model = ?"
                                          " ORDER BY entry DESC LIMIT 1)) AS found ORDER BY rank LIMIT 1"),
                           {model, model}, Phase::Read);
        std::optional<int64_t> row;
        if (q.next()) row = q.value(0).toLongLong();
        q.finish();
        return row;
    });
}

std::vector<RecordVersion> ServerStore::history(int64_t row) const {
    return reading([&](Session& s) {
        // record_id and version come first so recordAt's layout fits. Columns 9 to 11 hold the
        // kind of change, who made it and when.
        QSqlQuery& q = run(url_, s,
                           QStringLiteral("SELECT record_id, version, model, baud, parity, vga, video, power_on,"
                                          " power_off, change, changed_by, changed_at FROM projector_codes_history"
                                          " WHERE record_id = ? ORDER BY version"),
                           {QVariant::fromValue(qlonglong(row))}, Phase::Read);
        std::vector<RecordVersion> versions;
        while (q.next()) {
            RecordVersion v;
            v.record = recordAt(q);
            v.change = recordChangeFromText(q.value(9).toString());
            v.changedBy = q.value(10).toString();
            v.changedAt = q.value(11).toDateTime();
            versions.push_back(std::move(v));
        }
        q.finish();
        return versions;
    });
}

ProjectorRecord ServerStore::restore(int64_t row, int64_t version) {
    std::optional<RecordVersion> wanted;
    // The version is looked up through history(), a read of its own made before the transaction
    // starts.
    for (const RecordVersion& v : history(row))
        if (v.record.id.version == version) wanted = v;
    if (!wanted) throw CodeLibraryError(QStringLiteral("这条记录没有版本 %1，没有改动任何数据").arg(version));
    // A Deleted entry records the removal itself and has no texts worth restoring.
    if (wanted->change == RecordVersion::Change::Deleted)
        throw CodeLibraryError(
            QStringLiteral("版本 %1 是删除，没有内容可恢复：请恢复它之前的版本，没有改动任何数据").arg(version));
    ProjectorRecord texts = wanted->record;
    // Clearing the id keeps the old row and version out of what is validated and returned;
    // RETURNING supplies the stored ones.
    texts.id = {};
    requireValid(texts);
    requireFits(texts, capacity());
    try {
        return changing([&](Session& s) {
            // The record as it is now, held until the change is made.
            QSqlQuery& now = run(url_, s, QStringLiteral("SELECT id FROM projector_codes WHERE id = ? FOR UPDATE"),
                                 {QVariant::fromValue(qlonglong(row))}, Phase::Change);
            // Whether the row still exists decides between updating it in place and inserting it
            // again under its old id. No version check is made, because the row is locked for this
            // transaction.
            const bool present = now.next();
            now.finish();
            QVariantList values = contentOf(texts);
            // The row id goes last and binds to WHERE id = ? in the update or to the id column in
            // the insert. OVERRIDING SYSTEM VALUE lets the insert write an explicit value into an
            // identity column.
            values << QVariant::fromValue(qlonglong(row));
            // A deleted record comes back under its identity, its versions continued.
            QSqlQuery& q = run(url_, s,
                               present ? QStringLiteral("UPDATE projector_codes SET model = ?, baud = ?, parity = ?,"
                                                        " vga = ?, video = ?, power_on = ?, power_off = ?"
                                                        " WHERE id = ? RETURNING id, version")
                                       : QStringLiteral("INSERT INTO projector_codes (model, baud, parity, vga, video,"
                                                        " power_on, power_off, id) OVERRIDING SYSTEM VALUE"
                                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?) RETURNING id, version"),
                               values, Phase::Change);
            ProjectorRecord stored = texts;
            if (q.next()) stored.id = {0, 0, q.value(0).toLongLong(), q.value(1).toLongLong()};
            q.finish();
            return stored;
        });
    } catch (const ModelTaken&) {
        throw DuplicateModelError(texts.model, 0);
    }
}

void ServerStore::grant(const QString& role, bool editor) {
    // Runs the library's codewriter_grant function inside a transaction and handles its errors
    // before falling back to fail. A failed prepare and a failed exec reach the same checks.
    changing([&](Session& s) {
        QSqlError error;
        if (QSqlQuery* q = s.prepared(QStringLiteral("SELECT codewriter_grant(?, ?)"), &error)) {
            q->bindValue(0, role);
            q->bindValue(1, editor ? QStringLiteral("editor") : QStringLiteral("reader"));
            if (q->exec()) {
                q->finish();
                return 0;
            }
            error = q->lastError();
        }
        const QString code = error.nativeErrorCode();
        // 42501 here means the connected account is not the library's owner.
        if (code == QLatin1String("42501"))
            throw CodeLibraryError(QStringLiteral("只有代码库 %1 的所有者才能授权，账户 %2 不是它的所有者，没有改动任何权限")
                                       .arg(url_.display(), connectedUser(s.database())));
        // 42704 means no role with that name exists on the server.
        if (code == QLatin1String("42704"))
            throw CodeLibraryError(QStringLiteral("代码库服务器 %1 上没有账户 %2，没有改动任何权限：请先建立这个账户")
                                       .arg(url_.hostPort(), role));
        // fail never returns, so the lambda needs nothing after it.
        fail(url_, s, error, Phase::Change);
    });
}

void ServerStore::create(const QString& location) {
    const ServerUrl url = ServerUrl::parse(location);
    if (url.problem) throw CodeLibraryError(*url.problem);
    // A kept connection may have been ended by the server without the client
    // knowing yet; creating is rare, so it always starts on a fresh one.
    dropSession(location);
    Session& s = sessionFor(location, url);
    QSqlDatabase db = s.database();
    // createSchema works in one transaction and refuses a database that already holds a library.
    // Marking the session checked afterwards lets a store opened next on this thread skip
    // checkSchema.
    createSchema(db, url);
    s.schemaChecked = true;
}

}  // namespace codedb::server
