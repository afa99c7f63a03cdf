// The code library over real files written by our engine: order, search,
// lookup, append, the errors a user sees, validation, and what two
// independent readers find in the files.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iconv.h>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "codedb/CodeLibrary.h"
#include "codedb/RecordValidation.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"
#include "codedb/jet/TableEditor.h"
#include "support/Oracle.h"

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;
using namespace testsupport;

// Readable failure output for Qt strings (found by argument lookup).
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Builds a record whose four command fields are even-length hex and whose baud and parity come
// from the caller or the defaults, so each test changes only the field it is checking.
ProjectorRecord rec(const QString& model, const QString& vga = "0A0B", const QString& baud = "9600",
                    const QString& parity = QStringLiteral("无")) {
    ProjectorRecord r;
    r.model = model;
    r.baud = baud;
    r.parity = parity;
    r.vga = vga;
    r.video = "1C";
    r.powerOn = "BEEF";
    // Lower-case hex is accepted (see the "lower-case hex" validation case), so the defaults store
    // one upper-case and one lower-case command, and sameContent then checks that case survives
    // the round trip.
    r.powerOff = "00ff";
    return r;
}

// Keeps the records' order, so comparing the result with a QStringList checks order as well as
// membership.
QStringList modelsOf(const std::vector<ProjectorRecord>& records) {
    QStringList out;
    for (const ProjectorRecord& r : records) out << r.model;
    return out;
}

// UTF-8 bytes of the string, used both for gtest messages and for the column names handed to the
// readers.
std::string u8(const QString& s) { return s.toStdString(); }

// An unopenable file yields an empty array rather than an exception, so byte comparisons against
// it fail instead of aborting the test.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// gtest ASSERTs in a void helper return only from the helper; the calling test records the failure
// and goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// True if any character lies in the CJK Unified Ideographs block U+4E00..U+9FFF; the error tests
// use it to require that a message contains Han text.
bool hasHan(const QString& s) {
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
}

// Column names in codeColumnNames order, which is the order the readers are asked to print the
// fields in.
std::vector<std::string> columnNames() {
    std::vector<std::string> out;
    for (const QString& c : codedb::codeColumnNames()) out.push_back(u8(c));
    return out;
}

// What a reader must see: one canonical line per record, the chosen fields.
std::vector<std::string> expectedLines(const std::vector<ProjectorRecord>& records, const std::vector<int>& fields) {
    // Sorted so the expected lines form a fixed order whatever order the records were inserted in.
    std::vector<std::string> lines;
    for (const ProjectorRecord& r : records) {
        std::vector<std::optional<std::string>> values;
        // Index f picks from fields(), in the order model, baud, parity, VGA, VIDEO, POWER ON,
        // POWER OFF; for example {0, 1, 3, 4, 5, 6} leaves out parity.
        for (int f : fields) values.push_back(u8(r.fields()[f]));
        lines.push_back(canonicalLine(values));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The cast is needed because char may be signed: a byte such as 0xE4 would then be negative and
// pass a plain c < 0x80 test.
bool isAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Applied to both the reader's lines and the expected lines, so only rows that are ASCII in the
// compared fields are compared.
std::vector<std::string> asciiOnly(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& l) { return !isAscii(l); });
    return lines;
}

// mdb-reader reads Jet3 names as Windows-1252: the name's CP936 bytes, each
// taken as one Latin-1 character (all our names' bytes are >= 0xA0).
std::string asWindows1252ReadsCp936(const std::string& utf8) {
    // The UTF-8 name is first converted to its CP936 bytes, and each byte is then re-encoded as
    // the UTF-8 form of the Latin-1 character with the same value.
    iconv_t cd = iconv_open("CP936", "UTF-8");
    if (cd == iconv_t(-1)) throw std::runtime_error("iconv cannot convert to CP936");
    // CP936 uses at most as many bytes as UTF-8 for the same text (one for ASCII, two for a Han
    // character that takes three in UTF-8), so twice the input size is more room than the output
    // needs.
    std::string in = utf8, raw(utf8.size() * 2, '\0');
    char* inPtr = in.data();
    char* outPtr = raw.data();
    size_t inLeft = in.size(), outLeft = raw.size();
    // iconv returns size_t(-1) for a character CP936 lacks or for a full buffer, and the code
    // handles both by throwing.
    const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == size_t(-1)) throw std::runtime_error("not representable in CP936: " + utf8);
    // Trims the buffer to the bytes actually written; outLeft counts the unused tail.
    raw.resize(raw.size() - outLeft);
    std::string out;
    for (unsigned char b : raw) {
        // Windows-1252 and Latin-1 assign different characters to 0x80..0x9F, so the
        // byte-for-character mapping below holds only for 0xA0 and above.
        if (b >= 0x80 && b < 0xA0) throw std::runtime_error("byte outside Latin-1's shared range");
        if (b < 0x80) {
            out += char(b);
        } else {
            // Two-byte UTF-8 for code point b; for example 0xB0 becomes 0xC0|(0xB0>>6) = 0xC2
            // followed by 0x80|(0xB0&0x3F) = 0xB0.
            out += char(0xC0 | (b >> 6));
            out += char(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// Checks every record of the file against both readers. Jet3 text is CP936:
// mdbtools is told so; mdb-reader assumes Windows-1252, so only rows that are
// ASCII in the fields it can address are compared with it.
void expectOraclesSee(const QString& path, jet::Version version, const std::vector<ProjectorRecord>& records) {
    const std::string file = u8(path);
    const std::vector<std::string> columns = columnNames();
    if (requireOracle(Oracle::Mdbtools)) {
        // Only the Jet3 run tells mdbtools the text encoding; Jet4 runs leave the variable as they
        // find it.
        if (version == jet::Version::Jet3) ::setenv("MDB_JET3_CHARSET", "CP936", 1);
        // mdbtools is compared on all seven fields of every record.
        EXPECT_EQ(oracleRows(Oracle::Mdbtools, file, "DATA", columns), expectedLines(records, {0, 1, 2, 3, 4, 5, 6}))
            << "mdbtools on " << file;
    }
    if (!requireOracle(Oracle::MdbReader)) return;
    if (version == jet::Version::Jet4) {
        EXPECT_EQ(oracleRows(Oracle::MdbReader, file, "DATA", columns), expectedLines(records, {0, 1, 2, 3, 4, 5, 6}))
            << "mdb-reader on " << file;
        return;
    }
    // Model and baud by the names mdb-reader gives them; parity is always Han.
    const std::vector<std::string> jet3Columns = {asWindows1252ReadsCp936(columns[0]),
                                                  asWindows1252ReadsCp936(columns[1]), "VGA", "VIDEO", "POWER ON",
                                                  "POWER OFF"};
    const std::vector<std::string> seen = oracleRows(Oracle::MdbReader, file, "DATA", jet3Columns);
    const std::vector<std::string> expected = expectedLines(records, {0, 1, 3, 4, 5, 6});
    // The row count is checked over every row, because the content check below drops the non-ASCII
    // rows.
    EXPECT_EQ(seen.size(), expected.size()) << "mdb-reader row count on " << file;
    EXPECT_EQ(asciiOnly(seen), asciiOnly(expected)) << "mdb-reader on " << file;
}

// Gives each instantiation a Jet3 or Jet4 suffix, so a failure names the format.
std::string versionName(const testing::TestParamInfo<jet::Version>& info) {
    return info.param == jet::Version::Jet3 ? "Jet3" : "Jet4";
}

// Each test gets its own temporary directory, which is removed with its files when the fixture is
// destroyed; the parameter chooses the Jet version.
class LibraryFile : public testing::TestWithParam<jet::Version> {
protected:
    QString path(const QString& name = "data.mdb") const { return dir_.filePath(name); }
    // CodeLibrary::create refuses an existing path (see InvalidRecordsAreRefused...), so a test
    // that creates two libraries passes distinct names.
    QString created(const std::vector<ProjectorRecord>& records, const QString& name = "data.mdb") {
        const QString p = path(name);
        CodeLibrary::create(p, GetParam(), records);
        return p;
    }
    QTemporaryDir dir_;
};

// Runs every LibraryFile test once per format, Jet4 first.
INSTANTIATE_TEST_SUITE_P(Formats, LibraryFile, testing::Values(jet::Version::Jet4, jet::Version::Jet3), versionName);

// ---- order and identity ---------------------------------------------------

TEST_P(LibraryFile, AllRecordsComeInModelOrderWithDistinctIds) {
    // Code-point order would differ everywhere: B < a, 夏 < 明 < 爱 < 索, 中 first.
    QStringList expected = {"101 Mini", "3M X64", "acer P1", "BenQ W1070", "epson EB-S04", "Epson EMP-54",
                            "NEC VT695"};
    // Enough rows to fill several data pages, so ids span pages.
    for (int i = 0; i < 300; ++i) expected << QStringLiteral("X-%1").arg(i, 3, 10, QChar('0'));
    // Han models come last in the expected list, after the 300 X-nnn models, in the order the
    // library is expected to return them.
    expected << QStringLiteral("爱普生 EB-X04") << QStringLiteral("明基 W6000") << QStringLiteral("索尼 VPL-CX86")
             << QStringLiteral("夏普 PG-M15X") << QStringLiteral("中兴 ZX1");

    // Each record's VGA is its index as four lower-case hex digits (index 10 gives "000a"), so
    // records differ in content and sameContent would notice fields attached to the wrong model.
    std::vector<ProjectorRecord> input;
    for (int i = 0; i < expected.size(); ++i)
        input.push_back(rec(expected[i], QStringLiteral("%1").arg(i, 4, 16, QChar('0'))));
    // A fixed seed gives the same unsorted input on every run.
    std::shuffle(input.begin(), input.end(), std::mt19937(7));
    const QString file = created(input);

    const std::vector<ProjectorRecord> all = CodeLibrary(file).allRecords();
    EXPECT_EQ(modelsOf(all), expected);

    // Ids are keyed as "page:slot"; a set as large as the record list proves no two records share
    // an id.
    QSet<QString> ids;
    for (const ProjectorRecord& r : all) {
        EXPECT_TRUE(r.id.valid()) << u8(r.model);
        ids.insert(QStringLiteral("%1:%2").arg(r.id.page).arg(r.id.slot));
        // Models in this fixture are unique, so the model is enough to find a record's source.
        const auto source = std::find_if(input.begin(), input.end(),
                                         [&](const ProjectorRecord& in) { return in.model == r.model; });
        ASSERT_NE(source, input.end());
        EXPECT_TRUE(r.sameContent(*source)) << u8(r.fields().join('|'));
    }
    EXPECT_EQ(ids.size(), qsizetype(all.size()));
    std::set<uint32_t> pages;
    for (const ProjectorRecord& r : all) pages.insert(r.id.page);
    EXPECT_GT(pages.size(), 1u) << "the fixture should span data pages";
}

// ---- search and lookup ----------------------------------------------------

class LibrarySearch : public LibraryFile {
protected:
    // The ten models differ in ASCII case, full width, script, and quote and percent characters,
    // which lets the search cases check case folding, wildcards and quoting.
    void SetUp() override {
        file_ = created({rec("Epson EB-X04"), rec("EPSON EB-S04"), rec("epson eb-04"), rec(QStringLiteral("ＥＰＳＯＮ EB")),
                         rec(QStringLiteral("ПРОЕКТОР 1")), rec("O'Neil 50%"), rec("Say \"Hi\""), rec("BenQ 100%"),
                         rec("AAAA"), rec(QStringLiteral("爱普生 EB-X04"))});
    }
    QString file_;
};

// The search fixture is instantiated for both formats, like LibraryFile.
INSTANTIATE_TEST_SUITE_P(Formats, LibrarySearch, testing::Values(jet::Version::Jet4, jet::Version::Jet3), versionName);

TEST_P(LibrarySearch, KeywordAnywhereWithWildcardsAndAsciiCaseIgnored) {
    // The full list in model order, which is what the empty, "%" and "_" keywords must return.
    const QStringList all = modelsOf(CodeLibrary(file_).allRecords());
    struct Case {
        QString keyword;
        QStringList models;  // in model order
    };
    // Underscore stands for exactly one character, so "EB-_04" misses "epson eb-04"; percent
    // stands for any run, including none, so "eb%04" matches it.
    const Case cases[] = {
        {"eb-x04", {"Epson EB-X04", QStringLiteral("爱普生 EB-X04")}},
        {"EPSON", {"epson eb-04", "EPSON EB-S04", "Epson EB-X04"}},  // full-width ＥＰＳＯＮ is not ASCII
        {"EB-_04", {"EPSON EB-S04", "Epson EB-X04", QStringLiteral("爱普生 EB-X04")}},
        {"eb%04", {"epson eb-04", "EPSON EB-S04", "Epson EB-X04", QStringLiteral("爱普生 EB-X04")}},
        {QStringLiteral("ＥＰＳＯＮ"), {QStringLiteral("ＥＰＳＯＮ EB")}},
        {QStringLiteral("проектор"), {}},  // case folding is ASCII only
        {QStringLiteral("ПРОЕКТОР"), {QStringLiteral("ПРОЕКТОР 1")}},
        {"'", {"O'Neil 50%"}},
        {"\"hi\"", {"Say \"Hi\""}},
        {"50%", {"O'Neil 50%"}},
        {"100%", {"BenQ 100%"}},
        {"a", {"AAAA", "Say \"Hi\""}},  // AAAA matches at four places, listed once
        {QStringLiteral("普"), {QStringLiteral("爱普生 EB-X04")}},
        {"x04%", {"Epson EB-X04", QStringLiteral("爱普生 EB-X04")}},
        {"", all},
        {"%", all},
        {"_", all},
        {"zz", {}},
    };
    // One library is opened once and shared by every search case.
    const CodeLibrary library(file_);
    for (const Case& c : cases) {
        const std::vector<ProjectorRecord> found = library.search(c.keyword);
        EXPECT_EQ(modelsOf(found), c.models) << "keyword " << u8(c.keyword);
        QSet<QString> ids;
        for (const ProjectorRecord& r : found) ids.insert(QStringLiteral("%1:%2").arg(r.id.page).arg(r.id.slot));
        // Distinct ids per result show each record is returned at most once per search.
        EXPECT_EQ(ids.size(), qsizetype(found.size())) << "keyword " << u8(c.keyword);
    }
}

// Each exact match must be the same stored row that allRecords lists, which is checked by
// comparing ids.
TEST_P(LibrarySearch, FindByModelIsExact) {
    const CodeLibrary library(file_);
    const std::vector<ProjectorRecord> all = library.allRecords();
    for (const QString& model : {QStringLiteral("Epson EB-X04"), QStringLiteral("O'Neil 50%"),
                                 QStringLiteral("Say \"Hi\""), QStringLiteral("爱普生 EB-X04")}) {
        const std::vector<ProjectorRecord> found = library.findByModel(model);
        ASSERT_EQ(found.size(), 1u) << u8(model);
        EXPECT_EQ(found[0].model, model);
        const auto listed = std::find_if(all.begin(), all.end(), [&](const ProjectorRecord& r) { return r.model == model; });
        ASSERT_NE(listed, all.end());
        EXPECT_EQ(found[0].id, listed->id) << u8(model);
    }
    // Case variants, prefixes and wildcards find nothing.
    for (const QString& model : {QStringLiteral("epson eb-x04"), QStringLiteral("EPSON EB-X04"), QStringLiteral("Epson EB-X0"),
                                 QStringLiteral("Epson EB-X04 "), QStringLiteral("O'Neil _0%"), QStringLiteral("%"),
                                 QStringLiteral("EPSON EB")})
        EXPECT_TRUE(library.findByModel(model).empty()) << u8(model);
}

// ---- append ---------------------------------------------------------------

TEST_P(LibraryFile, AppendedRecordsSurviveReloadAndReaders) {
    // The two starting records are kept in records so the readers see every row at the end.
    std::vector<ProjectorRecord> records = {rec("NEC VT695"), rec(QStringLiteral("明基 W6000"))};
    const QString file = created(records);
    const std::vector<ProjectorRecord> before = CodeLibrary(file).allRecords();

    // Two appends: the second must extend a file the first has already grown.
    std::vector<ProjectorRecord> first, second;
    // 120 Han-named records, enough to need more data pages than the starting file has.
    for (int i = 0; i < 120; ++i) first.push_back(rec(QStringLiteral("追加 %1").arg(i), "A1B2C3"));
    // A 4096-character VGA value, as long as a whole Jet4 page.
    first.push_back(rec("Long Frame", QString(4096, 'F')));
    for (int i = 0; i < 40; ++i) second.push_back(rec(QStringLiteral("Second %1").arg(i)));
    // A fresh CodeLibrary per append, so the second append opens the file as the first one left
    // it.
    CodeLibrary(file).append(first);
    CodeLibrary(file).append(second);
    records.insert(records.end(), first.begin(), first.end());
    records.insert(records.end(), second.begin(), second.end());

    std::vector<ProjectorRecord> expected = records;
    // sortByModel gives the same order allRecords returns, so the reloaded list can be compared
    // position by position.
    codedb::sortByModel(expected);
    const std::vector<ProjectorRecord> reloaded = CodeLibrary(file).allRecords();
    ASSERT_EQ(reloaded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(reloaded[i].sameContent(expected[i])) << i << ": " << u8(reloaded[i].fields().join('|'));
    // Records already stored keep their ids.
    for (const ProjectorRecord& old : before) {
        const std::vector<ProjectorRecord> found = CodeLibrary(file).findByModel(old.model);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, old.id) << u8(old.model);
    }
    expectOraclesSee(file, GetParam(), records);
}

// ---- errors ---------------------------------------------------------------

// A Jet file of our engine with the given table in place of the library's.
QByteArray jetFile(const std::string& table, const QStringList& columns) {
    // Every column is given the same settings; the engine builds the file with no rows.
    jet::NewTable t;
    t.name = table;
    for (const QString& c : columns) t.columns.push_back({u8(c), false, 255});
    const jet::Bytes bytes = jet::buildDatabase(t, {});
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Each case must make the constructor throw, and the message must contain Han text and the path,
// plus the named table or column where one is given.
TEST(CodeLibraryErrors, OpeningNamesWhatFailedInChinese) {
    QTemporaryDir dir;
    QStringList withoutPowerOff = codedb::codeColumnNames();
    // Drops the last column name, which the case list expects the error to name as POWER OFF.
    withoutPowerOff.removeLast();
    QStringList withoutModel = codedb::codeColumnNames();
    withoutModel.removeFirst();
    // 16 KiB of seeded random bytes, the same on every run.
    QByteArray noise(16384, '\0');
    std::mt19937 rng(11);
    for (char& b : noise) b = char(rng());

    struct Case {
        const char* what;
        QByteArray content;  // null: no file at all
        QString mentioned;   // besides the path
    };
    const Case cases[] = {
        {"missing file", QByteArray(), QString()},
        {"random bytes", noise, QString()},
        {"empty file", QByteArray(""), QString()},
        {"no table DATA", jetFile("CODES", codedb::codeColumnNames()), "DATA"},
        {"DATA without POWER OFF", jetFile("DATA", withoutPowerOff), "POWER OFF"},
        {"DATA without the model column", jetFile("DATA", withoutModel), QStringLiteral("投影机型号")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir.filePath(QStringLiteral("case%1.mdb").arg(n++));
        // A null QByteArray writes no file; QByteArray("") is non-null, so the "empty file" case
        // writes a zero-length file.
        if (!c.content.isNull()) writeBytes(file, c.content);
        try {
            CodeLibrary library(file);
            ADD_FAILURE() << c.what << ": opened";
        } catch (const CodeLibraryError& e) {
            EXPECT_TRUE(hasHan(e.message())) << c.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(file)) << c.what << ": " << e.what();
            if (!c.mentioned.isEmpty()) {
                EXPECT_TRUE(e.message().contains(c.mentioned)) << c.what << ": " << e.what();
            }
        }
    }
}

// A library cut short is damaged: opening it says so and names what is
// missing, and no write reaches it.
TEST_P(LibraryFile, CutShortIsDamagedAndNeverWritten) {
    // 300 records span several pages, so removing the last page still leaves a structurally
    // complete prefix.
    std::vector<ProjectorRecord> records;
    for (int i = 0; i < 300; ++i) records.push_back(rec(QStringLiteral("型号 %1").arg(i)));
    const QByteArray whole = fileBytes(created(records));
    // Jet3 pages are 2048 bytes and Jet4 pages 4096; a whole file must be a multiple of its page
    // size.
    const qsizetype page = GetParam() == jet::Version::Jet3 ? 2048 : 4096;
    ASSERT_EQ(whole.size() % page, 0);
    const struct {
        const char* what;
        qsizetype size;
        QString mentioned;
    } cuts[] = {
        {"one byte short", whole.size() - 1, QStringLiteral("不是页大小")},
        {"last data page gone", whole.size() - page, QStringLiteral("数据页表")},
        {"catalog rows gone", 10 * page, QStringLiteral("MSysObjects")},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.what);
        const QString file = path(QStringLiteral("cut.mdb"));
        QFile::remove(file);
        // Writes the first cut.size bytes: one byte short of whole, one page short, or only the
        // first ten pages.
        writeBytes(file, whole.left(cut.size));
        try {
            CodeLibrary library(file);
            ADD_FAILURE() << "opened with " << library.allRecords().size() << " records";
        } catch (const CodeLibraryError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("已损坏"))) << e.what();
            EXPECT_TRUE(e.message().contains(cut.mentioned)) << e.what();
        }
        // The lower-level editor must also refuse to insert into the cut file; the seven values
        // follow the column order.
        EXPECT_THROW(jet::TableEditor(u8(file), "DATA").insert({"New", "9600", "无", "00", "01", "02", "03"}),
                     jet::CorruptFileError);
        // Byte equality shows that neither the library nor the editor wrote to the damaged file.
        EXPECT_TRUE(fileBytes(file) == whole.left(cut.size)) << "the damaged file was written";
    }
}

// Anything but a regular file (after symlinks) is refused at once: a named
// pipe would otherwise keep every reader waiting for a writer.
TEST(CodeLibraryErrors, OnlyARegularFileIsALibrary) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.mdb");
    // Covers a FIFO, a symlink to it, a symlink to a character device, a bound Unix socket and the
    // directory itself.
    ASSERT_EQ(::mkfifo(u8(fifo).c_str(), 0600), 0);
    const QString linkToFifo = dir.filePath("link.mdb");
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString device = dir.filePath("device.mdb");
    ASSERT_TRUE(QFile::link("/dev/null", device));
    const QString socketFile = dir.filePath("socket.mdb");
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path plus its terminating NUL, hence a strict less-than.
    ASSERT_LT(u8(socketFile).size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, u8(socketFile).c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        QString file;
        QString reason;
    } cases[] = {
        {fifo, QStringLiteral("命名管道")},
        {linkToFifo, QStringLiteral("命名管道")},
        {device, QStringLiteral("设备")},
        {socketFile, QStringLiteral("套接字")},
        {dir.path(), QStringLiteral("文件夹")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(u8(c.file));
        // Set by the opening thread and polled here, so it is atomic; message is read only after
        // join, which orders it after the thread's write.
        std::atomic<bool> done = false;
        QString message;
        // The open runs on its own thread so that a blocking open of the FIFO cannot stall the
        // loop that unblocks it.
        std::thread open([&] {
            try {
                CodeLibrary library(c.file);
            } catch (const CodeLibraryError& e) {
                message = e.message();
            }
            done = true;
        });
        // A reader stuck waiting for a writer gets one, so a regression fails
        // below instead of hanging the test.
        while (!done) {
            // A non-blocking write-open of a FIFO fails with ENXIO until some reader has it open;
            // once it succeeds, the stuck reader gets its writer, and closing at once lets it go
            // on.
            const int fd = ::open(u8(fifo).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            std::this_thread::yield();
        }
        open.join();
        EXPECT_TRUE(message.contains(c.reason)) << u8(message);
        // The table editor refuses the same paths, with FileAccessError.
        EXPECT_THROW(jet::TableEditor(u8(c.file), "DATA"), jet::FileAccessError);
    }
    ::close(listening);
}

// A library whose cells are NULL (written by another program) still lists.
TEST(CodeLibraryErrors, NullCellsReadAsEmptyText) {
    QTemporaryDir dir;
    jet::NewTable t;
    t.name = "DATA";
    for (const QString& c : codedb::codeColumnNames()) t.columns.push_back({u8(c), false, 255});
    // Baud, parity and VIDEO are NULL, POWER ON is an empty string, and the other fields have
    // values.
    const jet::Bytes bytes = jet::buildDatabase(t, {{"M1", std::nullopt, std::nullopt, "0A", std::nullopt, "", "0B"}});
    const QString file = dir.filePath("nulls.mdb");
    writeBytes(file, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    const std::vector<ProjectorRecord> all = CodeLibrary(file).allRecords();
    ASSERT_EQ(all.size(), 1u);
    // NULL and empty text both read back as "".
    EXPECT_EQ(all[0].fields(), QStringList({"M1", "", "", "0A", "", "", "0B"}));
}

TEST(CodeLibraryErrors, InvalidRecordsAreRefusedAndTheFileIsUnchanged) {
    QTemporaryDir dir;
    ProjectorRecord odd = rec("Odd VGA", "ABC");
    // The message validateRecord gives for a three-digit VGA; it is dereferenced because the
    // record is known to be invalid.
    const QString expectedMessage = *codedb::validateRecord(odd);

    const QString fresh = dir.filePath("fresh.mdb");
    try {
        // One bad record among good ones fails the whole create with that exact message, and no
        // file is left behind.
        CodeLibrary::create(fresh, jet::Version::Jet4, {rec("Good"), odd});
        ADD_FAILURE() << "create accepted an invalid record";
    } catch (const CodeLibraryError& e) {
        EXPECT_EQ(e.message(), expectedMessage);
    }
    EXPECT_FALSE(QFile::exists(fresh));

    for (jet::Version version : {jet::Version::Jet4, jet::Version::Jet3}) {
        const QString file = dir.filePath(version == jet::Version::Jet4 ? "j4.mdb" : "j3.mdb");
        CodeLibrary::create(file, version, {rec("Stored")});
        const QByteArray bytes = fileBytes(file);
        // The valid record before the bad one must not be written either.
        EXPECT_THROW(CodeLibrary(file).append({rec("Valid First"), odd}), CodeLibraryError);
        // An empty model is refused as well; both refusals leave the file byte-for-byte as it was.
        EXPECT_THROW(CodeLibrary(file).append({rec("")}), CodeLibraryError);
        EXPECT_EQ(fileBytes(file), bytes);
        // Creating over an existing library is refused too.
        EXPECT_THROW(CodeLibrary::create(file, version, {rec("Other")}), CodeLibraryError);
        // Creating over an existing library is refused even with no records.
        EXPECT_THROW(CodeLibrary::create(file, version), CodeLibraryError);
        EXPECT_EQ(fileBytes(file), bytes);
        EXPECT_EQ(modelsOf(CodeLibrary(file).allRecords()), QStringList{"Stored"});
    }
}

// ---- validation -----------------------------------------------------------

TEST(RecordValidation, FirstBrokenRuleInOrder) {
    const QString hexMessage =
        QStringLiteral("请确保VIDEO/VGA/POWER ON/POWER OFF中都是16进制数，否则请点击ASCII码转16进制按钮！");
    // message is what validateRecord returns; strictNames is set only where validateRecordStrict
    // alone rejects, and names the value its message must quote.
    struct Case {
        const char* what;
        std::function<void(ProjectorRecord&)> change;
        std::optional<QString> message;  // validateRecord
        QString strictNames;             // validateRecordStrict alone fails, naming this value
    };
    const QString lengthVga = QStringLiteral("VGA输入不正确，请检查VGA位数！");
    // The cases follow the rule order: model, baud, parity, then emptiness and even length for
    // VGA, VIDEO, POWER ON and POWER OFF, and only then hex digits.
    const Case cases[] = {
        {"valid", [](ProjectorRecord&) {}, std::nullopt, {}},
        {"lower-case hex", [](ProjectorRecord& r) { r.vga = "abcdef"; }, std::nullopt, {}},
        {"empty model before everything",
         [](ProjectorRecord& r) { r.model.clear(); r.baud.clear(); r.vga = "1"; },
         QStringLiteral("投影机型号不能为空，请输入！"), {}},
        {"empty baud", [](ProjectorRecord& r) { r.baud.clear(); r.parity.clear(); }, QStringLiteral("波特率不能为空，请选择！"), {}},
        {"empty parity", [](ProjectorRecord& r) { r.parity.clear(); r.vga.clear(); }, QStringLiteral("校验类型不能为空，请选择！"), {}},
        {"empty VGA", [](ProjectorRecord& r) { r.vga.clear(); }, QStringLiteral("VGA不能为空，请输入偶数位数据！"), {}},
        {"odd VGA", [](ProjectorRecord& r) { r.vga = "ABC"; }, lengthVga, {}},
        {"empty VIDEO", [](ProjectorRecord& r) { r.video.clear(); }, QStringLiteral("VIDEO不能为空，请输入偶数位数据！"), {}},
        {"odd POWER ON", [](ProjectorRecord& r) { r.powerOn = "1"; }, QStringLiteral("POWER ON输入不正确，请检查POWER ON位数！"), {}},
        {"empty POWER OFF", [](ProjectorRecord& r) { r.powerOff.clear(); }, QStringLiteral("POWER OFF不能为空，请输入偶数位数据！"), {}},
        {"lengths of all four before hex",
         [](ProjectorRecord& r) { r.vga = "ZZ"; r.powerOff = "123"; },
         QStringLiteral("POWER OFF输入不正确，请检查POWER OFF位数！"), {}},
        {"non-hex", [](ProjectorRecord& r) { r.video = "0G"; }, hexMessage, {}},
        {"space is not hex", [](ProjectorRecord& r) { r.powerOn = "0A 0B "; }, hexMessage, {}},
        // A Han character is two bytes in code page 936: even, but not hex.
        {"Han counts two", [](ProjectorRecord& r) { r.vga = QStringLiteral("中"); }, hexMessage, {}},
        {"Han plus one is odd", [](ProjectorRecord& r) { r.vga = QStringLiteral("中A"); }, lengthVga, {}},
        {"full-width digits are not hex", [](ProjectorRecord& r) { r.vga = QStringLiteral("０Ａ"); }, hexMessage, {}},
        {"baud outside the list", [](ProjectorRecord& r) { r.baud = "1200"; }, std::nullopt, "1200"},
        {"parity outside the list", [](ProjectorRecord& r) { r.parity = "N"; }, std::nullopt, QStringLiteral("“N”")},
    };
    for (const Case& c : cases) {
        // The baseline record, with parity set to the second Han value, is valid for both
        // validators.
        ProjectorRecord r = rec("NEC VT695", "0A0B", "9600", QStringLiteral("偶"));
        c.change(r);
        EXPECT_EQ(codedb::validateRecord(r), c.message) << c.what;
        const std::optional<QString> strict = codedb::validateRecordStrict(r);
        // Whenever validateRecord fails, the strict check fails with the same message; otherwise
        // strict either names the listed value or also passes.
        if (c.message) {
            EXPECT_EQ(strict, c.message) << c.what;
        } else if (!c.strictNames.isEmpty()) {
            ASSERT_TRUE(strict.has_value()) << c.what;
            EXPECT_TRUE(strict->contains(c.strictNames)) << c.what << ": " << u8(*strict);
        } else {
            EXPECT_EQ(strict, std::nullopt) << c.what;
        }
    }
    // Every listed baud combined with every listed parity passes the strict check.
    for (const QString& baud : codedb::baudRates())
        for (const QString& parity : codedb::parities())
            EXPECT_EQ(codedb::validateRecordStrict(rec("M", "00", baud, parity)), std::nullopt) << u8(baud + parity);
}

// ---- what independent readers see -----------------------------------------

TEST_P(LibraryFile, ReadersSeeTheStoredTextExactly) {
    // 4096 characters with "9c" at positions 1 and 2: still even in length and hex, in mixed case.
    const QString longCommand = QString(4096, 'A').replace(1, 2, "9c");
    // Covers curly quotes inside a Han model, ASCII quote and percent characters, an underscore, a
    // 255-character model and a 120-character Han model.
    std::vector<ProjectorRecord> records = {
        rec(QStringLiteral("爱普生 EB-X04"), "0A0B", "115200", QStringLiteral("奇")),
        rec(QStringLiteral("夏普“PG”型"), "0C0D", "4800", QStringLiteral("偶")),
        rec("O'Neil \"Q\" 50%", "1122", "19200"),
        rec("100%_Bright", "3344"),
        rec("Long Command", longCommand),
        rec(QString(255, 'M')),
        rec(QString(120, QChar(0x660E))),  // 明 x120: 240 bytes in code page 936
    };
    // A 4096-character POWER OFF that ends in FF.
    records[4].powerOff = QString(4094, '0') + "FF";
    // 508 lower-case hex digits.
    records[6].powerOn = QString(508, 'e');
    const QString file = created(records);
    expectOraclesSee(file, GetParam(), records);

    // A library with no rows must read as empty, both for CodeLibrary and for the readers.
    const QString empty = created({}, "empty.mdb");
    EXPECT_TRUE(CodeLibrary(empty).allRecords().empty());
    expectOraclesSee(empty, GetParam(), {});
}

}  // namespace

// Another program holding the file (its own open file, as flock sees it):
// reads and changes wait a bounded time, then refuse with a message that
// says so, and the file stays as it was; a lock let go in time is waited for.
TEST(CodeLibrary, AnotherProgramsLockIsWaitedForOnlyAsLongAsAsked) {
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    CodeLibrary::create(path, jet::Version::Jet4, {rec("Held")});
    // This library is opened before the lock is taken; the 200 bounds how long its calls wait for
    // another program's lock.
    CodeLibrary library(path, 200);
    const QByteArray before = fileBytes(path);

    // A separate open gives its own open file description, and flock locks belong to descriptions,
    // so this lock conflicts with the library's even though both are in the same process.
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDWR);
    ASSERT_GE(holder, 0);
    // No one else holds the file yet, so this blocking lock is granted at once.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::vector<std::pair<const char*, std::function<void()>>> attempts = {
        {"open", [&] { CodeLibrary(path, 200); }},
        {"read", [&] { library.allRecords(); }},
        {"add", [&] { library.add(rec("New")); }},
        {"remove", [&] { library.remove(library.findByModel("Held").front()); }},
    };
    for (const auto& [what, attempt] : attempts) {
        SCOPED_TRACE(what);
        try {
            attempt();
            ADD_FAILURE() << "went ahead while another program held the file";
        } catch (const CodeLibraryError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("正被另一个程序使用"))) << e.message().toStdString();
        }
    }
    // None of the refused attempts changed a byte of the file.
    EXPECT_EQ(fileBytes(path), before);

    // Let go within the wait: the change goes ahead.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(holder);
    });
    // Construction may wait for the lock; add and allRecords then proceed once it is free.
    CodeLibrary patient(path, 5000);
    patient.add(rec("Waited"));
    release.join();
    // Both models are listed in model order, showing the add went through after the wait.
    EXPECT_EQ(modelsOf(patient.allRecords()), (QStringList{"Held", "Waited"}));
}
