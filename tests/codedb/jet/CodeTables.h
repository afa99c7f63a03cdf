#pragma once
// The code table the jet tests create and change: DATA with its Chinese
// column names, the ASCII-named variant, and small helpers around rows.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "codedb/jet/NewTable.h"
#include "codedb/jet/TableDef.h"
#include "support/Oracle.h"

namespace codetables {

inline const jet::NewTable kTable{"DATA",
                                  {{"投影机型号", false, 255},
                                   {"波特率", false, 50},
                                   {"校验", false, 50},
                                   {"VGA", true},
                                   {"VIDEO", true},
                                   {"POWER ON", true},
                                   {"POWER OFF", true}}};

// mdb-reader decodes Jet3 names as Windows-1252: Jet3 files it checks get
// ASCII column names (Chinese Jet3 names are checked through mdbtools).
inline const jet::NewTable kAsciiTable{"DATA",
                                       {{"model", false, 255},
                                        {"baud", false, 50},
                                        {"parity", false, 50},
                                        {"VGA", true},
                                        {"VIDEO", true},
                                        {"POWER ON", true},
                                        {"POWER OFF", true}}};

inline std::vector<std::string> columnNames(const jet::NewTable& t) {
    std::vector<std::string> names;
    for (const jet::NewColumn& c : t.columns) names.push_back(c.name);
    return names;
}

inline std::vector<std::string> columnNames(const jet::TableDef& def) {
    std::vector<std::string> names;
    for (const jet::Column& c : def.columns) names.push_back(c.name);
    return names;
}

// Where column `name` is among a table's column `names`.
inline size_t columnIndex(const std::vector<std::string>& names, const std::string& name) {
    return size_t(std::find(names.begin(), names.end(), name) - names.begin());
}

// A row of a table with column `names`: the named values, null elsewhere.
inline jet::NewRow rowOf(const std::vector<std::string>& names, const std::map<std::string, std::string>& values) {
    jet::NewRow r(names.size());
    for (const auto& [name, value] : values) r.at(columnIndex(names, name)) = value;
    return r;
}

// The rows as sorted canonical lines, the form the readers are compared in.
inline std::vector<std::string> sortedLines(const std::vector<jet::NewRow>& rows) {
    std::vector<std::string> lines;
    for (const jet::NewRow& r : rows) lines.push_back(testsupport::canonicalLine(r));
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline std::string repeat(const std::string& s, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += s;
    return out;
}

}  // namespace codetables
