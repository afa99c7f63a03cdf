#include "ServerSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

#include "ServerConnection.h"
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
    // Rows already there were changed by someone unknown at an unknown time:
    // the columns are added empty and get their defaults afterwards.
    static const QStringList v2 = {
        QStringLiteral("ALTER TABLE projector_codes ADD COLUMN changed_by text, ADD COLUMN changed_at timestamptz"),
        QStringLiteral("ALTER TABLE projector_codes"
                       " ALTER COLUMN changed_by SET DEFAULT session_user,"
                       " ALTER COLUMN changed_at SET DEFAULT now()"),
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
    // The library's own identity, every version of every record, and the
    // accounts granted a role. The stamping trigger writes the history in
    // the same step that bumps the version, as the library's owner, so that
    // editors cannot write history of their own and edits made with psql
    // are kept too. A record inserted again under its old id (a restore of a
    // deleted record) continues its versions.
    static const QStringList v3 = {
        QStringLiteral("ALTER TABLE codewriter_schema ADD COLUMN library_id text"),
        QStringLiteral("UPDATE codewriter_schema SET library_id = gen_random_uuid()::text"),
        // A library made at version 2 by an older program stamped its rows.
        QStringLiteral("ALTER TABLE projector_codes"
                       " ALTER COLUMN changed_by DROP NOT NULL, ALTER COLUMN changed_at DROP NOT NULL"),
        QStringLiteral("CREATE TABLE projector_codes_history ("
                       " entry bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                       " record_id bigint NOT NULL,"
                       " version bigint NOT NULL,"
                       " change text NOT NULL CHECK (change IN ('kept', 'add', 'change', 'delete')),"
                       " model text NOT NULL, baud text NOT NULL, parity text NOT NULL, vga text NOT NULL,"
                       " video text NOT NULL, power_on text NOT NULL, power_off text NOT NULL,"
                       " changed_by text,"
                       " changed_at timestamptz,"
                       " CONSTRAINT projector_codes_history_version_key UNIQUE (record_id, version))"),
        QStringLiteral("CREATE INDEX projector_codes_history_model ON projector_codes_history (model)"),
        // What each record was when the history began, its changer as stored.
        QStringLiteral("INSERT INTO projector_codes_history (record_id, version, change, model, baud, parity, vga,"
                       " video, power_on, power_off, changed_by, changed_at)"
                       " SELECT id, version, 'kept', model, baud, parity, vga, video, power_on, power_off,"
                       " changed_by, changed_at FROM projector_codes"),
        QStringLiteral("CREATE OR REPLACE FUNCTION codewriter_stamp_change() RETURNS trigger LANGUAGE plpgsql"
                       " SECURITY DEFINER SET search_path FROM CURRENT AS $$"
                       " BEGIN"
                       "  IF TG_OP = 'DELETE' THEN"
                       "   INSERT INTO projector_codes_history (record_id, version, change, model, baud, parity, vga,"
                       "    video, power_on, power_off, changed_by, changed_at)"
                       "    VALUES (OLD.id, OLD.version + 1, 'delete', OLD.model, OLD.baud, OLD.parity, OLD.vga,"
                       "    OLD.video, OLD.power_on, OLD.power_off, session_user, now());"
                       "   RETURN OLD;"
                       "  END IF;"
                       "  IF TG_OP = 'UPDATE' THEN NEW.version := OLD.version + 1;"
                       "  ELSE NEW.version := coalesce((SELECT max(h.version) FROM projector_codes_history h"
                       "   WHERE h.record_id = NEW.id), 0) + 1;"
                       "  END IF;"
                       "  NEW.changed_by := session_user;"
                       "  NEW.changed_at := now();"
                       "  INSERT INTO projector_codes_history (record_id, version, change, model, baud, parity, vga,"
                       "   video, power_on, power_off, changed_by, changed_at)"
                       "   VALUES (NEW.id, NEW.version, CASE TG_OP WHEN 'INSERT' THEN 'add' ELSE 'change' END,"
                       "   NEW.model, NEW.baud, NEW.parity, NEW.vga, NEW.video, NEW.power_on, NEW.power_off,"
                       "   NEW.changed_by, NEW.changed_at);"
                       "  RETURN NEW;"
                       " END $$"),
        QStringLiteral("DROP TRIGGER projector_codes_stamp ON projector_codes"),
        QStringLiteral("CREATE TRIGGER projector_codes_stamp BEFORE INSERT OR UPDATE OR DELETE ON projector_codes"
                       " FOR EACH ROW EXECUTE FUNCTION codewriter_stamp_change()"),
        QStringLiteral("CREATE TABLE codewriter_roles ("
                       " role_name text PRIMARY KEY,"
                       " kind text NOT NULL CHECK (kind IN ('editor', 'reader')))"),
        // Accounts given rights on the code table by hand before roles
        // existed keep them, on the new tables too.
        QStringLiteral("INSERT INTO codewriter_roles (role_name, kind)"
                       " SELECT grantee, CASE WHEN bool_or(privilege_type IN ('INSERT', 'UPDATE', 'DELETE'))"
                       "  THEN 'editor' ELSE 'reader' END"
                       " FROM information_schema.table_privileges"
                       " WHERE table_name = 'projector_codes' AND table_schema = current_schema()"
                       "  AND grantee NOT IN ('PUBLIC', current_user, (SELECT tableowner FROM pg_tables"
                       "   WHERE tablename = 'projector_codes' AND schemaname = current_schema()))"
                       "  AND privilege_type = ANY"
                       "  (ARRAY['SELECT', 'INSERT', 'UPDATE', 'DELETE'])"
                       " GROUP BY grantee HAVING bool_or(privilege_type = 'SELECT')"),
        // Run by the owner: what each role may do, on every table of the
        // library, recorded so that an upgrade grants it on new tables too.
        QStringLiteral("CREATE FUNCTION codewriter_grant(grantee text, kind text) RETURNS void LANGUAGE plpgsql AS $$"
                       " BEGIN"
                       "  IF kind NOT IN ('editor', 'reader') THEN RAISE EXCEPTION 'unknown role %', kind; END IF;"
                       "  EXECUTE format('REVOKE ALL ON projector_codes, projector_codes_history, codewriter_schema,"
                       "   codewriter_roles FROM %I', grantee);"
                       "  EXECUTE format('GRANT SELECT ON projector_codes, projector_codes_history, codewriter_schema"
                       "   TO %I', grantee);"
                       "  IF kind = 'editor' THEN"
                       "   EXECUTE format('GRANT INSERT, UPDATE, DELETE ON projector_codes TO %I', grantee);"
                       "  END IF;"
                       "  IF NOT has_schema_privilege(grantee, current_schema(), 'USAGE') THEN"
                       "   EXECUTE format('GRANT USAGE ON SCHEMA %I TO %I', current_schema(), grantee);"
                       "  END IF;"
                       "  IF NOT has_database_privilege(grantee, current_database(), 'CONNECT') THEN"
                       "   EXECUTE format('GRANT CONNECT ON DATABASE %I TO %I', current_database(), grantee);"
                       "  END IF;"
                       "  INSERT INTO codewriter_roles (role_name, kind) VALUES (grantee, kind)"
                       "   ON CONFLICT (role_name) DO UPDATE SET kind = EXCLUDED.kind;"
                       " END $$"),
    };
    static const QStringList none;
    return version == 1 ? v1 : version == 2 ? v2 : version == 3 ? v3 : none;
}

QString serverText(const QSqlError& e) {
    const QString text = e.databaseText().trimmed();
    return text.isEmpty() ? e.text().trimmed() : text;
}

constexpr int kFirstVersionWithRoles = 3;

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

// Runs the steps after `from` up to `to`, then records `to`. The roles
// granted before are granted again, on the tables the steps added too.
bool runSteps(QSqlQuery& q, int from, int to) {
    for (int v = from + 1; v <= to; ++v)
        for (const QString& statement : stepTo(v))
            if (!q.exec(statement)) return false;
    if (to >= kFirstVersionWithRoles &&
        !q.exec(QStringLiteral("SELECT codewriter_grant(role_name, kind) FROM codewriter_roles")))
        return false;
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

QString noReadPermission(const ServerUrl& url, const QString& user) {
    return QStringLiteral("账户 %1 没有读取代码库 %2 的权限：请代码库的所有者用 codewriter-db grant 授权")
        .arg(user, url.display());
}

void checkSchema(QSqlDatabase& db, const ServerUrl& url) {
    const QString readFailure = QStringLiteral("无法读取代码库 %1").arg(url.display());
    QSqlQuery q(db);
    const auto failed = [&] {
        // An account nobody granted a role yet.
        if (q.lastError().nativeErrorCode() == QLatin1String("42501"))
            return CodeLibraryError(noReadPermission(url, connectedUser(db)));
        return CodeLibraryError(withServerDetail(readFailure, serverText(q.lastError())));
    };
    bool present = false;
    if (!libraryPresent(q, &present)) throw failed();
    if (!present)
        throw CodeLibraryError(
            QStringLiteral("代码库 %1 中没有代码表，请先用 codewriter-db create 建立").arg(url.display()));
    if (!q.exec(QStringLiteral("SELECT max(version) FROM codewriter_schema")) || !q.next()) throw failed();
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
