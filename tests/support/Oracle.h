#pragma once
// Independent readers (mdbtools, mdb-reader through tests/oracle/dump-rows.mjs)
// and our engine, all reduced to the same canonical lines so tests can compare
// them with a plain ==.
//
// A canonical line is one row: the chosen columns' values in the given order,
// tab-separated, each escaped (\\ \t \n \r) with null as \N. Row lists are
// sorted by bytes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

enum class Oracle { Mdbtools, MdbReader };

const char* oracleName(Oracle which);  // "mdbtools" / "mdb-reader", as dump-rows.mjs names them

struct CommandResult {
    int exitCode = -1;  // 128 + signal when killed, 127 when it could not be started
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH) with argv, without a shell. `extraEnv`
// entries ("NAME=value") are added to or override the inherited environment;
// `input` is written to its standard input, which is then closed.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
                         const std::string& input = {});

// Whether the program is an executable file somewhere in PATH.
bool onPath(const std::string& program);

// mdb-json, mdb-tables and mdb-export are installed.
bool mdbtoolsAvailable();
// node is installed and tests/oracle has mdb-reader in node_modules.
bool mdbReaderAvailable();
bool oracleAvailable(Oracle which);

// Whether the environment says CI=true (or CI=1).
bool underCi();

// A check that needs an oracle or a fixture must never pass unseen without
// it. These say whether it is there; when it is not, the running test is
// marked skipped with the reason (its other checks still run), or failed
// when underCi(). Each reason is reported once per test.
bool requireOracle(Oracle which);
bool requireFixture(const std::filesystem::path& file);
void reportMissing(const std::string& reason);

// Canonical rows of `table` as the oracle reads them. Throws std::runtime_error
// with the oracle's message when it fails (unknown table or column, unreadable
// file). Jet3 charset for mdbtools comes from the caller's MDB_JET3_CHARSET.
std::vector<std::string> oracleRows(Oracle which, const std::string& file, const std::string& table,
                                    const std::vector<std::string>& columns);
// Table names, sorted; user tables only unless `includeSystem`.
std::vector<std::string> oracleTables(Oracle which, const std::string& file, bool includeSystem = false);

// The same canonical rows read by jet::Database. Throws jet::JetError from the
// engine, std::runtime_error for a column the table does not have.
std::vector<std::string> engineRows(const std::string& file, const std::string& table,
                                    const std::vector<std::string>& columns);
// Table names by jet::Database, sorted.
std::vector<std::string> engineTables(const std::string& file, bool includeSystem = false);

// One value / one row in canonical form.
std::string canonicalValue(const std::optional<std::string>& value);
std::string canonicalLine(const std::vector<std::optional<std::string>>& values);

// mdbtools passes values around as C strings, so a stored NUL (Access keeps
// one at the end of some system names) ends the value for it. Cuts every field
// of canonical rows at its first NUL, then re-sorts, to compare with mdbtools.
std::vector<std::string> cutAtNul(std::vector<std::string> rows);

// Splits output into lines (no trailing empty line).
std::vector<std::string> splitLines(const std::string& text);

// Root of the source tree (CODEWRITER_SOURCE_DIR).
std::string sourceDir();

}  // namespace testsupport
