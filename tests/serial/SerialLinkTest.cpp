// The serial link against the controller emulator over pseudo-terminals.
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "EmulatorProcess.h"
#include "serial/SerialError.h"
#include "serial/SerialLink.h"

using serial::SerialError;
using serial::SerialFault;
using serial::SerialLink;
using serialtest::EmulatorProcess;
using serialtest::waitFor;

namespace {

// The eight bytes most tests send first. The default emulator answers them with the same eight
// bytes, as the tests below expect.
const QByteArray kToken("MZNZFRVI");

// Builds a setting frame: the eight-byte header, then k, k, 0xF4, k, a length byte of data.size()
// + 1, the data and a final parity byte. For 58 data bytes the length byte is 59, the data starts
// at offset 13, and the frame is 72 bytes long. The length is a single char, so data longer than
// 254 bytes does not fit it.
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

// Collects what each dataReceived hands over, as a receive handler does.
struct Receiver {
    // Each dataReceived becomes one entry in events, so tests can check how the bytes were split
    // between signals as well as what arrived. all() joins the entries back together.
    explicit Receiver(SerialLink& l) : link(l) {
        QObject::connect(&link, &SerialLink::dataReceived, [this] { events << link.readAll(); });
    }
    QByteArray all() const { return events.join(); }
    SerialLink& link;
    QList<QByteArray> events;
};

// Returns the fault of the SerialError that f throws, and its text through text when given; any
// other exception passes through. If f returns normally, the test fails and Internal comes back.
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

TEST(SerialLink, WritesFramesAndReadsTheControllersDumpUnchanged) {
    EmulatorProcess emu;
    ASSERT_FALSE(emu.path().isEmpty());
    SerialLink link;
    Receiver rx(link);
    link.openControllerLink(emu.path(), 5);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.serialPort().baudRate(), 9600);
    EXPECT_EQ(link.serialPort().parity(), QSerialPort::NoParity);
    EXPECT_EQ(link.serialPort().readBufferSize(), 1024);

    link.send(kToken);
    // The eight-byte answer is expected in a single event, with nothing left waiting after the
    // handler's read.
    ASSERT_TRUE(waitFor([&] { return rx.all().size() >= 8; }));
    EXPECT_EQ(rx.events, QList<QByteArray>{kToken});
    EXPECT_EQ(link.bytesWaiting(), 0);

    // Every byte value goes out and comes back unchanged.
    QByteArray all256;
    for (int i = 0; i < 256; ++i)
        all256 += char(i);
    // Four setting frames carry 58-byte slices of all256 for slots 1 to 4, the second and third
    // with parity bytes 2 and 1. They are followed by an 11-byte frame and the eight-byte query
    // whose answer is the 350-byte dump.
    const QList<QByteArray> frames{settingFrame(1, all256.left(58)), settingFrame(2, all256.mid(58, 58), 2),
                                   settingFrame(3, all256.mid(116, 58), 1), settingFrame(4, all256.mid(198, 58)),
                                   QByteArray("TAVROKSZ\x05\x05\x01", 11), QByteArray("TAVROKCX")};
    rx.events.clear();
    for (const QByteArray& f : frames)
        link.send(f);
    ASSERT_TRUE(waitFor([&] { return rx.all().size() >= 350; }));
    const QByteArray reply = rx.all();
    ASSERT_EQ(reply.size(), 350);
    EXPECT_EQ(quint8(reply[0]), 0xF4);
    for (int k = 1; k <= 4; ++k) {
        // The dump is 0xF4 and then one 70-byte block per slot: the slot number, 59, and the 58
        // data bytes. For k = 3 the block starts at 141, and its data at 143 to 200 must equal
        // bytes 13 to 70 of the third frame.
        const int at = 1 + 70 * (k - 1);
        EXPECT_EQ(reply[at], char(k));
        EXPECT_EQ(reply[at + 1], char(59));
        EXPECT_EQ(reply.mid(at + 2, 58), frames[k - 1].mid(13, 58)) << "slot " << k;
    }
    EXPECT_EQ(reply[280], char(1));

    // The emulator saw the frames as sent, one log entry each.
    const auto received = emu.entries("rx");
    // Seven entries: the token first, then the six frames in order. The fifth entry, the 11-byte
    // frame, is logged as "option".
    ASSERT_EQ(received.size(), 7);
    EXPECT_EQ(EmulatorProcess::kindOf(received[0]), "token");
    for (int i = 0; i < frames.size(); ++i)
        EXPECT_EQ(EmulatorProcess::bytesOf(received[i + 1]), frames[i]) << i;
    EXPECT_EQ(EmulatorProcess::kindOf(received[5]), "option");
}

TEST(SerialLink, DataReceivedFiresOnceThresholdBytesWait) {
    // The token answer comes as five bytes, then three 200 ms later.
    EmulatorProcess emu({"--split-token", "5:200"});
    SerialLink link;
    Receiver rx(link);
    QSignalSpy spy(&link, &SerialLink::dataReceived);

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
    link.openControllerLink(emu.path(), 0);
    for (const Case& c : cases) {
        // All cases share one open link, so each starts by discarding leftovers, such as the three
        // bytes that threshold 5 leaves or the eight that threshold 0 leaves.
        link.discardInput();
        link.setReceiveThreshold(c.threshold);
        rx.events.clear();
        spy.clear();
        link.send(kToken);
        // Counting both waiting and handled bytes lets the wait end for rows that read and for
        // rows that don't.
        waitFor([&] { return link.bytesWaiting() + rx.all().size() >= 8; });
        QTest::qWait(150);  // time for a wrong extra event
        EXPECT_EQ(rx.events, c.events) << "threshold " << c.threshold;
        // Every signal must have led to exactly one handler read, so the spy count equals the
        // number of events.
        EXPECT_EQ(spy.count(), c.events.size()) << "threshold " << c.threshold;
        EXPECT_EQ(link.bytesWaiting(), c.left) << "threshold " << c.threshold;
    }

    // Without events the bytes wait, and one read takes all of them.
    link.setReceiveThreshold(0);
    link.discardInput();
    link.send(kToken);
    ASSERT_TRUE(waitFor([&] { return link.bytesWaiting() == 8; }));
    EXPECT_EQ(link.readAll(), kToken);
    EXPECT_EQ(link.bytesWaiting(), 0);
}

TEST(SerialLink, AReceiverThatLeavesTheBytesWaitingHearsAgainOnlyWhenMoreCome) {
    EmulatorProcess emu({"--split-token", "5:200"});
    SerialLink link;
    QSignalSpy spy(&link, &SerialLink::dataReceived);
    // With threshold 1 and no reader, two signals are expected: one for the first five bytes and
    // one when the late three join them. None come while the bytes merely sit unread.
    link.openControllerLink(emu.path(), 1);
    link.send(kToken);
    ASSERT_TRUE(waitFor([&] { return link.bytesWaiting() == 8; }));
    QTest::qWait(150);  // time for a wrong extra event
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(link.readAll(), kToken);
}

TEST(SerialLink, BytesArrivingWhileTheHandlerShowsAModalBoxAreDeliveredAfterIt) {
    EmulatorProcess emu({"--split-token", "5:100"});
    SerialLink link;
    QList<QByteArray> events;
    QObject::connect(&link, &SerialLink::dataReceived, [&] {
        events << link.readAll();
        if (events.size() == 1) {  // a message box: a nested loop while the rest arrives
            QEventLoop loop;
            QTimer::singleShot(400, &loop, &QEventLoop::quit);
            loop.exec();
        }
    });
    link.openControllerLink(emu.path(), 1);
    link.send(kToken);
    ASSERT_TRUE(waitFor([&] { return events.join().size() >= 8; }));
    // The three bytes that arrive at 100 ms, inside the 400 ms nested loop, must reach the handler
    // as a second event of their own, neither lost nor merged into the first.
    EXPECT_EQ(events, (QList<QByteArray>{"MZNZF", "RVI"}));
}

TEST(SerialLink, SettingsReachThePortAndMalformedOnesAreRefused) {
    EmulatorProcess emu;
    SerialLink link;
    link.setPortName(emu.path());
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
    for (const Case& c : cases) {
        // Settings strings read "baud,parity,data bits,stop bits". Parity letters are accepted in
        // either case, and "1.5" maps to one and a half stop bits.
        link.setSettings(QString::fromLatin1(c.settings));
        link.open();
        EXPECT_TRUE(link.isOpen()) << c.settings;
        EXPECT_EQ(link.serialPort().baudRate(), c.baud) << c.settings;
        EXPECT_EQ(link.serialPort().parity(), c.parity) << c.settings;
        EXPECT_EQ(link.serialPort().dataBits(), c.dataBits) << c.settings;
        EXPECT_EQ(link.serialPort().stopBits(), c.stopBits) << c.settings;
        // Closing before the next case is needed because line settings are refused while the port
        // is open.
        link.close();
    }

    QString text;
    EXPECT_EQ(faultOf([&] { link.setSettings("9600,x,8,1"); }, &text), SerialFault::InvalidSettings);
    EXPECT_EQ(text, "串口设置“9600,x,8,1”无效。");
    // The last accepted string, from the final case, stays, and the closed port still reports its
    // 19200 baud.
    EXPECT_EQ(link.settings(), "19200,o,8,1");  // the refused string changed nothing
    EXPECT_EQ(link.serialPort().baudRate(), 19200);
}

TEST(SerialLink, LineSettingsChangeOnlyWhileClosed) {
    EmulatorProcess emu;
    SerialLink link;
    // These refusals all come before any port is open. A name carrying the placeholder text is
    // refused as invalid, like an empty one.
    EXPECT_EQ(faultOf([&] { link.open(); }), SerialFault::InvalidPortName);  // no port named yet
    EXPECT_EQ(faultOf([&] { link.setPortName(""); }), SerialFault::InvalidPortName);
    EXPECT_EQ(faultOf([&] { link.setPortName("COM1(Communications Port)"); }), SerialFault::InvalidPortName);
    EXPECT_EQ(faultOf([&] { link.send(kToken); }), SerialFault::PortNotOpen);
    EXPECT_EQ(faultOf([&] { link.readAll(); }), SerialFault::PortNotOpen);

    link.openControllerLink(emu.path(), 5);
    // While the port is open, the port name, settings and buffer sizes are refused with
    // PortAlreadyOpen and keep the values that openControllerLink set.
    const std::function<void()> closedOnly[] = {
        [&] { link.setPortName("ttyUSB0"); },
        [&] { link.setSettings("2400,n,8,1"); },
        [&] { link.setBufferSizes(512, 512); },
    };
    for (const auto& write : closedOnly)
        EXPECT_EQ(faultOf(write), SerialFault::PortAlreadyOpen);
    EXPECT_EQ(link.portName(), emu.path());
    EXPECT_EQ(link.settings(), "9600,n,8,1");
    EXPECT_EQ(link.inputBufferSize(), 1024);
    EXPECT_EQ(link.outputBufferSize(), 1024);
    EXPECT_TRUE(link.isOpen());
    // These belong to receiving and change at any time.
    link.setReceiveThreshold(8);
    link.discardInput();
    EXPECT_EQ(link.receiveThreshold(), 8);
}

TEST(SerialLink, RefusedOpeningsSayWhy) {
    QTemporaryDir dir;
    const QString missing = dir.filePath("ttyGone");
    const QString plainFile = dir.filePath("notaport");
    {
        QFile f(plainFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("untouched");
    }
    EmulatorProcess held, heldHere;
    serialtest::PortHolder holder(held.path());
    ASSERT_TRUE(holder.held());
    SerialLink other;
    other.setPortName(heldHere.path());
    other.open();

    struct Case {
        QString name;
        SerialFault fault;
        QString text;
    };
    // Missing paths, even a bare name, give PortMissing. Existing files that are no serial port,
    // whether a regular file or /dev/null, give InvalidPortName. A port held by another program
    // and one this process already opened through another SerialLink both give PortBusy, with the
    // same text.
    const Case cases[] = {
        {missing, SerialFault::PortMissing, "串口 " + missing + " 不存在：设备没有连接或已被拔出。"},
        {"ttyCodeWriterNone", SerialFault::PortMissing, "串口 ttyCodeWriterNone 不存在：设备没有连接或已被拔出。"},
        {plainFile, SerialFault::InvalidPortName, "串口号或串口名“" + plainFile + "”无效。"},
        {"/dev/null", SerialFault::InvalidPortName, "串口号或串口名“/dev/null”无效。"},
        {held.path(), SerialFault::PortBusy, "串口 " + held.path() + " 已被其他程序占用。"},
        {heldHere.path(), SerialFault::PortBusy, "串口 " + heldHere.path() + " 已被其他程序占用。"},
    };
    for (const Case& c : cases) {
        // A fresh link per case, so no earlier state affects the refusal.
        SerialLink link;
        link.setPortName(c.name);
        QString text;
        EXPECT_EQ(faultOf([&] { link.open(); }, &text), c.fault) << c.name.toStdString();
        EXPECT_EQ(text, c.text);
        EXPECT_FALSE(link.isOpen());
    }
    // The refused regular file must still hold exactly what was written, so the attempt neither
    // truncated nor wrote it.
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "untouched");
}

TEST(SerialLink, RefusalForADeviceTheUserMayNotOpenNamesTheGroup) {
    // Root's opens ignore permission bits, so the refusal cannot be provoked.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root opens every device";
    EmulatorProcess emu;
    // The pty is ours: take our own write access away, keep the group's.
    ASSERT_EQ(::chmod(QFile::encodeName(emu.path()).constData(), 0060), 0);
    SerialLink link;
    link.setPortName(emu.path());
    QString text;
    EXPECT_EQ(faultOf([&] { link.open(); }, &text), SerialFault::NoPermission);
    const QString group = QFileInfo(emu.path()).group();
    // The message names the device file's own group, read with QFileInfo, so it matches whatever
    // group the system gives the pty.
    EXPECT_EQ(text, "没有打开串口 " + emu.path() + " 的权限：请把当前用户加入 " + group + " 组，重新登录后再试。");
}

TEST(SerialLink, ALostDeviceClosesThePortOnceAndTellsTheUser) {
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
        SerialLink link;
        QSignalSpy lost(&link, &SerialLink::portLost);
        QSignalSpy changed(&link, &SerialLink::openChanged);
        // Threshold 1. The first case kills the emulator; the second sends one frame, after which
        // --close-after 1 makes the emulator close the line.
        link.openControllerLink(emu.path(), 1);
        if (c.options.isEmpty())
            emu.kill();
        else
            link.send(QByteArray("TAVROKCX"));
        ASSERT_TRUE(lost.wait(3000));
        QTest::qWait(300);  // no second report, no error loop
        EXPECT_EQ(lost.count(), 1);
        EXPECT_EQ(lost.first().first().toString(),
                  "串口 " + emu.path() + " 已断开（设备被拔出或对端已关闭），串口已关闭。");
        EXPECT_FALSE(link.isOpen());
        // Two openChanged signals: true for the open, then false for the close that the loss
        // caused.
        ASSERT_EQ(changed.count(), 2);
        EXPECT_EQ(changed.last().first().toBool(), false);
        // The device is gone: opening again is refused, not hung (unless
        // another program's new pty took the number meanwhile).
        emu.stop();
        if (!QFile::exists(emu.path())) {
            EXPECT_EQ(faultOf([&] { link.open(); }), SerialFault::PortMissing);
        }
    }
}

TEST(SerialLink, TextControllersEchoEachFrame) {
    // Each controller type given to --type is expected to echo a frame back as sent and to log it
    // with kind "text".
    for (const char* type : {"L600", "L200(09版)"}) {
        SCOPED_TRACE(type);
        EmulatorProcess emu({"--type", QString::fromUtf8(type)});
        SerialLink link;
        Receiver rx(link);
        const QByteArray frame = QByteArray::fromHex("F40103AA5500");
        // The threshold equals the six-byte frame length, so the echo is expected as one event.
        link.openControllerLink(emu.path(), frame.size());
        link.send(frame);
        ASSERT_TRUE(waitFor([&] { return !rx.events.isEmpty(); }));
        EXPECT_EQ(rx.events, QList<QByteArray>{frame});
        ASSERT_TRUE(waitFor([&] { return emu.entries("tx").size() == 1; }));
        EXPECT_EQ(EmulatorProcess::kindOf(emu.entries("rx").first()), "text");
        EXPECT_EQ(EmulatorProcess::bytesOf(emu.entries("rx").first()), frame);
    }
}

// The port starts open with other settings and 64-byte buffers. useControllerLine must close it
// and reset the line and buffers, which reopening then shows on the QSerialPort.
TEST(SerialLink, TheControllerLineClosesThePortAndSetsTheLine) {
    EmulatorProcess emu;
    SerialLink link;
    link.setPortName(emu.path());
    link.setSettings("2400,E,7,2");
    link.setBufferSizes(64, 64);
    link.open();

    link.useControllerLine();
    EXPECT_FALSE(link.isOpen());
    EXPECT_EQ(link.settings(), "9600,n,8,1");
    EXPECT_EQ(link.inputBufferSize(), 1024);
    EXPECT_EQ(link.outputBufferSize(), 1024);
    link.open();
    EXPECT_EQ(link.serialPort().baudRate(), 9600);
    EXPECT_EQ(link.serialPort().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(link.serialPort().parity(), QSerialPort::NoParity);
    EXPECT_EQ(link.serialPort().readBufferSize(), 1024);
}

// Opening the controller link from whatever state the line was left in:
// other settings and another port open.
TEST(SerialLink, OpeningTheControllerLinkMovesToItsPortAndLine) {
    EmulatorProcess first, second;
    SerialLink link;
    link.setPortName(first.path());
    link.setSettings("2400,E,7,2");
    link.setBufferSizes(64, 64);
    link.open();

    Receiver rx(link);
    // Called while the first port is open with other settings, it closes that port, moves to the
    // second one, applies 9600,n,8,1 with 1024-byte buffers and sets the receive threshold to 8.
    link.openControllerLink(second.path(), 8);
    EXPECT_TRUE(link.isOpen());
    EXPECT_EQ(link.portName(), second.path());
    EXPECT_EQ(link.settings(), "9600,n,8,1");
    EXPECT_EQ(link.serialPort().baudRate(), 9600);
    EXPECT_EQ(link.serialPort().readBufferSize(), 1024);
    EXPECT_EQ(link.receiveThreshold(), 8);

    link.send(kToken);
    ASSERT_TRUE(waitFor([&] { return rx.all() == kToken; }));
    EXPECT_EQ(rx.events, QList<QByteArray>{kToken});
    EXPECT_EQ(second.entries("rx").size(), 1);
    // The token reached only the second emulator, since the first logged nothing received.
    EXPECT_TRUE(first.entries("rx").isEmpty());
}
