#pragma once
// The rules a record must meet before it is stored.
#include <QString>
#include <QStringList>
#include <optional>

#include "ProjectorRecord.h"

namespace codedb {

// The baud and parity entries offered to the user.
const QStringList& baudRates();
const QStringList& parities();

// The first rule the record breaks, as the message shown to the user.
// Checks presence, even length and hex digits of the four commands.
std::optional<QString> validateRecord(const ProjectorRecord& record);

// Stricter: also that baud and parity are one of the entries above.
std::optional<QString> validateRecordStrict(const ProjectorRecord& record);

}  // namespace codedb
