#include "ServerUrl.h"

#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace codedb::server {
namespace {

// libpq's conninfo quoting: single quotes, with \ and ' escaped.
QString quoted(const QString& value) {
    QString v = value;
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again. Example: O'Neil becomes 'O\'Neil'.
    v.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    v.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// A server that answers nothing should not hold the program for minutes.
constexpr int kDefaultConnectTimeoutSeconds = 10;
// Without a limit an attempt never counts as one that timed out.
constexpr int kNoTimeoutSeconds = 1 << 20;

}  // namespace

ServerUrl ServerUrl::parse(const QString& location) {
    ServerUrl s;
    // StrictMode makes a malformed location invalid instead of silently repaired. The message then
    // shows a placeholder rather than the unparseable text.
    const QUrl url(location, QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("postgresql") && url.scheme() != QLatin1String("postgres"))) {
        s.problem = QStringLiteral("代码库地址 %1 不是有效的 postgresql:// 地址")
                        .arg(url.isValid() ? url.toDisplayString(QUrl::RemovePassword) : QStringLiteral("postgresql://…"));
        return s;
    }
    s.host = url.host();
    // 0 means no port was given. Every later use treats 0 as libpq's default.
    s.port = url.port(0);
    s.user = url.userName();
    s.database = url.path();
    if (s.database.startsWith(QLatin1Char('/'))) s.database.remove(0, 1);
    bool passwordInQuery = false;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("password")) passwordInQuery = true;
        // libpq lets these parameters override the URL's own parts: take
        // them as those parts, so that what is shown is what is used.
        else if (key == QLatin1String("dbname")) s.database = value;
        else if (key == QLatin1String("host")) s.host = value;
        else if (key == QLatin1String("user")) s.user = value;
        else if (key == QLatin1String("port") && value.toInt() > 0) s.port = value.toInt();
        else if (value.contains(QLatin1Char(';')) || key.contains(QLatin1Char(';')) || key.contains(QLatin1Char('=')))
            s.problem = QStringLiteral("代码库地址的参数 %1 含有不能使用的字符“;”").arg(key);
        else s.options.append({key, value});
    }
    // Checked after the loop, so this problem replaces any earlier one. display() never includes
    // the password, so the message cannot leak it.
    if (!url.password().isEmpty() || passwordInQuery)
        s.problem = QStringLiteral("代码库地址 %1 中含有密码：密码不能写在地址里，请写进 ~/.pgpass 或 PGPASSFILE 指向的文件")
                        .arg(s.display());
    return s;
}

QString ServerUrl::display() const {
    QString out = QStringLiteral("postgresql://");
    if (!user.isEmpty()) out += user + QLatin1Char('@');
    // An IPv6 host contains colons and is bracketed, so the port that follows stays
    // distinguishable.
    out += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    if (port != 0) out += QLatin1Char(':') + QString::number(port);
    return out + QLatin1Char('/') + database;
}

QString ServerUrl::hostPort() const {
    // Fills in libpq's defaults, localhost and 5432, for the parts the URL left out.
    return (host.isEmpty() ? QStringLiteral("localhost") : host) + QLatin1Char(':') +
           QString::number(port != 0 ? port : 5432);
}

QString ServerUrl::connectOptions() const {
    QStringList parts;
    QStringList given;
    for (const auto& [key, value] : options) {
        parts << key + QLatin1Char('=') + quoted(value);
        given << key;
    }
    // A broken network shows within about a minute instead of hours.
    const std::pair<const char*, int> defaults[] = {{"connect_timeout", kDefaultConnectTimeoutSeconds},
                                                    {"keepalives_idle", 30},
                                                    {"keepalives_interval", 10},
                                                    {"keepalives_count", 3}};
    // Options given in the URL win over these defaults. Example: connect_timeout=3 in the URL
    // means the default of 10 is not added.
    for (const auto& [key, value] : defaults)
        if (!given.contains(QLatin1String(key))) parts << QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value);
    return parts.join(QLatin1Char(';'));
}

int ServerUrl::connectTimeoutSeconds() const {
    // Example: connect_timeout=1 gives 2; connect_timeout=0 or abc gives kNoTimeoutSeconds; no
    // such option gives 10.
    for (const auto& [key, value] : options)
        if (key == QLatin1String("connect_timeout")) {
            bool ok = false;
            const int seconds = value.trimmed().toInt(&ok);
            // libpq takes anything below 2 as 2, and 0 or nothing as no limit.
            if (!ok || seconds <= 0) return kNoTimeoutSeconds;
            return std::max(seconds, 2);
        }
    return kDefaultConnectTimeoutSeconds;
}

QString ServerUrl::conninfo(const QString& password) const {
    QStringList parts;
    if (!host.isEmpty()) parts << QStringLiteral("host=") + quoted(host);
    if (port != 0) parts << QStringLiteral("port=%1").arg(port);
    if (!database.isEmpty()) parts << QStringLiteral("dbname=") + quoted(database);
    if (!user.isEmpty()) parts << QStringLiteral("user=") + quoted(user);
    if (!password.isEmpty()) parts << QStringLiteral("password=") + quoted(password);
    // Splitting connectOptions again on ';' relies on parse having refused ';' in every option's
    // key and value.
    parts << connectOptions().split(QLatin1Char(';'));
    return parts.join(QLatin1Char(' '));
}

}  // namespace codedb::server
