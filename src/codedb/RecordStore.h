#pragma once
// Where a library's records are kept: table DATA of a Jet file, or a team
// library's table on a server. CodeLibrary keeps the rules both share (the
// model rule, validation, order, search) and hands the keeping to one of
// these, chosen once when the library is opened. Every operation throws
// CodeLibraryError (LibraryErrors.h) in the library's words.
#include <QString>
#include <memory>
#include <vector>

#include "ColumnCapacity.h"
#include "ProjectorRecord.h"

namespace codedb {

class RecordStore {
public:
    virtual ~RecordStore() = default;

    // Every record, in no particular order. `warning`, when given, gets what
    // the reading noticed that a reader should be told.
    virtual std::vector<ProjectorRecord> load(QString* warning = nullptr) const = 0;
    // Records whose model is exactly `model`.
    virtual std::vector<ProjectorRecord> findByModel(const QString& model) const = 0;
    virtual size_t recordCount() const = 0;
    // How long a text each column holds, as the store defines it now.
    virtual ColumnCapacity capacity() const = 0;

    // The records below have passed the library's rules already.
    // All or none; with `refuseExisting`, a model already stored refuses the
    // batch with DuplicateModelError (a store may refuse one always).
    virtual std::vector<RecordId> insertAll(const std::vector<ProjectorRecord>& records, bool refuseExisting) = 0;
    // A model already stored is refused with DuplicateModelError, checked
    // and written as one step.
    virtual ProjectorRecord add(const ProjectorRecord& record) = 0;
    // `current` as it was read; refused with StaleRecordError when it is no
    // longer there so. Records the change moved are listed in `moved`.
    virtual ProjectorRecord update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                   std::vector<RecordMove>* moved) = 0;
    virtual void remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) = 0;
};

// The store for a location: a postgresql:// URL's server, else a Jet file.
// Opening checks it (table DATA and its columns, or the server's tables).
std::shared_ptr<RecordStore> openRecordStore(const QString& location, int lockWaitMs);
// Whether the location opens at all, before its table is looked at.
void checkRecordStoreOpens(const QString& location);
// Whether a change could be written now, without changing anything.
bool recordStoreWritable(const QString& location);

}  // namespace codedb
