#pragma once
// A changeable copy of one table: a new file holding that table with every
// column, row and value (AutoNumbers included, the counter above them) and
// those of its indexes the engine keeps in step. What the copy leaves out
// (indexes the engine cannot keep, relationships, the other tables) is
// listed for the user.
#include <string>
#include <vector>

#include "FileLock.h"

namespace jet {

struct ChangeableCopy {
    size_t rows = 0;
    std::vector<std::string> keptIndexes;
    std::vector<std::string> leftOut;  // one line each
};

// Reads `table` of `source` (never writing to it) and writes the copy to
// `target` whole or not at all; refuses an existing `target`. Throws
// JetError with the reason.
ChangeableCopy writeChangeableCopy(const std::string& source, const std::string& table, const std::string& target,
                                   int lockWaitMs = kDefaultLockWaitMs);

}  // namespace jet
