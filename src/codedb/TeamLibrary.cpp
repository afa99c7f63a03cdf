/*
 * Administrator operations on a team library: reading its identity, parsing a role word, and
 * granting a role. Reading and granting each check that the library is a server one, then go
 * through a ServerStore built for its path.
 */
#include "TeamLibrary.h"

#include "CodeLibrary.h"
#include "server/ServerStore.h"

namespace codedb {

QString teamLibraryId(const CodeLibrary& library) {
    if (!library.isServer()) throw CodeLibraryError(QStringLiteral("%1 不是团队代码库").arg(library.path()));
    return server::ServerStore(library.path(), library.lockWaitMs()).libraryId();
}

std::optional<LibraryRole> libraryRoleFromText(const QString& text) {
    if (text == QLatin1String("editor")) return LibraryRole::Editor;
    if (text == QLatin1String("reader")) return LibraryRole::Reader;
    return std::nullopt;
}

void grantLibraryRole(const QString& url, const QString& account, LibraryRole role) {
    const CodeLibrary library(url);
    if (!library.isServer()) throw CodeLibraryError(QStringLiteral("%1 不是团队代码库").arg(url));
    // The role is passed as a flag: Editor gives true, Reader gives false.
    server::ServerStore(url, library.lockWaitMs()).grant(account, role == LibraryRole::Editor);
}

}  // namespace codedb
