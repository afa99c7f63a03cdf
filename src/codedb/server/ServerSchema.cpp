#include "ServerSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

#include "ServerFailure.h"
#include "codedb/LibraryErrors.h"

namespace codedb::server {
namespace {

// What each version adds to the one before. Statements only: no values.
const QStringList& stepTo(int version) {
    static const QStringList v1 = {
        QStringLiteral("CREATE TABLE codewriter_schema (version integer NOT NULL)"),
        QStringLiteral("INSERT INTO codewriter_schema (version) VALUES (0)"),
        // The lengths are those of the Jet file's text columns; the commands are memos there.
        QStringLiteral("CREATE TABLE projector_codes ("
                       " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                       " model varchar(255) NOT NULL,"
                       " baud varchar(50) NOT NULL,"
                       " parity varchar(50) NOT NULL,"
                       " vga text NOT NULL,"
                       " video text NOT NULL,"
                       " power_on text NOT NULL,"
                       " power_off text NOT NULL,"
                       " version bigint NOT NULL DEFAULT 1,"
                       " CONSTRAINT projector_codes_model_key UNIQUE (model))"),
    };
    // Who changed a record and when; the row version and the change notice
    // kept by the server itself, so edits made outside this program count too.
    static const QStringList v2 = {
        QStringLiteral("ALTER TABLE projector_codes"
                       " ADD COLUMN changed_by text NOT NULL DEFAULT session_user,"
                       " ADD COLUMN changed_at timestamptz NOT NULL DEFAULT now()"),
        QStringLiteral("CREATE FUNCTION codewriter_stamp_change() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       "  IF TG_OP = 'UPDATE' THEN NEW.version := OLD.version + 1; ELSE NEW.version := 1; END IF;"
                       "  NEW.changed_by := session_user;"
                       "  NEW.changed_at := now();"
                       "  RETURN NEW;"
                       " END $$"),
        QStringLiteral("CREATE TRIGGER projector_codes_stamp BEFORE INSERT OR UPDATE ON projector_codes"
                       " FOR EACH ROW EXECUTE FUNCTION codewriter_stamp_change()"),
        QStringLiteral("CREATE FUNCTION codewriter_notify_change() RETURNS trigger LANGUAGE plpgsql AS $$"
                       " BEGIN PERFORM pg_notify('codewriter_library', ''); RETURN NULL; END $$"),
        QStringLiteral("CREATE TRIGGER projector_codes_notify AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE"
                       " ON projector_codes FOR EACH STATEMENT EXECUTE FUNCTION codewriter_notify_change()"),
    };
    static const QStringList none;
    return version == 1 ? v1 : version == 2 ? v2 : none;
}

QString serverText(const QSqlError& e) {
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

// Creation and upgrades of one database wait for each other.
bool lockSchema(QSqlQuery& q) { return q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7436301)")); }

bool libraryPresent(QSqlQuery& q, bool* present) {
    if (!q.exec(QStringLiteral("SELECT to_regclass('codewriter_schema') IS NOT NULL"
                               " AND to_regclass('projector_codes') IS NOT NULL")) ||
        !q.next())
        return false;
    *present = q.value(0).toBool();
    return true;
}

// Runs the steps after `from` up to `to`, then records `to`.
bool runSteps(QSqlQuery& q, int from, int to) {
    for (int v = from + 1; v <= to; ++v)
        for (const QString& statement : stepTo(v))
            if (!q.exec(statement)) return false;
    return q.exec(QStringLiteral("UPDATE codewriter_schema SET version = %1").arg(to));  // a constant of ours
}

// Runs `work` in a transaction; on failure rolls back and throws `what` with the server's reason.
template <typename F>
void inTransaction(QSqlDatabase& db, const QString& what, F&& work) {
    if (!db.transaction()) throw CodeLibraryError(withServerDetail(what, serverText(db.lastError())));
    QSqlQuery q(db);
    std::optional<QString> refusal;
    bool ok = false;
    try {
        ok = work(q, refusal);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!ok || refusal) {
        const QString reason = refusal ? *refusal : serverText(q.lastError());
        db.rollback();
        throw CodeLibraryError(refusal ? reason : withServerDetail(what, reason));
    }
    if (!db.commit()) throw CodeLibraryError(withServerDetail(what, serverText(db.lastError())));
}

}  // namespace

void createSchema(QSqlDatabase& db, const ServerUrl& url, int version) {
    const QString what = QStringLiteral("无法在 %1 建立代码库").arg(url.display());
    inTransaction(db, what, [&](QSqlQuery& q, std::optional<QString>& refusal) {
        bool present = false;
        if (!lockSchema(q) || !libraryPresent(q, &present)) return false;
        if (present) {
            refusal = QStringLiteral("%1 中已经有代码库，没有改动").arg(url.display());
            return true;
        }
        if (!q.exec(QStringLiteral("SELECT to_regclass('codewriter_schema') IS NOT NULL"
                                   " OR to_regclass('projector_codes') IS NOT NULL")) || !q.next())
            return false;
        if (q.value(0).toBool()) {
            refusal = QStringLiteral("%1 中已有同名的表 codewriter_schema 或 projector_codes，没有改动").arg(url.display());
            return true;
        }
        return runSteps(q, 0, version);
    });
}

void checkSchema(QSqlDatabase& db, const ServerUrl& url) {
    const QString readFailure = QStringLiteral("无法读取代码库 %1").arg(url.display());
    QSqlQuery q(db);
    bool present = false;
    if (!libraryPresent(q, &present))
        throw CodeLibraryError(withServerDetail(readFailure, serverText(q.lastError())));
    if (!present)
        throw CodeLibraryError(
            QStringLiteral("代码库 %1 中没有代码表，请先用 codewriter-db create 建立").arg(url.display()));
    if (!q.exec(QStringLiteral("SELECT max(version) FROM codewriter_schema")) || !q.next())
        throw CodeLibraryError(withServerDetail(readFailure, serverText(q.lastError())));
    const int found = q.value(0).isNull() ? 0 : q.value(0).toInt();
    if (found == kSchemaVersion) return;
    if (found > kSchemaVersion)
        throw CodeLibraryError(QStringLiteral("代码库 %1 的格式版本是 %2，比本程序认识的版本 %3 新，请使用新版的 CodeWriter")
                                   .arg(url.display())
                                   .arg(found)
                                   .arg(kSchemaVersion));
    const QString what =
        QStringLiteral("无法把代码库 %1 的格式从版本 %2 升级到 %3，没有改动任何数据").arg(url.display()).arg(found).arg(kSchemaVersion);
    inTransaction(db, what, [&](QSqlQuery& t, std::optional<QString>&) {
        // Another program may have upgraded it while this one waited.
        if (!lockSchema(t) || !t.exec(QStringLiteral("SELECT max(version) FROM codewriter_schema")) || !t.next())
            return false;
        const int now = t.value(0).isNull() ? 0 : t.value(0).toInt();
        return now >= kSchemaVersion || runSteps(t, now, kSchemaVersion);
    });
}

}  // namespace codedb::server
