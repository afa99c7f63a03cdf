#pragma once
// Whether a port can be opened right now, and why not: checked without
// configuring the device, so probing a console or a modem changes nothing.
#include <QSerialPort>
#include <QString>

#include "SerialError.h"

namespace serial {

// The lock file QSerialPort takes for a device path (LCK..name, slashes as
// underscores), or empty when no lock directory is usable.
QString serialLockFilePath(const QString& devicePath);

bool isCharacterDevice(const QString& path);

// A running process holds QSerialPort's lock on the device. The kernel's
// exclusive flag does not stop root, the lock file does.
bool portLockedByLiveProcess(const QString& devicePath);

// A serial device at `devicePath` that opens right now: a character device,
// not locked by a running process, and a plain open and close succeeds.
bool probePort(const QString& devicePath);

// The cause of a failed open of `name` with `settings`, as the error shown
// to the user.
SerialError diagnoseOpenFailure(const QString& name, const QString& settings, QSerialPort::SerialPortError error);

}  // namespace serial
