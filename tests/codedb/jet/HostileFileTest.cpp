// Damage that once made the reader misbehave, replayed on files made by our
// own creator: each case must end in a CorruptFileError, not a crash, a hang
// or memory out of all proportion to the file. New fuzzer findings
// (scripts/fuzz-jet-reader.sh) belong here as patches, not as stored files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/FieldText.h"

using namespace jet;

namespace {

// Reads the file the way the fuzzer and the code library do; any error escapes.
void readEverything(const Bytes& bytes) {
    const Database db = Database::fromBytes(bytes);
    for (const TableEntry& t : db.tables(true)) {
        const TableDef def = readTableDef(db.file(), t.page);
        db.forEachRow(def, [](const RowLocation&, const RowValues&) {});
        std::u16string utf16;
        db.forEachRawRow(def, [&](const RowLocation&, const std::vector<RawField>& fields) {
            for (size_t i = 0; i < fields.size(); ++i) fieldUtf16(db.file(), def.columns[i], fields[i], utf16);
        });
    }
}

// One memo long enough for an LVAL chain, three memo columns left null.
Bytes chainAndThreeNullMemos(Version v) {
    const NewTable table{"Code", {{"A", true}, {"B", true}, {"C", true}, {"D", true}}};
    CreateOptions options;
    options.version = v;
    options.creationDate = 45000;
    return buildDatabase(table, {{std::string(40000, 'x'), std::nullopt, std::nullopt, std::nullopt}}, options);
}

struct Patch {
    uint32_t page;
    size_t offset;
    Bytes bytes;
};

struct Case {
    const char* name;
    Bytes (*make)(Version);
    Version version;
    uint32_t pages;  // of the intact file: the patches assume the creator's layout
    std::vector<Patch> patches;
};

TEST(HostileFile, DamagedFilesGiveCorruptFileError) {
    const Case cases[] = {
        // B, C and D take A's variable-offset entry and are marked present:
        // four columns read the one 40 000-byte chain. With many rows and
        // columns this took minutes and gigabytes for a file of 140 KB.
        {"columns share one long value, Jet4", chainAndThreeNullMemos, Version::Jet4, 28,
         {{16, 95, {0, 0}}, {16, 120, {0, 0}}, {16, 145, {0, 0}}, {27, 4095, {0x0F}}}},
        {"columns share one long value, Jet3", chainAndThreeNullMemos, Version::Jet3, 40,
         {{18, 64, {0, 0}}, {18, 82, {0, 0}}, {18, 100, {0, 0}}, {39, 2047, {0x0F}}}},
        // A 4-byte link (new slot 1 of the last LVAL page) is put in front of
        // the chain. Links without data let every short memo walk a chain of
        // any length: time grew with rows times links.
        {"chain link without data, Jet4", chainAndThreeNullMemos, Version::Jet4, 28,
         {{26, 0x0C, {2, 0}}, {26, 0x10, {0xDE, 0x02}}, {26, 734, {0x00, 17, 0, 0}}, {27, 4075, {0x01, 26, 0, 0}}}},
        {"chain link without data, Jet3", chainAndThreeNullMemos, Version::Jet3, 40,
         {{38, 0x08, {2, 0}}, {38, 0x0C, {0x3C, 0x02}}, {38, 572, {0x00, 19, 0, 0}}, {39, 2033, {0x01, 38, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.make(c.version);
        ASSERT_NO_THROW(readEverything(file));
        const size_t pageSize = JetFormat::of(c.version).pageSize;
        ASSERT_EQ(file.size(), c.pages * pageSize) << "the creator's layout changed; find the patches anew";
        for (const Patch& p : c.patches) {
            const size_t at = p.page * pageSize + p.offset;
            ASSERT_LE(at + p.bytes.size(), file.size());
            std::copy(p.bytes.begin(), p.bytes.end(), file.begin() + long(at));
        }
        EXPECT_THROW(readEverything(file), CorruptFileError);
    }
}

}  // namespace
