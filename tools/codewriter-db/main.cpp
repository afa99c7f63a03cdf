// codewriter-db: scripted work on a code library, a file or a team library
// on a server (and on any Jet file).
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <optional>

#include "CommandLineText.h"
#include "FieldCopyCommands.h"
#include "FileIdentity.h"
#include "Input.h"
#include "LibraryArgument.h"
#include "Output.h"
#include "TeamCommands.h"
#include "ToolError.h"
#include "UnindexCommand.h"
#include "Usage.h"
#include "codedb/CodeLibrary.h"
#include "codedb/ColumnCapacity.h"
#include "codedb/Csv.h"
#include "codedb/CsvRecords.h"
#include "codedb/ErrorTranslation.h"
#include "codedb/LibraryLocation.h"
#include "codedb/LocalPath.h"
#include "codedb/ModelName.h"
#include "codedb/RecordCheck.h"
#include "codedb/jet/Database.h"
#include "codedb/jet/JetError.h"
#include "codedb/jet/JetFormat.h"

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;
using tools::ToolError;
using tools::UsageError;

namespace {

// Far beyond any code table; /dev/zero as the CSV would never end.
constexpr qint64 kCsvByteLimit = 64 * 1024 * 1024;

// The names the usage gives the seven fields on the command line.
const QStringList kArgumentNames = {"MODEL", "BAUD", "PARITY", "VGA", "VIDEO", "POWER_ON", "POWER_OFF"};

// Options are learned by the parser, and by parseErrorText, only from all(). refuseForeignOptions
// then decides which commands may use each one. A new option therefore needs its field, its entry
// in all() and its rule there.
struct Options {
    QCommandLineOption help{{"h", "help"}, QStringLiteral("显示用法")};
    QCommandLineOption version{{"v", "version"}, QStringLiteral("显示版本")};
    QCommandLineOption jet3{"jet3", QStringLiteral("Access 97 格式")};
    QCommandLineOption jet4{"jet4", QStringLiteral("Access 2000 格式")};
    // Options given a value name ("NAME", "SECONDS") take a value; the others are switches,
    // version included.
    QCommandLineOption table{"table", QStringLiteral("导出的表"), "NAME"};
    QCommandLineOption wait{"wait", QStringLiteral("等待别的程序释放代码库的秒数"), "SECONDS"};
    QCommandLineOption replace{"replace", QStringLiteral("替换已有的文件")};
    QCommandLineOption discardChanges{"discard-changes", QStringLiteral("替换时放弃文件中尚未上传的修改")};
    QCommandLineOption allNew{"all-new", QStringLiteral("文件中的记录都作为新记录上传")};
    QList<QCommandLineOption> all() const {
        return {help, version, jet3, jet4, table, wait, replace, discardChanges, allNew};
    }
};

// How long this run waits for another program holding the library: one
// setting for the whole command, read once from --wait.
int lockWaitMs = CodeLibrary::kDefaultLockWaitMs;

void requireCount(const QStringList& args, qsizetype count, const QString& command) {
    tools::requireArgumentCount(args, count, command);
}

// Opens the library for a command that reads it, after making sure nothing
// this run prints can land on it.
CodeLibrary openLibrary(const QString& path, const std::optional<QString>& output = std::nullopt) {
    // Uses the run-wide lock wait, which run() sets from --wait before dispatching any command.
    return tools::openLibraryArgument(path, lockWaitMs, output);
}

// The record typed on the command line, checked as an import checks a line.
// A model that `update` leaves exactly as stored (`keptModel`) stays so.
ProjectorRecord recordFromArguments(const QStringList& texts, const CodeLibrary& library,
                                    const QString* keptModel = nullptr) {
    ProjectorRecord r = codedb::recordFromTexts(texts);
    // Example: in update OLD X ..., an X identical to the stored model stays as stored and is
    // checked with ModelCheck::Kept. If X differs in any character, storedModel normalises it and
    // it must pass ModelCheck::New.
    const bool kept = keptModel && r.model == *keptModel;
    if (!kept) r.model = codedb::storedModel(r.model);
    std::optional<codedb::FieldProblem> problem =
        codedb::checkRecord(r, kept ? codedb::ModelCheck::Kept : codedb::ModelCheck::New);
    // The column capacity is checked only when the field rules pass, so at most one problem is
    // reported, and a field-rule failure wins.
    if (!problem)
        problem = library.capacity().firstOverflow(r);
    // problem->field indexes kArgumentNames, so field 1 is reported as BAUD, matching the usage.
    if (problem)
        throw ToolError(QStringLiteral("命令行参数 %1：%2").arg(kArgumentNames[problem->field], problem->text));
    return r;
}

int create(const QStringList& args, const QCommandLineParser& parser, const Options& o) {
    requireCount(args, 1, "create");
    // A server location is handled on its own. The Jet format switches are refused there before
    // the password check runs.
    if (codedb::isServerLocation(args[0])) {
        if (parser.isSet(o.jet3) || parser.isSet(o.jet4))
            throw UsageError{QStringLiteral("--jet3 和 --jet4 只用于代码库文件，不用于服务器地址")};
        tools::refusePasswordInLocation(args[0]);
        CodeLibrary::createServerLibrary(args[0]);
        return 0;
    }
    if (parser.isSet(o.jet3) && parser.isSet(o.jet4)) throw UsageError{QStringLiteral("--jet3 和 --jet4 只能选一个")};
    // Without either switch the file is Jet4, the Access 2000 format the usage names as the
    // default.
    CodeLibrary::create(args[0], parser.isSet(o.jet3) ? jet::Version::Jet3 : jet::Version::Jet4);
    return 0;
}

int import(const QStringList& args) {
    requireCount(args, 2, "import");
    tools::InputStream input(args[1], QStringLiteral("CSV 文件"), kCsvByteLimit, QStringLiteral("正在等待 CSV 输入…"));
    // The whole CSV is read and parsed before the library is opened. The library is therefore not
    // open while input is awaited, and a malformed CSV fails without touching the library.
    std::vector<codedb::CsvRecord> rows = codedb::readLibraryCsv([&](QByteArray& chunk) { return input.read(chunk); });
    CodeLibrary library = openLibrary(args[0]);
    // rows is moved in. The count reported is what importLibraryCsv returns as added.
    const size_t added = codedb::importLibraryCsv(library, std::move(rows));
    tools::writeStandardError(QStringLiteral("已导入 %1 条记录").arg(added));
    return 0;
}

// Tables of any Jet file: a server library has the one code table.
void requireFile(const QString& location, const QString& what) {
    if (codedb::isServerLocation(location))
        throw ToolError(QStringLiteral("%1只用于数据库文件，%2 是服务器地址").arg(what, codedb::locationForDisplay(location)));
}

// Reads through the Jet layer directly rather than CodeLibrary, so any user table of any Jet file
// can be exported. The whole CSV is built in memory before anything is written.
QString anyTableCsv(const QString& file, const QString& table) {
    try {
        const jet::Database db = jet::Database::open(codedb::localPath(file), lockWaitMs);
        const jet::TableDef def = db.tableDef(table.toStdString());
        std::vector<std::optional<QString>> header;
        // The header is the table's column names in stored order; every value row from forEachRow
        // follows the same order.
        for (const jet::Column& c : def.columns) header.push_back(QString::fromStdString(c.name));
        QString text = csv::line(header) + '\n';
        db.forEachRow(def, [&](const jet::RowLocation&, const jet::RowValues& values) {
            std::vector<std::optional<QString>> row;
            // A null value goes to csv::line as an absent cell, not as an empty string.
            for (const auto& value : values)
                row.push_back(value ? std::optional<QString>(QString::fromStdString(*value)) : std::nullopt);
            text += csv::line(row) + '\n';
        });
        return text;
    } catch (const jet::JetError& e) {
        throw ToolError(codedb::failureText(QStringLiteral("无法导出 %1").arg(file), file, codedb::fromLocalBytes(e.what())));
    }
}

int exportTable(const QStringList& args, const QCommandLineParser& parser, const Options& o) {
    if (args.isEmpty()) throw UsageError{QStringLiteral("export 缺少参数")};
    if (args.size() > 2) throw UsageError{QStringLiteral("export 的参数太多：“%1”").arg(args[2])};
    const QString file = args[0];
    // With no second argument the target is "-", which is standard output.
    const QString target = args.value(1, QStringLiteral("-"));
    QString text;
    if (parser.isSet(o.table)) {
        requireFile(file, QStringLiteral("--table "));
        tools::requireDatabaseFile(file);
        // Both branches refuse a target that is the database file itself, so naming the source as
        // the target fails before anything is read or written. This branch does the check by hand
        // because it bypasses openLibrary.
        tools::refuseOutputOntoLibrary(file, target);
        text = anyTableCsv(file, parser.value(o.table));
    } else {
        const CodeLibrary library = openLibrary(file, target);
        const codedb::LoadedRecords loaded = library.loadAll();
        // A load warning goes to standard error, so the CSV written to standard output contains
        // only CSV.
        if (!loaded.warning.isEmpty()) tools::writeStandardError(loaded.warning);
        text = codedb::libraryCsvText(loaded.records);
    }
    // writeOutputFile replaces a regular file only once every byte is written, so a failed export
    // leaves the old file in place.
    tools::writeOutputFile(target, text.toUtf8());
    return 0;
}

int list(const QStringList& args) {
    requireCount(args, 1, "list");
    const CodeLibrary library = openLibrary(args[0]);
    const codedb::LoadedRecords loaded = library.loadAll();
    if (!loaded.warning.isEmpty()) tools::writeStandardError(loaded.warning);
    const std::vector<ProjectorRecord>& records = loaded.records;
    QString text;
    // One tab-separated line per record, in the order loadAll returns. The count goes to standard
    // error, so standard output holds only records.
    for (const ProjectorRecord& r : records) text += r.fields().join('\t') + '\n';
    tools::writeStandardOutput(text.toUtf8());
    tools::writeStandardError(QStringLiteral("共 %1 条记录").arg(records.size()));
    return 0;
}

// The one record carrying exactly this model name.
ProjectorRecord onlyRecord(const CodeLibrary& library, const QString& model) {
    const std::vector<ProjectorRecord> found = library.findByModel(model);
    // Both no match and several matches are refused, so update and delete act on exactly one
    // record, never the first of many.
    if (found.empty()) throw ToolError(QStringLiteral("代码库中没有型号为“%1”的记录").arg(model));
    if (found.size() > 1)
        throw ToolError(
            QStringLiteral("代码库中有 %1 条型号为“%2”的记录，无法确定要修改哪一条").arg(found.size()).arg(model));
    return found.front();
}

int add(const QStringList& args) {
    requireCount(args, 8, "add");
    CodeLibrary library = openLibrary(args[0]);
    // args.mid(1) is the seven field texts after LIB, in kArgumentNames order.
    const ProjectorRecord r = recordFromArguments(args.mid(1), library);
    try {
        library.add(r);
    } catch (const codedb::DuplicateModelError& e) {
        throw ToolError(QStringLiteral("%1（%2）").arg(e.message(), e.model()));
    }
    return 0;
}

int update(const QStringList& args) {
    requireCount(args, 9, "update");
    CodeLibrary library = openLibrary(args[0]);
    const ProjectorRecord current = onlyRecord(library, args[1]);
    // Passing the current model lets an unchanged model through the Kept check, even if it would
    // fail as a new one.
    const ProjectorRecord replacement = recordFromArguments(args.mid(2), library, &current.model);
    // Records are named by model here, so a rename onto a stored model would
    // make both unreachable by name.
    if (replacement.model != current.model && !library.findByModel(replacement.model).empty())
        throw ToolError(QStringLiteral("型号“%1”已经在代码库中").arg(replacement.model));
    library.update(current, replacement);
    return 0;
}

int remove(const QStringList& args) {
    requireCount(args, 2, "delete");
    CodeLibrary library = openLibrary(args[0]);
    // The record is resolved through onlyRecord, so a model carried by several records deletes
    // none of them.
    library.remove(onlyRecord(library, args[1]));
    return 0;
}

int tables(const QStringList& args) {
    requireCount(args, 1, "tables");
    requireFile(args[0], QStringLiteral("tables "));
    tools::requireDatabaseFile(args[0]);
    // With no output file given, only standard output and standard error are compared with the
    // database file.
    tools::refuseOutputOntoLibrary(args[0]);
    QString text;
    try {
        // The database is opened just for listing. Each table name becomes one line of standard
        // output.
        for (const jet::TableEntry& t : jet::Database::open(codedb::localPath(args[0]), lockWaitMs).tables())
            text += QString::fromStdString(t.name) + '\n';
    } catch (const jet::JetError& e) {
        throw ToolError(
            codedb::failureText(QStringLiteral("无法列出 %1 中的表").arg(args[0]), args[0], codedb::fromLocalBytes(e.what())));
    }
    tools::writeStandardOutput(text.toUtf8());
    return 0;
}

// Options that belong to one command only.
void refuseForeignOptions(const QString& command, const QStringList& used) {
    // Example: "list LIB --table T" is a usage error naming --table. --wait is accepted by every
    // command except create. -h, --help, and --version for other commands never reach this point,
    // because run() has already returned.
    for (const QString& name : used) {
        // optionNames() reports each option as it was typed, so restore must allow both "version"
        // and "v".
        const bool allowed = (command == "create" && (name == "jet3" || name == "jet4")) ||
                             (command == "export" && name == "table") || (command != "create" && name == "wait") ||
                             (command == "pull" && (name == "replace" || name == "discard-changes")) ||
                             (command == "push" && name == "all-new") ||
                             (command == "restore" && (name == "version" || name == "v"));
        if (!allowed)
            throw UsageError{QStringLiteral("%1 没有选项“%2”").arg(command, tools::optionText(name))};
    }
}

int run(const QStringList& arguments) {
    const Options o;
    QCommandLineParser parser;
    parser.addOptions(o.all());
    parser.addPositionalArgument(QStringLiteral("命令"),
                                 QStringLiteral("create、import、export、list、tables、add、update、delete、unindex、pull、push、history、restore、grant"));
    // A parse failure such as an unknown option or a missing value becomes a usage error, which
    // exits 2.
    if (!parser.parse(arguments)) throw UsageError{tools::parseErrorText(parser, arguments, o.all())};
    if (parser.isSet(o.help)) {
        tools::writeStandardOutput(tools::codewriterDbUsage().toUtf8());
        return 0;
    }
    // After restore, --version N names the record's version to bring back.
    const bool restoring = parser.positionalArguments().value(0) == QLatin1String("restore");
    if (parser.isSet(o.version) && !restoring) {
        // CODEWRITER_VERSION must expand to a string literal, since it is joined to the
        // neighbouring literals.
        tools::writeStandardOutput(QByteArrayLiteral("codewriter-db " CODEWRITER_VERSION "\n"));
        return 0;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty()) throw UsageError{QStringLiteral("缺少命令")};
    const QString command = args.takeFirst();
    // Foreign options are refused before --wait is read, so "create --wait 3" is a usage error
    // rather than a parsed wait.
    refuseForeignOptions(command, parser.optionNames());
    // Set once, before dispatch; every library opened later in this run uses it.
    if (parser.isSet(o.wait)) lockWaitMs = tools::lockWaitFromText(parser.value(o.wait));
    if (command == "create") return create(args, parser, o);
    if (command == "import") return import(args);
    if (command == "export") return exportTable(args, parser, o);
    if (command == "list") return list(args);
    if (command == "tables") return tables(args);
    if (command == "add") return add(args);
    if (command == "update") return update(args);
    if (command == "delete") return remove(args);
    if (command == "unindex") return tools::writeUnindexedCopy(args, lockWaitMs);
    if (command == "pull") {
        // --discard-changes only applies together with --replace; on its own it is a usage error.
        if (parser.isSet(o.discardChanges) && !parser.isSet(o.replace))
            throw UsageError{QStringLiteral("--discard-changes 只和 --replace 一起用")};
        return tools::pullFieldCopy(args, parser.isSet(o.replace), parser.isSet(o.discardChanges), lockWaitMs);
    }
    if (command == "push") return tools::pushFieldCopy(args, parser.isSet(o.allNew), lockWaitMs);
    if (command == "history") return tools::showRecordHistory(args, lockWaitMs);
    if (command == "restore") return tools::restoreRecord(args, parser.isSet(o.version), lockWaitMs);
    if (command == "grant") return tools::grantRole(args);
    // Reached only after refuseForeignOptions, so an unknown command given an option other than
    // --wait is reported for that option first.
    throw UsageError{QStringLiteral("没有“%1”这个命令").arg(command)};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const int code = run(tools::argumentsOf(argc, argv));
        // Standard output is closed inside the try block, so a failure the close reports turns a
        // successful run into exit 1 with its message.
        tools::closeStandardOutput();
        return code;
    } catch (const UsageError& e) {
        // A usage error prints its message followed by the whole usage text, then exits 2. Every
        // other failure falls through to exit 1.
        tools::writeStandardError(QStringLiteral("codewriter-db：%1\n").arg(e.message) + tools::codewriterDbUsage());
        return 2;
    } catch (const ToolError& e) {
        tools::writeStandardError(e.message());
    } catch (const CodeLibraryError& e) {
        tools::writeStandardError(e.message());
    } catch (const std::bad_alloc&) {
        tools::writeStandardError(tools::outOfMemoryText());
    } catch (const std::exception& e) {
        tools::writeStandardError(tools::unexpectedFailureText(e));
    }
    return 1;
}
