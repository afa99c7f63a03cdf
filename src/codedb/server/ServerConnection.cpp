#include "ServerConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>

#include <atomic>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "ServerFailure.h"
#include "codedb/LibraryErrors.h"

namespace codedb::server {
namespace {

QMutex passwordsMutex;
QHash<QString, QString>& passwords() {
    static QHash<QString, QString> p;
    return p;
}

QString rememberedPassword(const ServerUrl& url) {
    QMutexLocker lock(&passwordsMutex);
    return passwords().value(url.display());
}

// How much earlier than the connect timeout a failed attempt still counts
// as one that waited for it.
constexpr qint64 kTimeoutMarginMs = 250;

// The server's refusal in its own language (English or Chinese).
bool saysMissing(const QString& text, const char* what, const QString& chineseWhat) {
    return (text.contains(QLatin1String(what)) && text.contains(QLatin1String("does not exist"))) ||
           (text.contains(chineseWhat) && text.contains(QStringLiteral("不存在")));
}

// The password file libpq would read, when others may read it too: libpq
// then ignores it, with an English warning on every connection attempt.
std::optional<QString> unsafePasswordFile() {
    QString file = qEnvironmentVariable("PGPASSFILE");
    if (file.isEmpty()) file = QDir::homePath() + QStringLiteral("/.pgpass");
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return std::nullopt;
    return file;
}

// Options for a connection: the URL's, and a password file libpq would
// only warn about replaced by none, so it says nothing in English.
QString connectOptionsFor(const ServerUrl& url) {
    QString options = url.connectOptions();
    if (unsafePasswordFile()) options += QStringLiteral(";passfile=/dev/null/none");
    return options;
}

QString conninfoFor(const ServerUrl& url, const QString& password) {
    QString info = url.conninfo(password);
    if (unsafePasswordFile()) info += QStringLiteral(" passfile=/dev/null/none");
    return info;
}

QString passwordWanted(const ServerUrl& url, const QString& user) {
    if (const auto file = unsafePasswordFile()) {
        struct stat st {};
        ::stat(QFile::encodeName(*file).constData(), &st);
        return QStringLiteral("代码库服务器 %1 要求用户 %2 的密码。密码文件 %3 的权限是 %4，别的用户也能读，"
                              "所以其中的密码没有被使用：权限必须是 0600（chmod 600 %3）")
            .arg(url.hostPort(), user, *file, QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    }
    // The window asks for the password itself; this is what a command line,
    // which never asks, is left with.
    return QStringLiteral("代码库服务器 %1 要求用户 %2 的密码：请把密码写进 ~/.pgpass 或 PGPASSFILE 指向的文件"
                          "（权限 0600）；命令行程序不询问密码，也不接受写在网址里的密码")
        .arg(url.hostPort(), user);
}

// libpq's own account of a refused connection: whether it got as far as the
// server, and what the server wanted. Qt's driver reports only the text.
// An attempt that ran into the connect timeout is not repeated: the server
// did not answer, and asking again would double the wait.
[[noreturn]] void throwOpenFailure(const ServerUrl& url, const QString& password, const QString& qtReason,
                                   qint64 attemptMs) {
    if (attemptMs >= qint64(url.connectTimeoutSeconds()) * 1000 - kTimeoutMarginMs)
        throw CodeLibraryError(connectionFailure(url.hostPort(), qtReason));
    const QByteArray info = conninfoFor(url, password).toUtf8();
    if (PQping(info.constData()) == PQPING_NO_RESPONSE) throw CodeLibraryError(connectionFailure(url.hostPort(), qtReason));
    PGconn* probe = PQconnectdb(info.constData());
    const bool opened = PQstatus(probe) == CONNECTION_OK;
    const bool neededPassword = PQconnectionNeedsPassword(probe);
    const bool usedPassword = PQconnectionUsedPassword(probe);
    const QString user = QString::fromUtf8(PQuser(probe));
    const QString reason = QString::fromUtf8(PQerrorMessage(probe)).trimmed();
    PQfinish(probe);
    const QString why = reason.isEmpty() ? qtReason : reason;
    if (!opened && neededPassword) throw PasswordRequiredError(passwordWanted(url, user), false);
    if (!opened && saysMissing(why, "database \"", QStringLiteral("数据库")))
        throw CodeLibraryError(withServerDetail(QStringLiteral("代码库服务器 %1 上没有数据库 %2")
                                                    .arg(url.hostPort(), url.database.isEmpty() ? user : url.database),
                                                why));
    if (!opened && saysMissing(why, "role \"", QStringLiteral("角色")))
        throw CodeLibraryError(
            withServerDetail(QStringLiteral("代码库服务器 %1 上没有用户 %2").arg(url.hostPort(), user), why));
    if (!opened && usedPassword)
        throw PasswordRequiredError(
            withServerDetail(QStringLiteral("代码库服务器 %1 拒绝了用户 %2 的密码").arg(url.hostPort(), user), why), true);
    if (!opened) throw CodeLibraryError(connectionFailure(url.hostPort(), why));
    throw CodeLibraryError(withServerDetail(QStringLiteral("无法打开代码库 %1").arg(url.display()), why));
}

struct ThreadSessions {
    pid_t owner = ::getpid();
    std::map<QString, std::unique_ptr<Session>> byLocation;
    ~ThreadSessions() {
        // A forked child's copy belongs to the parent's connections.
        if (owner != ::getpid())
            for (auto& [location, session] : byLocation) (void)session.release();
    }
};

ThreadSessions& threadSessions() {
    thread_local ThreadSessions sessions;
    if (sessions.owner != ::getpid()) {
        for (auto& [location, session] : sessions.byLocation) (void)session.release();
        sessions.byLocation.clear();
        sessions.owner = ::getpid();
    }
    return sessions;
}

}  // namespace

QSqlDatabase addConnection(const QString& name) { return QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name); }

QString uniqueConnectionName(const QString& purpose) {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("codewriter %1 %2 %3").arg(purpose).arg(::getpid()).arg(++counter);
}

void openConnection(QSqlDatabase& db, const ServerUrl& url) {
    if (url.problem) throw CodeLibraryError(*url.problem);
    if (!db.isValid() || !db.driver() || db.driverName() != QLatin1String("QPSQL"))
        throw CodeLibraryError(QStringLiteral("无法打开代码库 %1：没有找到 Qt 的 PostgreSQL 驱动（Debian 软件包 libqt6sql6-psql）")
                                   .arg(url.display()));
    if (!url.host.isEmpty()) db.setHostName(url.host);
    if (url.port != 0) db.setPort(url.port);
    if (!url.database.isEmpty()) db.setDatabaseName(url.database);
    if (!url.user.isEmpty()) db.setUserName(url.user);
    const QString password = rememberedPassword(url);
    db.setPassword(password);
    db.setConnectOptions(connectOptionsFor(url));
    QElapsedTimer attempt;
    attempt.start();
    if (!db.open()) throwOpenFailure(url, password, db.lastError().databaseText().trimmed(), attempt.elapsed());
}

QString connectedUser(const QSqlDatabase& db) {
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return db.userName();
    PGconn* conn = *static_cast<PGconn* const*>(handle.data());
    return conn ? QString::fromUtf8(PQuser(conn)) : db.userName();
}

bool connectionBroken(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return true;
    const QVariant handle = db.driver()->handle();
    // The driver names the type after libpq's struct (pg_conn*).
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0))
        return true;
    PGconn* conn = *static_cast<PGconn* const*>(handle.data());
    return conn == nullptr || PQstatus(conn) == CONNECTION_BAD;
}

Session::~Session() {
    // The connection goes first: its statements then end with it instead of
    // each being freed on the server (or failing to be, when it is lost).
    auto statements = std::move(prepared_);
    QSqlDatabase::removeDatabase(name_);
    statements.clear();
}

QSqlQuery* Session::prepared(const QString& sql, QSqlError* error) {
    for (auto& [text, query] : prepared_)
        if (text == sql) return &query;
    // Not forward-only: the driver would fetch such results row by row.
    QSqlQuery query(database());
    if (!query.prepare(sql)) {
        *error = query.lastError();
        return nullptr;
    }
    prepared_.emplace_back(sql, std::move(query));
    return &prepared_.back().second;
}

Session& sessionFor(const QString& location, const ServerUrl& url) {
    ThreadSessions& sessions = threadSessions();
    auto it = sessions.byLocation.find(location);
    if (it != sessions.byLocation.end() && !connectionBroken(it->second->database())) return *it->second;
    if (it != sessions.byLocation.end()) sessions.byLocation.erase(it);
    const QString name = uniqueConnectionName(QStringLiteral("library"));
    {
        QSqlDatabase db = addConnection(name);
        try {
            openConnection(db, url);
        } catch (...) {
            db = QSqlDatabase();  // no handle may outlive the name
            QSqlDatabase::removeDatabase(name);
            throw;
        }
    }
    auto& slot = sessions.byLocation[location];
    slot = std::make_unique<Session>(name);
    return *slot;
}

void dropSession(const QString& location) { threadSessions().byLocation.erase(location); }

void rememberPassword(const ServerUrl& url, const QString& password) {
    QMutexLocker lock(&passwordsMutex);
    passwords().insert(url.display(), password);
}

}  // namespace codedb::server
