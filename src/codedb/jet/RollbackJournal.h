#pragma once
// A rollback journal beside the database file ("FILE-journal"): before a
// change overwrites several pages that must change together, their old
// bytes and the old file length are made durable there; the journal is
// emptied once the new pages are (the empty file stays, so later changes
// need no folder sync). A journal with content found on opening means a
// writer stopped in between, and its pages are written back first.
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace jet {

std::string journalPath(const std::string& databasePath);
// Whether a journal with content is there.
bool journalExists(const std::string& databasePath);

// Writes the old content of `pages` (taken from `old`, the file as it is on
// disk) and its length, durably. Throws FileAccessError (nothing written to
// the database) when it cannot.
void writeJournal(const std::string& databasePath, const Bytes& old, size_t pageSize, const std::vector<uint32_t>& pages);
// Empties the journal durably: from then on the new pages stand.
void clearJournal(const std::string& databasePath);

// With the database open as `fd` under an exclusive lock: puts back what a
// complete journal holds and cuts the file to its old length, then removes
// the journal. An incomplete journal (the writer stopped while writing it,
// before any page of the database changed) is only removed. Returns whether
// pages were put back. Throws FileAccessError when it cannot.
bool rollBack(int fd, const std::string& databasePath);

}  // namespace jet
