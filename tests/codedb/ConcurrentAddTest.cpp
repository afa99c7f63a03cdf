// Two processes adding records to one library at the same time: the file
// lock serialises them, so every record of both lands exactly once.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>
#include <string>

#include "codedb/CodeLibrary.h"
#include "codedb/jet/JetFormat.h"
#include "support/Oracle.h"

using namespace testsupport;

namespace {

TEST(ConcurrentAdd, TwoProcessesAddFiveHundredEachAndAllThousandLand) {
    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    // The file is created empty with the DATA table, so the two add processes start from zero
    // records and the expected count below is exactly what they add.
    codedb::CodeLibrary::create(file, jet::Version::Jet4);
    const std::string path = file.toStdString();

    // Runs the CODEDB_ADD_LOOP helper with the file, a tag and a count of 500, and waits for it to
    // finish; path is captured by reference and outlives both futures.
    auto run = [&](const std::string& tag) { return runCommand({CODEDB_ADD_LOOP, path, tag, "500"}); };
    // std::launch::async starts each run on its own thread at once, so the two child processes
    // really overlap instead of one being deferred until get().
    auto first = std::async(std::launch::async, run, "A");
    auto second = std::async(std::launch::async, run, "B");
    // Both futures must finish before any assertion, so a failing first process does not leave the
    // second still writing the file.
    const CommandResult a = first.get(), b = second.get();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;

    std::vector<std::string> expected;
    for (const char* tag : {"A", "B"})
        for (int i = 0; i < 500; ++i) expected.push_back(std::string(tag) + "-" + std::to_string(i) + " 投影机");
    // Sorted so the lists compare regardless of the order the two processes interleaved; the
    // library's models are sorted the same way below.
    std::sort(expected.begin(), expected.end());

    // Only the first column of the library's column names is read, which holds the model text
    // built above.
    const std::vector<std::string> column = {codedb::codeColumnNames()[0].toStdString()};
    EXPECT_EQ(engineRows(path, "DATA", column), expected);
    std::vector<std::string> models;
    for (const codedb::ProjectorRecord& r : codedb::CodeLibrary(file).allRecords()) models.push_back(r.model.toStdString());
    std::sort(models.begin(), models.end());
    EXPECT_EQ(models, expected);
    if (requireOracle(Oracle::Mdbtools)) {
        EXPECT_EQ(oracleRows(Oracle::Mdbtools, path, "DATA", column), expected);
        // mdb-count prints the row count of DATA: 500 from A plus 500 from B gives 1000, so no
        // duplicate or lost row hides behind the sorted comparison.
        EXPECT_EQ(runCommand({"mdb-count", path, "DATA"}).out, "1000\n");
    }
    if (requireOracle(Oracle::MdbReader)) {
        EXPECT_EQ(oracleRows(Oracle::MdbReader, path, "DATA", column), expected);
    }
}

// Both processes add the same new models at once: the duplicate rule is
// checked under the write lock, so each model lands once and exactly one of
// the two adds of it succeeds.
TEST(ConcurrentAdd, TheSameNewModelFromTwoProcessesLandsOnce) {
    QTemporaryDir dir;
    const QString file = dir.filePath("data.mdb");
    codedb::CodeLibrary::create(file, jet::Version::Jet4);
    const std::string path = file.toStdString();

    // Both processes use the same tag, so both try the same 300 models; --count-refused makes each
    // print how many of its adds were refused.
    auto run = [&] { return runCommand({CODEDB_ADD_LOOP, path, "Same", "300", "--count-refused"}); };
    auto first = std::async(std::launch::async, run);
    auto second = std::async(std::launch::async, run);
    const CommandResult a = first.get(), b = second.get();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    // Each of the 300 models is tried twice and exactly one try must be refused, so the refusals
    // add up to 300, for example 140 + 160.
    EXPECT_EQ(std::stoi(a.out) + std::stoi(b.out), 300) << a.out << " + " << b.out;

    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) expected.push_back("Same-" + std::to_string(i) + " 投影机");
    std::sort(expected.begin(), expected.end());
    const std::vector<std::string> column = {codedb::codeColumnNames()[0].toStdString()};
    EXPECT_EQ(engineRows(path, "DATA", column), expected);
    if (mdbtoolsAvailable()) {
        EXPECT_EQ(oracleRows(Oracle::Mdbtools, path, "DATA", column), expected);
    }
    if (mdbReaderAvailable()) {
        EXPECT_EQ(oracleRows(Oracle::MdbReader, path, "DATA", column), expected);
    }
}

}  // namespace
