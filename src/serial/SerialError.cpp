/*
 * Builds the exception type for refused serial operations and the Chinese user texts for each
 * cause, each putting the port name or settings into a fixed sentence.
 */
#include "SerialError.h"

namespace serial {

// what() carries the text as a std::string, while text() keeps the QString for display.
SerialError::SerialError(SerialFault fault, const QString& text)
    : std::runtime_error(text.toStdString()), fault_(fault), text_(text) {}

QString portMissingText(const QString& port) {
    return QStringLiteral("串口 %1 不存在：设备没有连接或已被拔出。").arg(port);
}

QString portBusyText(const QString& port) {
    return QStringLiteral("串口 %1 已被其他程序占用。").arg(port);
}

QString noPermissionText(const QString& port, const QString& group) {
    if (group.isEmpty())
        return QStringLiteral("没有打开串口 %1 的权限。").arg(port);
    return QStringLiteral("没有打开串口 %1 的权限：请把当前用户加入 %2 组，重新登录后再试。").arg(port, group);
}

// A blank or whitespace-only name is left out rather than shown as empty quotes.
QString invalidPortNameText(const QString& port) {
    if (port.trimmed().isEmpty())
        return QStringLiteral("串口号或串口名无效。");
    return QStringLiteral("串口号或串口名“%1”无效。").arg(port);
}

QString invalidSettingsText(const QString& settings) {
    return QStringLiteral("串口设置“%1”无效。").arg(settings);
}

QString portLostText(const QString& port) {
    return QStringLiteral("串口 %1 已断开（设备被拔出或对端已关闭），串口已关闭。").arg(port);
}

}  // namespace serial
