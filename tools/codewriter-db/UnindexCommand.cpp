/*
 * Implements unindex. Both arguments must be file paths, the source must pass the database-file
 * check, and the target must not exist at all. jet::writeChangeableCopy then builds the new file
 * from the source, given the code table's name. The rows copied, the indexes kept and anything
 * left out are summarised on standard error. A JetError becomes a ToolError naming both files.
 */
#include "UnindexCommand.h"

#include <sys/stat.h>

#include "CommandLineText.h"
#include "FileIdentity.h"
#include "Output.h"
#include "ToolError.h"
#include "codedb/ErrorTranslation.h"
#include "codedb/LibraryLocation.h"
#include "codedb/LocalPath.h"
#include "codedb/ProjectorRecord.h"
#include "codedb/jet/ChangeableCopy.h"
#include "codedb/jet/JetError.h"

namespace tools {
namespace {

QString fileArgument(const QString& path) {
    // Applied to both arguments, so a URL in either place is a usage error, shown through
    // locationForDisplay.
    if (codedb::isServerLocation(path))
        throw UsageError{QStringLiteral("unindex 需要代码库文件，“%1”是服务器地址").arg(codedb::locationForDisplay(path))};
    return path;
}

QString report(const jet::ChangeableCopy& copy, const QString& target) {
    QString text = QStringLiteral("已把表“%1”的 %2 条记录复制到 %3")
                       .arg(QString::fromUtf8(codedb::kCodeTableName))
                       .arg(copy.rows)
                       .arg(target);
    QStringList kept;
    for (const std::string& name : copy.keptIndexes) kept << QString::fromStdString(name);
    // Kept indexes are joined with "、"; an empty list says the copy has no index.
    text += kept.isEmpty() ? QStringLiteral("，副本没有索引")
                           : QStringLiteral("，保留了索引：%1").arg(kept.join(QStringLiteral("、")));
    if (copy.leftOut.empty()) return text;
    text += QStringLiteral("\n副本中没有：");
    // Each item left out goes on its own indented line after the summary.
    for (const std::string& line : copy.leftOut) text += QStringLiteral("\n  ") + QString::fromStdString(line);
    return text;
}

}  // namespace

int writeUnindexedCopy(const QStringList& args, int lockWaitMs) {
    requireArgumentCount(args, 2, QStringLiteral("unindex"));
    const QString source = fileArgument(args[0]);
    const QString target = fileArgument(args[1]);
    requireDatabaseFile(source);
    // Like create, never over an existing file: it may be the only copy of someone's work.
    struct stat st {};
    // lstat rather than stat: a symlink at the target counts as existing even when it points
    // nowhere, so nothing is ever written through it.
    if (::lstat(codedb::localBytes(target).constData(), &st) == 0)
        throw ToolError(QStringLiteral("文件 %1 已经存在，没有改动它：请换一个文件名").arg(target));
    try {
        const jet::ChangeableCopy copy = jet::writeChangeableCopy(codedb::localPath(source), codedb::kCodeTableName,
                                                                  codedb::localPath(target), lockWaitMs);
        writeStandardError(report(copy, target));
    } catch (const jet::JetError& e) {
        throw ToolError(codedb::failureText(QStringLiteral("无法复制 %1，没有写出 %2").arg(source, target), source,
                                            codedb::fromLocalBytes(e.what())));
    }
    return 0;
}

}  // namespace tools
