#pragma once
// Running codewriter-db as a process, alone or under a shell for redirections
// and limits, and reading what it left behind.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "codedb/ProjectorRecord.h"
#include "support/Oracle.h"

namespace tooltest {

using testsupport::CommandResult;

inline CommandResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), CODEWRITER_DB_TOOL);
    return testsupport::runCommand(args);
}

// Runs `script` under bash with "$0" the tool and "$1"... the arguments,
// e.g. `"$0" list "$1" > /dev/full`.
inline CommandResult toolInShell(const std::string& script, std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"bash", "-c", script, CODEWRITER_DB_TOOL});
    return testsupport::runCommand(args);
}

// `head` followed by the record's seven texts, as the tool's add and update take them.
inline std::vector<std::string> withRecordArgs(std::vector<std::string> head, const codedb::ProjectorRecord& r) {
    for (const QString& f : r.fields()) head.push_back(f.toStdString());
    return head;
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string describe(const CommandResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout: " + r.out + "\nstderr: " + r.err;
}

// Two English words in a row: a system or parser message that was passed on
// untranslated ("No such file", "Unknown option").
inline bool hasEnglishPhrase(const std::string& text) {
    static const std::regex phrase("[A-Za-z]{2,} [a-z]{2,}");
    return std::regex_search(text, phrase);
}

}  // namespace tooltest
