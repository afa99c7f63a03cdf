#pragma once
// What a team library's administrator does beside the records: which
// library a field copy belongs to, and who may change what.
#include <QString>
#include <optional>

namespace codedb {

class CodeLibrary;

// The library's identity, the same whatever URL names it; empty for a
// library older than identities that could not be upgraded. Throws
// CodeLibraryError, also for a file library.
QString teamLibraryId(const CodeLibrary& library);

enum class LibraryRole { Editor, Reader };

// "editor" or "reader"; nothing for another word.
std::optional<LibraryRole> libraryRoleFromText(const QString& text);

// Grants the server account `account` what `role` needs on the library at
// `url` (an editor reads and changes records; a reader lists, pulls and
// writes codes to controllers), on every table of the library, also after
// later upgrades. Only the library's owner may. Throws CodeLibraryError.
void grantLibraryRole(const QString& url, const QString& account, LibraryRole role);

}  // namespace codedb
