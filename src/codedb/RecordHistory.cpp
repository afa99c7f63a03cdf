/*
 * Reads and restores the change history of records in a team library. Each entry point opens a
 * fresh server::ServerStore for the library's location and lock wait through storeOf, which throws
 * CodeLibraryError for a Jet file. The RecordVersion text helpers render a version's change,
 * changer and time for display, showing 未知 where the changer or the time is missing.
 */
#include "RecordHistory.h"

#include "CodeLibrary.h"
#include "server/ServerStore.h"

namespace codedb {
namespace {

server::ServerStore storeOf(const CodeLibrary& library) {
    if (!library.isServer())
        throw CodeLibraryError(QStringLiteral("%1 不是团队代码库，没有修改历史").arg(library.path()));
    return server::ServerStore(library.path(), library.lockWaitMs());
}

}  // namespace

QString RecordVersion::changeText() const {
    switch (change) {
    case Change::Kept: return QStringLiteral("已有");
    case Change::Added: return QStringLiteral("新增");
    case Change::Changed: return QStringLiteral("修改");
    case Change::Deleted: return QStringLiteral("删除");
    }
    return {};
}

QString RecordVersion::changerText() const { return changedBy.isEmpty() ? QStringLiteral("未知") : changedBy; }

QString RecordVersion::timeText() const {
    return changedAt.isValid() ? changedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                               : QStringLiteral("未知");
}

RecordVersion::Change recordChangeFromText(const QString& text) {
    if (text == QLatin1String("add")) return RecordVersion::Change::Added;
    if (text == QLatin1String("change")) return RecordVersion::Change::Changed;
    if (text == QLatin1String("delete")) return RecordVersion::Change::Deleted;
    // Any text other than add, change or delete, an empty one included, reads as Kept.
    return RecordVersion::Change::Kept;
}

std::vector<RecordVersion> recordHistory(const CodeLibrary& library, const QString& model) {
    const server::ServerStore store = storeOf(library);
    // A model that has no row in the store gives an empty history rather than an error.
    const std::optional<int64_t> row = store.rowOfModel(model);
    return row ? store.history(*row) : std::vector<RecordVersion>{};
}

std::vector<RecordVersion> recordHistory(const CodeLibrary& library, int64_t row) {
    return storeOf(library).history(row);
}

ProjectorRecord restoreRecordVersion(CodeLibrary& library, int64_t row, int64_t version) {
    return storeOf(library).restore(row, version);
}

}  // namespace codedb
