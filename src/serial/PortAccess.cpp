/*
 * Finds out, without QSerialPort, whether a device can be opened and why an open failed, using
 * stat, a plain POSIX open and close, and QSerialPort's lock-file convention. probePort and
 * diagnoseOpenFailure share the same checks: the device type, the lock and the errno of a plain
 * open. Neither of them configures the line.
 */
#include "PortAccess.h"

#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "PortNames.h"

namespace serial {
namespace {

bool isCharacterDevice(const QString& path, struct stat* st) {
    return ::stat(QFile::encodeName(path).constData(), st) == 0 && S_ISCHR(st->st_mode);
}

QString groupName(gid_t gid) {
    if (const struct group* g = ::getgrgid(gid))
        return QString::fromLocal8Bit(g->gr_name);
    return {};
}

// errno of a plain open, 0 when it succeeded.
int plainOpenError(const QString& path) {
    // O_NONBLOCK keeps the open from waiting for a modem's carrier, and O_NOCTTY keeps the device
    // from becoming the process's controlling terminal; the descriptor is closed at once.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

// A character device that opens but is no terminal (/dev/null, say) is not
// a serial port; one that does not open is diagnosed further by the caller.
bool isTerminalOrUnopenable(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool terminal = ::isatty(fd) == 1;
    ::close(fd);
    return terminal;
}

}  // namespace

bool isCharacterDevice(const QString& path) {
    struct stat st {};
    return isCharacterDevice(path, &st);
}

// Example: /dev/ttyUSB0 gives LCK..ttyUSB0 and /dev/pts/3 gives LCK..pts_3. The file goes in the
// first readable directory that already holds it or is writable.
QString serialLockFilePath(const QString& devicePath) {
    // The same directories, in the same order, as QSerialPort looks in.
    static const QStringList dirs{
        QStringLiteral("/var/lock"),       QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
        QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
        QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock")};
    QString name = devicePath.startsWith(QLatin1String("/dev/")) ? devicePath.mid(5) : devicePath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString fileName = QStringLiteral("/LCK..") + name;
    for (const QString& dir : dirs) {
        const QFileInfo info(dir);
        if (info.isReadable() && (QFile::exists(dir + fileName) || info.isWritable()))
            return dir + fileName;
    }
    return {};
}

bool portLockedByLiveProcess(const QString& devicePath) {
    const QString lockPath = serialLockFilePath(devicePath);
    if (lockPath.isEmpty() || !QFile::exists(lockPath))
        return false;
    qint64 pid = 0;
    QString host, app;
    // A lock that cannot be read, or that has no positive pid, counts as no lock.
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &app) || pid <= 0)
        return false;
    // Signal 0 only tests whether the process exists: success, or EPERM (it exists but belongs to
    // another user), means the lock holder is alive.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The cheapest checks come first, so the open runs only for an unlocked character device.
bool probePort(const QString& devicePath) {
    struct stat st {};
    if (!isCharacterDevice(devicePath, &st))
        return false;
    if (portLockedByLiveProcess(devicePath))
        return false;
    return plainOpenError(devicePath) == 0;
}

// Causes are tested from most to least definite: a missing path, not a terminal device, settings
// the driver rejected, a live lock, then the errno of a fresh plain open. QSerialPort's own error
// is used only when none of these applies.
SerialError diagnoseOpenFailure(const QString& name, const QString& settings, QSerialPort::SerialPortError error) {
    const QString path = devicePathForName(name);
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return SerialError(SerialFault::PortMissing, portMissingText(name));
    if (!S_ISCHR(st.st_mode) || !isTerminalOrUnopenable(path))
        return SerialError(SerialFault::InvalidPortName, invalidPortNameText(name));
    if (error == QSerialPort::UnsupportedOperationError)
        return SerialError(SerialFault::InvalidSettings, invalidSettingsText(settings));
    if (portLockedByLiveProcess(path))
        return SerialError(SerialFault::PortBusy, portBusyText(name));
    switch (plainOpenError(path)) {
    // Example: a device with mode crw-rw---- owned by group dialout names dialout for the user to
    // join, while crw------- names no group.
    case EACCES:
    case EPERM:
        // Only a group with read and write access is worth joining.
        return SerialError(SerialFault::NoPermission,
                           noPermissionText(name, (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)
                                                      ? groupName(st.st_gid)
                                                      : QString()));
    case EBUSY:
        return SerialError(SerialFault::PortBusy, portBusyText(name));
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return SerialError(SerialFault::PortMissing, portMissingText(name));
    default:
        break;
    }
    // QSerialPort reports a lock it could not take as a permission error.
    if (error == QSerialPort::PermissionError)
        return SerialError(SerialFault::PortBusy, portBusyText(name));
    // Anything still unexplained gets the generic internal-error text.
    return SerialError(SerialFault::Internal, kInternalErrorText);
}

}  // namespace serial
