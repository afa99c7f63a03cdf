#pragma once
// A library's records in table DATA of a Jet file, through the project's
// engine. Each operation opens the file, so another program's changes are
// seen; a change holds the file's write lock from its look to its write.
#include "RecordStore.h"

namespace codedb {

class JetStore : public RecordStore {
public:
    // Opens the file and checks table DATA, its columns and its pages.
    JetStore(QString path, int lockWaitMs);

    std::vector<ProjectorRecord> load(QString* warning = nullptr) const override;
    std::vector<ProjectorRecord> findByModel(const QString& model) const override;
    size_t recordCount() const override;
    ColumnCapacity capacity() const override;
    std::vector<RecordId> insertAll(const std::vector<ProjectorRecord>& records, bool refuseExisting) override;
    ProjectorRecord add(const ProjectorRecord& record) override;
    ProjectorRecord update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                           std::vector<RecordMove>* moved) override;
    void remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) override;

    // Whether the file opens as a Jet file at all.
    static void checkOpens(const QString& path);
    // Write permission and a writable file system; changes nothing.
    static bool writable(const QString& path);

private:
    QString path_;
    int lockWaitMs_;
};

}  // namespace codedb
