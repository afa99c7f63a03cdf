#pragma once
// Brings a field copy's changes back to the team library it was pulled
// from: each record's change in its own transaction, none of them over a
// colleague's newer change. A record whose server row changed since the
// pull (another version, or gone), or whose new model the server already
// holds, is refused and listed; the rest go, and the copy's base follows
// each one that went, so a second push neither repeats nor refuses it.
#include <QString>
#include <optional>
#include <vector>

#include "FieldChanges.h"
#include "ProjectorRecord.h"

namespace codedb {

class CodeLibrary;
class FieldCopy;

struct PushedChange {
    FieldChange::Kind kind;
    QString model;
    // Set when nothing had to be written: the server already held what the
    // copy wanted (the same change made there, a removal already done).
    std::optional<QString> note;
};

// A record that was not pushed: a conflict with the server, or one the
// push refused on its own (a record the library would not take, a model
// the file holds twice).
struct PushConflict {
    std::optional<FieldChange::Kind> kind;  // none: the model could not be matched at all
    QString model;
    QString reason;  // what happened on the server, by whom and when if known
};

struct PushOutcome {
    std::vector<PushedChange> pushed;
    std::vector<PushConflict> conflicts;
    std::vector<PushConflict> refused;
    // The failure that ended the push early (the server went away, the file
    // could not be written); what is listed above went before it.
    std::optional<QString> stoppedBy;
    bool complete() const { return conflicts.empty() && refused.empty() && !stoppedBy; }
};

// Pushes what `localRecords` (the copy's table DATA) changed against the
// copy's base.
PushOutcome pushFieldCopy(CodeLibrary& server, FieldCopy& copy, const std::vector<ProjectorRecord>& localRecords);

// For a library file that remembers no base: every record is new to the
// server, and a model the server holds is a conflict.
PushOutcome pushAllNew(CodeLibrary& server, const std::vector<ProjectorRecord>& localRecords);

// "新增", "修改", "删除".
QString changeKindText(FieldChange::Kind kind);

}  // namespace codedb
