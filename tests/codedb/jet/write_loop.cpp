// Changes a table of a file (DATA unless named) in an endless loop, to be
// killed at random instants by WriteCrashTest. Before each change it announces the rows the
// table will hold afterwards (DIR/next); once the change returned it
// confirms them (DIR/confirmed). Both are replaced by rename, so a reader
// never sees half a list.
//
//   jet_write_loop FILE DIR SEED [TABLE]
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "codedb/jet/Database.h"
#include "codedb/jet/TableEditor.h"
#include "support/Oracle.h"

using namespace jet;

namespace {

void publish(const std::string& dir, const std::string& name, const std::vector<std::string>& lines) {
    const std::string temp = dir + "/" + name + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& l : lines) out << l << '\n';
    }
    if (std::rename(temp.c_str(), (dir + "/" + name).c_str()) != 0) std::exit(3);
}

// An "ID" AutoNumber column (Access-shaped libraries) is the engine's to
// fill: rows are compared and made without it.
size_t idColumn = SIZE_MAX;

RowValues withoutId(RowValues v) {
    if (idColumn < v.size()) v.erase(v.begin() + long(idColumn));
    return v;
}

NewRow withId(NewRow v) {
    if (idColumn <= v.size()) v.insert(v.begin() + long(idColumn), std::nullopt);
    return v;
}

std::vector<std::string> linesOf(const std::vector<std::pair<RowLocation, RowValues>>& rows) {
    std::vector<std::string> lines;
    for (const auto& [at, v] : rows) lines.push_back(testsupport::canonicalLine(withoutId(v)));
    std::sort(lines.begin(), lines.end());
    return lines;
}

class RowMaker {
public:
    RowMaker(unsigned seed, bool jet3) : rng_(seed), jet3_(jet3), tag_(std::to_string(seed)) {}

    NewRow make() {
        NewRow r{model(), pick({"9600", "19200", "115200"}), pick({"N", "E", "O"})};
        for (int m = 0; m < 4; ++m) r.push_back(memo());
        return r;
    }

    // Another table: every text column a fresh value that fits it (ASCII,
    // no trailing space), the other columns null.
    NewRow make(const TableDef& def) {
        NewRow r(def.columns.size());
        for (size_t i = 0; i < r.size(); ++i) {
            const Column& c = def.columns[i];
            if (!c.isText()) continue;
            std::string s = model().substr(0, jet3_ ? c.length : c.length / 2u);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            r[i] = s;
        }
        return r;
    }

private:
    std::string pick(std::initializer_list<const char*> options) {
        return *(options.begin() + std::uniform_int_distribution<size_t>(0, options.size() - 1)(rng_));
    }
    size_t upTo(size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng_); }
    std::string model() {
        // Jet3 values stay ASCII: mdb-reader reads Jet3 text as Windows-1252.
        std::string s = "m" + tag_ + "-" + std::to_string(counter_++) + " ";
        const size_t length = upTo(5) == 0 ? 200 : upTo(40);
        for (size_t i = 0; i < length; ++i) s += (!jet3_ && i % 4 == 0) ? "投" : std::string(1, char('a' + i % 26));
        return s;
    }
    std::optional<std::string> memo() {
        // Null, empty, inline, one LVAL row, or a chain.
        static const size_t sizes[] = {0, 20, 60, 1500, 3000, 6000};
        const size_t k = upTo(6);
        if (k == 6) return std::nullopt;
        std::string s;
        for (size_t i = 0; i < sizes[k]; ++i) s += "0123456789ABCDEF"[(i + counter_) % 16];
        return s;
    }

    std::mt19937 rng_;
    bool jet3_;
    std::string tag_;
    unsigned counter_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: jet_write_loop FILE DIR SEED [TABLE]\n");
        return 2;
    }
    const std::string path = argv[1], dir = argv[2], table = argc == 5 ? argv[4] : "DATA";
    const unsigned seed = unsigned(std::strtoul(argv[3], nullptr, 10));
    std::mt19937 rng(seed);
    bool jet3 = Database::open(path).version() == Version::Jet3;
    TableDef def;
    {
        TableEditor probe(path, table);
        def = probe.definition();
        if (table == "DATA") jet3 = probe.definition().column("model") != nullptr;
        const auto& columns = probe.definition().columns;
        for (size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == "ID") idColumn = i;
    }
    RowMaker maker(seed, jet3);
    auto make = [&] { return table == "DATA" ? maker.make() : maker.make(def); };
    for (;;) {
        TableEditor editor(path, table);
        const auto rows = editor.rows();
        std::vector<std::string> next = linesOf(rows);
        const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
        const size_t pickAt = rows.empty() ? 0 : std::uniform_int_distribution<size_t>(0, rows.size() - 1)(rng);
        auto without = [&](const std::string& line) { next.erase(std::find(next.begin(), next.end(), line)); };
        auto lineOf = [](const RowValues& v) { return testsupport::canonicalLine(withoutId(v)); };
        if (rows.size() < 5 || (roll < 3 && rows.size() < 60)) {
            const NewRow r = make();
            next.push_back(testsupport::canonicalLine(r));
            std::sort(next.begin(), next.end());
            publish(dir, "next", next);
            editor.insert(withId(r));
        } else if (roll == 3 && rows.size() < 60) {
            std::vector<NewRow> batch;
            for (int i = 0; i < 3; ++i) batch.push_back(make());
            for (NewRow& r : batch) {
                next.push_back(testsupport::canonicalLine(r));
                r = withId(r);
            }
            std::sort(next.begin(), next.end());
            publish(dir, "next", next);
            editor.insertMany(batch);
        } else if (roll < 8) {
            const NewRow r = make();
            without(lineOf(rows[pickAt].second));
            next.push_back(testsupport::canonicalLine(r));
            std::sort(next.begin(), next.end());
            publish(dir, "next", next);
            editor.update(rows[pickAt].first, withId(r));
        } else {
            without(lineOf(rows[pickAt].second));
            publish(dir, "next", next);
            editor.remove(rows[pickAt].first);
        }
        publish(dir, "confirmed", next);
    }
}
