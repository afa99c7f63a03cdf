// The rules the library itself keeps for every caller: the duplicate rule of
// an add (under the write lock), updates named by identity, the writability
// probe that only looks, column names in any letter case, and the ASCII to
// hex conversion.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codedb/AsciiToHex.h"
#include "codedb/CodeLibrary.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/JetFormat.h"
#include "support/ChildProcess.h"
#include "support/Oracle.h"

using codedb::CodeLibrary;
using codedb::ProjectorRecord;
using namespace testsupport;

// Lets googletest print QString values readably in failure messages.
void PrintTo(const QString& s, std::ostream* os);  // CodeLibraryTest.cpp

namespace {

// Every field but model and vga is fixed, so two records differ only where a test sets them.
ProjectorRecord rec(const QString& model, const QString& vga = "0A0B") {
    ProjectorRecord r;
    r.model = model;
    r.baud = "9600";
    r.parity = QStringLiteral("无");
    r.vga = vga;
    r.video = "1C2D";
    r.powerOn = "BEEF";
    r.powerOff = "00ff";
    return r;
}

// An unreadable file gives an empty array; the tests compare whole files before and after an
// operation to prove nothing was written.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<std::string> modelsSeenBy(Oracle which, const QString& file, const std::string& modelColumn) {
    return oracleRows(which, file.toStdString(), "DATA", {modelColumn});
}

// Models are passed through canonicalValue and sorted so they compare with the row lists the
// oracles return.
std::vector<std::string> sortedModels(const std::vector<ProjectorRecord>& records) {
    std::vector<std::string> out;
    for (const ProjectorRecord& r : records) out.push_back(canonicalValue(r.model.toStdString()));
    std::sort(out.begin(), out.end());
    return out;
}

// Both independent readers find exactly these models in the file. mdb-reader
// reads Jet3 names as Windows-1252, so there it counts rows by an ASCII column.
void expectReadersSee(const QString& file, jet::Version version, const std::vector<ProjectorRecord>& records,
                      const std::string& commandColumn = "VGA") {
    if (mdbtoolsAvailable()) {
        // The variable is set with overwrite and never unset, so it stays in force for the rest of
        // the test process.
        if (version == jet::Version::Jet3) ::setenv("MDB_JET3_CHARSET", "CP936", 1);
        EXPECT_EQ(modelsSeenBy(Oracle::Mdbtools, file, "投影机型号"), sortedModels(records));
    }
    if (!mdbReaderAvailable()) return;
    if (version == jet::Version::Jet4) {
        EXPECT_EQ(modelsSeenBy(Oracle::MdbReader, file, "投影机型号"), sortedModels(records));
    } else {
        // For Jet3 only the number of rows is compared, read from a column holding ASCII text.
        EXPECT_EQ(oracleRows(Oracle::MdbReader, file.toStdString(), "DATA", {commandColumn}).size(), records.size());
    }
}

std::string versionName(const testing::TestParamInfo<jet::Version>& info) {
    return info.param == jet::Version::Jet3 ? "Jet3" : "Jet4";
}

class LibraryRules : public testing::TestWithParam<jet::Version> {
protected:
    // Each test gets its own file in the fixture's temporary directory, created in the version the
    // suite is instantiated with.
    QString created(const std::vector<ProjectorRecord>& records) {
        const QString p = dir_.filePath("data.mdb");
        CodeLibrary::create(p, GetParam(), records);
        return p;
    }
    QTemporaryDir dir_;
};

// Every TEST_P below runs twice, once per file version, named with a Jet4 or Jet3 suffix.
INSTANTIATE_TEST_SUITE_P(Formats, LibraryRules, testing::Values(jet::Version::Jet4, jet::Version::Jet3), versionName);

TEST_P(LibraryRules, AddRefusesAStoredModelExactlyAndNothingElse) {
    // The second model holds a quote and both SQL wildcard characters, to show the duplicate check
    // compares literally.
    const QString file = created({rec("Sony VPL"), rec("O'Neil 50%_x")});
    CodeLibrary library(file);
    const QByteArray before = fileBytes(file);
    for (const QString& model : {QStringLiteral("Sony VPL"), QStringLiteral("O'Neil 50%_x")}) {
        try {
            // The refused record has a different VGA code, so only the model decides a duplicate.
            library.add(rec(model, "FFFF"));
            ADD_FAILURE() << "added a second " << model.toStdString();
        } catch (const codedb::DuplicateModelError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("数据库中已经存在该型号投影机，新增失败！"));
            EXPECT_EQ(e.model(), model);
        }
    }
    EXPECT_EQ(fileBytes(file), before) << "a refused add writes nothing";

    // Letter case counts, and a wildcard in a stored name is no wildcard.
    const ProjectorRecord upper = library.add(rec("SONY VPL"));
    // As a LIKE pattern "O'Neil 50%_" would match the stored "O'Neil 50%_x"; it is accepted, so
    // the check takes the text literally.
    const ProjectorRecord like = library.add(rec("O'Neil 50%_"));
    EXPECT_TRUE(upper.id.valid());
    EXPECT_NE(upper.id, like.id);

    // A batch is refused whole, naming the record that exists.
    const QByteArray beforeBatch = fileBytes(file);
    try {
        // The third record repeats "SONY VPL" added just above, so the refusal names index 2,
        // counted from zero, and neither new record is stored.
        library.appendNew({rec("New 1"), rec("New 2"), rec("SONY VPL")});
        ADD_FAILURE() << "the batch went in";
    } catch (const codedb::DuplicateModelError& e) {
        EXPECT_EQ(e.index(), 2u);
    }
    EXPECT_EQ(fileBytes(file), beforeBatch);

    // An update is named by identity: a rename onto a stored model is the
    // caller's business, and only that one record changes.
    const ProjectorRecord renamed = library.update(upper, rec("Sony VPL", "0102"));
    EXPECT_EQ(library.findByModel("Sony VPL").size(), 2u);
    EXPECT_TRUE(library.findByModel("SONY VPL").empty());
    expectReadersSee(file, GetParam(), {rec("Sony VPL"), rec("O'Neil 50%_x"), renamed, like});
}

TEST_P(LibraryRules, ColumnNamesInAnyLetterCaseAreTheLibrarysColumns) {
    // The table is built directly with the command column names in other letter cases, so the
    // library must find its columns without matching case.
    jet::NewTable t;
    t.name = "DATA";
    for (const char* name : {"投影机型号", "波特率", "校验", "vga", "Video", "Power On", "power off"})
        t.columns.push_back({name, false, 255});
    const QString file = dir_.filePath("data.mdb");
    jet::CreateOptions options;
    options.version = GetParam();
    // One row is stored, in the same column order as the names above.
    jet::createDatabaseFile(file.toStdString(), t, {{"Old", "9600", "无", "01", "02", "03", "04"}}, options);

    CodeLibrary library(file);
    std::vector<ProjectorRecord> records = library.allRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].fields(), (QStringList{"Old", "9600", QStringLiteral("无"), "01", "02", "03", "04"}));
    const ProjectorRecord added = library.add(rec("New"));
    library.update(records[0], rec("Old", "AABB"));
    EXPECT_EQ(library.findByModel("Old").at(0).vga, "AABB");
    EXPECT_EQ(library.findByModel("New").at(0).powerOff, "00ff");
    // For Jet3 the rows are counted through "Power On", one of the columns written in another
    // case.
    expectReadersSee(file, GetParam(), {rec("Old"), added}, "Power On");
}

TEST(LibraryWritable, LooksWithoutChangingModeOrTimes) {
    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    CodeLibrary::create(file, jet::Version::Jet4);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    EXPECT_TRUE(CodeLibrary::writable(file));
    // A file that does not exist is reported as not writable.
    EXPECT_FALSE(CodeLibrary::writable(dir.filePath("absent.mdb")));

    for (const mode_t mode : {mode_t(0444), mode_t(0644)}) {
        ::chmod(QFile::encodeName(file).constData(), mode);
        struct stat before {};
        ::stat(QFile::encodeName(file).constData(), &before);
        const std::string outcome = asOrdinaryUser([&] {
            return std::string(CodeLibrary::writable(file) ? "writable" : "read-only");
        });
        // When the probe cannot be run as an ordinary user, the outcome starts with "skip" and the
        // test is skipped with that text.
        if (outcome.rfind("skip", 0) == 0) GTEST_SKIP() << outcome;
        // Owned by root, 0644 is read-only for anyone else too.
        EXPECT_EQ(outcome, "read-only") << std::oct << mode;
        struct stat after {};
        ::stat(QFile::encodeName(file).constData(), &after);
        // Mode, modification time and change time must all be unchanged; the change time moves on
        // any write to content or attributes, so the probe may only look.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec) << "not even the attributes were written";
    }
}

TEST(AsciiToHex, EveryByteOfTheCodePage936TextAsTwoLowercaseDigits) {
    const struct {
        QString text;
        // nullopt is expected when the text cannot be encoded at all.
        std::optional<QString> hex;
    } cases[] = {
        {"PWR ON", QString("505752204f4e")},
        {"\r\n", QString("0d0a")},
        {"A\nB", QString("410a42")},
        {QStringLiteral("开机"), QString("bfaabbfa")},
        {"0A", QString("3041")},
        {"'%_\"", QString("27255f22")},
        {QString(300, 'x'), QString("78").repeated(300)},  // longer than any working buffer
        {QString::fromUcs4(U"\U0001F600"), std::nullopt},  // no bytes in code page 936
    };
    // The optional is compared as a whole, so an unexpected nullopt or an unexpected value both
    // fail.
    for (const auto& c : cases) EXPECT_EQ(codedb::asciiToHex(c.text), c.hex) << c.text.toStdString();
}

}  // namespace
