#include "JetStore.h"
#include "LibraryLocation.h"
#include "RecordStore.h"
#include "server/ServerStore.h"

namespace codedb {

// The one place that tells the two stores apart, by the location's form.

std::shared_ptr<RecordStore> openRecordStore(const QString& location, int lockWaitMs) {
    if (isServerLocation(location)) return std::make_shared<server::ServerStore>(location, lockWaitMs);
    return std::make_shared<JetStore>(location, lockWaitMs);
}

void checkRecordStoreOpens(const QString& location) {
    if (isServerLocation(location))
        server::ServerStore::checkOpens(location);
    else
        JetStore::checkOpens(location);
}

bool recordStoreWritable(const QString& location) {
    // A server grants or refuses each change itself.
    return isServerLocation(location) || JetStore::writable(location);
}

}  // namespace codedb
