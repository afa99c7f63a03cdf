// pull and push: a team library taken into a file for a site without the
// network, read by every Jet reader, and its changes brought back without
// overwriting what colleagues changed meanwhile.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"
#include "codedb/jet/JetFormat.h"
#include "codedb/jet/TableEditor.h"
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

// The server's records as model → fields.
std::map<std::string, std::vector<std::string>> serverContent(const QString& url) {
    std::map<std::string, std::vector<std::string>> out;
    for (const ProjectorRecord& r : CodeLibrary(url).allRecords()) out[str(r.model)] = withRecordArgs({}, r);
    return out;
}

const std::vector<std::string> kDataColumns = {"投影机型号", "波特率", "校验", "VGA", "VIDEO", "POWER ON", "POWER OFF"};

std::vector<std::string> baseColumns() {
    std::vector<std::string> c = {"ROW_ID", "ROW_VERSION"};
    c.insert(c.end(), kDataColumns.begin(), kDataColumns.end());
    return c;
}

// mdbtools reads an empty text as null.
std::vector<std::string> asMdbtoolsSeesIt(std::vector<std::vector<std::optional<std::string>>> rows) {
    std::vector<std::string> lines;
    for (auto& r : rows) {
        for (auto& v : r)
            if (v && v->empty()) v.reset();
        lines.push_back(canonicalLine(r));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class FieldCopy : public testing::Test {
protected:
    std::string path(const char* name) const { return dir_.filePath(name).toStdString(); }

    CommandResult push(const std::string& file, const QString& url, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"push", file, str(url)};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args);
    }
    void change(const std::vector<std::string>& args) {
        const CommandResult r = tool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }

    QTemporaryDir dir_;
};

}  // namespace

TEST_F(FieldCopy, PulledFileIsALibraryThatEveryReaderReads) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_pull"));
    CodeLibrary team(url);
    // Quotes, CJK, a long command that takes a memo page of its own.
    std::vector<ProjectorRecord> records = {sampleRecord("EB-X04"), sampleRecord(QStringLiteral("爱普生 \"引号\" 50%_x"), "ABCD", "19200"),
                                            sampleRecord("Long", QString("0102").repeated(250))};
    for (ProjectorRecord& r : records) r = team.add(r);
    records.front() = team.update(records.front(), sampleRecord("EB-X04", "FFEE"));  // row version 2

    const std::string file = path("field.mdb");
    const CommandResult pulled = tool({"pull", str(url), file});
    ASSERT_EQ(pulled.exitCode, 0) << describe(pulled);
    EXPECT_NE(pulled.err.find("3 条记录"), std::string::npos) << pulled.err;

    std::vector<std::vector<std::optional<std::string>>> data, base;
    for (const ProjectorRecord& r : records) {
        std::vector<std::optional<std::string>> d;
        for (const QString& f : r.fields()) d.push_back(str(f));
        data.push_back(d);
        d.insert(d.begin(), {std::to_string(r.id.row), std::to_string(r.id.version)});
        base.push_back(d);
    }
    std::vector<std::string> dataLines, baseLines;
    for (const auto& d : data) dataLines.push_back(canonicalLine(d));
    for (const auto& b : base) baseLines.push_back(canonicalLine(b));
    std::sort(dataLines.begin(), dataLines.end());
    std::sort(baseLines.begin(), baseLines.end());
    const std::vector<std::string> tables = {"DATA", "TEAMBASE", "TEAMSOURCE"};
    const std::vector<std::string> source = {canonicalLine({str(codedb::locationForDisplay(url))})};

    EXPECT_EQ(engineTables(file), tables);
    EXPECT_EQ(engineRows(file, "DATA", kDataColumns), dataLines);
    EXPECT_EQ(engineRows(file, "TEAMBASE", baseColumns()), baseLines);
    for (Oracle o : {Oracle::Mdbtools, Oracle::MdbReader}) {
        if (!requireOracle(o)) continue;
        SCOPED_TRACE(oracleName(o));
        EXPECT_EQ(oracleTables(o, file), tables);
        EXPECT_EQ(oracleRows(o, file, "DATA", kDataColumns), o == Oracle::Mdbtools ? asMdbtoolsSeesIt(data) : dataLines);
        EXPECT_EQ(oracleRows(o, file, "TEAMBASE", baseColumns()), o == Oracle::Mdbtools ? asMdbtoolsSeesIt(base) : baseLines);
        EXPECT_EQ(oracleRows(o, file, "TEAMSOURCE", {"SERVER"}), source);
    }
    if (requireOracle(Oracle::Mdbtools)) {
        const CommandResult listed = runCommand({"mdb-tables", "-1", file});
        EXPECT_EQ(listed.out, "DATA\nTEAMSOURCE\nTEAMBASE\n");
        const CommandResult exported = runCommand({"mdb-export", file, "TEAMSOURCE"});
        EXPECT_EQ(exported.out.rfind("SERVER,PULLED_AT,LIBRARY_ID\n\"" + str(codedb::locationForDisplay(url)) + "\",\"20", 0), 0u)
            << exported.out;
    }
    // The window's library and the companion open it as any library file.
    EXPECT_EQ(CodeLibrary(QString::fromStdString(file)).recordCount(), 3u);

    // An existing file is kept unless --replace; a failed pull leaves nothing.
    team.add(sampleRecord("Later"));
    const std::string before = readFile(file);
    const CommandResult again = tool({"pull", str(url), file});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("--replace"), std::string::npos) << again.err;
    EXPECT_EQ(readFile(file), before);
    const CommandResult replaced = tool({"pull", str(url), file, "--replace"});
    EXPECT_EQ(replaced.exitCode, 0) << describe(replaced);
    EXPECT_EQ(CodeLibrary(QString::fromStdString(file)).recordCount(), 4u);
    const CommandResult intoMissingFolder = tool({"pull", str(url), path("no/such/folder/field.mdb")});
    EXPECT_EQ(intoMissingFolder.exitCode, 1);
    EXPECT_FALSE(intoMissingFolder.err.empty());
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"field.mdb"}) << "no temporary file left";
}

// New, changed, removed and renamed records go back; the file then knows
// the server's new rows and versions, so a second push has nothing to do
// and later changes to the same records go as well.
TEST_F(FieldCopy, PushBringsBackNewChangedAndRemovedRecordsOnce) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_push"));
    CodeLibrary team(url);
    for (const char* m : {"Keep", "Change", "Remove", "Rename"}) team.add(sampleRecord(m));
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);

    const std::string f = file;
    std::vector<std::string> update = withRecordArgs({"update", f, "Change"}, sampleRecord("Change", "C0DE"));
    change(update);
    change({"delete", f, "Remove"});
    std::vector<std::string> rename = withRecordArgs({"update", f, "Rename"}, sampleRecord(QStringLiteral("新名字")));
    change(rename);
    std::vector<std::string> add = withRecordArgs({"add", f}, sampleRecord("Added", "ADDE"));
    change(add);

    const CommandResult pushed = push(file, url);
    EXPECT_EQ(pushed.exitCode, 0) << describe(pushed);
    EXPECT_EQ(pushed.out, "已上传\t删除\tRemove\n已上传\t删除\tRename\n已上传\t修改\tChange\n"
                          "已上传\t新增\tAdded\n已上传\t新增\t新名字\n");
    const std::map<std::string, std::vector<std::string>> expected = {
        {"Added", withRecordArgs({}, sampleRecord("Added", "ADDE"))},
        {"Change", withRecordArgs({}, sampleRecord("Change", "C0DE"))},
        {"Keep", withRecordArgs({}, sampleRecord("Keep"))},
        {"新名字", withRecordArgs({}, sampleRecord(QStringLiteral("新名字")))},
    };
    EXPECT_EQ(serverContent(url), expected);

    const CommandResult second = push(file, url);
    EXPECT_EQ(second.exitCode, 0) << describe(second);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("没有需要上传"), std::string::npos) << second.err;
    EXPECT_EQ(serverContent(url), expected);

    // The base carries the versions the push made: changing the same records
    // again is no conflict.
    update = withRecordArgs({"update", f, "Change"}, sampleRecord("Change", "C0DE02"));
    change(update);
    change({"delete", f, "Added"});
    const CommandResult third = push(file, url);
    EXPECT_EQ(third.exitCode, 0) << describe(third);
    EXPECT_EQ(third.out, "已上传\t删除\tAdded\n已上传\t修改\tChange\n");
    EXPECT_EQ(serverContent(url).count("Added"), 0u);
    EXPECT_EQ(serverContent(url).at("Change"), withRecordArgs({}, sampleRecord("Change", "C0DE02")));
}

// A push cut off after the server took its changes but before the file
// learnt them (the file as it was before the push): the next push finds
// the server holding what the file wants, sends nothing and catches up.
TEST_F(FieldCopy, ABaseThatMissedAPushCatchesUpWithoutSendingAgain) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_catch_up"));
    CodeLibrary team(url);
    for (const char* m : {"Change", "Remove"}) team.add(sampleRecord(m));
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);
    std::vector<std::string> update = withRecordArgs({"update", file, "Change"}, sampleRecord("Change", "C0DE"));
    change(update);
    change({"delete", file, "Remove"});
    std::vector<std::string> add = withRecordArgs({"add", file}, sampleRecord("Added"));
    change(add);
    const std::string beforePush = readFile(file);
    ASSERT_EQ(push(file, url).exitCode, 0);
    const auto server = serverContent(url);

    writeFile(file, beforePush);
    const CommandResult again = push(file, url);
    EXPECT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_EQ(again.out, "已上传\t删除\tRemove\t服务器上已被删除\n已上传\t修改\tChange\t服务器上已是相同的内容\n"
                         "已上传\t新增\tAdded\t服务器上已有相同的记录\n");
    EXPECT_EQ(serverContent(url), server);
    const CommandResult third = push(file, url);
    EXPECT_EQ(third.out, "") << "caught up";
    EXPECT_EQ(third.exitCode, 0);
}

// The server refuses a change for a reason of its own: the push stops
// there, says why, and the file remembers what went before it, so the next
// push sends the rest and nothing twice.
TEST_F(FieldCopy, APushStoppedByTheServerKeepsWhatWentAndSendsTheRestLater) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_stopped"));
    CodeLibrary team(url);
    for (const char* m : {"Gone", "Blocked", "Later"}) team.add(sampleRecord(m));
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);
    change({"delete", file, "Gone"});
    for (const char* m : {"Blocked", "Later"}) {
        change(withRecordArgs({"update", file, m}, sampleRecord(m, "C0DE")));
    }
    std::vector<std::string> add = withRecordArgs({"add", file}, sampleRecord("New"));
    change(add);

    const QString database = QUrl(url).path().mid(1);
    runOnTestServer(database, {"CREATE FUNCTION refuse_blocked() RETURNS trigger LANGUAGE plpgsql AS $$"
                               " BEGIN IF NEW.model = 'Blocked' THEN RAISE EXCEPTION 'blocked by the test'; END IF;"
                               " RETURN NEW; END $$",
                               "CREATE TRIGGER refuse_blocked BEFORE UPDATE ON projector_codes"
                               " FOR EACH ROW EXECUTE FUNCTION refuse_blocked()"});
    const CommandResult stopped = push(file, url);
    EXPECT_EQ(stopped.exitCode, 1) << describe(stopped);
    EXPECT_EQ(stopped.out, "已上传\t删除\tGone\n");
    EXPECT_NE(stopped.err.find("中途停止"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("blocked by the test"), std::string::npos) << stopped.err;
    auto server = serverContent(url);
    EXPECT_EQ(server.count("Gone"), 0u);
    EXPECT_EQ(server.at("Blocked"), withRecordArgs({}, sampleRecord("Blocked")));
    EXPECT_EQ(server.at("Later"), withRecordArgs({}, sampleRecord("Later")));
    EXPECT_EQ(server.count("New"), 0u);

    runOnTestServer(database, {"DROP TRIGGER refuse_blocked ON projector_codes"});
    const CommandResult rest = push(file, url);
    EXPECT_EQ(rest.exitCode, 0) << describe(rest);
    EXPECT_EQ(rest.out, "已上传\t修改\tBlocked\n已上传\t修改\tLater\n已上传\t新增\tNew\n");
    server = serverContent(url);
    EXPECT_EQ(server.at("Blocked"), withRecordArgs({}, sampleRecord("Blocked", "C0DE")));
    EXPECT_EQ(server.count("New"), 1u);
}

// The team library was made anew after the pull and its rows numbered
// afresh: a row the file names may now be another record at the same row
// version. That record is left alone.
TEST_F(FieldCopy, ALibraryMadeAnewIsNotTakenForThePulledOne) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_made_anew"));
    for (const char* m : {"A", "Gone"}) CodeLibrary(url).add(sampleRecord(m));  // rows 1 and 2
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);
    runOnTestServer(QUrl(url).path().mid(1), {"TRUNCATE projector_codes, projector_codes_history RESTART IDENTITY"});
    for (const char* m : {"B", "C"}) CodeLibrary(url).add(sampleRecord(m, "0B0B"));  // rows 1 and 2 again
    const auto server = serverContent(url);

    std::vector<std::string> update = withRecordArgs({"update", file, "A"}, sampleRecord("A", "ABAB"));
    change(update);
    change({"delete", file, "Gone"});
    const CommandResult pushed = push(file, url);
    EXPECT_EQ(pushed.exitCode, 1) << describe(pushed);
    const std::vector<std::string> lines = splitLines(pushed.out);
    ASSERT_EQ(lines.size(), 2u) << pushed.out;
    EXPECT_EQ(lines[0].rfind("冲突\t删除\tGone\t服务器上这一行已不是取出时的记录", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("冲突\t修改\tA\t服务器上这一行已不是取出时的记录", 0), 0u) << lines[1];
    EXPECT_EQ(serverContent(url), server);
}

// Hundreds of changes: the base learns them in batches, its rows growing
// and moving between pages, and ends up exactly as the server is.
TEST_F(FieldCopy, ManyChangesLeaveTheBaseExactlyAsTheServerIs) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_many"));
    std::vector<ProjectorRecord> initial;
    for (int i = 0; i < 600; ++i) initial.push_back(sampleRecord(QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'))));
    CodeLibrary(url).appendNew(initial);
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);

    CodeLibrary local(QString::fromStdString(file));
    std::vector<ProjectorRecord> added;
    for (int i = 0; i < 100; ++i) added.push_back(sampleRecord(QStringLiteral("N%1").arg(i)));
    local.append(added);
    for (int n = 0; n < 600; ++n) {
        // Looked up afresh: a row that grows moves the rows of its page.
        const ProjectorRecord r = local.findByModel(QStringLiteral("M%1").arg(n, 4, 10, QLatin1Char('0'))).at(0);
        if (n % 12 == 0) local.remove(r);
        // Rows that grow in place (their pages fill up, rows move) and memos
        // that move to pages of their own.
        else if (n % 6 != 0) local.update(r, sampleRecord(r.model, QString("AB").repeated(n % 2 ? 28 : 100 + n % 200)));
    }

    const CommandResult pushed = push(file, url);
    EXPECT_EQ(pushed.exitCode, 0) << pushed.err;
    EXPECT_EQ(splitLines(pushed.out).size(), 50u + 500u + 100u);
    const CommandResult second = push(file, url);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "");

    std::vector<std::string> serverRows;
    for (const ProjectorRecord& r : CodeLibrary(url).allRecords()) {
        std::vector<std::optional<std::string>> line = {std::to_string(r.id.row), std::to_string(r.id.version)};
        for (const QString& f : r.fields()) line.push_back(str(f));
        serverRows.push_back(canonicalLine(line));
    }
    std::sort(serverRows.begin(), serverRows.end());
    ASSERT_EQ(serverRows.size(), 650u);
    EXPECT_EQ(engineRows(file, "TEAMBASE", baseColumns()), serverRows);
    if (requireOracle(Oracle::MdbReader)) EXPECT_EQ(oracleRows(Oracle::MdbReader, file, "TEAMBASE", baseColumns()), serverRows);
}

// A colleague changed the server after the pull: what stands in the way of
// the copy's change is listed and kept; the rest goes.
TEST_F(FieldCopy, ConflictsAreListedAndNothingOfAColleagueIsOverwritten) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_conflicts"));
    CodeLibrary team(url);
    std::map<QString, ProjectorRecord> row;
    for (const char* m : {"TheyChanged", "TheyRemoved", "BothRemoved", "SameChange", "Mine", "Untouched"})
        row[m] = team.add(sampleRecord(m));
    const std::string file = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), file}).exitCode, 0);

    // The colleague, on the server.
    team.update(row["TheyChanged"], sampleRecord("TheyChanged", "7777"));
    team.remove(row["TheyRemoved"]);
    team.remove(row["BothRemoved"]);
    team.update(row["SameChange"], sampleRecord("SameChange", "5555"));
    team.add(sampleRecord("BothAdded", "1111"));

    // The field copy.
    const std::string f = file;
    for (const auto& [model, vga] : std::vector<std::pair<QString, QString>>{
             {"TheyChanged", "8888"}, {"TheyRemoved", "8888"}, {"SameChange", "5555"}, {"Mine", "ABAB"}}) {
        change(withRecordArgs({"update", f, str(model)}, sampleRecord(model, vga)));
    }
    change({"delete", f, "BothRemoved"});
    std::vector<std::string> add = withRecordArgs({"add", f}, sampleRecord("BothAdded", "2222"));
    change(add);
    // What another program may have left in the file: a command the library
    // would not take, a model twice.
    jet::TableEditor(file, "DATA").insertMany({{"Odd", "9600", "无", "ABC", "1C", "BEEF", "00FF"},
                     {"Twice", "9600", "无", "01", "1C", "BEEF", "00FF"},
                     {"Twice", "9600", "无", "02", "1C", "BEEF", "00FF"}});

    const CommandResult pushed = push(file, url);
    EXPECT_EQ(pushed.exitCode, 1) << describe(pushed);
    const std::vector<std::string> lines = splitLines(pushed.out);
    const std::vector<std::string> done = {"已上传\t删除\tBothRemoved\t服务器上已被删除", "已上传\t修改\tMine",
                                           "已上传\t修改\tSameChange\t服务器上已是相同的内容"};
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min<size_t>(3, lines.size())), done);
    ASSERT_EQ(lines.size(), 8u) << pushed.out;
    const std::string user = str(QUrl(url).userName());
    EXPECT_EQ(lines[3].rfind("冲突\t修改\tTheyChanged\t取出后已被 " + user + " 于 ", 0), 0u) << lines[3];
    EXPECT_EQ(lines[4], "冲突\t修改\tTheyRemoved\t取出后已在服务器上被删除");
    EXPECT_EQ(lines[5].rfind("冲突\t新增\tBothAdded\t服务器上已有该型号（" + user + " 于 ", 0), 0u) << lines[5];
    EXPECT_EQ(lines[6], "未上传\t无法对应\tTwice\t文件中有 2 条该型号的记录，无法确定上传哪一条：请只留一条");
    EXPECT_EQ(lines[7].rfind("未上传\t新增\tOdd\t", 0), 0u) << lines[7];
    EXPECT_NE(lines[7].find("VGA"), std::string::npos) << lines[7];
    EXPECT_NE(pushed.err.find("3 条有冲突"), std::string::npos) << pushed.err;
    EXPECT_NE(pushed.err.find("2 条记录本身有问题"), std::string::npos) << pushed.err;
    EXPECT_NE(pushed.err.find("pull"), std::string::npos) << pushed.err;

    const auto server = serverContent(url);
    EXPECT_EQ(server.at("TheyChanged"), withRecordArgs({}, sampleRecord("TheyChanged", "7777")));
    EXPECT_EQ(server.count("TheyRemoved"), 0u);
    EXPECT_EQ(server.at("BothAdded"), withRecordArgs({}, sampleRecord("BothAdded", "1111")));
    EXPECT_EQ(server.at("Mine"), withRecordArgs({}, sampleRecord("Mine", "ABAB")));
    EXPECT_EQ(server.at("SameChange"), withRecordArgs({}, sampleRecord("SameChange", "5555")));
    EXPECT_EQ(server.at("Untouched"), withRecordArgs({}, sampleRecord("Untouched")));
    EXPECT_EQ(server.count("Odd") + server.count("Twice"), 0u);

    // Again: the conflicts stand, what went is not sent twice.
    const CommandResult again = push(file, url);
    EXPECT_EQ(again.exitCode, 1);
    const std::vector<std::string> againLines = splitLines(again.out);
    ASSERT_EQ(againLines.size(), 5u) << again.out;
    for (const std::string& l : againLines) EXPECT_NE(l.rfind("已上传\t", 0), 0u) << l;
    EXPECT_EQ(serverContent(url), server);
}

TEST_F(FieldCopy, FilesThatWereNotPulledFromThisServerAreRefused) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_refusals"));
    const QString other = freshServerLibrary(QStringLiteral("field_refusals_other"));
    CodeLibrary(url).add(sampleRecord("OnServer", "0101"));
    const std::string plain = path("plain.mdb");
    CodeLibrary::create(QString::fromStdString(plain), jet::Version::Jet4, {sampleRecord("OnServer", "0101"), sampleRecord("New", "0202"), sampleRecord("Clash", "0303")});
    CodeLibrary(url).add(sampleRecord("Clash", "9999"));

    const CommandResult refused = push(plain, url);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("--all-new"), std::string::npos) << refused.err;
    EXPECT_EQ(serverContent(url).size(), 2u) << "nothing pushed";

    // --all-new: every record is new; one already there with the same
    // content is fine, one with other content is a conflict.
    const CommandResult allNew = push(plain, url, {"--all-new"});
    EXPECT_EQ(allNew.exitCode, 1) << describe(allNew);
    const std::vector<std::string> lines = splitLines(allNew.out);
    ASSERT_EQ(lines.size(), 3u) << allNew.out;
    EXPECT_EQ(lines[0], "已上传\t新增\tNew");
    EXPECT_EQ(lines[1], "已上传\t新增\tOnServer\t服务器上已有相同的记录");
    EXPECT_EQ(lines[2].rfind("冲突\t新增\tClash\t服务器上已有该型号", 0), 0u) << lines[2];
    EXPECT_EQ(serverContent(url).at("Clash"), withRecordArgs({}, sampleRecord("Clash", "9999")));
    EXPECT_EQ(serverContent(url).at("New"), withRecordArgs({}, sampleRecord("New", "0202")));

    const std::string field = path("field.mdb");
    ASSERT_EQ(tool({"pull", str(url), field}).exitCode, 0);
    const CommandResult elsewhere = push(field, other);
    EXPECT_EQ(elsewhere.exitCode, 1);
    EXPECT_NE(elsewhere.err.find("取出的"), std::string::npos) << elsewhere.err;
    EXPECT_NE(elsewhere.err.find(str(codedb::locationForDisplay(url))), std::string::npos) << elsewhere.err;
    EXPECT_EQ(push(field, url, {"--all-new"}).exitCode, 1);
    EXPECT_TRUE(CodeLibrary(other).allRecords().empty());
}

namespace {

// --replace replaces a library file and nothing else, through a symlink as
// export writes, after the file's other writers, and never work that was
// not pushed unless told to.
TEST_F(FieldCopy, ReplaceTakesOnlyALibraryFileWithNothingLeftToPush) {
    requireTestServer();
    const QString url = freshServerLibrary(QStringLiteral("field_replace"));
    CodeLibrary(url).add(sampleRecord("OnServer", "0101"));
    const std::string pulled = path("pulled.mdb");
    ASSERT_EQ(tool({"pull", str(url), pulled}).exitCode, 0);
    CodeLibrary(url).add(sampleRecord("Later", "0202"));
    const auto pulledRecords = [](const std::string& file) {
        return CodeLibrary(QString::fromStdString(file)).recordCount();
    };

    // A FIFO and a device behind a symlink stay what they are.
    const std::string fifo = path("fifo.mdb");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = path("device.mdb");
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    for (const std::string& target : {fifo, device}) {
        SCOPED_TRACE(target);
        const CommandResult r = tool({"pull", str(url), target, "--replace"});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_FALSE(hasEnglishPhrase(r.err)) << r.err;
    }
    struct stat st {};
    EXPECT_TRUE(::stat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_TRUE(::lstat(device.c_str(), &st) == 0 && S_ISLNK(st.st_mode));

    // Through a symlink: the link stays, the file it names gets the pull.
    const std::string link = path("link.mdb");
    ASSERT_EQ(::symlink(pulled.c_str(), link.c_str()), 0);
    const CommandResult throughLink = tool({"pull", str(url), link, "--replace"});
    EXPECT_EQ(throughLink.exitCode, 0) << describe(throughLink);
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
    EXPECT_EQ(pulledRecords(pulled), 2u);

    // Work not pushed yet: a change in a pulled file, records of a file
    // that was never pulled, a file that cannot be read.
    const std::string plain = path("plain.mdb");
    CodeLibrary::create(QString::fromStdString(plain), jet::Version::Jet4, {sampleRecord("Mine"), sampleRecord("Ours")});
    const std::string text = path("notes.mdb");
    writeFile(text, "not a library\n");
    change({"add", pulled, "Site", "9600", "none", "00", "01", "02", "03"});
    const struct {
        std::string file;
        const char* reason;
    } kept[] = {{pulled, "1 条修改还没有上传"}, {plain, "2 条记录从未上传"}, {text, "无法确认"}};
    for (const auto& k : kept) {
        SCOPED_TRACE(k.file);
        const std::string before = readFile(k.file);
        const CommandResult refused = tool({"pull", str(url), k.file, "--replace"});
        EXPECT_EQ(refused.exitCode, 1) << describe(refused);
        EXPECT_NE(refused.err.find(k.reason), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--discard-changes"), std::string::npos) << refused.err;
        EXPECT_TRUE(readFile(k.file) == before);
        const CommandResult discarded = tool({"pull", str(url), k.file, "--replace", "--discard-changes"});
        EXPECT_EQ(discarded.exitCode, 0) << describe(discarded);
        EXPECT_EQ(pulledRecords(k.file), 2u);
    }
    EXPECT_EQ(tool({"pull", str(url), pulled, "--discard-changes"}).exitCode, 2);

    // Another program's write lock is waited for, then the file is left alone.
    const std::string before = readFile(pulled);
    const int fd = ::open(pulled.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const CommandResult busy = tool({"pull", str(url), pulled, "--replace", "--wait", "0.3"});
    ::close(fd);
    EXPECT_EQ(busy.exitCode, 1) << describe(busy);
    EXPECT_NE(busy.err.find("另一个程序"), std::string::npos) << busy.err;
    EXPECT_TRUE(readFile(pulled) == before);
}

}  // namespace
