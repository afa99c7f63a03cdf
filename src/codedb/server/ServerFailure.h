#pragma once
// libpq's own account of a failure is English. The user gets a Chinese
// sentence naming the server and, for the common causes, what happened;
// libpq's text follows on a line of its own (see kServerDetailHeading).
#include <QString>
#include <optional>

namespace codedb::server {

// What a libpq failure text means, in Chinese, for the common causes: the
// connection refused, timed out or closed, no such database or role, a
// wrong password, TLS refused, a bad option. Nothing for anything else.
std::optional<QString> failureCause(const QString& libpqText);

// `sentence`, then libpq's text (when there is one) under its heading.
QString withServerDetail(const QString& sentence, const QString& libpqText);

// "无法连接代码库服务器 host:port：<cause>", with libpq's text below.
QString connectionFailure(const QString& hostPort, const QString& libpqText);

}  // namespace codedb::server
