#include "TeamCommands.h"

#include "CommandLineText.h"
#include "LibraryArgument.h"
#include "Output.h"
#include "ToolError.h"
#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"
#include "codedb/RecordHistory.h"
#include "codedb/TeamLibrary.h"

using codedb::CodeLibrary;

namespace tools {
namespace {

// One line per version: version number, kind of change, who changed it and when, then the record's
// fields in order, all separated by tabs and ending in a newline.
QString versionLine(const codedb::RecordVersion& v) {
    return QStringList{QString::number(v.record.id.version), v.changeText(), v.changerText(), v.timeText()}.join('\t') +
           '\t' + v.record.fields().join('\t') + '\n';
}

std::vector<codedb::RecordVersion> historyOrRefuse(const CodeLibrary& team, const QString& model) {
    std::vector<codedb::RecordVersion> versions = codedb::recordHistory(team, model);
    if (versions.empty())
        throw ToolError(QStringLiteral("团队代码库中没有型号为“%1”的记录，也没有这个型号的修改历史").arg(model));
    return versions;
}

}  // namespace

int showRecordHistory(const QStringList& args, int lockWaitMs) {
    requireArgumentCount(args, 2, QStringLiteral("history"));
    const CodeLibrary team(teamLibraryArgument(args[0], QStringLiteral("history")), lockWaitMs);
    const std::vector<codedb::RecordVersion> versions = historyOrRefuse(team, args[1]);
    QString text;
    for (const codedb::RecordVersion& v : versions) text += versionLine(v);
    // All lines go out in one checked write. The count goes to standard error, so standard output
    // holds only the version lines.
    writeStandardOutput(text.toUtf8());
    writeStandardError(QStringLiteral("共 %1 个版本").arg(versions.size()));
    return 0;
}

int restoreRecord(const QStringList& args, bool versionGiven, int lockWaitMs) {
    // The parser takes --version as a switch: its number is the third argument.
    if (!versionGiven) throw UsageError{QStringLiteral("restore 要用 --version N 指定恢复哪个版本")};
    requireArgumentCount(args, 3, QStringLiteral("restore"));
    bool ok = false;
    const qlonglong wanted = args[2].toLongLong(&ok);
    // toLongLong fails on text such as "3a" or an empty string, and zero and negatives are refused
    // as well, so N must be 1 or more.
    if (!ok || wanted <= 0) throw UsageError{QStringLiteral("--version 的值“%1”不是版本号").arg(args[2])};
    CodeLibrary team(teamLibraryArgument(args[0], QStringLiteral("restore")), lockWaitMs);
    const std::vector<codedb::RecordVersion> versions = historyOrRefuse(team, args[1]);
    try {
        // The row comes from the first version in the history list. The restored content is stored
        // as a new version, and that version's number is what gets reported.
        const codedb::ProjectorRecord stored =
            codedb::restoreRecordVersion(team, versions.front().record.id.row, wanted);
        writeStandardError(QStringLiteral("已恢复“%1”的版本 %2，作为新的版本 %3")
                               .arg(stored.model)
                               .arg(wanted)
                               .arg(stored.id.version));
    } catch (const codedb::DuplicateModelError& e) {
        // Raised when the old version's model now belongs to a different record; nothing is
        // restored in that case.
        throw ToolError(QStringLiteral("版本 %1 的型号“%2”现在是另一条记录的型号，没有恢复").arg(wanted).arg(e.model()));
    }
    return 0;
}

int grantRole(const QStringList& args) {
    requireArgumentCount(args, 3, QStringLiteral("grant"));
    const QString url = teamLibraryArgument(args[0], QStringLiteral("grant"));
    const std::optional<codedb::LibraryRole> role = codedb::libraryRoleFromText(args[2]);
    // Only text that libraryRoleFromText accepts passes; anything else is a usage error naming
    // editor and reader.
    if (!role) throw UsageError{QStringLiteral("角色“%1”不是 editor 或 reader").arg(args[2])};
    codedb::grantLibraryRole(url, args[1], *role);
    writeStandardError(QStringLiteral("账户 %1 在 %2 上现在是%3")
                           .arg(args[1], codedb::locationForDisplay(url),
                                *role == codedb::LibraryRole::Editor ? QStringLiteral("编辑者（可以读取和修改记录）")
                                                                      : QStringLiteral("读者（只能读取）")));
    return 0;
}

}  // namespace tools
