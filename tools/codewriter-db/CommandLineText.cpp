/*
 * Turns command-line mistakes into Chinese messages and values for the tools. argumentsOf converts
 * argv while keeping local-encoded bytes. When QCommandLineParser fails, parseErrorText scans the
 * arguments again to name the option at fault. requireArgumentCount and lockWaitFromText throw
 * UsageError, which the caller reports with exit 2.
 */
#include "CommandLineText.h"

#include "codedb/LocalPath.h"

namespace tools {
namespace {

// Returns a pointer into `options`, so the pointer is valid only while that list lives.
const QCommandLineOption* findOption(const QList<QCommandLineOption>& options, const QString& name) {
    for (const QCommandLineOption& o : options)
        if (o.names().contains(name)) return &o;
    return nullptr;
}

}  // namespace

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << codedb::fromLocalBytes(argv[i]);
    return arguments;
}

QString optionText(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// An unknown option is reported first. Otherwise the scan looks for a misused known option, and if
// none is found the text falls back to a generic message.
QString parseErrorText(const QCommandLineParser& parser, const QStringList& arguments,
                       const QList<QCommandLineOption>& options) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) return QStringLiteral("不认识的选项“%1”").arg(optionText(unknown.first()));
    // The parser stops at "--"; so does this scan (arguments[0] is the program).
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--")) break;
        if (!a.startsWith(QLatin1Char('-')) || a.size() < 2) continue;
        const QString body = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = body.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? body : body.left(equals);
        const QCommandLineOption* option = findOption(options, name);
        if (!option) continue;
        // Catches a flag given a value, as in "--one-key=1", and a value option placed last with
        // nothing after it, as in "... --port". "--port --wait" is not caught here, because
        // "--wait" is not the last argument.
        if (option->valueName().isEmpty() && equals >= 0)
            return QStringLiteral("选项“%1”后面不带值").arg(optionText(name));
        if (!option->valueName().isEmpty() && equals < 0 && i + 1 == arguments.size())
            return QStringLiteral("选项“%1”后面缺少值").arg(optionText(name));
    }
    return QStringLiteral("命令行有误");
}

void requireArgumentCount(const QStringList& args, qsizetype count, const QString& command) {
    if (args.size() < count) throw UsageError{QStringLiteral("%1 缺少参数").arg(command)};
    if (args.size() > count) throw UsageError{QStringLiteral("%1 的参数太多：“%2”").arg(command, args[count])};
}

int lockWaitFromText(const QString& seconds) {
    bool ok = false;
    const double value = seconds.toDouble(&ok);
    // A day is far past any write; beyond it is a typing mistake.
    if (!ok || !(value >= 0) || value > 86400)
        throw UsageError{QStringLiteral("--wait 的值“%1”不是 0 到 86400 之间的秒数").arg(seconds)};
    // "1.5" becomes 1500 ms. The largest value allowed, 86400, becomes 86,400,000, which fits in
    // an int.
    return int(value * 1000);
}

}  // namespace tools
