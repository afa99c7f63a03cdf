// Feeds arbitrary bytes to the Jet reader the way the code library reads a
// file. A JetError is the expected answer to damaged input; anything else
// (another exception, a crash, a hang, a leak, a huge allocation) is a bug.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "codedb/jet/Database.h"
#include "codedb/jet/FieldText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const jet::Database db = jet::Database::fromBytes(jet::Bytes(data, data + size));
        // A catalog may name one definition many times; reading it again
        // finds nothing new and only makes slow inputs look like hangs.
        std::set<uint32_t> done;
        for (const jet::TableEntry& t : db.tables(true)) {
            if (!done.insert(t.page).second) continue;
            try {
                const jet::TableDef def = jet::readTableDef(db.file(), t.page);
                size_t chars = 0;
                db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& row) {
                    for (const auto& v : row)
                        if (v) chars += v->size();
                });
                // The code library's own path: raw rows, Text and Memo as UTF-16.
                std::u16string utf16;
                db.forEachRawRow(def, [&](const jet::RowLocation&, const std::vector<jet::RawField>& fields) {
                    for (size_t i = 0; i < fields.size(); ++i)
                        if (jet::fieldUtf16(db.file(), def.columns[i], fields[i], utf16)) chars += utf16.size();
                });
                (void)chars;
            } catch (const jet::JetError&) {
                // One damaged table must not hide the others.
            }
        }
    } catch (const jet::JetError&) {
    }
    return 0;
}
