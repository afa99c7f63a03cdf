#pragma once
// A team library's row as the server holds it now, asked through the
// library that names the server.
#include <cstdint>
#include <optional>

#include "server/ServerRowState.h"

namespace codedb {

class CodeLibrary;

// The server's row `row`; nothing when it is gone. Throws CodeLibraryError
// when the server cannot be read or `server` is no server library.
std::optional<ServerRowState> serverRowState(const CodeLibrary& server, int64_t row);

}  // namespace codedb
