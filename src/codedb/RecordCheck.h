#pragma once
// The rules a record from a script (a CSV line, the command line) must meet,
// worded for someone who typed it there: no window buttons, and the field
// that is wrong named by the caller.
#include <QString>
#include <optional>

#include "ProjectorRecord.h"

namespace codedb {

// A record from seven typed texts in ProjectorRecord::fields() order: the
// model as typed, the rest trimmed, parity also as none/odd/even (any case,
// or n/o/e).
ProjectorRecord recordFromTexts(const QStringList& texts);

struct FieldProblem {
    int field = 0;  // index into ProjectorRecord::fields()
    QString text;   // what is wrong, without the field's name
};

// Whether the model is checked as a new name or kept as stored (an update
// that leaves the name alone: names stored earlier stay as they are).
enum class ModelCheck { New, Kept };

// The first field that breaks a rule. Models may hold no control characters
// (a tab or line break splits listings, a NUL cuts the text in other
// readers), nothing but white space, and no invisible format characters
// (see ModelName.h); commands are an even number of hex digits; baud and
// parity are among the offered values.
std::optional<FieldProblem> checkRecord(const ProjectorRecord& record, ModelCheck modelCheck = ModelCheck::New);

// The window's Save: the first of the twelve rules the record breaks (the
// model taken without white space at its ends), then control and invisible
// characters in the model, as the sentence shown to the user.
std::optional<QString> checkTypedRecord(const ProjectorRecord& record);

}  // namespace codedb
