#pragma once
// The index oracle: a third reader that walks indexes and writes libraries
// the way Access shapes them (run.sh in CODEWRITER_INDEX_ORACLE_DIR).
#include <string>
#include <vector>

#include "support/Oracle.h"

namespace testsupport {

// Java and the oracle's libraries are there.
bool indexOracleAvailable();
// Says so for the running test: skipped with the reason, or failed under CI.
bool requireIndexOracle();

// Writes a library whose table DATA has the seven text columns, in the
// variant's shape (plain, pk, autono, modelidx, modelunique, pk+modelidx),
// with `rows` (seven fields each) or `generate` generated rows. Throws
// std::runtime_error with the oracle's output when it fails.
void indexOracleMake(const std::string& out, const std::string& variant, const std::vector<std::vector<std::string>>& rows,
                     int generate = 0, const std::string& format = "V2000");
// Holds every index of `table` against its rows; exit code 0 and "ok" when
// all hold, else the FAULT lines.
CommandResult indexOracleCheck(const std::string& file, const std::string& table = "DATA");
// DATA's rows as the oracle reads them, header line first, ID included.
std::vector<std::string> indexOracleDump(const std::string& file, const std::string& table = "DATA");

}  // namespace testsupport
