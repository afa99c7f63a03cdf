#pragma once
// One record of a team library as the server holds it now, with who
// changed it last and when: what a push shows when a colleague's change
// stands in the way.
#include <QDateTime>
#include <QString>

#include "codedb/ProjectorRecord.h"

namespace codedb {

struct ServerRowState {
    ProjectorRecord record;  // id.row and id.version as the server has them
    QString changedBy;
    QDateTime changedAt;
    // "alice 于 2026-12-13 05:40" (local time).
    QString changeText() const;
};

}  // namespace codedb
