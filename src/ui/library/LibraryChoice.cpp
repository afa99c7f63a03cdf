/*
 * Chooses and checks where the code library lives. The location comes from the environment, then
 * the saved setting, then the default file. Checking a dialog choice gives either a location or a
 * refusal text, never both. Also builds the window title and the server password prompt.
 */
#include "ui/library/LibraryChoice.h"

#include <QFileInfo>
#include <QUrl>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"

namespace ui {

QString chosenLibraryLocation(const QString& environmentValue, const QString& savedValue) {
    // Values are trimmed, so whitespace alone counts as unset.
    for (const QString& value : {environmentValue.trimmed(), savedValue.trimmed()})
        if (!value.isEmpty())
            return value;
    return codedb::CodeLibrary::defaultPath();
}

QString libraryWindowTitle(const QString& plainTitle, const QString& location) {
    // The comparison is by file name alone, so a file of the default name in any folder also gets
    // the plain title.
    if (!codedb::isServerLocation(location) &&
        QFileInfo(location).fileName() == codedb::CodeLibrary::defaultPath())
        return plainTitle;
    return plainTitle + QStringLiteral(" — ") + codedb::locationForDisplay(location);
}

namespace {

CheckedChoice refused(const QString& why) { return {QString(), why}; }

CheckedChoice checkServerUrl(const QString& typed) {
    const QString text = typed.trimmed();
    if (!codedb::isServerLocation(text))
        return refused(QStringLiteral("服务器地址应以 postgresql:// 开头，例如 postgresql://用户@主机:5432/数据库"));
    QUrl url(text, QUrl::StrictMode);
    const QString shown = codedb::locationForDisplay(text);
    if (!url.isValid() || url.host().isEmpty())
        return refused(QStringLiteral("服务器地址“%1”中没有主机名，请检查！").arg(shown));
    // The path holds the database name after its slash; a path of "/" or nothing has none.
    if (url.path().size() <= 1)
        return refused(QStringLiteral("服务器地址“%1”中没有数据库名，请检查！").arg(shown));
    // QUrl gives -1 when no port is written, which passes; only an explicit 0 is refused.
    if (url.port() == 0)
        return refused(QStringLiteral("服务器地址“%1”中的端口无效，请检查！").arg(shown));
    if (!url.password().isEmpty())
        return refused(QStringLiteral("服务器地址中不能写密码（密码不会保存）：需要时程序会询问，也可以写在 ~/.pgpass 中。"));
    return {text, QString()};
}

CheckedChoice checkOtherFile(const QString& typed) {
    const QString path = typed.trimmed();
    if (path.isEmpty())
        return refused(QStringLiteral("请选择一个 .mdb 代码库文件！"));
    const QFileInfo file(path);
    if (!file.exists())
        return refused(QStringLiteral("代码库文件“%1”不存在，请检查！").arg(path));
    if (!file.isFile())
        return refused(QStringLiteral("“%1”不是文件，请选择一个 .mdb 代码库文件！").arg(path));
    // A relative typed path comes back absolute, resolved against the current folder.
    return {file.absoluteFilePath(), QString()};
}

}  // namespace

CheckedChoice checkLibraryChoice(LibraryKind kind, const QString& filePath, const QString& serverUrl) {
    switch (kind) {
    case LibraryKind::WorkingFolderFile: return {codedb::CodeLibrary::defaultPath(), QString()};
    case LibraryKind::OtherFile: return checkOtherFile(filePath);
    case LibraryKind::Server: return checkServerUrl(serverUrl);
    }
    // Reached only for a value outside the enum, with both strings empty.
    return refused(QString());
}

QString passwordPromptText(const QString& url, bool wrongPassword) {
    const QUrl parsed(url);
    const QString user = parsed.userName().isEmpty() ? QStringLiteral("（默认用户）") : parsed.userName();
    // Host and port as host:port when a port is given, else the host alone.
    const QString server = parsed.port() > 0 ? QStringLiteral("%1:%2").arg(parsed.host()).arg(parsed.port())
                                             : parsed.host();
    QString text;
    if (wrongPassword)
        text = QStringLiteral("密码错误，请重新输入。\n");
    return text + QStringLiteral("代码库服务器 %1 要求用户 %2 输入密码（数据库 %3）：")
                      .arg(server, user, parsed.path().mid(1));
}

}  // namespace ui
