// The code library's operations on both stores, a Jet file and a database on
// the test server: every case runs on each and must give the same result.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "codedb/CodeLibrary.h"
#include "codedb/ColumnCapacity.h"
#include "codedb/jet/JetFormat.h"
#include "support/IndexOracle.h"
#include "support/QtPrinting.h"
#include "support/SampleRecord.h"
#include "support/TestServer.h"

using codedb::CodeLibrary;
using codedb::ProjectorRecord;
using testsupport::sampleRecord;

namespace {

// Each case runs once against a Jet file and once against a server database.
enum class Store { JetFile, Server };

QStringList modelsOf(const std::vector<ProjectorRecord>& records) {
    QStringList out;
    for (const ProjectorRecord& r : records) out << r.model;
    return out;
}

// An uncaught runtime_error fails the running test, so a missing or repeated model stops the case
// at that point.
ProjectorRecord only(const CodeLibrary& library, const QString& model) {
    const auto found = library.findByModel(model);
    if (found.size() != 1) throw std::runtime_error("expected one record " + model.toStdString());
    return found.front();
}

// %1 is replaced with the model of the record that was refused.
const QString kStale = QStringLiteral("记录“%1”已被修改、移动或删除，请重新载入后再操作，没有写入任何数据");

struct Case {
    const char* name;
    QStringList stored;  // added one by one before the case runs
    // Receives the file path or the server location returned by makeLibrary.
    std::function<void(const QString& location)> check;
};

// The list is built once, and a case's position in it is the test parameter; moving a case
// renumbers its server database and test name.
const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"ListIsInModelOrder",
         {"nec x1", QStringLiteral("明基 MX"), "Acer p1", QStringLiteral("爱普生 EB"), "acer P0", "3M"},
         [](const QString& at) {
             // Traced: "3M" first, then "acer P0" before "Acer p1" ignoring ASCII case, then the
             // Latin names, then the two Chinese names.
             EXPECT_EQ(modelsOf(CodeLibrary(at).allRecords()),
                       QStringList({"3M", "acer P0", "Acer p1", "nec x1", QStringLiteral("爱普生 EB"), QStringLiteral("明基 MX")}));
             EXPECT_EQ(CodeLibrary(at).recordCount(), 6u);
         }},
        {"SearchKeepsItsWildcardsAndIgnoresAsciiCase",
         {"EPSON EB-X1", "epson eb_x2", "NEC 50%", "Sony VPL", QStringLiteral("爱普生 EB")},
         [](const QString& at) {
             const CodeLibrary library(at);
             // The underscore matches any one character and case is ignored, so "eb_" finds "EB-"
             // in "EPSON EB-X1" as well as "eb_x2".
             EXPECT_EQ(modelsOf(library.search("eb_")), QStringList({"epson eb_x2", "EPSON EB-X1"}));
             // "p%n" matches "pson" in both Epson names and no other model.
             EXPECT_EQ(modelsOf(library.search("p%n")), QStringList({"epson eb_x2", "EPSON EB-X1"}));
             EXPECT_EQ(modelsOf(library.search("50%")), QStringList({"NEC 50%"}));
             EXPECT_EQ(modelsOf(library.search(QStringLiteral("普生"))), QStringList({QStringLiteral("爱普生 EB")}));
             // An empty search text returns all five stored records.
             EXPECT_EQ(library.search("").size(), 5u);
             EXPECT_TRUE(library.search("x3").empty());
         }},
        {"FindByModelIsExact",
         {"EPSON EB-X1", "Epson eb-x1", "O'Brien \"X\" 100%_\\"},
         [](const QString& at) {
             const CodeLibrary library(at);
             EXPECT_EQ(modelsOf(library.findByModel("EPSON EB-X1")), QStringList({"EPSON EB-X1"}));
             EXPECT_TRUE(library.findByModel("epson eb-x1").empty());
             EXPECT_EQ(modelsOf(library.findByModel("O'Brien \"X\" 100%_\\")), QStringList({"O'Brien \"X\" 100%_\\"}));
         }},
        {"NewModelsLoseWhiteSpaceAtTheirEndsAndRefuseInvisibleCharacters",
         {"Epson EMP-54"},
         [](const QString& at) {
             CodeLibrary library(at);
             // Taken without the white space, a copy is the stored model again.
             for (const QString& typed : {QStringLiteral(" Epson EMP-54"), QStringLiteral("Epson EMP-54 "),
                                          QStringLiteral("\u00A0Epson EMP-54\u3000"), QStringLiteral("\tEpson EMP-54\n")})
                 EXPECT_THROW(library.add(sampleRecord(typed)), codedb::DuplicateModelError) << typed.toStdString();
             const struct {
                 QString typed;
                 const char* says;
             } refused[] = {
                 {QStringLiteral("   "), "投影机型号不能为空"},
                 {QStringLiteral("\u00A0\u3000 "), "投影机型号不能为空"},
                 {QStringLiteral("\u200B"), "第 1 个字符 U+200B"},
                 {QStringLiteral("Epson\u200BEMP-54"), "第 6 个字符 U+200B"},
                 {QStringLiteral("Epson EMP-54\u200E"), "第 13 个字符 U+200E"},
                 {QStringLiteral("Epson\u200F EMP-54"), "U+200F"},
                 {QStringLiteral("\uFEFFEpson EMP-54"), "第 1 个字符 U+FEFF"},
                 {QStringLiteral("\u202E45-PME nospE"), "U+202E"},
             };
             for (const auto& r : refused) {
                 SCOPED_TRACE(r.typed.toStdString());
                 try {
                     library.add(sampleRecord(r.typed));
                     ADD_FAILURE() << "stored";
                 } catch (const codedb::CodeLibraryError& e) {
                     EXPECT_TRUE(e.message().contains(QString::fromUtf8(r.says))) << e.message().toStdString();
                 }
                 // appendNew applies the same rule, so neither path stores the invisible
                 // character.
                 EXPECT_THROW(library.appendNew({sampleRecord(r.typed)}), codedb::CodeLibraryError);
             }
             // A changed name follows the rule; the list shows each once.
             const ProjectorRecord renamed = library.update(only(library, "Epson EMP-54"), sampleRecord(QStringLiteral(" EB-X04\u3000")));
             EXPECT_EQ(renamed.model, "EB-X04");
             EXPECT_THROW(library.update(renamed, sampleRecord(QStringLiteral("EB\u200B-X04"))), codedb::CodeLibraryError);
             EXPECT_EQ(modelsOf(library.allRecords()), QStringList({"EB-X04"}));
         }},
        {"AddRefusesAStoredModelButNotACaseVariant",
         {"A1"},
         [](const QString& at) {
             CodeLibrary library(at);
             EXPECT_THROW(library.add(sampleRecord("A1", "FFFF")), codedb::DuplicateModelError);
             // "a1" differs only in letter case and is stored as a record of its own.
             const ProjectorRecord added = library.add(sampleRecord("a1"));
             EXPECT_TRUE(added.id.valid());
             EXPECT_EQ(only(library, "a1").id, added.id);
             // The refused add left the stored A1 with the VGA it was added with.
             EXPECT_EQ(only(library, "A1").vga, "0A0B");
             EXPECT_EQ(library.recordCount(), 2u);
         }},
        {"AppendNewIsAllOrNothing",
         {"A1"},
         [](const QString& at) {
             CodeLibrary library(at);
             try {
                 // The second record is stored, so the error names index 1, and "B1" before it is
                 // not stored either.
                 library.appendNew({sampleRecord("B1"), sampleRecord("A1"), sampleRecord("B2")});
                 ADD_FAILURE() << "a stored model was appended";
             } catch (const codedb::DuplicateModelError& e) {
                 EXPECT_EQ(e.index(), 1u);
                 EXPECT_EQ(e.model(), "A1");
             }
             EXPECT_EQ(modelsOf(library.allRecords()), QStringList({"A1"}));
             // The returned records follow the input order and carry the identities they were
             // stored with.
             const auto appended = library.append({sampleRecord("B1"), sampleRecord("B2")});
             ASSERT_EQ(appended.size(), 2u);
             EXPECT_EQ(only(library, "B2").id, appended[1].id);
             EXPECT_THROW(library.add(sampleRecord("x", "ABC")), codedb::CodeLibraryError);  // odd hex: validated first
             // Only A1, B1 and B2 are stored; the odd hex record is refused.
             EXPECT_EQ(library.recordCount(), 3u);
         }},
        {"UpdateChangesExactlyThatRecord",
         {"A1", "A2"},
         [](const QString& at) {
             CodeLibrary library(at);
             const ProjectorRecord first = only(library, "A1");
             const ProjectorRecord renamed = library.update(first, sampleRecord("A0", "1234"));
             EXPECT_EQ(modelsOf(library.allRecords()), QStringList({"A0", "A2"}));
             EXPECT_EQ(only(library, "A0").vga, "1234");
             EXPECT_EQ(only(library, "A0").id, renamed.id);
             // The record as returned is the record as stored: it can be changed again.
             library.update(renamed, sampleRecord("A0", "5678"));
             EXPECT_EQ(only(library, "A0").vga, "5678");
             EXPECT_EQ(only(library, "A2").vga, "0A0B");
         }},
        {"RemoveTakesExactlyThatRecord",
         {"A1", "a1", "A2"},
         [](const QString& at) {
             CodeLibrary library(at);
             // Only the lower-case "a1" is removed; "A1" with the same letters stays.
             library.remove(only(library, "a1"));
             EXPECT_EQ(modelsOf(library.allRecords()), QStringList({"A1", "A2"}));
         }},
        {"TextsLongerThanTheirColumnAreRefused",
         {"A1"},
         [](const QString& at) {
             CodeLibrary library(at);
             const codedb::ColumnCapacity capacity = library.capacity();
             // 255 Chinese characters fit column 0, so its limit counts characters, not bytes; one
             // more character overflows.
             EXPECT_FALSE(capacity.overflow(0, QString(255, QChar(0x6295))));
             EXPECT_TRUE(capacity.overflow(0, QString(256, 'M')));
             // Column 1 takes at most 50 characters.
             EXPECT_TRUE(capacity.overflow(1, QString(51, '9')));
             EXPECT_FALSE(capacity.overflow(3, QString(2000, 'A')));  // a memo
             EXPECT_THROW(library.add(sampleRecord(QString(256, 'M'))), codedb::CodeLibraryError);
             // An update to an over-long model is refused too and leaves the stored record
             // untouched.
             EXPECT_THROW(library.update(only(library, "A1"), sampleRecord(QString(256, 'M'))), codedb::CodeLibraryError);
             EXPECT_EQ(modelsOf(library.allRecords()), QStringList({"A1"}));
         }},
        {"ARecordChangedSinceItWasReadIsRefused",
         {"A1", "A2"},
         [](const QString& at) {
             CodeLibrary mine(at);
             const ProjectorRecord read = only(mine, "A1");
             const ProjectorRecord removedLater = only(mine, "A2");
             // A second library instance changes A1's VGA and removes A2, so both records "mine"
             // read earlier are out of date.
             CodeLibrary(at).update(read, sampleRecord("A1", "AAAA"));  // another program, same content but VGA
             CodeLibrary(at).remove(removedLater);
             // All four writes use the old records and each must throw StaleRecordError naming its
             // model.
             for (const auto& attempt : std::vector<std::function<void()>>{
                      [&] { mine.update(read, sampleRecord("A1", "BBBB")); }, [&] { mine.remove(read); },
                      [&] { mine.update(removedLater, sampleRecord("A2", "BBBB")); }, [&] { mine.remove(removedLater); }}) {
                 try {
                     attempt();
                     ADD_FAILURE() << "a stale record was written";
                 } catch (const codedb::StaleRecordError& e) {
                     EXPECT_TRUE(e.message() == kStale.arg("A1") || e.message() == kStale.arg("A2")) << e.what();
                 }
             }
             // Only the other instance's writes remain: A2 removed and A1 holding AAAA.
             EXPECT_EQ(modelsOf(mine.allRecords()), QStringList({"A1"}));
             EXPECT_EQ(only(mine, "A1").vga, "AAAA");
         }},
    };
    return all;
}

class LibraryStores : public ::testing::TestWithParam<std::tuple<Store, size_t>> {
protected:
    QString makeLibrary(const QStringList& stored) {
        // The index names the server database, so no two cases share one; a Jet file lives in this
        // test's temporary directory.
        const auto [store, index] = GetParam();
        QString at;
        if (store == Store::JetFile) {
            at = dir_.filePath("data.mdb");
            CodeLibrary::create(at, jet::Version::Jet4);
        } else {
            at = testsupport::freshServerLibrary(QStringLiteral("codewriter_stores_%1").arg(index));
        }
        CodeLibrary library(at);
        // The stored models go in one at a time through add, under the same rules the cases check.
        for (const QString& model : stored) library.add(sampleRecord(model));
        return at;
    }
    QTemporaryDir dir_;
};

TEST_P(LibraryStores, BehaveAlike) {
    const auto [store, index] = GetParam();
    // Checked before makeLibrary, which would create a server database.
    if (store == Store::Server) requireTestServer();
    const Case& c = cases()[index];
    c.check(makeLibrary(c.stored));
}

// Combine gives two instances per case, named by store and case, such as
// JetFile_ListIsInModelOrder.
INSTANTIATE_TEST_SUITE_P(Cases, LibraryStores,
                         ::testing::Combine(::testing::Values(Store::JetFile, Store::Server),
                                            ::testing::Range(size_t(0), cases().size())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Store::JetFile ? "JetFile_" : "Server_") +
                                    cases()[std::get<1>(info.param)].name;
                         });

// A change the engine refuses for the file's indexes names what stands in
// the way and the command that makes a changeable copy; the file stays.
TEST(JetLibraryRefusal, IndexKeyWithoutCodesNamesTheWayOut) {
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    // Creates a file with an index named "modelidx" and one stored row.
    testsupport::indexOracleMake(path.toStdString(), "modelidx", {{"EB-X05", "9600", "无", "1", "2", "3", "4"}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    try {
        // The é in the model has to go into the index key, and the library refuses the add.
        codedb::CodeLibrary(path).add(testsupport::sampleRecord(QStringLiteral("Café 投影机")));
        ADD_FAILURE() << "a key without codes was written";
    } catch (const codedb::CodeLibraryError& e) {
        // The message names the character that stands in the way and the codewriter-db unindex
        // command.
        EXPECT_TRUE(e.message().contains("U+00E9")) << e.what();
        EXPECT_TRUE(e.message().contains("codewriter-db unindex")) << e.what();
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is byte for byte as it was before the refused add.
    EXPECT_EQ(file.readAll(), before);
}

}  // namespace
