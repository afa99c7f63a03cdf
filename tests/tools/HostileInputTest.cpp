// codewriter-db against input a careless or hostile user gives it: damaged
// pages, odd targets for a pulled file, output redirected onto the library,
// FIFOs and terminals as CSV sources, huge or odd CSV, names that are not
// UTF-8. Nothing may be lost or claimed that did not happen.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "codedb/CodeColumns.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/Bytes.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/JetFormat.h"
#include "tools/ToolProcess.h"

namespace fs = std::filesystem;
using namespace tooltest;

namespace {

constexpr int kRecords = 300;  // about ten data pages

class HostileInput : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::vector<codedb::ProjectorRecord> records;
        for (int i = 0; i < kRecords; ++i)
            records.push_back({{}, QStringLiteral("Model %1").arg(i, 3, 10, QLatin1Char('0')), "9600",
                               QStringLiteral("无"), "0A0B0C0D", "11", "22", "33"});
        codedb::CodeLibrary::create(QString::fromStdString(library()), jet::Version::Jet4, records);
    }

    std::string path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }
    std::string library() const { return path("data.mdb"); }

    QTemporaryDir dir_;
};

const jet::JetFormat& kJet4 = jet::JetFormat::of(jet::Version::Jet4);

// The second data page of DATA, and the table's definition page.
std::pair<uint32_t, uint32_t> dataPageAndDefinition(const std::string& file) {
    const jet::Database db = jet::Database::open(file);
    const jet::TableDef def = db.tableDef("DATA");
    const std::vector<uint32_t> pages = jet::tableDataPages(db.file(), def);
    EXPECT_GE(pages.size(), 3u);
    return {pages.at(1), def.page};
}

void patch(std::string& bytes, size_t at, const std::string& with) { bytes.replace(at, with.size(), with); }

std::string u16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string u32(uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); }

// ---- damaged pages ----------------------------------------------------------

TEST_F(HostileInput, ADamagedDataPageIsNamedAndNoCommandWritesOrListsNothing) {
    const auto [page, definition] = dataPageAndDefinition(library());
    const std::string sound = readFile(library());
    const size_t at = size_t(page) * kJet4.pageSize;
    std::mt19937 rng(7);
    std::string noise(kJet4.pageSize, '\0');
    for (char& c : noise) c = char(rng());
    noise[0] = 0x07;  // no page type the engine knows
    const struct {
        const char* what;
        size_t offset;
        std::string bytes;
    } damages[] = {
        {"zeros over the page", at, std::string(kJet4.pageSize, '\0')},
        {"random bytes over the page", at, noise},
        {"the page names another table", at + kJet4.dataOwner, u32(definition + 1)},
    };
    const std::string csv = path("new.csv");
    writeFile(csv, "model,baud,parity,vga,video,power_on,power_off\nNEW,9600,none,00,01,02,03\n");
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string bytes = sound;
        patch(bytes, damage.offset, damage.bytes);
        writeFile(library(), bytes);
        const std::vector<std::vector<std::string>> commands = {
            {"list", library()},
            {"export", library()},
            {"add", library(), "NEW", "9600", "none", "00", "01", "02", "03"},
            {"import", library(), csv},
            {"delete", library(), "Model 000"},
        };
        for (const auto& args : commands) {
            const CommandResult r = tool(args);
            EXPECT_EQ(r.exitCode, 1) << args[0] << "\n" << describe(r);
            EXPECT_NE(r.err.find("第 " + std::to_string(page) + " 页"), std::string::npos) << args[0] << "\n" << describe(r);
            EXPECT_NE(r.err.find("“DATA”"), std::string::npos) << args[0] << "\n" << describe(r);
            EXPECT_EQ(r.out, "") << args[0];
        }
        EXPECT_TRUE(readFile(library()) == bytes) << "a damaged library was written";
    }
}

TEST_F(HostileInput, RowsThatDoNotAddUpToTheCountAreListedWithAWarning) {
    const auto [page, definition] = dataPageAndDefinition(library());
    const std::string sound = readFile(library());
    const struct {
        const char* what;
        size_t offset;
        std::string bytes;
        bool writesRefused;  // rows may be lost: no change may bury them
    } cases[] = {
        {"a page's row count cut to zero", size_t(page) * kJet4.pageSize + kJet4.dataRowCount, u16(0), true},
        {"the table counts more rows", size_t(definition) * kJet4.pageSize + kJet4.tdefRowCount, u32(kRecords + 5), true},
        // What a writer stopped before its count leaves: nothing is missing,
        // and the next change counts afresh.
        {"the table counts fewer rows", size_t(definition) * kJet4.pageSize + kJet4.tdefRowCount, u32(kRecords - 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = sound;
        patch(bytes, c.offset, c.bytes);
        writeFile(library(), bytes);
        const CommandResult listed = tool({"list", library()});
        EXPECT_EQ(listed.exitCode, 0) << describe(listed);
        EXPECT_NE(listed.err.find("记有"), std::string::npos) << describe(listed);
        EXPECT_NE(listed.out.find("Model 000\t"), std::string::npos);
        const CommandResult exported = tool({"export", library()});
        EXPECT_EQ(exported.exitCode, 0) << describe(exported);
        EXPECT_NE(exported.err.find("记有"), std::string::npos) << describe(exported);

        const CommandResult added = tool({"add", library(), "NEW", "9600", "none", "00", "01", "02", "03"});
        if (c.writesRefused) {
            EXPECT_EQ(added.exitCode, 1) << describe(added);
            for (const char* step : {"export", "create", "import"})
                EXPECT_NE(added.err.find(step), std::string::npos) << step << "\n" << describe(added);
            EXPECT_TRUE(readFile(library()) == bytes) << "the library was written";
        } else {
            EXPECT_EQ(added.exitCode, 0) << describe(added);
            const CommandResult again = tool({"list", library()});
            EXPECT_EQ(again.err, "共 " + std::to_string(kRecords + 1) + " 条记录\n") << describe(again);
        }
    }
}

}  // namespace

namespace {

// The shell empties the file before the tool runs: the tool cannot undo
// that, but it must not claim the library is unchanged.
TEST_F(HostileInput, OutputRedirectedOntoTheLibrarySaysTheShellMayHaveEmptiedIt) {
    const CommandResult truncated = toolInShell(R"("$0" export "$1" > "$1")", {library()});
    EXPECT_EQ(truncated.exitCode, 1);
    EXPECT_NE(truncated.err.find("可能已经把代码库清空"), std::string::npos) << truncated.err;
    EXPECT_EQ(truncated.err.find("没有改变"), std::string::npos) << truncated.err;
}

}  // namespace

namespace {

const std::string kHeader = "model,baud,parity,vga,video,power_on,power_off\n";

// ---- CSV sources and their size ---------------------------------------------

TEST_F(HostileInput, ASilentCsvSourceIsWaitedForAndSaidSo) {
    const std::string fifo = path("codes.csv");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string csv = kHeader + "LATE,9600,none,00,01,02,03\n";
    const struct {
        const char* what;
        std::string script;
    } sources[] = {
        {"a FIFO without a writer yet",
         R"("$0" import "$1" "$2" & sleep 1.6; printf '%s' "$3" > "$2"; wait $!)"},
        {"a pipe with nothing in it yet", R"((sleep 1.6; printf '%s' "$3") | "$0" import "$1" -)"},
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.what);
        const CommandResult r = toolInShell(source.script, {library(), fifo, csv});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_EQ(r.err, "正在等待 CSV 输入…\n已导入 1 条记录\n") << describe(r);
        EXPECT_EQ(tool({"delete", library(), "LATE"}).exitCode, 0);
    }
    // A source that has its data at once says nothing of waiting.
    writeFile(path("ready.csv"), kHeader + "READY,9600,none,00,01,02,03\n");
    EXPECT_EQ(tool({"import", library(), path("ready.csv")}).err, "已导入 1 条记录\n");
}

TEST_F(HostileInput, AHugeCsvRecordIsRefusedWithItsLineAndLittleMemory) {
    const std::string before = readFile(library());
    const std::string csv = path("huge.csv");
    const std::string good = "A1,9600,none,00,01,02,03\n";
    const struct {
        const char* what;
        std::string content;
        const char* refusal;
    } cases[] = {
        {"a 50 MB line", kHeader + good + "B," + std::string(50 << 20, 'F') + ",none,00,01,02,03\n" + good,
         "CSV 第 3 行：一条记录超过 1 MB"},
        {"a quoted field over many lines", kHeader + "\"" + std::string(3000, 'x') + std::string(700, '\n') +
                                               std::string(2 << 20, 'y'), "CSV 第 2 行：一条记录超过 1 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(csv, c.content);
        // Far below what holding a whole 50 MB line as text would take.
        // AddressSanitizer reserves terabytes of address space up front, so
        // under it the limit cannot be set; the refusal is still checked.
#if defined(__SANITIZE_ADDRESS__)
        const char* limit = "";
#else
        const char* limit = "ulimit -v 600000; ";
#endif
        const CommandResult r =
            toolInShell(std::string(limit) + R"("$0" import "$1" "$2")", {library(), csv});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_EQ(r.err.rfind(c.refusal, 0), 0u) << describe(r);
        EXPECT_FALSE(hasEnglishPhrase(r.err)) << r.err;
    }
    EXPECT_TRUE(readFile(library()) == before);
}

TEST_F(HostileInput, ACsvHeaderNamingAColumnTwiceIsRefused) {
    const std::string before = readFile(library());
    const struct {
        std::string header;
        const char* named;
    } cases[] = {
        {"model,baud,parity,vga,video,power_on,power_off,vga\n", "列“vga”出现了两次（第 4 列和第 8 列）"},
        {"model,baud,parity,vga,video,power_on,power_off,Model\n", "列“Model”出现了两次（第 1 列和第 8 列）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        writeFile(path("twice.csv"), c.header + "X,9600,none,00,01,02,03,04\n");
        const CommandResult r = tool({"import", library(), path("twice.csv")});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find(c.named), std::string::npos) << describe(r);
    }
    EXPECT_TRUE(readFile(library()) == before);
}

}  // namespace

namespace {

// ---- model names --------------------------------------------------------------

codedb::ProjectorRecord named(const QString& model) {
    return {{}, model, "9600", QStringLiteral("无"), "0A", "11", "22", "33"};
}

TEST_F(HostileInput, ModelNamesFollowOneRuleWhileStoredNamesStayAsTheyAre) {
    // A copy with white space at an end is the stored model again, on the
    // command line and in a CSV; an invisible character is named with its line.
    const CommandResult added = tool({"add", library(), "Model 000\u3000", "9600", "none", "00", "01", "02", "03"});
    EXPECT_EQ(added.exitCode, 1) << describe(added);
    const struct {
        std::string line;
        const char* refusal;
    } lines[] = {
        {"\u00A0Model 001,9600,none,00,01,02,03\n", "CSV 第 3 行“model”列：型号“Model 001”已经在代码库中"},
        {"X\u200BY,9600,none,00,01,02,03\n", "CSV 第 3 行“model”列：投影机型号的第 2 个字符 U+200B"},
        {"\u3000,9600,none,00,01,02,03\n", "CSV 第 3 行“model”列：投影机型号不能为空"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        writeFile(path("names.csv"), kHeader + "NEW,9600,none,00,01,02,03\n" + l.line);
        const CommandResult r = tool({"import", library(), path("names.csv")});
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_EQ(r.err.rfind(l.refusal, 0), 0u) << describe(r);
    }

    // Names stored before the rule are found by their exact text and kept.
    const std::string old = path("old.mdb");
    jet::createDatabaseFile(old, codedb::newCodeTable("DATA"),
                            {codedb::newCodeRow(named(" Epson")), codedb::newCodeRow(named(QStringLiteral("Sony\u200B")))});
    const CommandResult kept = tool({"update", old, " Epson", " Epson", "9600", "none", "AA", "01", "02", "03"});
    EXPECT_EQ(kept.exitCode, 0) << describe(kept);
    const CommandResult invisibleKept =
        tool({"update", old, "Sony\u200B", "Sony\u200B", "9600", "none", "BB", "01", "02", "03"});
    EXPECT_EQ(invisibleKept.exitCode, 0) << describe(invisibleKept);
    EXPECT_EQ(tool({"list", old}).out, " Epson\t9600\t无\tAA\t01\t02\t03\nSony\u200B\t9600\t无\tBB\t01\t02\t03\n");
    EXPECT_EQ(tool({"delete", old, "Sony\u200B"}).exitCode, 0);
    const CommandResult renamed = tool({"update", old, " Epson", " Epson ", "9600", "none", "AA", "01", "02", "03"});
    EXPECT_EQ(renamed.exitCode, 0) << describe(renamed);
    EXPECT_EQ(tool({"list", old}).out, "Epson\t9600\t无\tAA\t01\t02\t03\n");
}

}  // namespace

namespace {

// ---- file names that are not UTF-8 ----------------------------------------------

TEST_F(HostileInput, FileNamesThatAreNotUtf8ReachTheSystemUnchanged) {
    // "代码" in GBK, as an archive unpacked on Linux leaves it.
    const std::string gbk = "\xb4\xfa\xc2\xeb";
    const std::string folder = dir_.path().toStdString() + "/";  // path() would pass the name through QString
    const std::string lib = folder + gbk + ".mdb";
    const std::string csv = folder + gbk + ".csv";
    const CommandResult created = tool({"create", lib});
    ASSERT_EQ(created.exitCode, 0) << describe(created);
    EXPECT_TRUE(fs::is_regular_file(lib));
    writeFile(path("in.csv"), kHeader + "GBK,9600,none,00,01,02,03\n");
    EXPECT_EQ(tool({"import", lib, path("in.csv")}).exitCode, 0);
    EXPECT_EQ(tool({"list", lib}).out, "GBK\t9600\t无\t00\t01\t02\t03\n");
    const CommandResult exported = tool({"export", lib, csv});
    EXPECT_EQ(exported.exitCode, 0) << describe(exported);
    EXPECT_EQ(readFile(csv), kHeader + "GBK,9600,无,00,01,02,03\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path().toStdString())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data.mdb", "in.csv", gbk + ".csv", gbk + ".mdb"}));

    // Named in messages with the bytes escaped, never as U+FFFD.
    const CommandResult missing = tool({"list", folder + gbk + "x.mdb"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("\\xb4\\xfa\\xc2\\xebx.mdb"), std::string::npos) << missing.err;
    EXPECT_EQ(missing.err.find("\xef\xbf\xbd"), std::string::npos) << missing.err;
    // A model of such bytes is refused rather than stored as garbage.
    const CommandResult model = tool({"add", lib, gbk, "9600", "none", "00", "01", "02", "03"});
    EXPECT_EQ(model.exitCode, 1) << describe(model);
    EXPECT_NE(model.err.find("不是 UTF-8"), std::string::npos) << model.err;
}

}  // namespace

namespace {

// ---- wording ----------------------------------------------------------------

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(HostileInput, MessagesSayWhatHappenedOnceAndExactly) {
    // A URL with two hosts and a password: the refusal still shows it.
    const CommandResult twoHosts = tool({"list", "postgresql://ann:secret@db1,db2/codes"});
    EXPECT_EQ(twoHosts.exitCode, 1) << describe(twoHosts);
    EXPECT_NE(twoHosts.err.find("代码库地址 postgresql://ann@db1,db2/codes 中含有密码"), std::string::npos) << twoHosts.err;
    EXPECT_EQ(twoHosts.err.find("secret"), std::string::npos) << twoHosts.err;

    // 128 emoji are 256 UTF-16 units, as Access counts them.
    std::string emoji;
    for (int i = 0; i < 128; ++i) emoji += "\U0001F600";
    const CommandResult tooLong = tool({"add", library(), emoji, "9600", "none", "00", "01", "02", "03"});
    EXPECT_EQ(tooLong.exitCode, 1) << describe(tooLong);
    EXPECT_NE(tooLong.err.find("超过 255 个 UTF-16 单位"), std::string::npos) << tooLong.err;

    // A wait of 1.5 seconds is said as such, and the library named once.
    const int fd = ::open(library().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const CommandResult busy = tool({"add", library(), "X", "9600", "none", "00", "01", "02", "03", "--wait", "1.5"});
    ::close(fd);
    EXPECT_EQ(busy.exitCode, 1) << describe(busy);
    EXPECT_NE(busy.err.find("等了 1.5 秒"), std::string::npos) << busy.err;
    EXPECT_EQ(occurrences(busy.err, library()), 1u) << busy.err;

    // tables names the file it could not read.
    const std::string cut = path("cut.mdb");
    writeFile(cut, readFile(library()).substr(0, 4096 * 3));
    const CommandResult tables = tool({"tables", cut});
    EXPECT_EQ(tables.exitCode, 1) << describe(tables);
    EXPECT_EQ(occurrences(tables.err, cut), 1u) << tables.err;
}

}  // namespace
