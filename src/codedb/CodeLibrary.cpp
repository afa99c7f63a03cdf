/*
 * Fronts a record store chosen by location, a Jet file or a server, and adds what every location
 * shares: ordering by model and the checks each write passes first. Reads load from the store and
 * sort with the shared model collation. search filters a full load by a LIKE pattern before
 * sorting. Every write first runs its records through admitted, which normalises a new or changed
 * model and validates the record, so a refusal is thrown before the store is touched.
 */
#include "CodeLibrary.h"

#include <algorithm>

#include "CodeColumns.h"
#include "ErrorTranslation.h"
#include "LibraryLocation.h"
#include "LikePattern.h"
#include "LocalPath.h"
#include "ModelCollation.h"
#include "ModelName.h"
#include "RecordStore.h"
#include "RecordValidation.h"
#include "jet/DatabaseCreator.h"
#include "server/ServerConnection.h"
#include "server/ServerStore.h"

namespace codedb {

void sortByModel(std::vector<ProjectorRecord>& records) {
    const ModelCollation& collation = ModelCollation::shared();
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(records.size());
    // Sort keys are built once per record rather than in every comparison. Pairing each key with
    // its index breaks ties by position, so records with equal keys keep their load order.
    for (size_t i = 0; i < records.size(); ++i) keys.emplace_back(collation.sortKey(records[i].model), i);
    std::sort(keys.begin(), keys.end());
    std::vector<ProjectorRecord> sorted;
    sorted.reserve(records.size());
    // Records are moved out by index; the old vector holds moved-from values until it is replaced.
    for (const auto& k : keys) sorted.push_back(std::move(records[k.second]));
    records = std::move(sorted);
}

void CodeLibrary::checkFileOpens(const QString& path) { checkRecordStoreOpens(path); }

CodeLibrary::CodeLibrary(QString path, int lockWaitMs)
    : path_(std::move(path)), lockWaitMs_(lockWaitMs), store_(openRecordStore(path_, lockWaitMs_)) {}

bool CodeLibrary::isServer() const { return isServerLocation(path_); }

LoadedRecords CodeLibrary::loadAll() const {
    LoadedRecords loaded;
    // The store fills the warning through the pointer while loading.
    loaded.records = store_->load(&loaded.warning);
    sortByModel(loaded.records);
    return loaded;
}

std::vector<ProjectorRecord> CodeLibrary::search(const QString& keyword) const {
    const LikePattern pattern(keyword);
    // The store returns every record; filtering happens here, after the full load.
    std::vector<ProjectorRecord> records = store_->load();
    std::erase_if(records, [&](const ProjectorRecord& r) { return !pattern.matches(r.model); });
    sortByModel(records);
    return records;
}

std::vector<ProjectorRecord> CodeLibrary::findByModel(const QString& model) const { return store_->findByModel(model); }

namespace {

// The record as the library stores it: the one rule for a new or changed
// model on every path, then the record's own rules. Throws CodeLibraryError.
ProjectorRecord admitted(const ProjectorRecord& record, const QString* keptModel = nullptr) {
    ProjectorRecord r = record;
    // A model equal to the stored one skips normalising and the invisible-character check. An
    // update that leaves the model alone therefore keeps it exactly as stored.
    const bool kept = keptModel && r.model == *keptModel;
    if (!kept) r.model = storedModel(r.model);
    // The record rules run on the already normalised model, before the invisible-character check.
    if (auto problem = validateRecord(r)) throw CodeLibraryError(*problem);
    if (!kept)
        if (auto problem = invisibleCharacterProblem(r.model)) throw CodeLibraryError(*problem);
    return r;
}

std::vector<ProjectorRecord> admitted(const std::vector<ProjectorRecord>& records) {
    std::vector<ProjectorRecord> out;
    out.reserve(records.size());
    // One bad record throws before anything is written, so a batch is refused whole at this step.
    for (const ProjectorRecord& r : records) out.push_back(admitted(r));
    return out;
}

}  // namespace

bool CodeLibrary::writable(const QString& path) { return recordStoreWritable(path); }

size_t CodeLibrary::recordCount() const { return store_->recordCount(); }

ColumnCapacity CodeLibrary::capacity() const { return store_->capacity(); }

std::vector<ProjectorRecord> CodeLibrary::append(const std::vector<ProjectorRecord>& records) {
    std::vector<ProjectorRecord> stored = admitted(records);
    // The second argument is false here and true in appendNew, the variant documented to refuse a
    // model that is already stored.
    const std::vector<RecordId> ids = store_->insertAll(stored, false);
    // ids is read as one identity per record, in the order of stored.
    for (size_t i = 0; i < stored.size(); ++i) stored[i].id = ids[i];
    return stored;
}

void CodeLibrary::appendNew(const std::vector<ProjectorRecord>& records) { store_->insertAll(admitted(records), true); }

ProjectorRecord CodeLibrary::add(const ProjectorRecord& typed) { return store_->add(admitted(typed)); }

ProjectorRecord CodeLibrary::update(const ProjectorRecord& current, const ProjectorRecord& replacement,
                                    std::vector<RecordMove>* moved) {
    // Passing current.model lets an unchanged model through as stored.
    return store_->update(current, admitted(replacement, &current.model), moved);
}

void CodeLibrary::remove(const ProjectorRecord& current, std::vector<RecordMove>* moved) { store_->remove(current, moved); }

void CodeLibrary::createServerLibrary(const QString& url) { server::ServerStore::create(url); }

void CodeLibrary::rememberServerPassword(const QString& url, const QString& password) {
    server::rememberPassword(server::ServerUrl::parse(url), password);
}

void CodeLibrary::create(const QString& path, jet::Version version) { create(path, version, {}); }

void CodeLibrary::create(const QString& path, jet::Version version, const std::vector<ProjectorRecord>& typed) {
    // Records are admitted outside the try, so their CodeLibraryError escapes unchanged. Only the
    // file creation's own failures are rewrapped with the path below.
    const std::vector<ProjectorRecord> records = admitted(typed);
    try {
        jet::CreateOptions options;
        options.version = version;
        std::vector<jet::NewRow> rows;
        rows.reserve(records.size());
        for (const ProjectorRecord& r : records) rows.push_back(newCodeRow(r));
        jet::createDatabaseFile(localPath(path), newCodeTable(kCodeTableName), rows, options);
    } catch (const std::exception& e) {
        throw CodeLibraryError(failureText(QStringLiteral("无法创建代码库 %1").arg(path), path, fromLocalBytes(e.what())));
    }
}

}  // namespace codedb
