#pragma once
// The rule for a model name that is stored new or changed, the same on
// every path (the window, CSV, the command line, a server): two records
// must never look alike while their names differ in what cannot be seen.
#include <QString>
#include <optional>

namespace codedb {

// The name as stored: white space of any kind (spaces, U+00A0, U+3000, …)
// removed from both ends.
QString storedModel(const QString& typed);

// The first format or bidirectional control character (U+200B, U+200E,
// U+FEFF, U+202E, …), named with its place, as the reason to refuse.
std::optional<QString> invisibleCharacterProblem(const QString& model);

}  // namespace codedb
