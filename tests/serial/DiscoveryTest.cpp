// Port discovery over the extra ports (the machine's own are left out: the
// test program sets CODEWRITER_SYSTEM_PORTS=0 before anything runs).
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "serial/CMSComm.h"
#include "serial/PortDiscovery.h"

using namespace serial;
using serialtest::EmulatorProcess;

namespace {

// Sets CODEWRITER_EXTRA_PORTS for one test.
class ExtraPorts {
public:
    explicit ExtraPorts(const QStringList& paths) { qputenv(kExtraPortsVariable, paths.join(':').toLocal8Bit()); }
    ~ExtraPorts() { qunsetenv(kExtraPortsVariable); }
};

QStringList names(const SerialPortList& ports) {
    QStringList out;
    for (const SerialPortEntry& e : ports)
        out << e.portName;
    return out;
}

}  // namespace

TEST(Discovery, ProbeKeepsOnlyPortsThatOpenNow) {
    EmulatorProcess free1, free2, taken, takenHere;
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyGone");
    const QString plainFile = dir.filePath("notaport");
    QFile(plainFile).open(QIODevice::WriteOnly);
    serialtest::PortHolder holder(taken.path());
    ASSERT_TRUE(holder.held());
    CMSComm comm;
    comm.SetCommPort(takenHere.path());
    comm.SetPortOpen(true);

    ExtraPorts extra({free1.path(), missing, taken.path(), "", plainFile, takenHere.path(), free2.path(),
                      free1.path(), "bad(name)"});
    SerialPortList ports;
    EnumerateSerialPorts(ports, true);
    EXPECT_EQ(names(ports), (QStringList{free1.path(), free2.path()}));
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0], (SerialPortEntry{free1.path(), free1.path(), free1.path(), free1.path()}));
    EXPECT_EQ(PortItems(ports), (QStringList{free1.path() + "(" + free1.path() + ")",
                                             free2.path() + "(" + free2.path() + ")"}));

    // The terminal's list does not probe: held and missing ports are there.
    EXPECT_EQ(ListSerialCommPorts(),
              (QStringList{free1.path(), missing, taken.path(), plainFile, takenHere.path(), free2.path()}));

    // Gone: an unplugged adapter (the emulator ending) drops out.
    free1.stop();
    comm.SetPortOpen(false);
    EnumerateSerialPorts(ports, true);
    EXPECT_EQ(names(ports), (QStringList{takenHere.path(), free2.path()}));
}

TEST(Discovery, ProbeLeavesTheLineSettingsAlone) {
    EmulatorProcess emu;
    const QByteArray path = QFile::encodeName(emu.path());
    // Another program's settings on the line, as on a console or modem.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(fd, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    before.c_cflag = (before.c_cflag & ~CSIZE) | CS7 | PARENB;
    cfsetspeed(&before, B2400);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
    ASSERT_EQ(::tcgetattr(fd, &before), 0);

    ExtraPorts extra({emu.path()});
    SerialPortList ports;
    EnumerateSerialPorts(ports, true);
    EXPECT_EQ(ports.size(), 1);

    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
}

TEST(Discovery, NothingListedWithoutExtraPortsWhenSystemPortsAreOff) {
    ExtraPorts extra({});
    SerialPortList ports{{"x", "x", "x", "x"}};
    EnumerateSerialPorts(ports, false);  // no probe: cannot touch a real port
    EXPECT_TRUE(ports.isEmpty());
    EXPECT_TRUE(ListSerialCommPorts().isEmpty());
}
