// The code check terminal over pseudo-terminals: its port and line settings,
// the display, recognition of library commands, test sends, saving, a
// device that goes away, and how the main window opens it.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QSet>

#include "TerminalTestSupport.h"
#include "checkterm/ByteNotation.h"
#include "checkterm/CodeCheckLauncher.h"
#include "checkterm/TerminalPort.h"
#include "serial/SerialError.h"
#include "support/EmulatorProcess.h"
#include "support/PtyPeer.h"
#include "ui/GuiTestSupport.h"
#include "ui/library/LibraryEditor.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/MainDialog.h"
#include "ui/ports/PortLamp.h"
#include "ui/ports/PortSelector.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;
using namespace terminaltest;
using testsupport::PortHolder;
using testsupport::PtyPeer;
namespace names = ui::codeCheckDialog;

// The offered list fixes what the port selector shows and in what order. The dialog opens the
// first entry as soon as it is built, so the link is checked straight away with no click on the
// toggle.
TEST_F(CodeCheckDialogTest, OpensTheFirstPortAtNineSixHundredAndShowsEachByteInTheModeOfItsArrival) {
    PtyPeer a, b;
    // An empty path means the pseudo-terminal could not be created, so the test stops before a
    // dialog is built on a port that does not exist.
    ASSERT_FALSE(a.path().isEmpty());
    offer({a.path(), b.path()});
    checkterm::CodeCheckDialog dlg(library());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("投影机码测试"));
    EXPECT_EQ(items(selector(dlg, names::portSelector)), (QStringList{a.path(), b.path()}));
    EXPECT_EQ(selector(dlg, names::portSelector)->currentIndex(), 0);
    // The baud rate is compared by its text. The three selectors below must be on their first
    // entry, which together with 9600 gives the "9600,n,8,1" settings string checked on the link.
    EXPECT_EQ(selector(dlg, names::baudSelector)->currentText(), "9600");
    for (const char* n : {names::paritySelector, names::dataBitsSelector, names::stopBitsSelector})
        EXPECT_EQ(selector(dlg, n)->currentIndex(), 0) << n;
    // Hex display is the starting mode, which is why the first bytes below appear as two-digit
    // codes.
    EXPECT_TRUE(dlg.control<QCheckBox>(names::hexDisplayCheck)->isChecked());

    serial::SerialLink& link = dlg.serialLink();
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.portName(), a.path());
    EXPECT_EQ(link.settings(), "9600,n,8,1");
    EXPECT_EQ(link.inputBufferSize(), 1024);
    EXPECT_EQ(caption(dlg), kClose);
    EXPECT_TRUE(dlg.portLamp()->isLit());
    EXPECT_TRUE(messages.shown.empty());

    ASSERT_TRUE(a.write("OK"));
    // "OK" is 0x4F 0x4B. In hex mode each byte is shown as two digits followed by a space, so the
    // two bytes give "4F 4B ".
    ASSERT_TRUE(shows(dlg, "4F 4B "));
    // Switching the mode changes what comes later, on a line of its own,
    // not what is shown.
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    // In character mode "ok\r" becomes "o k <CR> " on a new line. Printable bytes show as
    // themselves, the carriage return shows as a named piece, and each is followed by a space; the
    // earlier "4F 4B " line is left as it was.
    ASSERT_TRUE(a.write("ok\r"));
    ASSERT_TRUE(shows(dlg, QStringLiteral("4F 4B \no k <CR> ")));
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    // The length argument 2 keeps the leading NUL byte in the array. Back in hex mode, the two
    // bytes start a third line, "00 FF ".
    ASSERT_TRUE(a.write(QByteArray("\0\xff", 2)));
    EXPECT_TRUE(shows(dlg, QStringLiteral("4F 4B \no k <CR> \n00 FF ")));

    // Clear empties both the shown text and the monitor's raw log, not just the visible area.
    dlg.control<QPushButton>(names::clearButton)->click();
    EXPECT_EQ(dlg.display().shownText(), "");
    EXPECT_EQ(dlg.monitor().rawLog().size(), 0);
}

TEST_F(CodeCheckDialogTest, AChosenSettingReopensThePortWithItAndTheToggleClosesAndOpens) {
    PtyPeer a, b;
    offer({a.path(), b.path()});
    checkterm::CodeCheckDialog dlg(library());
    serial::SerialLink& link = dlg.serialLink();
    ASSERT_TRUE(a.write("A"));
    // The single byte "A" proves the first port is live before its settings change; it stays on
    // screen after the port is reopened.
    ASSERT_TRUE(shows(dlg, "41 "));

    // Each choice takes effect on the open port at once: the link stays open and reports the new
    // value without the toggle being pressed.
    choose(selector(dlg, names::baudSelector), 6);
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.serialPort().baudRate(), 115200);
    choose(selector(dlg, names::paritySelector), 1);  // 奇MASK
    EXPECT_EQ(link.serialPort().parity(), QSerialPort::MarkParity);
    choose(selector(dlg, names::dataBitsSelector), 1);
    choose(selector(dlg, names::stopBitsSelector), 1);
    // The settings string joins all four choices: 115200 baud, M for mark parity, 7 data bits from
    // index 1, and 2 stop bits from index 1.
    EXPECT_EQ(link.settings(), "115200,M,7,2");
    EXPECT_EQ(link.serialPort().dataBits(), QSerialPort::Data7);
    EXPECT_EQ(link.serialPort().stopBits(), QSerialPort::TwoStop);
    EXPECT_EQ(caption(dlg), kClose);
    EXPECT_TRUE(dlg.portLamp()->isLit());

    // Another port by its name, with the settings chosen.
    choose(selector(dlg, names::portSelector), 1);
    ASSERT_TRUE(link.isOpen());
    EXPECT_EQ(link.portName(), b.path());
    EXPECT_EQ(link.settings(), "115200,M,7,2");
    ASSERT_TRUE(b.write("B"));
    // The second port's "B" (0x42) is added on the same line as the first port's "A", because the
    // mode has not changed, so switching ports starts no new line.
    EXPECT_TRUE(shows(dlg, "41 42 ")) << "what was shown stays across reopening";

    // Two rounds show the toggle can be repeated. Closing sets the caption to kOpen and turns the
    // lamp off; opening again brings back the same port name and settings rather than the
    // defaults.
    for (int round = 0; round < 2; ++round) {
        dlg.control<QPushButton>(names::portToggleButton)->click();
        EXPECT_FALSE(link.isOpen());
        EXPECT_EQ(caption(dlg), kOpen);
        EXPECT_FALSE(dlg.portLamp()->isLit());
        dlg.control<QPushButton>(names::portToggleButton)->click();
        EXPECT_TRUE(link.isOpen());
        EXPECT_EQ(link.portName(), b.path());
        EXPECT_EQ(link.settings(), "115200,M,7,2");
        EXPECT_EQ(caption(dlg), kClose);
        EXPECT_TRUE(dlg.portLamp()->isLit());
    }
    EXPECT_TRUE(messages.shown.empty());
}

// With an empty list, pressing the toggle opens nothing, shows no message and does not end the
// dialog.
TEST_F(CodeCheckDialogTest, WithoutPortsThePortStaysClosedUntilASearchFindsOne) {
    offer({});
    checkterm::CodeCheckDialog dlg(library(0));
    EXPECT_EQ(selector(dlg, names::portSelector)->count(), 0);
    EXPECT_FALSE(dlg.serialLink().isOpen());
    EXPECT_EQ(caption(dlg), kOpen);
    EXPECT_FALSE(dlg.portLamp()->isLit());
    EXPECT_TRUE(sendButtonsEnabled(dlg, false));
    dlg.control<QPushButton>(names::portToggleButton)->click();
    EXPECT_FALSE(dlg.serialLink().isOpen());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(dlg.ending());

    PtyPeer a;
    offer({a.path()});
    // A search reloads the offered list and selects its first entry but leaves the port closed.
    // Only the toggle opens it, and only then are the send buttons enabled.
    dlg.control<QPushButton>(names::searchPortsButton)->click();
    EXPECT_EQ(items(selector(dlg, names::portSelector)), QStringList{a.path()});
    EXPECT_EQ(selector(dlg, names::portSelector)->currentIndex(), 0);
    EXPECT_FALSE(dlg.serialLink().isOpen()) << "a search opens nothing";
    dlg.control<QPushButton>(names::portToggleButton)->click();
    EXPECT_TRUE(dlg.serialLink().isOpen());
    EXPECT_TRUE(sendButtonsEnabled(dlg, true));
}

TEST_F(CodeCheckDialogTest, ANewPortListKeepsTheSelectionAndTheOpenPort) {
    PtyPeer a, b, c;
    offer({a.path(), b.path()});
    checkterm::CodeCheckDialog dlg(library());
    QComboBox* ports = selector(dlg, names::portSelector);
    choose(ports, 1);
    ASSERT_EQ(dlg.serialLink().portName(), b.path());

    // The open port is gone from the system's list: it stays offered while open.
    dlg.setAvailablePorts({{a.path(), a.path(), {}, {}}, {c.path(), c.path(), {}, {}}});
    EXPECT_EQ(items(ports), (QStringList{a.path(), c.path(), b.path()}));
    EXPECT_EQ(ports->currentText(), b.path());
    EXPECT_TRUE(dlg.serialLink().isOpen()) << "a new list does not touch the port";

    // Once b is closed it is no longer kept, so the next list replaces the entries outright.
    dlg.control<QPushButton>(names::portToggleButton)->click();
    dlg.setAvailablePorts({{c.path(), c.path(), {}, {}}, {a.path(), a.path(), {}, {}}});
    EXPECT_EQ(items(ports), (QStringList{c.path(), a.path()}));
    EXPECT_EQ(ports->currentText(), c.path()) << "the closed port's name is gone: the first is selected";
    choose(ports, 1);
    // Here a moves from index 1 to index 2; the selection follows it by name, not by position, and
    // the link still names a.
    dlg.setAvailablePorts({{c.path(), c.path(), {}, {}}, {b.path(), b.path(), {}, {}}, {a.path(), a.path(), {}, {}}});
    EXPECT_EQ(ports->currentText(), a.path());
    EXPECT_EQ(dlg.serialLink().portName(), a.path());
}

// A path longer than the selector: bare in the list as ever, whole in the
// tooltip, its middle elided in the closed box.
TEST_F(CodeCheckDialogTest, PortNamesStayBareAndLongOnesElideOnlyInTheMiddle) {
    // The entry carries two more strings besides the path, but the list, the tooltip and the
    // closed box all show only the path.
    offer({});
    checkterm::CodeCheckDialog dlg(library(0));
    auto* ports = qobject_cast<ui::PortSelector*>(dlg.control(names::portSelector));
    ASSERT_NE(ports, nullptr);
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3QX2-if00-port0");
    dlg.setAvailablePorts({{path, path, QStringLiteral("FT232R USB UART (ttyUSB0)"), QStringLiteral("FT232R USB UART")}});
    EXPECT_EQ(items(ports), QStringList{path});
    EXPECT_EQ(ports->toolTip(), path);
    const QString shown = ports->shownText();
    EXPECT_TRUE(elidedInTheMiddle(shown, path)) << shown.toStdString();
    EXPECT_LT(ports->fontMetrics().horizontalAdvance(shown), ports->width());
}

// Every byte reads as a piece of its own, drawn by a family the receive
// area names (none is left to a box), and no control byte reads like
// printable ones.
TEST_F(CodeCheckDialogTest, EveryNonPrintableByteShowsAsALegiblePieceOfItsOwn) {
    // All 256 byte values are checked. A printable byte must show as its own character; any other
    // byte must map to a non-empty piece drawn by an installed family from the receive area's font
    // list.
    offer({});
    checkterm::CodeCheckDialog dlg(library(0));
    const QFont font = dlg.control<QPlainTextEdit>(names::receiveText)->font();
    // The first family of the list that has a character draws it.
    const auto drawnBy = [&](QChar c) {
        for (const QString& family : font.families()) {
            QFont single = font;
            single.setFamilies({family});
            single.setStyleStrategy(QFont::NoFontMerging);
            if (QFontInfo(single).family().compare(family, Qt::CaseInsensitive) != 0)
                continue;  // not installed
            const QRawFont raw = QRawFont::fromFont(single);
            if (raw.supportsCharacter(c) && raw.glyphIndexesForString(QString(c)).value(0) != 0)
                return family;
        }
        return QString();
    };
    QSet<QString> seen;
    for (int byte = 0; byte < 0x100; ++byte) {
        const QString piece = checkterm::pieceForByte(uchar(byte)).toString();
        SCOPED_TRACE(byte);
        if (checkterm::isPrintableByte(uchar(byte))) {
            EXPECT_EQ(piece, QString(QLatin1Char(char(byte))));
            continue;
        }
        ASSERT_FALSE(piece.isEmpty());
        for (QChar c : piece)
            EXPECT_FALSE(drawnBy(c).isEmpty()) << "U+" << std::hex << int(c.unicode()) << " in none of "
                                               << font.families().join(", ").toStdString();
        // Spaces and newlines separate pieces and bursts in the display, as the expected texts of
        // the other tests show, so a piece containing one would read as two.
        EXPECT_FALSE(piece.contains(QLatin1Char(' ')) || piece.contains(QLatin1Char('\n')));
        // Bytes from 0x80 on share the replacement character by design.
        if (byte <= 0x80) {
            EXPECT_FALSE(seen.contains(piece)) << piece.toStdString() << " stands for two bytes";
            EXPECT_TRUE(piece.size() > 1 || byte == 0x80) << "reads like a printable byte";
            seen.insert(piece);
        }
    }
}

// The test sends' captions stand clear of their buttons' edges.
TEST_F(CodeCheckDialogTest, ButtonCaptionsHaveRoom) {
    offer({});
    checkterm::CodeCheckDialog dlg(library(0));
    for (QPushButton* button : dlg.findChildren<QPushButton*>())
        if (button->isVisibleTo(&dlg)) {
            EXPECT_TRUE(textHasRoom(button)) << button->text().toStdString();
        }
}

TEST_F(CodeCheckDialogTest, APortHeldByAnotherProgramEndsTheDialogWithTheDocumentedMessage) {
    PtyPeer a, b;
    // The holder keeps a open before the dialog exists, so the dialog's first automatic open
    // fails.
    PortHolder holder(a.path());
    ASSERT_TRUE(holder.held());
    offer({a.path(), b.path()});
    {
        checkterm::CodeCheckDialog dlg(library());
        EXPECT_EQ(messages.texts(), QStringList{checkterm::kPortOccupiedMessage});
        EXPECT_EQ(messages.texts()[0], QStringLiteral("端口被占用,请关闭其他程序，释放端口！"));
        // The dialog already ends in its constructor, so exec returns Rejected with no hook to
        // close it.
        EXPECT_TRUE(dlg.ending());
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    }

    // Choosing it later, from an open terminal.
    messages.shown.clear();
    offer({b.path(), a.path()});
    checkterm::CodeCheckDialog dlg(library());
    ASSERT_TRUE(dlg.serialLink().isOpen());
    // From inside the modal run, the hook switches the working terminal from b to the held a. That
    // ends the running dialog with the same single message.
    ModalHook hook([&](QWidget*) { choose(selector(dlg, names::portSelector), 1); });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(hook.ran());
    EXPECT_EQ(messages.texts(), QStringList{checkterm::kPortOccupiedMessage});
}

// Unlike a held port, a missing one is reported with a Stop icon and its own cause text, and the
// dialog stays open with the port closed.
TEST_F(CodeCheckDialogTest, AMissingPortIsReportedWithItsCauseAndTheDialogStays) {
    PtyPeer a;
    const QString missing = QStringLiteral("/dev/ttyCodeWriterMissing0");
    offer({missing, a.path()});
    checkterm::CodeCheckDialog dlg(library());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, serial::portMissingText(missing));
    EXPECT_EQ(messages.shown[0].icon, ui::MessageIcon::Stop);
    EXPECT_FALSE(dlg.ending());
    EXPECT_FALSE(dlg.serialLink().isOpen());
    EXPECT_EQ(caption(dlg), kOpen);
    // Choosing the next entry opens it directly, with no toggle press needed.
    choose(selector(dlg, names::portSelector), 1);
    EXPECT_TRUE(dlg.serialLink().isOpen());
}

TEST_F(CodeCheckDialogTest, ABurstOfWholeLibraryCommandsIsNamedAtItsEnd) {
    PtyPeer a;
    offer({a.path()});
    checkterm::CodeCheckDialog dlg(library(1));
    // Both Epson models carry the same POWER ON and POWER OFF bytes, so a single match names both,
    // joined by 、.
    const QString on = QStringLiteral("  ← POWER ON · Epson EB-X05、Epson EB-X04");
    const QString off = QStringLiteral("  ← POWER OFF · Epson EB-X05、Epson EB-X04");

    // One command split over two writes with a short pause is one burst.
    ASSERT_TRUE(a.write("PWR "));
    // A 15 ms pause between the halves still counts as one burst. The name line follows the
    // burst's bytes on a line of its own.
    QTest::qWait(15);
    ASSERT_TRUE(a.write("ON\r"));
    ASSERT_TRUE(shows(dlg, "50 57 52 20 4F 4E 0D \n" + on));
    // A byte more: nothing is named.
    ASSERT_TRUE(a.write("PWR ON\rX"));
    QTest::qWait(300);
    EXPECT_EQ(dlg.display().shownText(), "50 57 52 20 4F 4E 0D \n" + on + "\n50 57 52 20 4F 4E 0D 58 ");
    dlg.control<QPushButton>(names::clearButton)->click();

    // Two commands back to back, in character mode.
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    // Two commands arrive in one write. The burst's text stays on one line, then each command is
    // named in the order it arrived, OFF before ON. The three spaces between R and O are R's
    // separator, the space byte itself, and that byte's separator.
    ASSERT_TRUE(a.write("PWR OFF\rPWR ON\r"));
    EXPECT_TRUE(shows(dlg, QStringLiteral("P W R   O F F <CR> P W R   O N <CR> \n") + off + "\n" + on));
}

TEST_F(CodeCheckDialogTest, TestSendsSendTheChosenModelsCommandExactly) {
    PtyPeer a;
    offer({a.path()});
    {
        // Without an argument no model is chosen, so the send buttons stay disabled even though
        // the port is open.
        checkterm::CodeCheckDialog none(library());
        EXPECT_TRUE(none.serialLink().isOpen());
        EXPECT_TRUE(sendButtonsEnabled(none, false)) << "no model chosen";
        EXPECT_EQ(none.control<QLabel>(names::testModelLabel)->text(), QStringLiteral("（未选择型号）"));
    }
    checkterm::CodeCheckContext context = library(2);
    context.chosen->vga = "GG";  // not hex: refused with a message
    checkterm::CodeCheckDialog dlg(context);
    EXPECT_EQ(dlg.control<QLabel>(names::testModelLabel)->text(), "NEC V260");
    ASSERT_TRUE(sendButtonsEnabled(dlg, true));
    // Anything that reached the peer earlier is drained first, so that `sent` holds only the test
    // send.
    a.read();

    dlg.control<QPushButton>(names::sendPowerOnButton)->click();
    QByteArray sent;
    // A single read may return only part of the data, so reads are added up until 7 bytes arrive.
    // "02000000000002" is 14 hex digits, that is 7 bytes, which matches the "7 字节" in the display.
    ASSERT_TRUE(QTest::qWaitFor([&] { sent += a.read(); return sent.size() >= 7; }, 3000));
    EXPECT_EQ(sent, QByteArray::fromHex("02000000000002"));
    EXPECT_TRUE(dlg.display().shownText().contains(QStringLiteral("已发送 POWER ON（7 字节）")));

    // The empty POWER OFF command and the non-hex VGA command are each refused with their own
    // message, in click order, and nothing is written to the port.
    dlg.control<QPushButton>(names::sendPowerOffButton)->click();
    dlg.control<QPushButton>(names::sendVgaButton)->click();
    QTest::qWait(100);
    EXPECT_EQ(a.read(), QByteArray()) << "an empty or broken command sends nothing";
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("型号 NEC V260 没有 POWER OFF 命令，没有发送。"));
    EXPECT_EQ(messages.shown[1].text, QStringLiteral("型号 NEC V260 的 VGA 命令不是有效的16进制代码（GG），没有发送。"));

    dlg.control<QPushButton>(names::portToggleButton)->click();
    // Closing the port through the toggle disables the send buttons again.
    EXPECT_TRUE(sendButtonsEnabled(dlg, false)) << "nothing to send through while closed";
}

TEST_F(CodeCheckDialogTest, SavesTheShownTextWithTimeStampsOrTheRawBytes) {
    PtyPeer a;
    offer({a.path()});
    QTemporaryDir dir;
    checkterm::CodeCheckDialog dlg(library(0));
    ASSERT_TRUE(a.write("PWR ON\r"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.display().shownText().contains(QStringLiteral("←")); }, 3000));
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    ASSERT_TRUE(a.write(all));
    // The raw log holds the 7 bytes of "PWR ON\r" plus the 256 byte values, 263 in all, whatever
    // the display mode.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.monitor().rawLog().size() == 7 + 256; }, 3000));

    const QString text = dlg.display().shownText();
    const QString plain = dir.filePath("plain.txt");
    // save returns nullopt when it succeeds; the plain form is exactly the shown text, written as
    // UTF-8.
    ASSERT_EQ(dlg.save(plain, {checkterm::SaveContent::ShownText, false}), std::nullopt);
    EXPECT_EQ(QString::fromUtf8(readFile(plain)), text);

    const QString stamped = dir.filePath("stamped.txt");
    // With stamps, each burst's line starts with "[yyyy-MM-dd hh:mm:ss.zzz] ". The name line under
    // a burst has no stamp, and the second burst gets its own.
    ASSERT_EQ(dlg.save(stamped, {checkterm::SaveContent::ShownText, true}), std::nullopt);
    const QStringList lines = QString::fromUtf8(readFile(stamped)).split('\n');
    const QRegularExpression stamp(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )"));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("50 57 52 20 4F 4E 0D "));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  ← POWER ON · Epson EB-X04")));
    EXPECT_TRUE(stamp.match(lines[2]).hasMatch()) << "the second burst has its own stamp";

    // Through the button: what to save, then where.
    const QString raw = dir.filePath("raw.bin");
    // The choice hook handles the first modal, picks raw bytes, and installs the file hook before
    // pressing OK, so that hook is in place when the file dialog opens from inside that click.
    std::unique_ptr<ModalHook> fileHook;
    ModalHook choiceHook([&](QWidget* modal) {
        modal->findChild<QRadioButton*>(ui::saveChoiceDialog::rawBytesRadio)->click();
        fileHook = std::make_unique<ModalHook>([&](QWidget* files) {
            auto* fileDialog = qobject_cast<QFileDialog*>(files);
            ASSERT_NE(fileDialog, nullptr);
            fileDialog->selectFile(raw);
            QMetaObject::invokeMethod(fileDialog, "accept");
        });
        modal->findChild<QPushButton*>(ui::saveChoiceDialog::okButton)->click();
    });
    dlg.control<QPushButton>(names::saveButton)->click();
    ASSERT_TRUE(fileHook && fileHook->ran());
    // The raw file holds every received byte in order, unaffected by the hex or character mode
    // used while they were shown.
    EXPECT_EQ(readFile(raw), "PWR ON\r" + all);
    EXPECT_TRUE(messages.shown.empty());

    // A place that cannot be written: told, nothing else changes.
    const QString nowhere = dir.filePath("missing/raw.bin");
    // A path inside a directory that does not exist fails. The returned text names the path with
    // native separators, and the raw log keeps its 263 bytes.
    const auto failure = dlg.save(nowhere, {checkterm::SaveContent::RawBytes, false});
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QDir::toNativeSeparators(nowhere)));
    EXPECT_EQ(dlg.monitor().rawLog().size(), 7 + 256);
}

TEST_F(CodeCheckDialogTest, AVanishingDeviceIsReportedInTheAreaAndWhatWasShownStays) {
    PtyPeer a;
    offer({a.path()});
    checkterm::CodeCheckDialog dlg(library());
    dlg.control<QCheckBox>(names::reopenCheck)->click();  // no reopening
    ASSERT_TRUE(a.write("OK"));
    ASSERT_TRUE(shows(dlg, "4F 4B "));
    // Closing the master end makes the device vanish under the open port.
    a.closeMaster();
    const QString told = "4F 4B \n  " + serial::portLostText(a.path());
    ASSERT_TRUE(shows(dlg, told)) << "a line in the area, so nobody has to be there to close a box";
    EXPECT_FALSE(dlg.serialLink().isOpen());
    EXPECT_EQ(caption(dlg), kOpen);
    EXPECT_FALSE(dlg.portLamp()->isLit());
    EXPECT_FALSE(dlg.reopenPending());
    QTest::qWait(100);
    // After waiting another 100 ms the area is unchanged, which shows the loss is reported only
    // once and no reopening has started.
    EXPECT_EQ(dlg.display().shownText(), told) << "told once";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CodeCheckDialogTest, TheMainWindowClosesItsPortAndRunsTheTerminalOnTheSamePort) {
    PtyPeer a;
    offer({a.path()});
    QTemporaryDir dir;
    makeLibrary(dir, {projector("Epson EB-X04", "505752204F4E0D"), projector("NEC V260", "02000000000002")});
    // The window's library has two records, Epson EB-X04 and NEC V260, which the terminal uses for
    // naming and for the test model.
    ui::MainDialog window(dir.filePath("data.mdb"));
    ASSERT_TRUE(waitForCodeList(window));
    // The code check button is waited for rather than checked once, and connectCodeCheck wires it
    // to the terminal before it is pressed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.control(ui::mainDialog::codeCheckButton)->isEnabled(); }, 3000));
    checkterm::connectCodeCheck(window);
    // Selecting record 1, NEC V260, should make that the terminal's test model.
    window.libraryEditor().selectRecord(window.codeModel()->recordAt(1));
    window.control<QPushButton>(ui::mainDialog::portToggleButton)->click();
    ASSERT_TRUE(window.serialLink().isOpen());

    bool checked = false;
    ModalHook hook([&](QWidget* modal) {
        auto* terminal = qobject_cast<checkterm::CodeCheckDialog*>(modal);
        ASSERT_NE(terminal, nullptr);
        // Inside the terminal's modal run, the window's link is already closed and the terminal
        // holds the same path, so the port was handed over rather than opened twice.
        EXPECT_FALSE(window.serialLink().isOpen());
        EXPECT_TRUE(terminal->serialLink().isOpen()) << "the window let go of the port";
        EXPECT_EQ(terminal->serialLink().portName(), a.path());
        EXPECT_EQ(terminal->control<QLabel>(names::testModelLabel)->text(), "NEC V260");
        // The window's records, as loaded.
        ASSERT_TRUE(a.write("PWR ON\r"));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return terminal->display().shownText().endsWith(QStringLiteral("  ← POWER ON · Epson EB-X04"));
        }, 3000));
        checked = true;
        terminal->reject();
    });
    window.control<QPushButton>(ui::mainDialog::codeCheckButton)->click();
    EXPECT_TRUE(checked);
    // After the terminal closes, the window's port stays closed; it is not reopened.
    EXPECT_FALSE(window.serialLink().isOpen()) << "nothing is restored afterwards";
    EXPECT_TRUE(messages.shown.empty());
}
