#pragma once
// The code library: table DATA of a Jet file, or its table on a PostgreSQL
// server, as typed operations.
#include <QString>
#include <memory>
#include <vector>

#include "ColumnCapacity.h"
#include "LibraryErrors.h"
#include "ProjectorRecord.h"

namespace jet {
enum class Version;
}

namespace codedb {

class RecordStore;

// The records of a library with what the reading noticed on the way.
struct LoadedRecords {
    std::vector<ProjectorRecord> records;  // ordered by model name
    // Set when the file's rows do not add up to the count its table keeps
    // (a damaged page, or a writer that stopped half-way): the records are
    // shown, the user is told once, and changes may be refused.
    QString warning;
};

// A library is a Jet file (data.mdb by default) or, for a team, a database
// on a PostgreSQL server named by a postgresql:// URL; every operation
// behaves the same on both.
class CodeLibrary {
public:
    static QString defaultPath() { return QStringLiteral("data.mdb"); }

    // How long a read or a change waits for another program that holds the
    // file before it is refused with a message saying so.
    static constexpr int kDefaultLockWaitMs = 5000;

    // Opens and checks the file: it must be a Jet file holding table DATA
    // with the seven columns. A server library is connected to and its
    // tables checked (an older library is upgraded in place).
    // Throws CodeLibraryError.
    explicit CodeLibrary(QString path = defaultPath(), int lockWaitMs = kDefaultLockWaitMs);

    // The location as given: a file path or a postgresql:// URL.
    const QString& path() const { return path_; }
    bool isServer() const;
    int lockWaitMs() const { return lockWaitMs_; }

    // Whether the file opens as a Jet file at all, before table DATA is
    // looked at (a program can start on it and say later what the table
    // lacks). Throws CodeLibraryError.
    static void checkFileOpens(const QString& path);

    // Every record, ordered by model name (pinyin for Han, case ignored).
    std::vector<ProjectorRecord> allRecords() const { return loadAll().records; }
    // The same with the warning a reader should show (see LoadedRecords).
    LoadedRecords loadAll() const;
    // Records whose model name contains the keyword (ASCII case ignored,
    // % and _ wildcards), each once, in model order.
    std::vector<ProjectorRecord> search(const QString& keyword) const;
    // Records whose model name is exactly `model`.
    std::vector<ProjectorRecord> findByModel(const QString& model) const;

    // Whether the file can be written now: write permission and a writable
    // file system. Changes nothing.
    static bool writable(const QString& path);

    // How many records the table holds, without reading them.
    size_t recordCount() const;
    // How long a text each column holds, read from the library now (older
    // files differ), so that a value too long is refused with its line.
    ColumnCapacity capacity() const;

    // Every write below takes a new or changed model as the library's one
    // rule wants it (ModelName.h): white space at its ends removed, nothing
    // left or an invisible format character refused. A model an update
    // leaves alone stays exactly as stored.

    // Appends records in one all-or-nothing write. Each is validated first.
    // Returns them with their identities.
    std::vector<ProjectorRecord> append(const std::vector<ProjectorRecord>& records);
    // The same, refusing the whole batch with DuplicateModelError when a
    // model is already stored.
    void appendNew(const std::vector<ProjectorRecord>& records);

    // Adds one record; returns it with its identity. A model that is already
    // stored is refused with DuplicateModelError; the check and the write
    // are one step under the file's write lock.
    ProjectorRecord add(const ProjectorRecord& record);
    // Replaces the record `current` (identity and content as last read) by
    // `replacement`; returns the stored record with its identity. Refuses
    // when that record is no longer there as read (changed, moved or gone).
    // Names are not checked against other records: the record is named by
    // its identity.
    // Other records the change moved are listed in `moved`.
    ProjectorRecord update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                           std::vector<RecordMove>* moved = nullptr);
    // Removes the record `current`, with the same refusal.
    void remove(const ProjectorRecord& current, std::vector<RecordMove>* moved = nullptr);

    // A new, empty library file. Refuses to overwrite an existing file.
    static void create(const QString& path, jet::Version version);
    // A new library file holding the given records (bulk creation).
    static void create(const QString& path, jet::Version version, const std::vector<ProjectorRecord>& records);

    // The tables of a new, empty library in an existing server database.
    // Refuses when the database already holds one. Throws CodeLibraryError.
    static void createServerLibrary(const QString& url);
    // A password the user typed for the library at `url`, kept in this
    // process's memory only and used by its later connections.
    static void rememberServerPassword(const QString& url, const QString& password);

private:
    QString path_;
    int lockWaitMs_;
    // Chosen once, by the location: the Jet file or the server.
    std::shared_ptr<RecordStore> store_;
};

// Sorts records in place by model name as the library orders them.
void sortByModel(std::vector<ProjectorRecord>& records);

}  // namespace codedb
