// What only a library on a server does: programs changing it at once, a
// connection lost in the middle of a change, passwords, the schema's
// versions and the change notices.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <future>
#include <optional>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryChangeListener.h"
#include "codedb/LibraryLocation.h"
#include "codedb/server/ServerConnection.h"
#include "codedb/server/ServerSchema.h"
#include "support/Oracle.h"
#include "support/QtPrinting.h"
#include "support/SampleRecord.h"
#include "support/TestServer.h"

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;
using namespace testsupport;

namespace {

QString databaseOf(const QString& url) { return QUrl(url).path().mid(1); }

// A connection of the test's own, as the server's superuser, on `url`'s database.
class AdminConnection {
public:
    // Each instance registers its own name, admin-1, admin-2 and so on, because Qt keeps
    // connections in a process-wide registry keyed by name; user, host, port and database come
    // from the URL, and no password is set.
    explicit AdminConnection(const QString& url) : name_(QStringLiteral("admin-%1").arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        const QUrl u(url);
        db.setHostName(u.host());
        db.setPort(u.port());
        db.setUserName(u.userName());
        db.setDatabaseName(databaseOf(url));
        // Throws rather than asserting, so a failed open ends the test with the driver's message.
        if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
    }
    // Closes before removing the name; the QSqlDatabase handles used elsewhere are temporaries, so
    // none should still be alive here.
    ~AdminConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    // The first column of the first row, or nothing; fails the test on an error.
    QVariant value(const QString& sql) {
        // Passing false keeps database() from opening the connection again on its own.
        QSqlQuery q(QSqlDatabase::database(name_, false));
        if (!q.exec(sql)) ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        // A statement that returns no row, such as an UPDATE, gives an invalid QVariant, which
        // reads as false or 0.
        return q.next() ? q.value(0) : QVariant();
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

private:
    QString name_;
    // Shared by all instances to keep connection names unique within the process.
    static inline int count_ = 0;
};

// Runs the event loop until `done` or `ms` pass.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    // Processes events in slices of up to 20 ms so queued signals are delivered, and tests done
    // once more at the end so a condition met on the last pass still counts.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Two separate programs edit the same stored record at once; one must print saved and the other
// stale, and the stored value must be the winner's.
TEST(ServerLibrary, TwoProgramsChangingOneRecordAtOnceOneWinsTheOtherIsRefused) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("codewriter_two_editors"));
    CodeLibrary(url).add(sampleRecord("EB-X1"));
    // Both runs receive this one start time, 700 ms from now, as their last argument.
    const std::string start = std::to_string(QDateTime::currentMSecsSinceEpoch() + 700);
    auto edit = [&](const char* vga) { return runCommand({CODEDB_EDIT_RECORD, url.toStdString(), "EB-X1", vga, start}); };
    auto first = std::async(std::launch::async, edit, "AAAA");
    auto second = std::async(std::launch::async, edit, "BBBB");
    const CommandResult a = first.get(), b = second.get();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // A multiset, because either program may be the one that wins.
    ASSERT_EQ(std::multiset<std::string>({a.out, b.out}), std::multiset<std::string>({"saved\n", "stale\n"}));
    const auto stored = CodeLibrary(url).findByModel("EB-X1");
    ASSERT_EQ(stored.size(), 1u);
    // The stored vga must belong to whichever run printed saved.
    EXPECT_EQ(stored[0].vga, a.out == "saved\n" ? "AAAA" : "BBBB");
}

TEST(ServerLibrary, TheSameNewModelsFromTwoProgramsLandOnce) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("codewriter_two_adders"));
    // Both processes add the same 200 models; whichever adds a model first, the other is refused
    // it.
    auto run = [&] { return runCommand({CODEDB_ADD_LOOP, url.toStdString(), "Same", "200", "--count-refused"}); };
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    const CommandResult a = first.get(), b = second.get();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // The two printed counts must together make exactly 200, with 200 records stored and no model
    // twice.
    EXPECT_EQ(std::stoi(a.out) + std::stoi(b.out), 200) << a.out << " + " << b.out;
    EXPECT_EQ(CodeLibrary(url).recordCount(), 200u);
    EXPECT_EQ(CodeLibrary(url).findByModel(QStringLiteral("Same-199 投影机")).size(), 1u);
}

// The change waits for a row another connection holds; its backend is ended
// meanwhile. The record stays as it was, the message says nothing was saved,
// and the next operation of that thread connects again.
TEST(ServerLibrary, AConnectionCutInTheMiddleOfAChangeSavesNothingAndSaysSo) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("codewriter_cut"));
    const ProjectorRecord stored = CodeLibrary(url).add(sampleRecord("EB-X1"));
    // holder locks every row with FOR UPDATE inside an open transaction, so the update from the
    // other thread has to wait on that lock.
    AdminConnection holder(url);
    ASSERT_TRUE(holder.db().transaction());
    holder.value(QStringLiteral("SELECT id FROM projector_codes FOR UPDATE"));

    // Runs on its own thread so the main thread can end the waiting backend; the read afterwards
    // runs on that same thread to show it connects again.
    auto change = std::async(std::launch::async, [&] {
        QString message;
        try {
            CodeLibrary(url).update(stored, sampleRecord("EB-X1", "FFFF"));
        } catch (const CodeLibraryError& e) {
            message = e.message();
        }
        // The same thread, after the loss.
        const auto after = CodeLibrary(url).findByModel("EB-X1");
        return std::make_pair(message, after.empty() ? QString() : after[0].vga);
    });
    AdminConnection killer(url);
    QElapsedTimer t;
    t.start();
    bool ended = false;
    // Polls for up to 4 s for a backend of this database waiting on a lock and ends it; holder
    // sits idle in its transaction, so only the waiting change matches, and with no row yet the
    // invalid QVariant reads as false.
    while (!ended && t.elapsed() < 4000)
        ended = killer.value(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                                            " WHERE wait_event_type = 'Lock' AND datname = current_database()"))
                    .toBool();
    ASSERT_TRUE(ended) << "the change never waited for the row";
    // Collected before the rollback, so the change cannot succeed just because the lock was
    // released.
    const auto [message, vgaAfter] = change.get();
    holder.db().rollback();
    // The message must name the server's host:port and say that the connection broke and the
    // change was not saved.
    EXPECT_TRUE(message.contains(QStringLiteral("与代码库服务器 %1 的连接断开了，修改没有保存").arg(QUrl(url).host() + ":" + QString::number(QUrl(url).port()))))
        << message.toStdString();
    // The record keeps its stored vga instead of FFFF.
    EXPECT_EQ(vgaAfter, "0A0B");

    // A connection dropped while idle is replaced without a word.
    CodeLibrary library(url);
    // Ends every other connection to this database, the library's idle one included; the next read
    // must reconnect without an error.
    killer.value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    EXPECT_EQ(library.findByModel("EB-X1").size(), 1u);
    // Ended again so that a write, not only a read, is shown to reconnect.
    killer.value(QStringLiteral("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                " WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    EXPECT_NO_THROW(library.add(sampleRecord("EB-X2")));
    EXPECT_EQ(library.recordCount(), 2u);
}

// A change waits for a record another program is changing no longer than
// the library's lock wait, then gives up, saying so.
TEST(ServerLibrary, AChangeWaitsForAnotherOnlyAsLongAsTheLockWait) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("codewriter_lock_wait"));
    const ProjectorRecord stored = CodeLibrary(url).add(sampleRecord("EB-X1"));
    AdminConnection holder(url);
    ASSERT_TRUE(holder.db().transaction());
    holder.value(QStringLiteral("SELECT id FROM projector_codes FOR UPDATE"));
    try {
        // 300 is this library's lock wait; remove must give up with an error instead of waiting
        // for holder.
        CodeLibrary(url, 300).remove(stored);
        ADD_FAILURE() << "removed a record another program holds";
    } catch (const CodeLibraryError& e) {
        // The message says the record is being changed by another program, the wait timed out and
        // nothing was written.
        EXPECT_TRUE(e.message().contains(QStringLiteral("正被其他程序修改，等待超时，没有写入任何数据"))) << e.what();
    }
    holder.db().rollback();
    // The same stored copy still removes after the rollback, so the failed attempt changed
    // nothing.
    EXPECT_NO_THROW(CodeLibrary(url, 300).remove(stored));  // free again: the same record goes
    EXPECT_EQ(CodeLibrary(url).recordCount(), 0u);
}

// A pgpass file for the password role, with `password`.
QString writePgpass(const QTemporaryDir& dir, const QString& file, const QString& password) {
    // One line host:port:*:user:password, matching any database; owner-only permissions matter
    // because libpq ignores a password file that others can read.
    const QUrl u(qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD_URL"));
    const QString path = dir.filePath(file);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(QStringLiteral("%1:%2:*:%3:%4\n").arg(u.host()).arg(u.port()).arg(u.userName(), password).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

TEST(ServerLibrary, PasswordsComeFromPgpassOrTheUserNeverFromTheUrl) {
    requireTestServer();
    const QString password = qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD");
    freshServerLibrary(QStringLiteral("codewriter_passwords"));
    const QString url = withDatabase(qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD_URL"), "codewriter_passwords");
    QTemporaryDir dir;
    // Saved so the environment can be restored once the test is done.
    const QByteArray savedPassfile = qgetenv("PGPASSFILE");
    struct Attempt {
        const char* what;
        QString pgpass;    // empty: a PGPASSFILE that does not exist
        QString location;  // each its own, so no earlier connection is reused
        std::optional<bool> wrongPassword;  // nothing: it opens
    };
    // No password gives PasswordRequiredError with wrongPassword false, a wrong one gives true,
    // and the right one opens.
    const Attempt attempts[] = {
        {"no password anywhere", QString(), url, false},
        {"a wrong one in the pgpass file", writePgpass(dir, "wrong", "not-" + password), url, true},
        {"the right one in the pgpass file", writePgpass(dir, "right", password), url, std::nullopt},
    };
    for (const Attempt& a : attempts) {
        SCOPED_TRACE(a.what);
        // An empty pgpass points PGPASSFILE at a file that does not exist.
        qputenv("PGPASSFILE", a.pgpass.isEmpty() ? dir.filePath("none").toUtf8() : a.pgpass.toUtf8());
        try {
            CodeLibrary library(a.location);
            // Reaching this line means the library opened, which only the last attempt may do.
            EXPECT_FALSE(a.wrongPassword.has_value());
            EXPECT_EQ(library.recordCount(), 0u);
        } catch (const codedb::PasswordRequiredError& e) {
            ASSERT_TRUE(a.wrongPassword.has_value()) << e.what();
            EXPECT_EQ(e.wrongPassword(), *a.wrongPassword);
            EXPECT_TRUE(e.message().contains(QUrl(url).host())) << e.what();
        }
    }
    // Typed into the program: kept in memory, used by later connections.
    qputenv("PGPASSFILE", dir.filePath("none").toUtf8());
    // Differs from url by its query, so this location starts without any earlier connection.
    const QString typed = url + "?application_name=typed";
    EXPECT_THROW(CodeLibrary{typed}, codedb::PasswordRequiredError);
    // Stores the password for this location in memory; the next open needs no pgpass.
    CodeLibrary::rememberServerPassword(typed, password);
    EXPECT_NO_THROW(CodeLibrary{typed}.allRecords());
    // Puts back PGPASSFILE, or unsets it if it was not set.
    if (savedPassfile.isNull()) qunsetenv("PGPASSFILE");
    else qputenv("PGPASSFILE", savedPassfile);

    // A password inside the URL must be refused, pointing the user to .pgpass without repeating
    // the password.
    QUrl withPassword(url);
    withPassword.setPassword(password);
    try {
        CodeLibrary{withPassword.toString()};
        ADD_FAILURE() << "a URL with a password was used";
    } catch (const CodeLibraryError& e) {
        EXPECT_TRUE(e.message().contains(".pgpass")) << e.what();
        EXPECT_FALSE(e.message().contains(password)) << e.what();
    }
    // The displayed location drops the password; in the second, unparseable case the text between
    // "u:" and the last '@' is dropped too.
    EXPECT_EQ(codedb::locationForDisplay(withPassword.toString()), url);
    EXPECT_EQ(codedb::locationForDisplay("postgresql://u:se/cr@et@[bad/db"), "postgresql://u@[bad/db");
}

TEST(ServerLibrary, WhatIsMissingIsNamed) {
    requireTestServer();
    const QUrl base(testServerUrl());
    // A database that exists but holds no code table.
    const QString empty = freshServerDatabase(QStringLiteral("codewriter_no_table"));
    // A port nothing listens on: the test server's, once it is closed again.
    const QString closedPort = withDatabase(QStringLiteral("postgresql://codewriter@127.0.0.1:1/x"), "x");
    const std::pair<QString, QString> cases[] = {
        {empty, QStringLiteral("代码库 %1 中没有代码表，请先用 codewriter-db create 建立").arg(empty)},
        {withDatabase(testServerUrl(), "codewriter_never_made"),
         QStringLiteral("代码库服务器 %1:%2 上没有数据库 codewriter_never_made").arg(base.host()).arg(base.port())},
        {closedPort, QStringLiteral("无法连接代码库服务器 127.0.0.1:1：")},
        // The URL's parameters reach libpq: TLS asked of a server without it.
        {empty + "?sslmode=require", QStringLiteral("代码库服务器 %1:%2").arg(base.host()).arg(base.port())},
        {QStringLiteral("postgresql://[bad"), QStringLiteral("不是有效的 postgresql:// 地址")},
    };
    for (const auto& [location, expected] : cases) {
        try {
            CodeLibrary{location};
            ADD_FAILURE() << location.toStdString() << " opened";
        } catch (const CodeLibraryError& e) {
            EXPECT_TRUE(e.message().contains(expected)) << e.what() << "\nwanted: " << expected.toStdString();
        }
    }
}

// Dropping a database ends the connections this process kept to it; making
// the library again under the same name must not stumble on them.
TEST(ServerLibrary, ALibraryMadeAgainUnderItsOldNameIsCreatedAndRead) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("codewriter_made_twice"));
    CodeLibrary(url).add(sampleRecord(QStringLiteral("EB-X04")));
    // Making it again gives back the same URL, and the count of 0 shows the new, empty library is
    // read rather than the old one.
    ASSERT_EQ(freshServerLibrary(QStringLiteral("codewriter_made_twice")), url);
    EXPECT_EQ(CodeLibrary(url).recordCount(), 0u);
}

TEST(ServerLibrary, AnOlderLibraryIsUpgradedInPlaceANewerOneIsRefused) {
    requireTestServer();
    const QString url = freshServerDatabase(QStringLiteral("codewriter_upgrade"));
    {
        // Builds a version-1 schema through the server helpers on a connection of its own, closed
        // before the library opens.
        QSqlDatabase db = codedb::server::addConnection("make-old");
        codedb::server::openConnection(db, codedb::server::ServerUrl::parse(url));
        codedb::server::createSchema(db, codedb::server::ServerUrl::parse(url), 1);
        db.close();
    }
    // Outside the block, so the QSqlDatabase handle is already gone when the name is removed.
    QSqlDatabase::removeDatabase("make-old");
    {
        AdminConnection admin(url);
        // A row written the way an old program would, without version or changed_by values.
        admin.value(QStringLiteral("INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
                                   " VALUES ('Old 1', '9600', 'N', '0A', '0B', '0C', '0D')"));
    }
    CodeLibrary library(url);
    const auto before = library.findByModel("Old 1");
    ASSERT_EQ(before.size(), 1u);
    // After the upgrade an update must give a new version, and a second update from the old copy
    // must be refused as stale.
    const ProjectorRecord changed = library.update(before[0], sampleRecord("Old 1", "AAAA"));
    EXPECT_NE(changed.id.version, before[0].id.version);
    EXPECT_THROW(library.update(before[0], sampleRecord("Old 1", "BBBB")), codedb::StaleRecordError);
    AdminConnection admin(url);
    // The schema row now holds the current version, and changed_by holds the URL's user.
    EXPECT_EQ(admin.value("SELECT version FROM codewriter_schema").toInt(), codedb::server::kSchemaVersion);
    EXPECT_EQ(admin.value("SELECT changed_by FROM projector_codes").toString(), QUrl(url).userName());

    // Creating over an existing library fails and leaves its record in place.
    EXPECT_THROW(CodeLibrary::createServerLibrary(url), CodeLibraryError);  // one is there already
    EXPECT_EQ(CodeLibrary(url).recordCount(), 1u);

    // Programs opening an old library at once: one upgrades, the others wait and use it.
    const QString racing = freshServerDatabase(QStringLiteral("codewriter_upgrade_race"));
    {
        QSqlDatabase db = codedb::server::addConnection("make-old-2");
        codedb::server::openConnection(db, codedb::server::ServerUrl::parse(racing));
        codedb::server::createSchema(db, codedb::server::ServerUrl::parse(racing), 1);
        db.close();
    }
    QSqlDatabase::removeDatabase("make-old-2");
    // Four threads open the same old library at once; each must add its record without an error.
    std::vector<std::future<QString>> openers;
    for (int i = 0; i < 4; ++i)
        openers.push_back(std::async(std::launch::async, [&racing, i] {
            try {
                CodeLibrary(racing).add(sampleRecord(QStringLiteral("R%1").arg(i)));
                return QString();
            } catch (const CodeLibraryError& e) {
                return e.message();
            }
        }));
    for (auto& opener : openers) EXPECT_EQ(opener.get(), QString());
    EXPECT_EQ(AdminConnection(racing).value("SELECT version FROM codewriter_schema").toInt(), codedb::server::kSchemaVersion);

    // A version above the program's own must be refused with a message naming 99.
    admin.value("UPDATE codewriter_schema SET version = 99");
    const QString newer = url + "?application_name=newer";  // a connection that has not checked it yet
    try {
        CodeLibrary{newer};
        ADD_FAILURE() << "a newer library was opened";
    } catch (const CodeLibraryError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("格式版本是 99"))) << e.what();
    }
}

TEST(ServerLibrary, TheListenerHearsOtherConnectionsChangesAndTheirLoss) {
    requireTestServer();
    // The listener's signals need a QCoreApplication and an event loop; argc and argv live until
    // the end of the test, as long as app.
    int argc = 1;
    char name[] = "codedb_server_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QString url = freshServerLibrary(QStringLiteral("codewriter_listen"));
    codedb::LibraryChangeListener listener(url, nullptr, 100);
    int changes = 0;
    QString lost;
    QObject::connect(&listener, &codedb::LibraryChangeListener::libraryChanged, [&] { ++changes; });
    QObject::connect(&listener, &codedb::LibraryChangeListener::connectionLost, [&](const QString& m) { lost = m; });
    ASSERT_TRUE(listener.isListening());

    // The add runs on another thread's connection, and get() waits for it to finish.
    std::async(std::launch::async, [&] { CodeLibrary(url).add(sampleRecord("EB-X1")); }).get();
    EXPECT_TRUE(waitUntil([&] { return changes > 0; })) << "no notice of an add from another connection";
    // Reset so the next wait counts only the outside change.
    changes = 0;
    AdminConnection admin(url);
    admin.value("UPDATE projector_codes SET vga = 'FFFF'");  // a change made outside the program counts too
    EXPECT_TRUE(waitUntil([&] { return changes > 0; })) << "no notice of an outside change";

    // Ends the listener's backend, found by its query text starting with LISTEN.
    admin.value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                " WHERE query LIKE 'LISTEN%' AND datname = current_database()");
    // connectionLost must fire with a message naming the host, and the listener then stops
    // listening.
    EXPECT_TRUE(waitUntil([&] { return !lost.isEmpty(); })) << "the loss went unnoticed";
    EXPECT_TRUE(lost.contains(QUrl(url).host())) << lost.toStdString();
    EXPECT_FALSE(listener.isListening());

    // A listener that cannot connect says why, once its owner listens.
    codedb::LibraryChangeListener nowhere(withDatabase(testServerUrl(), "codewriter_never_made"));
    QString nowhereLost;
    QObject::connect(&nowhere, &codedb::LibraryChangeListener::connectionLost, [&](const QString& m) { nowhereLost = m; });
    EXPECT_TRUE(waitUntil([&] { return !nowhereLost.isEmpty(); }));
    EXPECT_TRUE(nowhereLost.contains(QStringLiteral("没有数据库 codewriter_never_made"))) << nowhereLost.toStdString();

    // A file sends no notices and never loses a connection.
    codedb::LibraryChangeListener fileListener(QStringLiteral("data.mdb"));
    EXPECT_FALSE(fileListener.isListening());
}

}  // namespace
