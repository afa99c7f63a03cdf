#pragma once
// A rollback journal beside the database file ("FILE-journal"): before a
// change overwrites several pages that must change together, their old
// bytes and the old file length are made durable there; the journal is
// emptied once the new pages are, by zeroing its header in place (the file
// and its blocks stay, so later changes need no folder sync and no
// file-system metadata written). A journal with a header found on opening
// means a writer stopped in between, and its pages are written back first.
#include <cstdint>
#include <string>
#include <vector>

#include "Bytes.h"

namespace jet {

std::string journalPath(const std::string& databasePath);
// Whether a journal holding a change is there.
bool journalExists(const std::string& databasePath);

// Writes the old content of `pages` (taken from `old`, the file as it is on
// disk) and its length, durably, with what tells the change's end apart:
// a checksum of the pages in `now` (the file as it will be) and the
// identity of the database file (`databaseFd`). Throws FileAccessError
// (nothing written to the database) when it cannot.
void writeJournal(const std::string& databasePath, int databaseFd, const Bytes& old, const Bytes& now, size_t pageSize,
                  const std::vector<uint32_t>& pages);
// Empties the journal: from then on the new pages stand. Once the new
// pages are durable the emptying need not be: a journal that comes back
// after a power cut finds its change complete and leaves the file alone.
void clearJournal(const std::string& databasePath, bool durably = true);
// Makes an emptying that was not made durable so, before pages change
// without a journal: an old journal coming back must not undo them.
void settleJournal(const std::string& databasePath);

// With the database open as `fd` under an exclusive lock: puts back what a
// complete journal holds and cuts the file to its old length, then empties
// the journal. An incomplete journal (the writer stopped while writing it,
// before any page of the database changed), one whose change reached every
// page, and one written for another file are only emptied. Returns whether
// pages were put back. Throws FileAccessError when it cannot.
bool rollBack(int fd, const std::string& databasePath);

}  // namespace jet
