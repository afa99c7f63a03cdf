#include <iostream>
#include "jet/Database.h"
int main(int argc, char** argv) {
    try {
        auto db = jet::Database::open(argv[1]);
        if (argc == 2) { for (auto& t : db.tables(true)) std::cout << t.name << " " << t.page << (t.system?" S":"") << "\n"; return 0; }
        auto def = db.tableDef(argv[2]);
        for (auto& c : def.columns) std::cout << c.name << "(" << int(c.type) << ") ";
        std::cout << "\n";
        db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& v) {
            for (auto& x : v) std::cout << (x ? "\"" + *x + "\"" : "NULL") << ",";
            std::cout << "\n";
        });
    } catch (std::exception& e) { std::cerr << e.what() << "\n"; return 1; }
}
