#pragma once
// QCommandLineParser's own error texts are English; this names the same
// mistakes in Chinese.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

namespace tools {

// The command line as given: QCoreApplication::arguments() turns bytes that
// are not UTF-8 into U+FFFD, so a GBK file name could never be opened; here
// they are kept (see codedb/LocalPath.h).
QStringList argumentsOf(int argc, char** argv);

// A command line that does not fit the usage: exit 2, usage on standard error.
struct UsageError {
    QString message;
};

// Why parser.parse(arguments) failed, for a parser that knows `options`.
QString parseErrorText(const QCommandLineParser& parser, const QStringList& arguments,
                       const QList<QCommandLineOption>& options);

// "--table" for a long name, "-h" for a one-letter one.
QString optionText(const QString& name);

// A command given other than `count` arguments: a UsageError naming the
// first one too many, or saying some are missing.
void requireArgumentCount(const QStringList& args, qsizetype count, const QString& command);

// The value of --wait (seconds, fractions allowed) in milliseconds; a value
// that is no number of seconds from 0 to a day is a UsageError.
int lockWaitFromText(const QString& seconds);

}  // namespace tools
