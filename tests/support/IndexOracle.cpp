/*
 * Drives the index oracle's run.sh through runCommand by passing a subcommand (make, check or
 * dump) and its arguments after the script path. Availability needs the script to be readable,
 * java and javac to be on PATH, and the two commons jars to be in /usr/share/java.
 * requireIndexOracle turns a missing piece into a skip, or into a failure under CI, through
 * reportMissing. make and dump throw std::runtime_error with the oracle's stdout and stderr on a
 * nonzero exit, while check returns the raw result for the test to inspect.
 */
#include "IndexOracle.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {
namespace {

std::string runScript() { return std::string(CODEWRITER_INDEX_ORACLE_DIR) + "/run.sh"; }

bool fileExists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

CommandResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{runScript()};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv);
}

}  // namespace

bool indexOracleAvailable() {
    return fileExists(runScript()) && onPath("java") && onPath("javac") &&
           fileExists("/usr/share/java/commons-lang3.jar") && fileExists("/usr/share/java/commons-logging.jar");
}

bool requireIndexOracle() {
    if (indexOracleAvailable()) return true;
    reportMissing("the index oracle (" + runScript() +
                  ", with default-jdk-headless, libcommons-lang3-java and libcommons-logging-java) is missing; "
                  "run scripts/setup.sh");
    return false;
}

void indexOracleMake(const std::string& out, const std::string& variant, const std::vector<std::vector<std::string>>& rows,
                     int generate, const std::string& format) {
    // Arguments reach the script as make, out, format, variant in that order, which is not the
    // order of the parameters here.
    std::vector<std::string> args{"make", out, format, variant};
    std::string tsv;
    // A positive generate wins over rows; with neither, the script is given no row source at all.
    if (generate > 0) {
        args.push_back("--generate");
        args.push_back(std::to_string(generate));
    } else if (!rows.empty()) {
        // Rows go to a temporary tab-separated file beside the output, one line per row.
        tsv = out + ".rows.tsv";
        std::ofstream f(tsv, std::ios::binary);
        for (const auto& r : rows) {
            for (size_t i = 0; i < r.size(); ++i) f << (i ? "\t" : "") << r[i];
            f << "\n";
        }
        args.push_back(tsv);
    }
    const CommandResult r = run(args);
    // The file is removed before the exit code is checked, so a failed make leaves no rows file
    // behind.
    if (!tsv.empty()) std::filesystem::remove(tsv);
    if (r.exitCode != 0) throw std::runtime_error("index oracle make failed: " + r.out + r.err);
}

// This does not throw, because a failing check is itself the result a test looks at.
CommandResult indexOracleCheck(const std::string& file, const std::string& table) {
    return run({"check", file, table});
}

std::vector<std::string> indexOracleDump(const std::string& file, const std::string& table) {
    const CommandResult r = run({"dump", file, table});
    if (r.exitCode != 0) throw std::runtime_error("index oracle dump failed: " + r.out + r.err);
    return splitLines(r.out);
}

}  // namespace testsupport
