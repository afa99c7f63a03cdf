#pragma once
// One record of a team library as the server holds it now, with who
// changed it last and when: what a push shows when a colleague's change
// stands in the way.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

#include "ProjectorRecord.h"

namespace codedb {

class CodeLibrary;

struct ServerRowState {
    ProjectorRecord record;  // id.row and id.version as the server has them
    QString changedBy;
    QDateTime changedAt;
    // "alice 于 2026-12-13 05:40" (local time).
    QString changeText() const;
};

// The server's row `row`; nothing when it is gone. Throws CodeLibraryError
// when the server cannot be read or `server` is no server library.
std::optional<ServerRowState> serverRowState(const CodeLibrary& server, int64_t row);

}  // namespace codedb
