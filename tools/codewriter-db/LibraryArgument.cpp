/*
 * Checks library locations named on the command line before a CodeLibrary is constructed. A server
 * URL is refused when its query or its user part carries a password, and the refusal quotes the
 * URL with the password and the query cut away. A file must pass the database-file check and must
 * not be where any output of the run lands. teamLibraryArgument applies the URL rules only;
 * openLibraryArgument applies whichever set the location calls for.
 */
#include "LibraryArgument.h"

#include <QUrl>
#include <QUrlQuery>

#include "CommandLineText.h"
#include "FileIdentity.h"
#include "ToolError.h"
#include "codedb/LibraryLocation.h"

namespace tools {

namespace {

// The location without its password and query, from the text itself: QUrl
// takes several hosts ("h1,h2", as libpq allows) for no URL at all.
QString withoutPassword(const QString& location) {
    QString shown = location.left(location.indexOf(QLatin1Char('?')) < 0 ? location.size()
                                                                          : location.indexOf(QLatin1Char('?')));
    const qsizetype authority = shown.indexOf(QLatin1String("://"));
    if (authority < 0) return shown;
    const qsizetype start = authority + 3;
    const qsizetype end = shown.indexOf(QLatin1Char('/'), start) < 0 ? shown.size() : shown.indexOf(QLatin1Char('/'), start);
    const qsizetype at = shown.lastIndexOf(QLatin1Char('@'), end - 1);
    // With no '@' before the path there is no user part, and the text is returned as cut.
    if (at < start) return shown;
    const qsizetype colon = shown.indexOf(QLatin1Char(':'), start);
    if (colon >= 0 && colon < at) shown.remove(colon, at - colon);
    return shown;
}

}  // namespace

std::optional<QString> passwordRefusal(const QString& location) {
    const QUrl url(location);
    bool inQuery = false;
    // Keys are compared without case, so "?PASSWORD=x" is refused just as "?password=x" is.
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
        inQuery = inQuery || key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0;
    // "user:@host" is password syntax too, even with nothing after the colon.
    const QString authority = url.authority(QUrl::FullyEncoded);
    const bool inUserInfo = authority.contains(QLatin1Char('@')) &&
                            authority.left(authority.lastIndexOf(QLatin1Char('@'))).contains(QLatin1Char(':'));
    if (!inQuery && !inUserInfo) return std::nullopt;
    const QString shown = withoutPassword(location);
    return QStringLiteral(
               "代码库地址 %1 中含有密码：密码不能写在命令行上。请把密码写进 ~/.pgpass"
               "（或环境变量 PGPASSFILE 指向的文件，权限 0600，每行 主机:端口:数据库:用户:密码），"
               "地址中只写用户名")
        .arg(shown);
}

void refusePasswordInLocation(const QString& location) {
    if (const auto refusal = passwordRefusal(location)) throw ToolError(*refusal);
}

QString teamLibraryArgument(const QString& location, const QString& command) {
    if (!codedb::isServerLocation(location))
        throw UsageError{QStringLiteral("%1 需要团队代码库的 postgresql:// 地址，“%2”不是").arg(command, location)};
    refusePasswordInLocation(location);
    return location;
}

codedb::CodeLibrary openLibraryArgument(const QString& location, int lockWaitMs, const std::optional<QString>& output) {
    if (codedb::isServerLocation(location)) {
        refusePasswordInLocation(location);
    } else {
        // The file-type check runs before the output check, so a missing or non-regular path is
        // reported as such rather than as an output clash.
        requireDatabaseFile(location);
        refuseOutputOntoLibrary(location, output);
    }
    return codedb::CodeLibrary(location, lockWaitMs);
}

}  // namespace tools
