// A team library as its administrator keeps it: which library a field copy
// belongs to, reads that wait no longer than --wait, one connection attempt,
// the history of every record, editors and readers, and a dump restored.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "codedb/CodeLibrary.h"
#include "codedb/FieldCopy.h"
#include "codedb/server/ServerConnection.h"
#include "codedb/server/ServerSchema.h"
#include "support/Oracle.h"
#include "support/SampleRecord.h"
#include "support/TestServer.h"
#include "tools/ToolProcess.h"

using codedb::CodeLibrary;
using codedb::ProjectorRecord;
using namespace testsupport;
using namespace tooltest;

namespace {

std::string str(const QString& s) { return s.toStdString(); }
QString databaseOf(const QString& url) { return QUrl(url).path().mid(1); }

// The tool as one of the test server's accounts, its password from the accounts' pgpass file.
CommandResult toolAs(std::vector<std::string> args) {
    args.insert(args.begin(), CODEWRITER_DB_TOOL);
    return runCommand(args, {"PGPASSFILE=" + str(testAccountsPgpass())});
}

// psql on `url`'s database as the superuser; fails the test on an error.
std::string psql(const QString& url, const std::string& sql) {
    const CommandResult r = runCommand({"psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", str(url), "-c", sql});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// A library made at format `version` by an older program.
void makeOldLibrary(const QString& url, int version) {
    {
        QSqlDatabase db = codedb::server::addConnection("make-old-tool");
        codedb::server::openConnection(db, codedb::server::ServerUrl::parse(url));
        codedb::server::createSchema(db, codedb::server::ServerUrl::parse(url), version);
        db.close();
    }
    QSqlDatabase::removeDatabase("make-old-tool");
}

}  // namespace

// A file pulled from one library is pushed by the library's identity, not
// by the text of the URL: another database behind the same-looking URL is
// refused, the same library under another host name is not.
TEST(TeamLibraryTool, APushGoesOnlyToTheLibraryTheFileWasPulledFrom) {
    requireTestServer();
    const QString teamA = freshServerLibrary(QStringLiteral("team_a"));
    const QString teamB = freshServerLibrary(QStringLiteral("team_b"));
    CodeLibrary(teamA).add(sampleRecord("A-1"));
    QTemporaryDir dir;
    const std::string file = dir.filePath("a.mdb").toStdString();
    ASSERT_EQ(tool({"pull", str(teamA), file}).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"update", file, "A-1"}, sampleRecord("A-1", "ABCD"))).exitCode, 0);

    const CommandResult elsewhere = tool({"push", file, str(teamA) + "?dbname=team_b"});
    EXPECT_EQ(elsewhere.exitCode, 1) << describe(elsewhere);
    EXPECT_NE(elsewhere.err.find("另一个团队代码库"), std::string::npos) << elsewhere.err;
    EXPECT_NE(elsewhere.err.find("/team_b"), std::string::npos) << "names the database really used: " << elsewhere.err;
    EXPECT_TRUE(CodeLibrary(teamB).allRecords().empty());

    QUrl byName(teamA);
    byName.setHost("localhost");
    const CommandResult same = tool({"push", file, str(byName.toString())});
    EXPECT_EQ(same.exitCode, 0) << describe(same);
    EXPECT_EQ(same.out, "已上传\t修改\tA-1\n");
    EXPECT_EQ(CodeLibrary(teamA).findByModel("A-1").front().vga, "ABCD");

    // A file pulled before libraries had identities is held to its URL.
    const std::string older = dir.filePath("older.mdb").toStdString();
    codedb::FieldCopy::write(QString::fromStdString(older), QUrl(teamA).adjusted(QUrl::RemoveQuery).toString(),
                             QString(), CodeLibrary(teamA).allRecords());
    ASSERT_EQ(tool(withRecordArgs({"update", older, "A-1"}, sampleRecord("A-1", "0F0F"))).exitCode, 0);
    EXPECT_EQ(tool({"push", older, str(teamB)}).exitCode, 1);
    const CommandResult olderPushed = tool({"push", older, str(teamA)});
    EXPECT_EQ(olderPushed.exitCode, 0) << describe(olderPushed);
    EXPECT_EQ(CodeLibrary(teamA).findByModel("A-1").front().vga, "0F0F");

    // Pulled again over it, the file carries the identity.
    const CommandResult replaced = tool({"pull", str(teamA), older, "--replace"});
    ASSERT_EQ(replaced.exitCode, 0) << describe(replaced);
    const CommandResult replacedElsewhere = tool({"push", older, str(teamA) + "?dbname=team_b"});
    EXPECT_EQ(replacedElsewhere.exitCode, 1) << describe(replacedElsewhere);
    EXPECT_NE(replacedElsewhere.err.find("另一个团队代码库"), std::string::npos) << replacedElsewhere.err;
}

// The server takes no more than a Jet file holds, counted in UTF-16 units
// as Access counts; a record stored past that by other means is named by
// the pull it stops.
TEST(TeamLibraryTool, TextsBeyondWhatAJetFileHoldsAreRefusedAndNamed) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("team_utf16"));
    QString emoji;
    for (int i = 0; i < 128; ++i) emoji += QString::fromUcs4(U"\U0001F600", 1);  // 256 UTF-16 units
    CodeLibrary library(url);
    const ProjectorRecord fits = library.add(sampleRecord(emoji.left(254)));  // 127 emoji
    for (const auto& attempt : std::vector<std::function<void()>>{
             [&] { library.add(sampleRecord(emoji)); },
             [&] { library.update(fits, sampleRecord(emoji)); },
             [&] { library.appendNew({sampleRecord("Fine"), sampleRecord(emoji)}); }}) {
        try {
            attempt();
            ADD_FAILURE() << "128 emoji were stored";
        } catch (const codedb::CodeLibraryError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("255"))) << e.what();
            EXPECT_TRUE(e.message().contains(emoji)) << "names the record: " << e.what();
        }
    }
    const CommandResult added = tool(withRecordArgs({"add", str(url)}, sampleRecord(emoji)));
    EXPECT_EQ(added.exitCode, 1) << describe(added);
    EXPECT_NE(added.err.find("MODEL"), std::string::npos) << added.err;
    EXPECT_EQ(library.recordCount(), 1u);

    psql(url, "INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
              " VALUES (repeat(U&'\\+01F600', 128), '9600', 'N', '01', '02', '03', '04')");
    QTemporaryDir dir;
    const std::string file = dir.filePath("field.mdb").toStdString();
    const CommandResult pulled = tool({"pull", str(url), file});
    EXPECT_EQ(pulled.exitCode, 1) << describe(pulled);
    EXPECT_NE(pulled.err.find(str(emoji)), std::string::npos) << pulled.err;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file)));

    // Replacing a file, the same record is named and the file is kept.
    ASSERT_EQ(tool({"create", file}).exitCode, 0);
    const std::string before = readFile(file);
    const CommandResult replaced = tool({"pull", str(url), file, "--replace"});
    EXPECT_EQ(replaced.exitCode, 1) << describe(replaced);
    EXPECT_NE(replaced.err.find(str(emoji)), std::string::npos) << replaced.err;
    EXPECT_EQ(readFile(file), before);
}

// A colleague holds the code table locked: every read gives up after --wait
// with the lock's message, instead of waiting the whole lock.
TEST(TeamLibraryTool, ReadsUnderAHeldLockEndAfterTheWait) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("team_read_lock"));
    CodeLibrary(url).add(sampleRecord("Locked"));
    QProcess holder;
    holder.start("psql", {"-X", "-q", url, "-c",
                          "BEGIN; LOCK TABLE projector_codes IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(20); COMMIT;"});
    ASSERT_TRUE(holder.waitForStarted());
    bool held = false;
    for (int i = 0; i < 100 && !held; ++i) {
        held = psql(url, "SELECT count(*) FROM pg_locks WHERE relation = 'projector_codes'::regclass"
                         " AND mode = 'AccessExclusiveLock' AND granted") == "1\n";
        if (!held) ::usleep(100 * 1000);
    }
    ASSERT_TRUE(held) << "psql never took the lock";
    QTemporaryDir dir;
    const std::vector<std::vector<std::string>> reads = {
        {"list", str(url), "--wait", "1"},
        {"export", str(url), "--wait", "1"},
        {"pull", str(url), dir.filePath("field.mdb").toStdString(), "--wait", "1"},
        withRecordArgs({"update", str(url), "Locked", "--wait", "1"}, sampleRecord("Locked", "FFFF")),
    };
    for (const auto& args : reads) {
        SCOPED_TRACE(args[0]);
        const CommandResult r = tool(args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find("等待超时"), std::string::npos) << r.err;
    }
    holder.kill();
    holder.waitForFinished();
}

// A server that accepts the connection and never answers is tried once,
// so the connect timeout is the whole wait.
TEST(TeamLibraryTool, AServerThatNeverAnswersIsTriedOnce) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 16), 0);  // the kernel accepts; nobody answers
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "postgresql://nobody@127.0.0.1:" + std::to_string(ntohs(address.sin_port)) +
                            "/silent?connect_timeout=2";

    const CommandResult r = tool({"list", url});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_NE(r.err.find("无法连接代码库服务器 127.0.0.1:"), std::string::npos) << r.err;
    ::fcntl(listener, F_SETFL, O_NONBLOCK);
    int attempts = 0;
    for (int c; (c = ::accept(listener, nullptr, nullptr)) >= 0; ++attempts) ::close(c);
    ::close(listener);
    EXPECT_EQ(attempts, 1);
}

// Every add, change and delete is kept with its texts, who and when, the
// library's own changes and psql's alike; a rename is followed, and a
// version comes back as a new change, a deleted record under its identity.
TEST(TeamLibraryTool, HistoryFollowsARecordThroughRenamesAndPsqlEditsAndRestoresAVersion) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("team_history"));
    const std::string u = str(url);
    ASSERT_EQ(tool(withRecordArgs({"add", u}, sampleRecord("EB-1"))).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"update", u, "EB-1"}, sampleRecord("EB-2", "1111"))).exitCode, 0);
    psql(url, "UPDATE projector_codes SET vga = '2222' WHERE model = 'EB-2'");
    ASSERT_EQ(tool(withRecordArgs({"add", u}, sampleRecord("Other"))).exitCode, 0);

    const CommandResult history = tool({"history", u, "EB-2"});
    ASSERT_EQ(history.exitCode, 0) << describe(history);
    const std::vector<std::string> lines = splitLines(history.out);
    ASSERT_EQ(lines.size(), 3u) << history.out;
    const std::string user = str(QUrl(url).userName());
    const struct {
        std::string start;
        std::string texts;
    } expected[] = {
        {"1\t新增\t" + user + "\t", "EB-1\t9600\t无\t0A0B\t1C\tBEEF\t00FF"},
        {"2\t修改\t" + user + "\t", "EB-2\t9600\t无\t1111\t1C\tBEEF\t00FF"},
        {"3\t修改\t" + user + "\t", "EB-2\t9600\t无\t2222\t1C\tBEEF\t00FF"},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].rfind(expected[i].start, 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find("\t" + expected[i].texts), std::string::npos) << lines[i];
    }
    EXPECT_EQ(tool({"history", u, "EB-1"}).out, history.out) << "the old name finds the same record";
    EXPECT_EQ(tool({"history", u, "Never"}).exitCode, 1);

    const CommandResult restored = tool({"restore", u, "EB-2", "--version", "1"});
    ASSERT_EQ(restored.exitCode, 0) << describe(restored);
    EXPECT_EQ(CodeLibrary(url).findByModel("EB-1").front().vga, "0A0B");
    EXPECT_EQ(splitLines(tool({"history", u, "EB-1"}).out).size(), 4u);
    EXPECT_EQ(tool({"restore", u, "EB-1", "--version", "9"}).exitCode, 1);
    ASSERT_EQ(tool({"update", u, "Other", "EB-2", "9600", "无", "01", "02", "03", "04"}).exitCode, 0);
    const CommandResult taken = tool({"restore", u, "EB-1", "--version", "2"});
    EXPECT_EQ(taken.exitCode, 1) << describe(taken);
    EXPECT_NE(taken.err.find("另一条记录"), std::string::npos) << taken.err;

    // Deleted with psql, brought back under its identity with its versions continued.
    const std::string id = psql(url, "SELECT id FROM projector_codes WHERE model = 'EB-1'");
    psql(url, "DELETE FROM projector_codes WHERE model = 'EB-1'");
    const std::vector<std::string> gone = splitLines(tool({"history", u, "EB-1"}).out);
    ASSERT_EQ(gone.size(), 5u);
    EXPECT_EQ(gone.back().rfind("5\t删除\t" + user + "\t", 0), 0u) << gone.back();
    EXPECT_EQ(tool({"restore", u, "EB-1", "--version", "5"}).exitCode, 1) << "a deletion has no texts";
    const CommandResult back = tool({"restore", u, "EB-1", "--version", "4"});
    ASSERT_EQ(back.exitCode, 0) << describe(back);
    EXPECT_EQ(psql(url, "SELECT id FROM projector_codes WHERE model = 'EB-1'"), id);
    EXPECT_EQ(splitLines(tool({"history", u, "EB-1"}).out).size(), 6u);
}

// An upgrade adds columns and tables but never restamps a row: rows from
// before changers were kept show "未知", later ones keep their changer.
TEST(TeamLibraryTool, TheUpgradeKeepsWhoChangedEachRow) {
    requireTestServer();
    for (int from : {1, 2}) {
        SCOPED_TRACE(from);
        const QString url = freshServerDatabase(QStringLiteral("team_upgrade_%1").arg(from));
        makeOldLibrary(url, from);
        psql(url, "INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
                  " VALUES ('Old', '9600', 'N', '01', '02', '03', '04')");
        if (from == 2)
            psql(url, "ALTER TABLE projector_codes DISABLE TRIGGER USER;"
                      " UPDATE projector_codes SET changed_by = 'alice', changed_at = '2020-01-02 03:04:05+00';"
                      " ALTER TABLE projector_codes ENABLE TRIGGER USER");
        const CommandResult history = tool({"history", str(url), "Old"});  // upgrades as the owner
        ASSERT_EQ(history.exitCode, 0) << describe(history);
        const std::string expected = from == 1 ? "1\t已有\t未知\t未知\tOld\t" : "1\t已有\talice\t";
        EXPECT_EQ(history.out.rfind(expected, 0), 0u) << history.out;
        EXPECT_EQ(psql(url, "SELECT coalesce(changed_by, '未知') FROM projector_codes"),
                  from == 1 ? "未知\n" : "alice\n");
    }
}

// The owner grants editors and readers; a reader lists and pulls but may not
// change anything, and an account granted nothing is told to ask the owner.
// Rights granted before an upgrade hold on the tables it adds.
TEST(TeamLibraryTool, EditorsChangeReadersOnlyReadAndGrantsOutliveUpgrades) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("team_roles"));
    CodeLibrary(url).add(sampleRecord("Shared"));
    const std::string editor = str(asTestAccount(url, "cw_editor"));
    const std::string reader = str(asTestAccount(url, "cw_reader"));
    const std::string stranger = str(asTestAccount(url, "cw_stranger"));

    const CommandResult notYet = toolAs({"list", reader});
    EXPECT_EQ(notYet.exitCode, 1) << describe(notYet);
    EXPECT_NE(notYet.err.find("codewriter-db grant"), std::string::npos) << notYet.err;
    EXPECT_EQ(notYet.err.find("42501"), std::string::npos) << notYet.err;

    ASSERT_EQ(tool({"grant", str(url), "cw_editor", "editor"}).exitCode, 0);
    ASSERT_EQ(tool({"grant", str(url), "cw_reader", "reader"}).exitCode, 0);
    EXPECT_EQ(tool({"grant", str(url), "cw_reader", "admin"}).exitCode, 2);
    const CommandResult noSuchAccount = tool({"grant", str(url), "cw_never_made", "reader"});
    EXPECT_EQ(noSuchAccount.exitCode, 1);
    EXPECT_NE(noSuchAccount.err.find("cw_never_made"), std::string::npos) << noSuchAccount.err;
    const CommandResult notOwner = toolAs({"grant", editor, "cw_stranger", "editor"});
    EXPECT_EQ(notOwner.exitCode, 1);
    EXPECT_NE(notOwner.err.find("所有者"), std::string::npos) << notOwner.err;

    QTemporaryDir dir;
    ASSERT_EQ(toolAs(withRecordArgs({"add", editor}, sampleRecord("ByEditor"))).exitCode, 0);
    ASSERT_EQ(toolAs({"delete", editor, "ByEditor"}).exitCode, 0);
    EXPECT_EQ(toolAs({"list", reader}).out, "Shared\t9600\t无\t0A0B\t1C\tBEEF\t00FF\n");
    EXPECT_EQ(toolAs({"pull", reader, dir.filePath("field.mdb").toStdString()}).exitCode, 0);
    EXPECT_EQ(toolAs({"history", reader, "Shared"}).exitCode, 0);
    for (const auto& change : std::vector<std::vector<std::string>>{
             withRecordArgs({"add", reader}, sampleRecord("ByReader")),
             withRecordArgs({"update", reader, "Shared"}, sampleRecord("Shared", "FFFF")),
             {"delete", reader, "Shared"},
             {"restore", reader, "Shared", "--version", "1"}}) {
        SCOPED_TRACE(change[0]);
        const CommandResult refused = toolAs(change);
        EXPECT_EQ(refused.exitCode, 1) << describe(refused);
        EXPECT_NE(refused.err.find("账户 cw_reader 对代码库"), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("只有读取权限"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(CodeLibrary(url).allRecords().size(), 1u);
    EXPECT_EQ(CodeLibrary(url).findByModel("Shared").front().vga, "0A0B");
    EXPECT_NE(toolAs({"list", stranger}).exitCode, 0);

    // Rights given by hand on an older library, before roles: the upgrade
    // records them and grants them on the tables it adds.
    const QString old = freshServerDatabase(QStringLiteral("team_roles_old"));
    makeOldLibrary(old, 2);
    psql(old, "REVOKE ALL ON projector_codes, codewriter_schema FROM codewriter_pw;"
              " GRANT SELECT ON projector_codes, codewriter_schema TO cw_reader;"
              " INSERT INTO projector_codes (model, baud, parity, vga, video, power_on, power_off)"
              " VALUES ('Old', '9600', 'N', '01', '02', '03', '04')");
    ASSERT_EQ(tool({"list", str(old)}).exitCode, 0);  // the owner upgrades it
    const std::string oldAsReader = str(asTestAccount(old, "cw_reader"));
    const CommandResult readerHistory = toolAs({"history", oldAsReader, "Old"});
    EXPECT_EQ(readerHistory.exitCode, 0) << describe(readerHistory);
    EXPECT_NE(toolAs(withRecordArgs({"add", oldAsReader}, sampleRecord("No"))).err.find("只有读取权限"), std::string::npos);
}

// A dump restored into a new database is the same library: its records,
// identity and history; a field copy pulled before the dump pushes after
// the restore exactly as it would have before.
TEST(TeamLibraryTool, ADumpRestoredIsTheSameLibraryForListsHistoryAndFieldCopies) {
    requireTestServer();
    const QString bin = qEnvironmentVariable("CODEWRITER_TEST_PG_BIN");
    ASSERT_FALSE(bin.isEmpty()) << "the test server exports its programs' folder";
    const QString url = freshServerLibrary(QStringLiteral("team_dumped"));
    const std::string u = str(url);
    for (const char* m : {"Keep", "Mine", "Theirs", "Gone"}) ASSERT_EQ(tool(withRecordArgs({"add", u}, sampleRecord(m))).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"update", u, "Keep"}, sampleRecord("Kept", "1234"))).exitCode, 0);
    QTemporaryDir dir;
    const std::string file = dir.filePath("field.mdb").toStdString();
    ASSERT_EQ(tool({"pull", u, file}).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"update", u, "Theirs"}, sampleRecord("Theirs", "7777"))).exitCode, 0);  // a colleague, before the dump
    ASSERT_EQ(tool(withRecordArgs({"update", file, "Mine"}, sampleRecord("Mine", "ABAB"))).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"update", file, "Theirs"}, sampleRecord("Theirs", "CDCD"))).exitCode, 0);
    ASSERT_EQ(tool({"delete", file, "Gone"}).exitCode, 0);
    ASSERT_EQ(tool(withRecordArgs({"add", file}, sampleRecord("New"))).exitCode, 0);

    const std::string listed = tool({"list", u}).out;
    const std::string history = tool({"history", u, "Keep"}).out;
    const std::string identity = psql(url, "SELECT library_id FROM codewriter_schema");
    const std::string dump = dir.filePath("team.dump").toStdString();
    const CommandResult dumped = runCommand({str(bin + "/pg_dump"), "-Fc", "-f", dump, "-d", u});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    freshServerDatabase(QStringLiteral("team_dumped"));  // dropped and made empty again
    const CommandResult restored = runCommand({str(bin + "/pg_restore"), "--exit-on-error", "-d", u, dump});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;

    EXPECT_EQ(tool({"list", u}).out, listed);
    EXPECT_EQ(tool({"history", u, "Keep"}).out, history);
    EXPECT_EQ(psql(url, "SELECT library_id FROM codewriter_schema"), identity);
    const CommandResult pushed = tool({"push", file, u});
    EXPECT_EQ(pushed.exitCode, 1) << describe(pushed);
    const std::vector<std::string> lines = splitLines(pushed.out);
    ASSERT_EQ(lines.size(), 4u) << pushed.out;
    EXPECT_EQ(lines[0], "已上传\t删除\tGone");
    EXPECT_EQ(lines[1], "已上传\t修改\tMine");
    EXPECT_EQ(lines[2], "已上传\t新增\tNew");
    EXPECT_EQ(lines[3].rfind("冲突\t修改\tTheirs\t取出后已被", 0), 0u) << lines[3];
    // The restored library goes on: new records get ids of their own.
    EXPECT_EQ(tool(withRecordArgs({"add", u}, sampleRecord("AfterRestore"))).exitCode, 0);
    EXPECT_EQ(splitLines(tool({"list", u}).out).size(), 5u);
}
