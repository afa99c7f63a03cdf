#pragma once
// What a team library's administrator runs: a record's history, a version
// brought back, and the roles of colleagues' accounts.
#include <QString>
#include <QStringList>
#include <optional>

namespace tools {

// history URL MODEL: one line per version on standard output.
int showRecordHistory(const QStringList& args, int lockWaitMs);
// restore URL MODEL --version N (`versionGiven`: --version was on the line).
int restoreRecord(const QStringList& args, bool versionGiven, int lockWaitMs);
// grant URL ACCOUNT editor|reader.
int grantRole(const QStringList& args);

}  // namespace tools
