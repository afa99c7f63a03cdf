// Writes valid files made by our own creator into a folder, as the fuzzer's
// starting corpus: both versions, Text and Memo columns, Chinese, empty and
// null values, memos inline, in one LVAL row and in chains, and tables that
// span several data pages.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "codedb/jet/Database.h"
#include "codedb/jet/DatabaseCreator.h"

namespace {

std::string repeat(const std::string& s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

struct Seed {
    std::string name;
    jet::NewTable table;
    std::vector<jet::NewRow> rows;
};

std::vector<Seed> seeds() {
    const jet::NewTable code{"Code", {{"Name", false, 40}, {"Kind", false, 10}, {"Body", true}}};
    const jet::NewTable twoMemos{"Notes", {{"Title", false, 255}, {"A", true}, {"B", true}}};

    std::vector<Seed> out;
    out.push_back({"small", code,
                   {{"串口初始化", "C", "void init(void) { /* 初始化 */ }"},
                    {"", "", ""},
                    {std::nullopt, std::nullopt, std::nullopt},
                    {"ascii", "asm", "mov a, #1"}}});

    // One memo in a single LVAL row, one needing a chain, one inline.
    out.push_back({"memos", twoMemos,
                   {{"单行", repeat("定时器中断服务程序。", 40), "short"},
                    {"链", repeat("链式备注数据跨越多行。", 400), std::nullopt},
                    {"latin", repeat("abcdefghij", 500), repeat("x", 10)}}});

    // Enough rows for several data pages and several LVAL pages.
    std::vector<jet::NewRow> many;
    for (int i = 0; i < 120; ++i) {
        const std::string n = std::to_string(i);
        many.push_back({"函数" + n, i % 3 ? std::optional<std::string>("C") : std::nullopt,
                        i % 10 == 0 ? repeat("长备注" + n, 200) : "int f" + n + "(void);"});
    }
    out.push_back({"pages", code, many});
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        for (const Seed& s : seeds()) {
            for (jet::Version v : {jet::Version::Jet3, jet::Version::Jet4}) {
                jet::CreateOptions options;
                options.version = v;
                options.creationDate = 45000.5;  // fixed, so the seeds are reproducible
                const jet::Bytes file = jet::buildDatabase(s.table, s.rows, options);
                // A seed the reader rejects would only teach the fuzzer the error paths.
                const jet::Database db = jet::Database::fromBytes(file);
                if (db.readAll(db.tableDef(s.table.name)) != s.rows) {
                    std::fprintf(stderr, "seed %s does not read back\n", s.name.c_str());
                    return 1;
                }
                const std::string path = dir + "/" + s.name + (v == jet::Version::Jet3 ? "-jet3" : "-jet4") + ".mdb";
                std::ofstream out(path, std::ios::binary);
                out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
                if (!out.flush()) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    return 1;
                }
                std::printf("%s: %zu pages\n", path.c_str(), size_t(db.file().pageCount()));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
