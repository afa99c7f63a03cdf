/*
 * Turns libpq's English failure text into Chinese messages. failureCause scans an ordered table of
 * case-insensitive patterns and returns the sentence of the first match. withServerDetail flattens
 * libpq's text onto one line and appends it under kServerDetailHeading. connectionFailure builds
 * on both, falling back to a generic refusal sentence when no pattern matches.
 */
#include "ServerFailure.h"

#include <QRegularExpression>

#include "codedb/CodeLibrary.h"

namespace codedb::server {
namespace {

struct Cause {
    const char* pattern;  // in libpq's text, letter case ignored
    const char* sentence;
};

// The first pattern found wins, so the more telling ones come first.
const Cause kCauses[] = {
    {R"(password authentication failed|password was not provided|no password supplied)", "用户名或密码不对，服务器拒绝了登录"},
    {R"(database "[^"]*" does not exist)", "服务器上没有这个数据库"},
    {R"(role "[^"]*" does not exist)", "服务器上没有这个用户"},
    {R"(server does not support ssl|ssl is not enabled on the server)", "服务器不接受加密连接（TLS），而地址要求加密（sslmode）"},
    {R"(no pg_hba\.conf entry)", "服务器不允许这台机器或这个用户连接（pg_hba.conf）"},
    {R"(invalid \w+ value|invalid connection option|invalid integer value|invalid port number)", "地址中的连接参数有误"},
    {R"(could not translate host name)", "找不到这个主机名"},
    {R"(connection refused)", "那台主机的这个端口上没有数据库服务器在运行（连接被拒绝）"},
    {R"(timeout expired|timed out)", "连接超时：服务器没有应答（主机不在网络上，或被防火墙挡住）"},
    {R"(no route to host|network is unreachable|host is unreachable)", "网络不通，到不了这台主机"},
    {R"(server closed the connection unexpectedly|terminating connection|no connection to the server|could not receive data|connection to server was lost|ssl syscall error|eof detected)", "服务器意外地断开了连接"},
    {R"(too many clients|too many connections|remaining connection slots)", "服务器的连接数已满"},
    {R"(the database system is (starting up|shutting down|in recovery mode))", "服务器正在启动或关闭"},
};

}  // namespace

std::optional<QString> failureCause(const QString& libpqText) {
    for (const Cause& c : kCauses) {
        // Each pattern is compiled anew on every call, in table order. For example, text holding
        // both "connection refused" and "timed out" yields the refusal sentence, since that entry
        // comes first.
        const QRegularExpression pattern(QLatin1String(c.pattern), QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(libpqText).hasMatch()) return QString::fromUtf8(c.sentence);
    }
    return std::nullopt;
}

QString withServerDetail(const QString& sentence, const QString& libpqText) {
    // libpq's lines (a hint on a second line, indented) read as one.
    const QString detail = libpqText.simplified();
    // Text that is empty or only whitespace leaves the sentence as it is, with no heading.
    if (detail.isEmpty()) return sentence;
    return sentence + QStringView(kServerDetailHeading).toString() + detail;
}

QString connectionFailure(const QString& hostPort, const QString& libpqText) {
    // For "db:5432" and text containing "Connection refused", the cause is the refusal sentence,
    // followed by libpq's own line.
    return withServerDetail(QStringLiteral("无法连接代码库服务器 %1：%2")
                                .arg(hostPort, failureCause(libpqText).value_or(QStringLiteral("服务器拒绝了连接"))),
                            libpqText);
}

}  // namespace codedb::server
