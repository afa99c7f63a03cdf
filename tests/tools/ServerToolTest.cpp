// codewriter-db and its URLs: the commands that take a library file take a
// team library's postgresql:// URL too, with the same output and refusals;
// a password on the command line and a server that cannot be reached are
// refused with a Chinese message and exit 1.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QUrl>

#include <QFile>

#include <fstream>

#include <sys/stat.h>

#include "codedb/CodeLibrary.h"
#include "support/Oracle.h"
#include "support/TestServer.h"
#include "tools/ToolProcess.h"

using namespace testsupport;
using namespace tooltest;

namespace {

std::string str(const QString& s) { return s.toStdString(); }

// `url` with the user, password and port replaced where given.
std::string urlWith(const QString& url, const QString& user, const QString& password, int port = -1) {
    QUrl u(url);
    if (!user.isEmpty()) u.setUserName(user);
    if (!password.isEmpty()) u.setPassword(password);
    if (port >= 0) u.setPort(port);
    return str(u.toString());
}

std::vector<std::string> sortedModels(const QString& url) {
    std::vector<std::string> models;
    for (const auto& r : codedb::CodeLibrary(url).allRecords()) models.push_back(str(r.model));
    return models;
}

}  // namespace

TEST(ServerTool, CommandsWorkOnATeamLibraryAsOnAFile) {
    requireTestServer();
    const QString q = freshServerDatabase(QStringLiteral("tool_commands"));
    const std::string url = str(q);
    QTemporaryDir dir;
    const std::string csv = dir.filePath("codes.csv").toStdString();
    writeFile(csv, "model,baud,parity,vga,video,power_on,power_off\n"
                   "\"O'Brien, \"\"50%\"\"\",9600,无,0A,0B,0C,0D\n"
                   "爱普生 EB-X04,19200,偶,AA,BB,CC,DD\n");

    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string inOutput;  // standard output, or standard error on a failure
    } steps[] = {
        {{"list", url}, 1, "codewriter-db create"},  // no library in the database yet
        {{"create", url}, 0, ""},
        {{"create", url}, 1, "已经有代码库"},
        {{"import", url, csv}, 0, ""},
        {{"import", url, csv}, 1, "已经在代码库中"},
        {{"add", url, "Z-1", "9600", "无", "01", "02", "03", "04"}, 0, ""},
        {{"add", url, "Z-1", "9600", "无", "01", "02", "03", "04"}, 1, "已经存在该型号"},
        {{"add", url, "Z-2", "9600", "无", "0", "02", "03", "04"}, 1, "VGA"},
        {{"add", url, std::string(256, 'M'), "9600", "无", "01", "02", "03", "04"}, 1, "命令行参数 MODEL：超过 255 个字符"},
        {{"update", url, "Z-1", "Z-3", "4800", "奇", "11", "12", "13", "14"}, 0, ""},
        {{"update", url, "Z-3", "爱普生 EB-X04", "4800", "奇", "11", "12", "13", "14"}, 1, "已经在代码库中"},
        {{"delete", url, "Z-9"}, 1, "没有型号为“Z-9”"},
        {{"delete", url, "O'Brien, \"50%\""}, 0, ""},
        {{"list", url}, 0, "Z-3\t4800\t奇\t11\t12\t13\t14\n爱普生 EB-X04\t19200\t偶\tAA\tBB\tCC\tDD\n"},
        {{"export", url}, 0,
         "model,baud,parity,vga,video,power_on,power_off\nZ-3,4800,奇,11,12,13,14\n爱普生 EB-X04,19200,偶,AA,BB,CC,DD\n"},
        {{"tables", url}, 1, "只用于数据库文件"},
        {{"export", url, "--table", "DATA"}, 1, "只用于数据库文件"},
        {{"create", url, "--jet3"}, 2, "--jet3"},
    };
    for (const auto& s : steps) {
        std::string line;
        for (const auto& a : s.args) line += a + " ";
        SCOPED_TRACE(line);
        const CommandResult r = tool(s.args);
        EXPECT_EQ(r.exitCode, s.exitCode) << describe(r);
        EXPECT_NE((s.exitCode == 0 ? r.out : r.err).find(s.inOutput), std::string::npos) << describe(r);
        if (s.exitCode != 0) EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(sortedModels(q), (std::vector<std::string>{"Z-3", "爱普生 EB-X04"}));
}

// Nothing is opened for a URL that carries a password, and a server that
// is not there is said so at once.
TEST(ServerTool, PasswordsAndUnreachableServersAreRefusedWithExitOne) {
    requireTestServer();
    const QString q = freshServerLibrary(QStringLiteral("tool_refusals"));
    codedb::CodeLibrary(q).add({{}, "M-1", "9600", "无", "01", "02", "03", "04"});
    QTemporaryDir dir;
    const std::string file = dir.filePath("field.mdb").toStdString();
    const std::string secret = "s3cret-word";
    const std::string withPassword = urlWith(q, {}, QString::fromStdString(secret));
    const std::string inQuery = str(q) + "?sslmode=disable&password=" + secret;
    // Port 1 on loopback: nothing listens there, the connection is refused.
    const std::string closed = urlWith(q, {}, {}, 1);

    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {"password in the user part", {"list", withPassword}, ".pgpass"},
        {"password as a parameter", {"add", inQuery, "M-2", "9600", "无", "01", "02", "03", "04"}, "PGPASSFILE"},
        {"password given to create", {"create", withPassword}, ".pgpass"},
        {"password given to pull", {"pull", withPassword, file}, ".pgpass"},
        {"password given to push", {"push", file, withPassword}, ".pgpass"},
        {"closed port", {"list", closed}, "127.0.0.1:1"},
        {"closed port on pull", {"pull", closed, file}, "127.0.0.1:1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandResult r = tool(c.args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("代码库"), std::string::npos) << "the library's Chinese message: " << r.err;
        EXPECT_EQ(r.err.find(secret), std::string::npos) << "the password is never repeated: " << r.err;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file))) << "nothing pulled";
    }
    EXPECT_EQ(sortedModels(q), std::vector<std::string>{"M-1"});

    // The way the refusal points to: the password from a file PGPASSFILE names.
    const QString passwordUrl = qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD_URL");
    if (passwordUrl.isEmpty()) return;
    const QUrl pw(passwordUrl);
    const std::string asPasswordUser = urlWith(q, pw.userName(), {});
    const std::string pgpass = dir.filePath("pgpass").toStdString();
    writeFile(pgpass, str(QStringLiteral("%1:%2:*:%3:%4\n")
                              .arg(pw.host())
                              .arg(pw.port())
                              .arg(pw.userName(), qEnvironmentVariable("CODEWRITER_TEST_PG_PASSWORD"))));
    ::chmod(pgpass.c_str(), 0600);
    const CommandResult without = runCommand({CODEWRITER_DB_TOOL, "list", asPasswordUser}, {"PGPASSFILE=/nonexistent"});
    EXPECT_EQ(without.exitCode, 1) << describe(without);
    EXPECT_NE(without.err.find("PGPASSFILE"), std::string::npos) << without.err;
    EXPECT_EQ(without.err.find("在程序中输入"), std::string::npos) << "the command line asks for nothing: " << without.err;
    const CommandResult with = runCommand({CODEWRITER_DB_TOOL, "list", asPasswordUser}, {"PGPASSFILE=" + pgpass});
    EXPECT_EQ(with.exitCode, 0) << describe(with);
    EXPECT_EQ(with.out, "M-1\t9600\t无\t01\t02\t03\t04\n");

    // A password file others may read is not used: said in Chinese, with
    // the command that mends it, and no warning of libpq's.
    ::chmod(pgpass.c_str(), 0644);
    const CommandResult open = runCommand({CODEWRITER_DB_TOOL, "list", asPasswordUser}, {"PGPASSFILE=" + pgpass});
    EXPECT_EQ(open.exitCode, 1) << describe(open);
    EXPECT_EQ(open.err, "代码库服务器 " + str(QStringLiteral("%1:%2").arg(pw.host()).arg(pw.port())) + " 要求用户 " +
                            str(pw.userName()) + " 的密码。密码文件 " + pgpass +
                            " 的权限是 0644，别的用户也能读，所以其中的密码没有被使用：权限必须是 0600（chmod 600 " +
                            pgpass + "）\n");
}

// libpq's English never stands in for the Chinese sentence: the common
// causes are said in Chinese, and libpq's words follow on a line of their own.
TEST(ServerTool, ServerFailuresAreSaidInChineseWithTheServersWordsBelow) {
    requireTestServer();
    const QString q = freshServerLibrary(QStringLiteral("tool_failures"));
    const QUrl base(q);
    const std::string hostPort = str(QStringLiteral("%1:%2").arg(base.host()).arg(base.port()));
    const struct {
        std::string url;
        std::string sentence;
        const char* serverSaid;
    } cases[] = {
        {urlWith(q, {}, {}, 1), "无法连接代码库服务器 " + str(base.host()) + ":1：那台主机的这个端口上没有数据库服务器在运行（连接被拒绝）",
         "Connection refused"},
        {str(q) + "?sslmode=require", "无法连接代码库服务器 " + hostPort + "：服务器不接受加密连接（TLS），而地址要求加密（sslmode）",
         "SSL"},
        {str(q) + "?sslmode=bogus", "无法连接代码库服务器 " + hostPort + "：地址中的连接参数有误", "sslmode"},
        {str(base.adjusted(QUrl::RemovePath).toString()) + "/no_such_db", "代码库服务器 " + hostPort + " 上没有数据库 no_such_db",
         "does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const CommandResult r = tool({"list", c.url});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        const size_t lineEnd = r.err.find('\n');
        ASSERT_NE(lineEnd, std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(0, lineEnd), c.sentence) << r.err;
        EXPECT_EQ(r.err.compare(lineEnd + 1, std::string("服务器说明：").size(), "服务器说明："), 0) << r.err;
        EXPECT_NE(r.err.find(c.serverSaid, lineEnd), std::string::npos) << r.err;
    }
}
