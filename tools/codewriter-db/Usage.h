#pragma once
// What `codewriter-db --help` prints; a usage error prints it too.
#include <QString>

namespace tools {

QString codewriterDbUsage();

}  // namespace tools
