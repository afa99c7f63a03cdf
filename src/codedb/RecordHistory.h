#pragma once
// The versions of one record of a team library, as the server's history
// keeps them: each add, change and delete with its texts, who made it and
// when. Rows the history began with, and rows from before the library knew
// its changers, have an unknown changer.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "ProjectorRecord.h"

namespace codedb {

class CodeLibrary;

struct RecordVersion {
    enum class Change { Kept, Added, Changed, Deleted };
    Change change = Change::Kept;
    // id.row is the record's identity on the server, id.version this version;
    // for a deletion, the texts it had when it was deleted.
    ProjectorRecord record;
    QString changedBy;    // empty: not known
    QDateTime changedAt;  // invalid: not known

    // "新增", "修改", "删除", "已有" (already there when the history began).
    QString changeText() const;
    // The changer, or "未知".
    QString changerText() const;
    // "2026-12-13 05:40" in local time, or "未知".
    QString timeText() const;
};

// The change kind as the server stores it ('kept', 'add', 'change', 'delete').
RecordVersion::Change recordChangeFromText(const QString& text);

// The versions of the record that now has model `model` (or, when none
// has, of the record that had it last), oldest first, under whatever names
// it had. Empty when no record ever had that model. Throws CodeLibraryError,
// also when `library` is not a server library.
std::vector<RecordVersion> recordHistory(const CodeLibrary& library, const QString& model);
// The versions of the record with server row `row`, oldest first.
std::vector<RecordVersion> recordHistory(const CodeLibrary& library, int64_t row);

// Brings back the texts of `version` of the record with server row `row`,
// as a new change: an update of the record, or, when it was deleted, the
// record added again under its identity. Refuses a deletion's version, a
// version that is not there, and a model another record holds now.
// Returns the record as stored. Throws CodeLibraryError.
ProjectorRecord restoreRecordVersion(CodeLibrary& library, int64_t row, int64_t version);

}  // namespace codedb
