#pragma once
// What a field copy changed since it was pulled: its records (table DATA)
// against the base it remembers, matched by model name. A rename is the old
// model removed and the new one added.
#include <QString>
#include <vector>

#include "ProjectorRecord.h"

namespace codedb {

struct FieldChange {
    enum class Kind { Removed, Changed, Added };
    Kind kind;
    ProjectorRecord base;   // as pulled (Removed, Changed): its id is the server's row and version
    ProjectorRecord local;  // as the copy holds it now (Changed, Added)
    const QString& model() const { return kind == Kind::Added ? local.model : base.model; }
};

// A model the copy or its base holds more than once: matching by name
// cannot tell which record is which, so it is left to the user.
struct AmbiguousModel {
    QString model;
    size_t localCount = 0;
    size_t baseCount = 0;
};

struct FieldChanges {
    // Removals first, then changes, then additions, each in model order:
    // a model renamed away and back is freed before it is taken again.
    std::vector<FieldChange> changes;
    std::vector<AmbiguousModel> ambiguous;
};

FieldChanges fieldChanges(const std::vector<ProjectorRecord>& base, const std::vector<ProjectorRecord>& local);

}  // namespace codedb
