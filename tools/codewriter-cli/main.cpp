// codewriter-cli: the serial actions of the main window from a terminal —
// list the ports, check the cable, write a record's codes into the central
// controller, read back what a controller holds — with the same timeline and
// the same Chinese messages.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdlib>
#include <optional>

#include "CommandLineText.h"
#include "LibraryArgument.h"
#include "Output.h"
#include "ToolError.h"
#include "codedb/CodeLibrary.h"
#include "serial/SerialLink.h"
#include "serial/PortDiscovery.h"
#include "writer/CableCheck.h"
#include "writer/ControllerDump.h"
#include "writer/ControllerFrames.h"
#include "writer/ReadSession.h"
#include "writer/ReceiveLog.h"
#include "writer/WriteSession.h"

namespace {

// Multiplies every session interval; for tests that cannot wait 16 seconds.
constexpr char kTimeScaleVariable[] = "CODEWRITER_TIME_SCALE";

// Exit codes returned by `main`. kNoRecord and kDamagedReply are both 3: for write a 3 means the
// model is missing or the library could not be opened, and for read it means the reply was
// damaged, so the command that ran decides what 3 means.
enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kNoRecord = 3, kDamagedReply = 3 };

// Printed by --help with its last newline chopped off, because `out` adds one, and appended after
// the reason on every UsageError. It ends in a newline so standard error always receives a
// complete last line.
QString usageText() {
    return QStringLiteral(
        "用法：\n"
        "  codewriter-cli ports                          列出串口（与窗口中的串口列表相同）\n"
        "  codewriter-cli cable-check --port PORT        测试串口线\n"
        "  codewriter-cli write --port PORT --controller L200-2010|L200-09|L600 [--one-key] --model MODEL\n"
        "                                                把型号 MODEL 的代码写入中控\n"
        "  codewriter-cli read --port PORT               读取 L200(2010版) 中控保存的代码（不改动中控），\n"
        "                                                并列出代码库中与之相同的型号\n"
        "  --library LIB                                 write、read 使用的代码库：文件，或团队代码库地址\n"
        "                                                postgresql://用户@主机:端口/数据库（默认当前文件夹的 data.mdb）\n"
        "  --wait SECONDS                                另一个程序占用代码库文件时最多等几秒（默认 5）\n"
        "  codewriter-cli -h|--help                      显示本说明\n"
        "  codewriter-cli -v|--version                   显示版本\n"
        "PORT 为 ports 列出的串口名或设备路径；记录从 --library 给的代码库读取。\n"
        "地址中不能写密码：密码写在 ~/.pgpass 或环境变量 PGPASSFILE 指向的文件中（权限 0600）。\n"
        "结果写在标准输出上，出错的原因写在标准错误上。\n"
        "退出码：0 写入成功（已验证，文本型中控为发送完成）、串口线正常或读取成功，1 失败（读取时：\n"
        "没有收到完整的回复或代码库无法打开），2 命令行有误，3 代码库中没有该型号或代码库无法打开\n"
        "（读取时：收到的回复已损坏）\n");
}

// A result line; throws ToolError when it cannot be written.
void out(const QString& text) { tools::writeStandardOutput((text + QLatin1Char('\n')).toUtf8()); }
void err(const QString& text) { tools::writeStandardError(text); }

// Reads the variable as a double. If it is unset or not a number, ok stays false and the scale is
// 1. Example: "0.01" turns a 16 s interval into 0.16 s, while "0", "-1" or "20" all fall back to
// 1.0.
double timeScale() {
    bool ok = false;
    const double factor = qEnvironmentVariable(kTimeScaleVariable).toDouble(&ok);
    // Shortened or stretched up to tenfold; anything else (inf, 1e12) would
    // overflow the intervals.
    return ok && factor > 0 && factor <= 10 ? factor : 1.0;
}

// Filled by `run` from the parsed options. library and lockWaitMs keep the library's defaults
// unless --library or --wait was given.
struct Options {
    QString port, controller, model;
    QString library = codedb::CodeLibrary::defaultPath();
    bool oneKey = false;
    int lockWaitMs = codedb::CodeLibrary::kDefaultLockWaitMs;
};

// The same option objects are handed to the parser and to parseErrorText through all(), and `run`
// queries isSet/value with them, so both the parser and the error text know the same set of
// options.
struct Parser {
    QCommandLineOption help{{"h", "help"}, QStringLiteral("显示用法")};
    QCommandLineOption version{{"v", "version"}, QStringLiteral("显示版本")};
    QCommandLineOption port{"port", QStringLiteral("串口名或设备路径"), "PORT"};
    QCommandLineOption controller{"controller", QStringLiteral("中控类型"), "TYPE"};
    QCommandLineOption model{"model", QStringLiteral("投影机型号"), "MODEL"};
    QCommandLineOption oneKey{"one-key", QStringLiteral("一键开关机")};
    QCommandLineOption wait{"wait", QStringLiteral("等待别的程序释放代码库的秒数"), "SECONDS"};
    QCommandLineOption library{"library", QStringLiteral("代码库文件或团队代码库地址"), "LIB"};
    QList<QCommandLineOption> all() const { return {help, version, port, controller, model, oneKey, wait, library}; }
};

// Options each command takes; any other is a usage error.
bool commandTakes(const QString& command, const QString& option) {
    // "ports" matches none of these commands and falls through to false, so any option given with
    // ports is a usage error. -h and -v never reach this check, because `run` returns before it.
    if (command == "cable-check") return option == "port";
    if (command == "read") return option == "port" || option == "wait" || option == "library";
    if (command == "write")
        return option == "port" || option == "controller" || option == "model" || option == "one-key" || option == "wait" ||
               option == "library";
    return false;
}

// The library the command reads its records from.
codedb::CodeLibrary openLibrary(const Options& o) { return tools::openLibraryArgument(o.library, o.lockWaitMs); }

int listPorts() {
    // An empty list is a failure, with the reason on standard error. Otherwise each port item goes
    // on its own line of standard output.
    const serial::SerialPortList ports = serial::enumerateSerialPorts(true);
    if (ports.isEmpty()) {
        err(QStringLiteral("在该电脑没找到串口！"));
        return kFailed;
    }
    for (const QString& item : serial::portItems(ports))
        out(item);
    return kOk;
}

// A result goes to standard output; a refusal (the port, the record) to
// standard error, so a script reading the result never takes it for one.
// False when the result could not be written. Called from signals, so it
// throws nothing into the event loop.
bool reported(bool refusal, const QString& text) {
    // A refusal goes to standard error and always counts as reported. Only a failure to write a
    // result returns false: its message moves to standard error, and the caller turns the exit
    // code into kFailed.
    if (refusal) {
        err(text);
        return true;
    }
    try {
        out(text);
        return true;
    } catch (const tools::ToolError& e) {
        err(e.message());
        return false;
    }
}

// Checks the cable on the given port and runs the event loop until CableCheck reports finished.
// Only a Healthy outcome gives 0; port busy or port error outcomes are refusals sent to standard
// error.
int cableCheck(QCoreApplication& app, const Options& o) {
    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::CableCheckTiming timing;
    // The scaled wait is truncated to an int and raised to at least 1 ms. For example, a 300 ms
    // wait at scale 0.001 becomes 0 and is lifted to 1, so the wait never becomes zero.
    timing.answerWaitMs = std::max(1, static_cast<int>(timing.answerWaitMs * timeScale()));
    writer::CableCheck check(link, received, timing);
    int code = kFailed;
    // The slot sets the exit code and quits the loop. code starts as kFailed, so an outcome that
    // never arrives still reads as a failure.
    QObject::connect(&check, &writer::CableCheck::finished, [&](writer::CableOutcome outcome, const QString& text) {
        const bool refusal = outcome == writer::CableOutcome::PortBusy || outcome == writer::CableOutcome::PortError;
        code = outcome == writer::CableOutcome::Healthy ? kOk : kFailed;
        if (!reported(refusal, text))
            code = kFailed;
        app.quit();
    });
    // When start refuses, the loop is never entered. The function returns whatever code the slot
    // has set, or kFailed if the slot never ran.
    if (!check.start(o.port))
        return code;
    app.exec();
    return code;
}

// Accepts both the ASCII names from the usage text and the Chinese names shown in the window. An
// empty or unknown name gives nullopt, which `write` turns into a UsageError.
std::optional<writer::Framing> framingOf(const QString& controller) {
    if (controller == "L200-2010" || controller == QStringLiteral("L200(2010版)"))
        return writer::Framing::Binary;
    if (controller == "L200-09" || controller == QStringLiteral("L200(09版)") || controller == "L600")
        return writer::Framing::Text;
    return std::nullopt;
}

// Both the controller type and the model are checked before the library is opened. Any library
// failure, including a model that is not found, exits 3 (kNoRecord) rather than 1.
int write(QCoreApplication& app, const Options& o) {
    const auto framing = framingOf(o.controller);
    if (!framing)
        throw tools::UsageError{o.controller.isEmpty()
                                    ? QStringLiteral("write 需要 --controller")
                                    : QStringLiteral("中控类型“%1”无效，应为 L200-2010、L200-09 或 L600").arg(o.controller)};
    if (o.model.isEmpty())
        throw tools::UsageError{QStringLiteral("write 需要 --model，型号不能为空")};
    codedb::ProjectorRecord record;
    try {
        const codedb::CodeLibrary library = openLibrary(o);
        const auto found = library.findByModel(o.model);
        if (found.empty()) {
            err(QStringLiteral("数据库中没有投影机型号“%1”！").arg(o.model));
            return kNoRecord;
        }
        // When several records match the model, the first one returned by findByModel is the one
        // written.
        record = found.front();
    } catch (const tools::ToolError& e) {
        err(e.message());
        return kNoRecord;
    } catch (const codedb::CodeLibraryError& e) {
        err(e.message());
        return kNoRecord;
    }

    // The serial link is opened only after a record was found, so nothing is sent to the port for
    // a missing model or an unopenable library.
    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::WriteSession session(link, received, writer::WriteTiming{}.scaled(timeScale()));
    int code = kFailed;
    QObject::connect(&session, &writer::WriteSession::finished, [&](writer::WriteOutcome outcome, const QString& text) {
        const bool refusal = outcome == writer::WriteOutcome::Refused || outcome == writer::WriteOutcome::PortBusy ||
                             outcome == writer::WriteOutcome::PortError;
        // writeSucceeded decides what counts as success for each outcome; per the usage text, a
        // text-type controller succeeds once sending is complete.
        code = writer::writeSucceeded(outcome) ? kOk : kFailed;
        if (!reported(refusal, text))
            code = kFailed;
        app.quit();
    });
    writer::WriteRequest request;
    request.port = o.port;
    // The model is taken as the record holds it, not as typed on the command line.
    request.model = record.model;
    request.codes = writer::writeCodesFromRecord(record);
    request.framing = *framing;
    request.oneKey = o.oneKey;
    if (!session.start(request))
        return code;
    app.exec();
    return code;
}

// The library is read before the controller, so a library that cannot be
// compared with stops the command before anything is sent.
int readBack(QCoreApplication& app, const Options& o) {
    std::vector<codedb::ProjectorRecord> records;
    try {
        // A load warning is printed but does not stop the read. Library failures here exit 1,
        // unlike write, which exits 3 for them.
        codedb::LoadedRecords loaded = openLibrary(o).loadAll();
        if (!loaded.warning.isEmpty()) err(loaded.warning);
        records = std::move(loaded.records);
    } catch (const tools::ToolError& e) {
        err(e.message());
        return kFailed;
    } catch (const codedb::CodeLibraryError& e) {
        err(e.message());
        return kFailed;
    }

    serial::SerialLink link;
    writer::ReceiveLog received(link);
    writer::ReadSession session(link, received, writer::ReadTiming{}.scaled(timeScale()));
    int code = kFailed;
    QObject::connect(&session, &writer::ReadSession::finished, [&](writer::ReadOutcome outcome, const QString& text) {
        const bool refusal = outcome == writer::ReadOutcome::PortBusy || outcome == writer::ReadOutcome::PortError;
        QString result = text;
        code = kFailed;
        // contents is dereferenced only for the Read outcome. Damaged gives 3. Every other
        // non-refusal outcome gives 1 and prints the session's own text.
        if (outcome == writer::ReadOutcome::Read) {
            const writer::ControllerContents& held = *session.reading().contents;
            // Lists what the controller holds, together with the library models whose codes match
            // it.
            result = writer::contentsLines(held, writer::matchingModels(records, held)).join(QLatin1Char('\n'));
            code = kOk;
        } else if (outcome == writer::ReadOutcome::Damaged) {
            code = kDamagedReply;
        }
        if (!reported(refusal, result))
            code = kFailed;
        app.quit();
    });
    if (!session.start(o.port))
        return code;
    app.exec();
    return code;
}

// Works in a fixed order: parse, then help, version, the command word, extra positionals, and
// options not valid for the command. Only after that are the values collected, and --wait and
// --library are validated before any command runs.
int run(QCoreApplication& app, const QStringList& arguments) {
    const Parser p;
    QCommandLineParser parser;
    parser.addOptions(p.all());
    parser.addPositionalArgument(QStringLiteral("命令"), QStringLiteral("ports、cable-check、write、read"));
    if (!parser.parse(arguments))
        throw tools::UsageError{tools::parseErrorText(parser, arguments, p.all())};
    if (parser.isSet(p.help)) {
        out(usageText().chopped(1));
        return kOk;
    }
    if (parser.isSet(p.version)) {
        out(QStringLiteral("codewriter-cli " CODEWRITER_VERSION));
        return kOk;
    }
    QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        throw tools::UsageError{QStringLiteral("缺少命令")};
    const QString command = args.takeFirst();
    // Exactly one positional argument is allowed: the command word.
    if (command != "ports" && command != "cable-check" && command != "write" && command != "read")
        throw tools::UsageError{QStringLiteral("没有“%1”这个命令").arg(command)};
    if (!args.isEmpty())
        throw tools::UsageError{QStringLiteral("%1 的参数太多：“%2”").arg(command, args.first())};
    // optionNames gives the names as they were typed, so `--port X` is checked as "port".
    for (const QString& name : parser.optionNames())
        if (!commandTakes(command, name))
            throw tools::UsageError{QStringLiteral("%1 没有选项“%2”").arg(command, tools::optionText(name))};
    Options o;
    o.port = parser.value(p.port);
    o.controller = parser.value(p.controller);
    o.model = parser.value(p.model);
    o.oneKey = parser.isSet(p.oneKey);
    // lockWaitFromText throws a UsageError for a value that is not a number of seconds between 0
    // and a day.
    if (parser.isSet(p.wait)) o.lockWaitMs = tools::lockWaitFromText(parser.value(p.wait));
    if (parser.isSet(p.library)) {
        o.library = parser.value(p.library);
        if (o.library.isEmpty()) throw tools::UsageError{QStringLiteral("--library 不能为空")};
        // Refused before anything is opened or sent, whatever the command.
        tools::refusePasswordInLocation(o.library);
    }
    if (command == "ports")
        return listPorts();
    // Checked after "ports", which needs no port. An empty value such as `--port ""` is rejected
    // here as well.
    if (o.port.isEmpty())
        throw tools::UsageError{QStringLiteral("%1 需要 --port，串口不能为空").arg(command)};
    if (command == "cable-check")
        return cableCheck(app, o);
    if (command == "read")
        return readBack(app, o);
    return write(app, o);
}

}  // namespace

// closeStandardOutput runs inside the try block, so anything it throws still lands in the catches
// below. A UsageError exits 2 with the usage text. bad_alloc is caught before std::exception so
// that running out of memory gets its own message. Every other failure exits 1.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        const int code = run(app, tools::argumentsOf(argc, argv));
        tools::closeStandardOutput();
        return code;
    } catch (const tools::UsageError& e) {
        err(QStringLiteral("codewriter-cli：%1\n").arg(e.message) + usageText());
        return kUsage;
    } catch (const tools::ToolError& e) {
        err(e.message());
    } catch (const codedb::CodeLibraryError& e) {
        err(e.message());
    } catch (const std::bad_alloc&) {
        err(tools::outOfMemoryText());
    } catch (const std::exception& e) {
        err(tools::unexpectedFailureText(e));
    }
    return kFailed;
}
