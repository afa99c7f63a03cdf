#pragma once
// Changes to one table of a file on disk, each a transaction of its own:
// under an exclusive lock, on the file as it is now, made durable before
// the call returns, and ordered so that a crash at any instant leaves the
// rows as they were or as they are meant to be.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "DatabaseFile.h"
#include "NewTable.h"

namespace jet {

// A row that had to move to another place while another row changed.
struct MovedRow {
    RowLocation from;
    RowLocation to;
};

class TableEditor {
public:
    // Locks the file (waiting at most `lockWaitMs` for another program) and
    // reads the table. Refuses tables with indexes, a table whose map lists
    // a page that is not its data page (CorruptFileError), and one whose
    // definition counts more rows than its pages hold (MissingRowsError).
    TableEditor(const std::string& path, const std::string& tableName, int lockWaitMs = kDefaultLockWaitMs);

    const TableDef& definition() const { return def_; }

    // The row at `at` as text, or nothing when no live row is there.
    std::optional<RowValues> read(const RowLocation& at) const;
    // Every live row.
    std::vector<std::pair<RowLocation, RowValues>> rows() const;

    RowLocation insert(const NewRow& values);
    // All or none, in one switch; returns where each row went.
    std::vector<RowLocation> insertMany(const std::vector<NewRow>& rows);
    // Replaces the row at `at`; returns its place afterwards (the same place
    // unless the page had no room, when the page's rows move: see `moved`).
    RowLocation update(const RowLocation& at, const NewRow& values, std::vector<MovedRow>* moved = nullptr);
    // Removes the row at `at`. A moved row whose data is on another page
    // takes both pages to copies (see `moved`), so it leaves in one switch.
    void remove(const RowLocation& at, std::vector<MovedRow>* moved = nullptr);

private:
    void reload();
    void requireLive(const RowLocation& at) const;
    std::vector<uint32_t> ownedMapPages();
    uint32_t liveRowCount() const;
    void adjustRowCount();
    enum class CountOrder { Last, First };
    void commitAndFree(const std::vector<uint32_t>& switchPages, const std::vector<uint32_t>& freedPages,
                       CountOrder countOrder = CountOrder::Last);
    std::vector<uint32_t> ownedDataPages() const;

    DatabaseFile file_;
    uint32_t tablePage_;
    std::string tableName_;
    TableDef def_;
};

}  // namespace jet
