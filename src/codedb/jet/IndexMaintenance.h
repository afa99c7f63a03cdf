#pragma once
// Keeps a table's indexes in step with its rows after a change made in
// memory: the rows of every data page that differs from `before` are
// compared, their old entries leave each index and their new ones enter
// it, and the distinct-key counts, the indexes' page maps and the file's
// free pages follow. Throws UniqueKeyError (nothing written to disk yet)
// when a unique index would hold a key twice, NullKeyError when a primary
// key or an index that requires values would hold a null.
#include "MutableFile.h"
#include "PageFile.h"
#include "TableDef.h"

namespace jet {

class UniqueKeyError : public JetError {
public:
    using JetError::JetError;
};

class NullKeyError : public JetError {
public:
    using JetError::JetError;
};

void updateIndexes(MutableFile& file, const PageFile& before, const TableDef& def);

}  // namespace jet
