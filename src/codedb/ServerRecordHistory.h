#pragma once
// Who last changed a record of a team library, and when, for messages that
// tell the user whose change stands in the way.
#include <QString>
#include <cstdint>

namespace codedb {

class CodeLibrary;

// "alice 于 2026-12-13 05:40" (local time) for the server row `row`, or
// empty when the library is no server, the row is gone, or the server
// does not say.
QString lastChangeText(const CodeLibrary& server, int64_t row);

}  // namespace codedb
