/*
 * Pull copies every record of a team library into a local file, storing where it came from and the
 * library's identity. Push compares the file with the content stored at pull time, or uploads
 * every record as new with --all-new, and sends the result to the server. Each command checks its
 * arguments and the local file before contacting the server. Per-record result lines go to
 * standard output and the summary goes to standard error.
 */
#include "FieldCopyCommands.h"

#include <QFile>
#include <sys/stat.h>

#include "CommandLineText.h"
#include "LibraryArgument.h"
#include "Output.h"
#include "ToolError.h"
#include "codedb/CodeLibrary.h"
#include "codedb/FieldCopy.h"
#include "codedb/FieldPush.h"
#include "codedb/LibraryLocation.h"
#include "codedb/LocalPath.h"
#include "codedb/TeamLibrary.h"

using codedb::CodeLibrary;

namespace tools {
namespace {

// A server location is a usage error where a file is needed. A path is returned unchanged.
QString fileArgument(const QString& path, const QString& command) {
    if (codedb::isServerLocation(path))
        throw UsageError{
            QStringLiteral("%1 需要一个代码库文件，“%2”是服务器地址").arg(command, codedb::locationForDisplay(path))};
    return path;
}

QString notPushedLine(const QString& status, const codedb::PushConflict& c) {
    // c.kind is empty when the record could not be matched to any change.
    const QString kind = c.kind ? codedb::changeKindText(*c.kind) : QStringLiteral("无法对应");
    return QStringLiteral("%1\t%2\t%3\t%4\n").arg(status, kind, c.model, c.reason);
}

// Each line is tab-separated: status, change kind, model, then the note or reason. Returns 1
// whenever outcome.complete() is false, even if some changes did go through.
int report(const codedb::PushOutcome& outcome, const QString& server) {
    QString lines;
    for (const codedb::PushedChange& p : outcome.pushed)
        lines += QStringLiteral("已上传\t%1\t%2%3\n")
                     .arg(codedb::changeKindText(p.kind), p.model, p.note ? QLatin1Char('\t') + *p.note : QString());
    for (const codedb::PushConflict& c : outcome.conflicts) lines += notPushedLine(QStringLiteral("冲突"), c);
    for (const codedb::PushConflict& c : outcome.refused) lines += notPushedLine(QStringLiteral("未上传"), c);
    writeStandardOutput(lines.toUtf8());

    // A push that had nothing to upload and finished counts as success.
    if (outcome.pushed.empty() && outcome.complete()) {
        writeStandardError(QStringLiteral("没有需要上传到 %1 的修改").arg(server));
        return 0;
    }
    QString summary = QStringLiteral("已上传到 %1：%2 条").arg(server).arg(outcome.pushed.size());
    if (!outcome.conflicts.empty())
        summary += QStringLiteral(
                       "；%1 条有冲突，没有上传，服务器上同事的修改保持不变。"
                       "请重新取出（pull）到另一个文件，核对后再修改这些记录")
                       .arg(outcome.conflicts.size());
    if (!outcome.refused.empty())
        summary += QStringLiteral("；%1 条记录本身有问题，没有上传，请按所列原因在文件中改正").arg(outcome.refused.size());
    if (outcome.stoppedBy) summary += QStringLiteral("\n上传中途停止，其余修改没有上传：%1").arg(*outcome.stoppedBy);
    writeStandardError(summary);
    return outcome.complete() ? 0 : 1;
}

// A file without a library identity is compared only by the display form of its server address. A
// file with one is compared with teamLibraryId of the target. Either mismatch throws before
// anything is uploaded.
void requireSameLibrary(const codedb::FieldCopy& copy, const CodeLibrary& team, const QString& file,
                        const QString& server) {
    if (copy.libraryId().isEmpty()) {
        if (copy.server() != server)
            throw ToolError(QStringLiteral("文件 %1 是从 %2 取出的，不能上传到 %3，没有上传任何记录")
                                .arg(file, copy.server(), server));
        return;
    }
    if (copy.libraryId() != codedb::teamLibraryId(team))
        throw ToolError(
            QStringLiteral("文件 %1 是从 %2 取出的，%3 是另一个团队代码库，不能上传到那里，没有上传任何记录")
                .arg(file, copy.server(), server));
}

// Refuses to replace a file holding work that never reached the server.
void approveReplacing(const QString& file, const codedb::UnpushedWork& work, bool discardChanges) {
    using Kind = codedb::UnpushedWork::Kind;
    if (discardChanges || work.kind == Kind::Nothing) return;
    const QString keep = QStringLiteral("没有替换它。确定不要这些内容时，加 --discard-changes");
    if (work.kind == Kind::Changes)
        throw codedb::CodeLibraryError(QStringLiteral("文件 %1 中有 %2 条修改还没有上传（push）：请先上传，或者%3")
                            .arg(file)
                            .arg(work.count)
                            .arg(keep));
    if (work.kind == Kind::NotPulled)
        throw codedb::CodeLibraryError(QStringLiteral("文件 %1 不是取出（pull）的文件，其中的 %2 条记录从未上传，替换就会丢失：%3")
                            .arg(file)
                            .arg(work.count)
                            .arg(keep));
    throw codedb::CodeLibraryError(QStringLiteral("文件 %1 读不出来（%2），无法确认其中没有尚未上传的修改：%3").arg(file, work.reason, keep));
}

}  // namespace

int pullFieldCopy(const QStringList& args, bool replace, bool discardChanges, int lockWaitMs) {
    requireArgumentCount(args, 2, QStringLiteral("pull"));
    const QString url = teamLibraryArgument(args[0], QStringLiteral("pull"));
    const QString file = fileArgument(args[1], QStringLiteral("pull"));
    // lstat does not follow links, so even a dangling symlink counts as existing and requires
    // --replace.
    struct stat st {};
    const bool exists = ::lstat(codedb::localBytes(file).constData(), &st) == 0;
    if (!replace && exists)
        throw ToolError(
            QStringLiteral("文件 %1 已经存在，没有改动它：请换一个文件名，或加 --replace 替换它").arg(file));
    const CodeLibrary server(url, lockWaitMs);
    // Every record is fetched before the file is touched, so a server failure leaves the file as
    // it was.
    const std::vector<codedb::ProjectorRecord> records = server.allRecords();
    const QString source = codedb::locationForDisplay(url);
    const QString libraryId = codedb::teamLibraryId(server);
    if (exists)
        codedb::FieldCopy::replace(file, source, libraryId, records, lockWaitMs, [&](const codedb::UnpushedWork& work) {
            approveReplacing(file, work, discardChanges);
        });
    else
        codedb::FieldCopy::write(file, source, libraryId, records);
    writeStandardError(QStringLiteral("已从 %1 取出 %2 条记录到 %3").arg(source).arg(records.size()).arg(file));
    return 0;
}

// A file with a stored base must be pushed without --all-new, and a file without one needs it.
// Exactly one of the two paths is taken.
int pushFieldCopy(const QStringList& args, bool allNew, int lockWaitMs) {
    requireArgumentCount(args, 2, QStringLiteral("push"));
    const QString file = fileArgument(args[0], QStringLiteral("push"));
    const QString url = teamLibraryArgument(args[1], QStringLiteral("push"));
    const QString server = codedb::locationForDisplay(url);

    const CodeLibrary local = openLibraryArgument(file, lockWaitMs);
    const bool hasBase = codedb::FieldCopy::hasBase(file, lockWaitMs);
    if (hasBase && allNew)
        throw ToolError(
            QStringLiteral("文件 %1 记有取出时的内容，push 按它判断新增、修改和删除，不能加 --all-new").arg(file));
    if (!hasBase && !allNew)
        throw ToolError(
            QStringLiteral("文件 %1 不是从团队代码库取出（pull）的，没有取出时的内容，无法判断哪些记录改过，"
                           "没有上传任何记录。要把其中的记录都作为新记录上传，请加 --all-new")
                .arg(file));
    // The file learns what went; a file that cannot learn it would send it again.
    if (hasBase && !CodeLibrary::writable(file))
        throw ToolError(QStringLiteral("文件 %1 无法写入：push 要在其中记下已上传的内容，没有上传任何记录").arg(file));
    std::optional<codedb::FieldCopy> copy;
    // Only a pulled file gets a FieldCopy. The --all-new path uses just the records.
    if (hasBase) copy.emplace(file, lockWaitMs);
    const std::vector<codedb::ProjectorRecord> records = local.allRecords();
    CodeLibrary team(url, lockWaitMs);
    // The library itself is compared, whatever its URL looks like; a file
    // pulled before libraries had identities has only the URL it came from.
    if (copy) requireSameLibrary(*copy, team, file, server);
    // With a base, changes are worked out against it. Without one, every record goes up as new.
    return report(copy ? codedb::pushFieldCopy(team, *copy, records) : codedb::pushAllNew(team, records), server);
}

}  // namespace tools
