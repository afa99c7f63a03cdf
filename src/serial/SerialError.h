#pragma once
// What a refused serial operation tells the user: the cause, in Chinese.
#include <QString>
#include <stdexcept>

namespace serial {

enum class SerialFault {
    PortMissing,      // no device at that name (never there, or unplugged)
    PortBusy,         // another program (or another control) holds it
    NoPermission,     // the device exists but the user may not open it
    InvalidPortName,  // empty or malformed name, or not a serial device
    InvalidSettings,  // a settings string the control does not accept
    PortNotOpen,      // an operation that needs an open port
    PortAlreadyOpen,  // a property that may only change while closed
    Internal,         // anything else
};

class SerialError : public std::runtime_error {
public:
    SerialError(SerialFault fault, const QString& text);
    SerialFault fault() const { return fault_; }
    // The description shown to the user.
    const QString& text() const { return text_; }

private:
    SerialFault fault_;
    QString text_;
};

// Shown when no cause applies.
inline const QString kInternalErrorText = QStringLiteral("内部应用程序出错。");

QString portMissingText(const QString& port);
QString portBusyText(const QString& port);
// `group` is the group whose members may open the device; empty when unknown.
QString noPermissionText(const QString& port, const QString& group);
QString invalidPortNameText(const QString& port);
QString invalidSettingsText(const QString& settings);
QString portLostText(const QString& port);

}  // namespace serial
