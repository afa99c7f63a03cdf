#pragma once
// A library file pulled from a team library, for work where the server
// cannot be reached. Table DATA is an ordinary library; two more tables
// remember where it came from: TEAMSOURCE (the server, shown without a
// password, when it was pulled, and the team library's identity) and TEAMBASE (each record's server row,
// row version and seven texts as pulled), the base its changes are
// measured against when they are pushed back.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ProjectorRecord.h"

namespace codedb {

// What a file about to be replaced by a pull holds that the server lacks.
struct UnpushedWork {
    enum class Kind {
        Nothing,     // an empty file, or a pulled one with no change since
        Changes,     // a pulled file: `count` changes not pushed yet
        NotPulled,   // a library that was never pulled: `count` records
        Unreadable,  // not a library that can be read: `reason`
    } kind = Kind::Nothing;
    size_t count = 0;
    QString reason;
};

class FieldCopy {
public:
    static constexpr char kSourceTable[] = "TEAMSOURCE";
    static constexpr char kBaseTable[] = "TEAMBASE";

    // Writes a new file holding `records` (ids as the server gave them) in
    // DATA and as the base, through a temporary file renamed into place, so
    // a failure leaves no file behind. An existing file is refused.
    // `libraryId` is the team library's identity. A record that a Jet file
    // cannot hold is refused, naming it, before anything is written. Throws
    // CodeLibraryError.
    static void write(const QString& path, const QString& server, const QString& libraryId,
                      const std::vector<ProjectorRecord>& records);

    // Writes such a file over the regular file `path` leads to (through a
    // symlink, which stays a link), under that file's write lock (waiting
    // at most `lockWaitMs` for another writer). `approve` is shown what the
    // old file holds that was never pushed, under the lock, and throws to
    // keep the file. Anything but a regular file is refused, and so is a
    // record the file cannot hold, before the lock is taken. Throws
    // CodeLibraryError.
    static void replace(const QString& path, const QString& server, const QString& libraryId,
                        const std::vector<ProjectorRecord>& records, int lockWaitMs,
                        const std::function<void(const UnpushedWork&)>& approve);

    // Whether the library file carries a base. Throws CodeLibraryError when
    // it cannot be read.
    static bool hasBase(const QString& path, int lockWaitMs);

    // Reads the remembered server and base. Throws CodeLibraryError, also
    // when the file carries no base.
    FieldCopy(QString path, int lockWaitMs);

    const QString& server() const { return server_; }
    const QString& pulledAt() const { return pulledAt_; }
    // The team library's identity; empty in a file pulled before identities.
    const QString& libraryId() const { return libraryId_; }
    // Records as pulled; id.row and id.version are the server's.
    const std::vector<ProjectorRecord>& base() const { return base_; }

    // Keep the base in step with what reached the server, so a second push
    // finds nothing left to do. Kept here until save() writes them.
    void forget(int64_t row);                                  // removed on the server
    void remember(const ProjectorRecord& stored);              // added there
    void replace(int64_t row, const ProjectorRecord& stored);  // changed there
    // Writes what forget/remember/replace noted into the file, each row a
    // change of its own. Throws CodeLibraryError; what was not written
    // stays noted.
    void save();
    size_t unsaved() const { return pending_.size(); }

private:
    struct Pending {
        enum class Kind { Forget, Remember, Replace } kind;
        int64_t row;
        ProjectorRecord stored;
    };
    QString path_;
    int lockWaitMs_;
    QString server_;
    QString pulledAt_;
    QString libraryId_;
    std::vector<ProjectorRecord> base_;
    std::vector<Pending> pending_;
};

}  // namespace codedb
