// The helpers other tests stand on: a wrong exit code, a lost byte or a
// deadlock on a full pipe here would show up as false results elsewhere.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/Oracle.h"

namespace fs = std::filesystem;
using namespace testsupport;

TEST(RunCommand, ReportsExitStatusAndKeepsStreamsApart) {
    struct Case {
        std::vector<std::string> argv;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {{"sh", "-c", "printf out; printf err >&2; exit 3"}, 3, "out", "err"},
        {{"sh", "-c", "kill -TERM $$"}, 128 + 15, "", ""},
        {{"printf", "%s|", "a b", "'q\"", "$HOME"}, 0, "a b|'q\"|$HOME|", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        const CommandResult r = runCommand(c.argv);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    const CommandResult missing = runCommand({"codewriter-no-such-program"});
    EXPECT_EQ(missing.exitCode, 127);
    EXPECT_NE(missing.err, "");
}

TEST(RunCommand, MovesMoreThanAPipeHoldsBothWays) {
    std::string input(3 << 20, '\0');
    for (size_t i = 0; i < input.size(); ++i) input[i] = char(i * 7 + i / 4096);
    // tee echoes to stdout and stderr while we are still writing.
    const CommandResult r = runCommand({"sh", "-c", "tee /dev/stderr"}, {}, input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == input) << r.out.size() << " bytes out";
    EXPECT_TRUE(r.err == input) << r.err.size() << " bytes err";

    // A child that never reads its input must not take the test down.
    EXPECT_EQ(runCommand({"true"}, {}, input).exitCode, 0);
}

TEST(RunCommand, ExtraEnvironmentAddsAndOverrides) {
    const CommandResult r =
        runCommand({"sh", "-c", "printf '%s,%s' \"$CODEWRITER_T\" \"$HOME\""}, {"CODEWRITER_T=1", "HOME=/nowhere"});
    EXPECT_EQ(r.out, "1,/nowhere");
}

TEST(Canonical, EscapesSeparatorsAndMarksNull) {
    EXPECT_EQ(canonicalLine({"a\tb\\c\nd\re", std::nullopt, "", "\\N"}), "a\\tb\\\\c\\nd\\re\t\\N\t\t\\\\N");
    EXPECT_EQ(cutAtNul({std::string("b\0x\tc", 5), std::string("a\0", 2)}), (std::vector<std::string>{"a", "b\tc"}));
    EXPECT_EQ(splitLines("\nx\n\n"), (std::vector<std::string>{"", "x", ""}));
}

// dump-rows.mjs must agree with our own canonical form, and a file name
// that a shell would split or expand must reach the readers intact.
TEST(OracleScript, AgreesWithEngineOnAnAwkwardFileName) {
    const fs::path fixture = fs::path(CODEWRITER_FIXTURES_DIR) / "testUnicodeCompV2003.mdb";
    if (!requireFixture(fixture)) return;
    const fs::path dir = fs::path(testing::TempDir()) / ("oracle-name-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / "a b'$(x)\".mdb";
    fs::copy_file(fixture, copy, fs::copy_options::overwrite_existing);
    const std::vector<std::string> ours = engineRows(copy.string(), "Table", {"ID", "Unicode"});
    EXPECT_EQ(ours.size(), 8u);
    for (Oracle which : {Oracle::Mdbtools, Oracle::MdbReader}) {
        SCOPED_TRACE(oracleName(which));
        if (!requireOracle(which)) continue;
        EXPECT_EQ(oracleTables(which, copy.string()), std::vector<std::string>{"Table"});
        // ID is a plain integer, which both readers print as digits.
        EXPECT_EQ(oracleRows(which, copy.string(), "Table", {"ID", "Unicode"}), ours);
        EXPECT_THROW(oracleRows(which, copy.string(), "Table", {"NoSuchColumn"}), std::runtime_error);
    }
    fs::remove_all(dir);
}

// Under CI a missing fixture is a failure, not a quiet skip; reported once.
TEST(RequireFixture, MissingFileFailsUnderCi) {
    const char* before = std::getenv("CI");
    const std::string saved = before ? before : "";
    ::setenv("CI", "true", 1);
    EXPECT_NONFATAL_FAILURE(
        {
            EXPECT_FALSE(requireFixture("/nonexistent/fixture.mdb"));
            EXPECT_FALSE(requireFixture("/nonexistent/fixture.mdb"));
        },
        "fixture /nonexistent/fixture.mdb is missing");
    if (before) ::setenv("CI", saved.c_str(), 1);
    else ::unsetenv("CI");
    EXPECT_TRUE(requireFixture(fs::path(CODEWRITER_SOURCE_DIR) / "CMakeLists.txt"));
}
