// Port discovery over the extra ports (the machine's own are left out: the
// test program sets CODEWRITER_SYSTEM_PORTS=0 before anything runs).
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "serial/PortDiscovery.h"
#include "serial/PortNames.h"
#include "serial/SerialLink.h"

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
    SerialLink link;
    link.setPortName(takenHere.path());
    link.open();

    ExtraPorts extra({free1.path(), missing, taken.path(), "", plainFile, takenHere.path(), free2.path(),
                      free1.path(), "bad(name)"});
    SerialPortList ports = enumerateSerialPorts(true);
    EXPECT_EQ(names(ports), (QStringList{free1.path(), free2.path()}));
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0], (SerialPortEntry{free1.path(), free1.path(), free1.path(), free1.path()}));
    EXPECT_EQ(portItems(ports), (QStringList{free1.path() + "(" + free1.path() + ")",
                                             free2.path() + "(" + free2.path() + ")"}));

    // The terminal's list does not probe: held and missing ports are there.
    EXPECT_EQ(listPortNames(),
              (QStringList{free1.path(), missing, taken.path(), plainFile, takenHere.path(), free2.path()}));

    // Gone: an unplugged adapter (the emulator ending) drops out.
    free1.stop();
    link.close();
    ports = enumerateSerialPorts(true);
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
    EXPECT_EQ(enumerateSerialPorts(true).size(), 1);

    termios after{};
    ASSERT_EQ(::tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
}

TEST(Discovery, NothingListedWithoutExtraPortsWhenSystemPortsAreOff) {
    ExtraPorts extra({});
    EXPECT_TRUE(enumerateSerialPorts(false).isEmpty());  // no probe: cannot touch a real port
    EXPECT_TRUE(listPortNames().isEmpty());
}

// The extra ports keep the variable's order (ahead of the system's, which
// tests never list); a device listed again is dropped, so its first entry and
// description win.
TEST(Discovery, ExtraPortsComeInTheirOwnOrderWithTheirDescriptions) {
    EmulatorProcess a, b;
    ExtraPorts extra({b.path() + QStringLiteral("=控制器模拟器"), a.path(), b.path() + "=again"});
    const SerialPortList found = enumerateSerialPorts(true);
    EXPECT_EQ(names(found), (QStringList{b.path(), a.path()}));
    const QStringList items = portItems(found);
    EXPECT_EQ(items, (QStringList{b.path() + QStringLiteral("(控制器模拟器)"), a.path() + "(" + a.path() + ")"}));
    EXPECT_EQ(portNameFromItem(items[0]), b.path());
    EXPECT_EQ(listPortNames(), (QStringList{b.path(), a.path()}));

    // What an entry may carry after its name.
    struct Case {
        QString entry;
        bool listed;
        QString devicePath, portName, description;
    };
    const Case cases[] = {
        {QStringLiteral("ttyCW9=USB 转串口"), true, "/dev/ttyCW9", "ttyCW9", QStringLiteral("USB 转串口")},
        {QStringLiteral("pts/77= 控制器 "), true, "/dev/pts/77", "pts/77", QStringLiteral("控制器")},
        {"/tmp/cw-port=", true, "/tmp/cw-port", "/tmp/cw-port", "/tmp/cw-port"},  // as without "="
        {QStringLiteral("=控制器"), false},                                    // no name
        {"ttyCW9=USB (1)", false},  // the item's parentheses could not carry it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        ExtraPorts one({c.entry});
        const SerialPortList ports = enumerateSerialPorts(false);  // no probe: the devices need not exist
        ASSERT_EQ(ports.size(), c.listed ? 1 : 0);
        if (!c.listed)
            continue;
        EXPECT_EQ(ports[0].devicePath, c.devicePath);
        EXPECT_EQ(ports[0].portName, c.portName);
        EXPECT_EQ(ports[0].description, c.description);
        // The selector item still opens the named port.
        EXPECT_EQ(portNameFromItem(portItemText(ports[0])), c.portName);
    }
}
