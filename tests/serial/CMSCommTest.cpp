// The serial control against the controller emulator over pseudo-terminals.
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "serial/CMSComm.h"
#include "serial/PortState.h"
#include "serial/SerialError.h"

using serial::SerialError;
using serial::SerialFault;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

// Eight-byte token; the first test expects the emulator's answer to it to be the same eight bytes,
// and the emulator logs it as kind "token".
const QByteArray kToken("MZNZFRVI");

// Frame layout: an eight-byte prefix, k twice, 0xF4, k, a length byte equal to data size plus 1,
// the data, then the parity byte; with 58 data bytes the length byte is 59 and the frame is 8 + 5
// + 58 + 1 = 72 bytes.
QByteArray settingFrame(int k, const QByteArray& data, char parity = 0) {
    QByteArray f("TAVROKSZ");
    f += char(k);
    f += char(k);
    f += char(0xF4);
    f += char(k);
    f += char(data.size() + 1);
    f += data;
    f += parity;
    return f;
}

// Opens the emulator's port as the controller link, ready to receive.
void openLink(CMSComm& comm, const QString& path, int threshold) {
    // Line settings go in before SetPortOpen because, as LineSettingsChangeOnlyWhileClosed shows,
    // the port name and settings are refused once it is open; the threshold is set last, as a
    // receiving property.
    comm.SetCommPort(path);
    serial::ConfigureForControllerLink(comm);
    comm.SetPortOpen(true);
    serial::PrepareToReceive(comm, threshold);
}

// Collects what each OnComm event hands over, as a receive handler does.
struct Receiver {
    // Keeps only receive events; GetInput takes the waiting bytes out of the buffer, so once the
    // handler has run, GetInBufferCount drops to 0.
    explicit Receiver(CMSComm& c) : comm(c) {
        QObject::connect(&comm, &CMSComm::OnComm, [this] {
            if (comm.GetCommEvent() == CMSComm::comEvReceive)
                events << comm.GetInput();
        });
    }
    QByteArray all() const { return events.join(); }
    CMSComm& comm;
    QList<QByteArray> events;
};

// Runs f and returns the fault of the SerialError it throws, copying its text if asked; if nothing
// is thrown the test fails and Internal is returned just so the caller has a value; other
// exception types pass through.
SerialFault faultOf(const std::function<void()>& f, QString* text = nullptr) {
    try {
        f();
    } catch (const SerialError& e) {
        if (text)
            *text = e.text();
        return e.fault();
    }
    ADD_FAILURE() << "no refusal";
    return SerialFault::Internal;
}

}  // namespace

TEST(CMSComm, WritesFramesAndReadsTheControllersDumpUnchanged) {
    EmulatorProcess emu;
    ASSERT_FALSE(emu.path().isEmpty());
    CMSComm comm;
    Receiver rx(comm);
    // With a threshold of 5, the eight-byte answer arrives as a single event here.
    openLink(comm, emu.path(), 5);
    EXPECT_TRUE(comm.GetPortOpen());
    EXPECT_EQ(comm.serialPort().baudRate(), 9600);
    EXPECT_EQ(comm.serialPort().parity(), QSerialPort::NoParity);
    EXPECT_EQ(comm.serialPort().readBufferSize(), 1024);

    comm.SetOutput(kToken);
    ASSERT_TRUE(waitFor([&] { return rx.all().size() >= 8; }));
    EXPECT_EQ(rx.events, QList<QByteArray>{kToken});
    EXPECT_EQ(comm.GetInBufferCount(), 0);

    // Every byte value goes out and comes back unchanged.
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256 += char(i);
    // Setting frames for slots 1 to 4 carry bytes 0–57, 58–115, 116–173 and 198–255, with parity
    // bytes 0, 2, 1 and 0, followed by two fixed frames of 11 and 8 bytes.
    const QList<QByteArray> frames{settingFrame(1, all256.left(58)), settingFrame(2, all256.mid(58, 58), 2),
                                   settingFrame(3, all256.mid(116, 58), 1), settingFrame(4, all256.mid(198, 58)),
                                   QByteArray("TAVROKSZ\x05\x05\x01", 11), QByteArray("TAVROKCX")};
    rx.events.clear();
    for (const QByteArray& f : frames)
        comm.SetOutput(f);
    // The dump is 350 bytes: a leading 0xF4, then 70 bytes per slot for four slots, then the rest.
    ASSERT_TRUE(waitFor([&] { return rx.all().size() >= 350; }));
    const QByteArray reply = rx.all();
    ASSERT_EQ(reply.size(), 350);
    EXPECT_EQ(quint8(reply[0]), 0xF4);
    for (int k = 1; k <= 4; ++k) {
        // Slots start at 1, 71, 141 and 211.
        const int at = 1 + 70 * (k - 1);
        EXPECT_EQ(reply[at], char(k));
        // 59 is the 58 data bytes plus 1, the same value settingFrame put in the frame's length
        // byte.
        EXPECT_EQ(reply[at + 1], char(59));
        // Offset 13 skips the frame's 8-byte prefix and its 5 header bytes, so this compares
        // exactly the 58 data bytes.
        EXPECT_EQ(reply.mid(at + 2, 58), frames[k - 1].mid(13, 58)) << "slot " << k;
    }
    EXPECT_EQ(reply[280], char(1));

    // The emulator saw the frames as sent, one log entry each.
    const auto received = emu.entries("rx");
    // Seven entries: the token and then the six frames, in the order they were sent.
    ASSERT_EQ(received.size(), 7);
    EXPECT_EQ(EmulatorProcess::kindOf(received[0]), "token");
    for (int i = 0; i < frames.size(); ++i)
        EXPECT_EQ(EmulatorProcess::bytesOf(received[i + 1]), frames[i]) << i;
    // Entry 5 is the 11-byte frame, which the emulator logs as kind "option".
    EXPECT_EQ(EmulatorProcess::kindOf(received[5]), "option");
}

// The answer arrives in two chunks, 5 bytes and then 3. OnComm fires whenever at least threshold
// bytes are waiting, and the handler reads them all. Threshold 8 waits for both chunks; 5 fires on
// the first chunk and leaves 3; 1 fires once for each chunk; 0 never fires.
TEST(CMSComm, OnCommFiresOnceThresholdBytesWait) {
    // The token answer comes as five bytes, then three 200 ms later.
    EmulatorProcess emu({"--split-token", "5:200"});
    CMSComm comm;
    Receiver rx(comm);
    QSignalSpy spy(&comm, &CMSComm::OnComm);

    struct Case {
        int threshold;
        QList<QByteArray> events;  // what the handler got
        int left;                  // bytes still waiting
    };
    const Case cases[] = {
        {0, {}, 8},                    // no events at all
        {8, {kToken}, 0},              // one event, once all eight are there
        {5, {QByteArray("MZNZF")}, 3}, // three bytes are too few for another
        {1, {QByteArray("MZNZF"), QByteArray("RVI")}, 0},
    };
    openLink(comm, emu.path(), 0);
    for (const Case& c : cases) {
        // Empties the buffer so bytes left over from the previous case are not counted again.
        comm.SetInBufferCount(0);
        comm.SetRThreshold(c.threshold);
        rx.events.clear();
        spy.clear();
        comm.SetOutput(kToken);
        // Counts both the bytes handed over and those still waiting, so the wait ends in every
        // case, including threshold 0, where nothing is handed over.
        waitFor([&] { return comm.GetInBufferCount() + rx.all().size() >= 8; });
        QTest::qWait(150);  // time for a wrong extra event
        EXPECT_EQ(rx.events, c.events) << "threshold " << c.threshold;
        EXPECT_EQ(spy.count(), c.events.size()) << "threshold " << c.threshold;
        EXPECT_EQ(comm.GetInBufferCount(), c.left) << "threshold " << c.threshold;
    }

    // InputLen caps what one Input hands over; 0 hands over the rest.
    comm.SetRThreshold(0);
    comm.SetInBufferCount(0);
    comm.SetOutput(kToken);
    ASSERT_TRUE(waitFor([&] { return comm.GetInBufferCount() == 8; }));
    // With InputLen 3, one read takes only the first three of the eight bytes; with 0 it takes the
    // remaining five.
    comm.SetInputLen(3);
    EXPECT_EQ(comm.GetInput(), "MZN");
    comm.SetInputLen(0);
    EXPECT_EQ(comm.GetInput(), "ZFRVI");
    EXPECT_EQ(comm.GetInBufferCount(), 0);
}

// The handler stays in a 400 ms nested loop while the last three bytes arrive 100 ms after the
// first five; they must come as one separate second event, with nothing lost or repeated.
TEST(CMSComm, BytesArrivingWhileTheHandlerShowsAModalBoxAreDeliveredAfterIt) {
    EmulatorProcess emu({"--split-token", "5:100"});
    CMSComm comm;
    QList<QByteArray> events;
    QObject::connect(&comm, &CMSComm::OnComm, [&] {
        events << comm.GetInput();
        if (events.size() == 1) {  // a message box: a nested loop while the rest arrives
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
        }
    });
    openLink(comm, emu.path(), 1);
    comm.SetOutput(kToken);
    ASSERT_TRUE(waitFor([&] { return events.join().size() >= 8; }));
    EXPECT_EQ(events, (QList<QByteArray>{"MZNZF", "RVI"}));
}

TEST(CMSComm, SettingsReachThePortAndMalformedOnesAreRefused) {
    EmulatorProcess emu;
    CMSComm comm;
    comm.SetCommPort(emu.path());
    struct Case {
        const char* settings;
        qint32 baud;
        QSerialPort::Parity parity;
        QSerialPort::DataBits dataBits;
        QSerialPort::StopBits stopBits;
    };
    // A pty carries neither parity nor short characters: what counts is that
    // they reach the port, and that it opens with them.
    const Case cases[] = {
        {"2400,M,7,2", 2400, QSerialPort::MarkParity, QSerialPort::Data7, QSerialPort::TwoStop},
        {"115200,E,6,1", 115200, QSerialPort::EvenParity, QSerialPort::Data6, QSerialPort::OneStop},
        {"4800,s,5,1.5", 4800, QSerialPort::SpaceParity, QSerialPort::Data5, QSerialPort::OneAndHalfStop},
        {"19200,o,8,1", 19200, QSerialPort::OddParity, QSerialPort::Data8, QSerialPort::OneStop},
    };
    // Settings are written as "baud,parity,data bits,stop bits"; parity letters are accepted in
    // either case, and "1.5" maps to one and a half stop bits.
    for (const Case& c : cases) {
        comm.SetSettings(QString::fromLatin1(c.settings));
        comm.SetPortOpen(true);
        EXPECT_TRUE(comm.GetPortOpen()) << c.settings;
        EXPECT_EQ(comm.serialPort().baudRate(), c.baud) << c.settings;
        EXPECT_EQ(comm.serialPort().parity(), c.parity) << c.settings;
        EXPECT_EQ(comm.serialPort().dataBits(), c.dataBits) << c.settings;
        EXPECT_EQ(comm.serialPort().stopBits(), c.stopBits) << c.settings;
        // Closed before the next case because SetSettings is refused while the port is open.
        comm.SetPortOpen(false);
    }

    QString text;
    EXPECT_EQ(faultOf([&] { comm.SetSettings("9600,x,8,1"); }, &text), SerialFault::InvalidSettings);
    EXPECT_EQ(text, "串口设置“9600,x,8,1”无效。");
    // After the refusal, the last accepted settings still stand, both in the control and on the
    // port.
    EXPECT_EQ(comm.GetSettings(), "19200,o,8,1");  // the refused string changed nothing
    EXPECT_EQ(comm.serialPort().baudRate(), 19200);
}

TEST(CMSComm, LineSettingsChangeOnlyWhileClosed) {
    EmulatorProcess emu;
    CMSComm comm;
    // A name containing parentheses is refused like an empty one; Output and Input need the port
    // to be open.
    EXPECT_EQ(faultOf([&] { comm.SetPortOpen(true); }), SerialFault::InvalidPortName);  // no port named yet
    EXPECT_EQ(faultOf([&] { comm.SetCommPort(""); }), SerialFault::InvalidPortName);
    EXPECT_EQ(faultOf([&] { comm.SetCommPort("COM1(Communications Port)"); }), SerialFault::InvalidPortName);
    EXPECT_EQ(faultOf([&] { comm.SetOutput(kToken); }), SerialFault::PortNotOpen);
    EXPECT_EQ(faultOf([&] { comm.GetInput(); }), SerialFault::PortNotOpen);

    openLink(comm, emu.path(), 5);
    // Each of these is refused while the port is open, and the checks below show the refused
    // values left the port name, settings and input mode unchanged.
    const std::function<void()> closedOnly[] = {
        [&] { comm.SetCommPort("ttyUSB0"); },      [&] { comm.SetSettings("2400,n,8,1"); },
        [&] { comm.SetInBufferSize(512); },        [&] { comm.SetOutBufferSize(512); },
        [&] { comm.SetInputMode(CMSComm::comInputModeText); },
    };
    for (const auto& write : closedOnly)
        EXPECT_EQ(faultOf(write), SerialFault::PortAlreadyOpen);
    EXPECT_EQ(comm.GetCommPort(), emu.path());
    EXPECT_EQ(comm.GetSettings(), "9600,n,8,1");
    EXPECT_EQ(comm.GetInputMode(), CMSComm::comInputModeBinary);
    EXPECT_TRUE(comm.GetPortOpen());
    // These belong to receiving and change at any time.
    comm.SetRThreshold(8);
    comm.SetInputLen(0);
    comm.SetInBufferCount(0);
    EXPECT_EQ(comm.GetRThreshold(), 8);
}

TEST(CMSComm, RefusedOpeningsSayWhy) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyGone");
    const QString plainFile = dir.filePath("notaport");
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    // Two ports held open: one by a separate PortHolder, one by another CMSComm in this process.
    // Both must be reported as busy.
    EmulatorProcess held, heldHere;
    serialtest::PortHolder holder(held.path());
    ASSERT_TRUE(holder.held());
    CMSComm other;
    other.SetCommPort(heldHere.path());
    other.SetPortOpen(true);

    struct Case {
        QString name;
        SerialFault fault;
        QString text;
    };
    // A path that does not exist and a bare name give PortMissing; a plain file and /dev/null give
    // InvalidPortName.
    const Case cases[] = {
        {missing, SerialFault::PortMissing, "串口 " + missing + " 不存在：设备没有连接或已被拔出。"},
        {"ttyCodeWriterNone", SerialFault::PortMissing, "串口 ttyCodeWriterNone 不存在：设备没有连接或已被拔出。"},
        {plainFile, SerialFault::InvalidPortName, "串口号或串口名“" + plainFile + "”无效。"},
        {"/dev/null", SerialFault::InvalidPortName, "串口号或串口名“/dev/null”无效。"},
        {held.path(), SerialFault::PortBusy, "串口 " + held.path() + " 已被其他程序占用。"},
        {heldHere.path(), SerialFault::PortBusy, "串口 " + heldHere.path() + " 已被其他程序占用。"},
    };
    for (const Case& c : cases) {
        CMSComm comm;
        comm.SetCommPort(c.name);
        QString text;
        EXPECT_EQ(faultOf([&] { comm.SetPortOpen(true); }, &text), c.fault) << c.name.toStdString();
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(comm.GetPortOpen());
    }
    // The plain file keeps its contents, so the refused open wrote nothing to it.
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "untouched");
}

TEST(CMSComm, RefusalForADeviceTheUserMayNotOpenNamesTheGroup) {
    // Root ignores the permission bits, so the refusal this test needs cannot happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens every device";
    EmulatorProcess emu;
    // The pty is ours: take our own write access away, keep the group's.
    ASSERT_EQ(::chmod(QFile::encodeName(emu.path()).constData(), 0060), 0);
    CMSComm comm;
    comm.SetCommPort(emu.path());
    QString text;
    EXPECT_EQ(faultOf([&] { comm.SetPortOpen(true); }, &text), SerialFault::NoPermission);
    const QString group = QFileInfo(emu.path()).group();
    EXPECT_EQ(text, "没有打开串口 " + emu.path() + " 的权限：请把当前用户加入 " + group + " 组，重新登录后再试。");
}

// Each way of losing the device must give one OnPortLost and two PortOpenChanged signals: true
// when the port opens, false when it is closed after the loss.
TEST(CMSComm, ALostDeviceClosesThePortOnceAndTellsTheUser) {
    struct Case {
        const char* how;
        QStringList options;
    };
    const Case cases[] = {
        {"emulator killed", {}},
        {"controller closes the line after a frame", {"--close-after", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        EmulatorProcess emu(c.options);
        CMSComm comm;
        QSignalSpy lost(&comm, &CMSComm::OnPortLost);
        QSignalSpy changed(&comm, &CMSComm::PortOpenChanged);
        openLink(comm, emu.path(), 1);
        // An empty option list is the case where the emulator is killed.
        if (c.options.isEmpty())
            emu.kill();
        else
            comm.SetOutput(QByteArray("TAVROKCX"));
        ASSERT_TRUE(lost.wait(3000));
        QTest::qWait(300);  // no second report, no error loop
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(lost.first().first().toString(),
                  "串口 " + emu.path() + " 已断开（设备被拔出或对端已关闭），串口已关闭。");
        EXPECT_FALSE(comm.GetPortOpen());
        ASSERT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.last().first().toBool(), false);
        // The device is gone: opening again is refused, not hung (unless
        // another program's new pty took the number meanwhile).
        emu.stop();
        // Only checked if the path is gone, because another pty may have taken the same number in
        // the meantime.
        if (!QFile::exists(emu.path())) {
            EXPECT_EQ(faultOf([&] { comm.SetPortOpen(true); }), SerialFault::PortMissing);
        }
    }
}

TEST(CMSComm, TextControllersEchoEachFrame) {
    // For each text controller type, the emulator echoes the six-byte frame and logs it as kind
    // "text" with the bytes as sent.
    for (const char* type : {"L600", "L200(09版)"}) {
        SCOPED_TRACE(type);
        EmulatorProcess emu({"--type", QString::fromUtf8(type)});
        CMSComm comm;
        Receiver rx(comm);
        const QByteArray frame = QByteArray::fromHex("F40103AA5500");
        // Setting the threshold to the frame size makes the echo arrive as a single event.
        openLink(comm, emu.path(), frame.size());
        comm.SetOutput(frame);
        ASSERT_TRUE(waitFor([&] { return !rx.events.isEmpty(); }));
        EXPECT_EQ(rx.events, QList<QByteArray>{frame});
        // Waits until the emulator has logged its echo, so the rx entry it logged is there to
        // check.
        ASSERT_TRUE(waitFor([&] { return emu.entries("tx").size() == 1; }));
        EXPECT_EQ(EmulatorProcess::kindOf(emu.entries("rx").first()), "text");
        EXPECT_EQ(EmulatorProcess::bytesOf(emu.entries("rx").first()), frame);
    }
}
