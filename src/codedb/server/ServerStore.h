#pragma once
// The code library's operations on a PostgreSQL database. Each change is
// one transaction; a record is named by its row and refused when its row
// version is no longer the one that was read.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ServerUrl.h"
#include "codedb/ProjectorRecord.h"
#include "codedb/RecordHistory.h"
#include "codedb/RecordStore.h"
#include "ServerRowState.h"

namespace codedb::server {

class Session;

class ServerStore : public RecordStore {
public:
    // Connects (this thread's connection) and checks the tables, upgrading
    // an older library. Throws CodeLibraryError.
    ServerStore(QString location, int lockWaitMs);

    std::vector<ProjectorRecord> load(QString* warning = nullptr) const override;
    std::vector<ProjectorRecord> findByModel(const QString& model) const override;
    size_t recordCount() const override;
    // The columns' limits in UTF-16 units, read once: the server counts
    // characters, but what it holds must fit a pulled Jet file too.
    ColumnCapacity capacity() const override;
    // How many characters each of the seven texts holds (fields() order);
    // 0: no limit.
    std::array<size_t, 7> columnLengths() const;
    // The row `row` as stored now, with who changed it last and when;
    // nothing when it is gone.
    std::optional<ServerRowState> rowState(int64_t row) const;

    // The library's identity, made with it (or by the upgrade that
    // brought identities in); kept through a dump and restore.
    QString libraryId() const;
    // The server row of the record that has `model` now, or else of the
    // record that had it last; nothing when none ever had it.
    std::optional<int64_t> rowOfModel(const QString& model) const;
    // Every version of the record with server row `row`, oldest first.
    std::vector<RecordVersion> history(int64_t row) const;
    // Stores the texts of `version` of row `row` again as a new change.
    ProjectorRecord restore(int64_t row, int64_t version);
    // Gives `role` what an editor or a reader needs, on every table of the
    // library, and remembers it for later upgrades. Only the library's
    // owner may.
    void grant(const QString& role, bool editor);

    // A model already stored (or twice in the batch) is refused whatever
    // `refuseExisting` says: the table's UNIQUE model is what keeps two
    // machines adding one model at once from both landing it. Nothing moves
    // on a server, so `moved` stays as it is.
    std::vector<RecordId> insertAll(const std::vector<ProjectorRecord>& records, bool refuseExisting) override;
    ProjectorRecord add(const ProjectorRecord& record) override;
    ProjectorRecord update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                           std::vector<RecordMove>* moved) override;
    void remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) override;

    // Whether the URL names a server this program can reach; the library's
    // tables are not looked at.
    static void checkOpens(const QString& location);

    // The tables of a new library in an existing database.
    static void create(const QString& location);

private:
    Session& session() const;
    template <typename F>
    auto reading(F&& work) const;
    template <typename F>
    auto changing(F&& work) const;
    QString location_;
    ServerUrl url_;
    int lockWaitMs_;
    mutable std::optional<ColumnCapacity> capacity_;  // read once
};

}  // namespace codedb::server
