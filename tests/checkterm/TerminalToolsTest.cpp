// What a technician does beyond watching, over pseudo-terminals: typing and
// sending, a live log, times on screen, a larger window, finding, and a
// port pulled and plugged back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <map>
#include <memory>

#include "TerminalTestSupport.h"
#include "checkterm/ByteNotation.h"
#include "checkterm/SendHistory.h"
#include "serial/SerialError.h"
#include "support/PtyPeer.h"

using namespace terminaltest;
using checkterm::LogContent;
using testsupport::PtyPeer;

namespace {

// Reads the far end until `count` bytes came or a while passed.
QByteArray readAtLeast(PtyPeer& peer, qsizetype count) {
    // Keeps reading until at least count bytes came or three seconds passed; then waits 20 ms and
    // reads once more, so bytes past count show up in this comparison instead of leaking into the
    // next case.
    QByteArray got;
    QTest::qWaitFor([&] { got += peer.read(); return got.size() >= count; }, 3000);
    QTest::qWait(20);
    return got + peer.read();
}

void typeAndSend(checkterm::CodeCheckDialog& dlg, const QString& text) {
    // Return in the send line sends what is typed, as a user would.
    auto* edit = dlg.control<QLineEdit>(names::sendEdit);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

QByteArray everyByte() {
    // The values 0 to 255 in order, one byte each, so a byte-for-byte compare covers every value.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    return all;
}

// The stamp is 26 characters: bracket, ten-character date, blank, twelve-character time with
// milliseconds, bracket, blank; the tests cut it off with mid(26).
const QRegularExpression kStampedLine(QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )"));

}  // namespace

TEST_F(CodeCheckDialogTest, TheSendLineSendsTextWithItsLineEndingOrHexExactly) {
    PtyPeer a;
    offer({a.path()});
    checkterm::CodeCheckDialog dlg(library());
    QComboBox* mode = selector(dlg, names::sendModeSelector);
    QComboBox* ending = selector(dlg, names::lineEndingSelector);
    EXPECT_EQ(mode->currentText(), QStringLiteral("文本"));
    EXPECT_EQ(ending->currentText(), "CR");
    EXPECT_EQ(items(ending), (QStringList{QStringLiteral("无结尾"), "CR", "LF", "CR LF"}));
    // Discards whatever was already at the far end, so the first case compares only its own send.
    a.read();

    const struct {
        int mode;
        int ending;
        QString typed;
        // mode and ending are entry indices: mode 0 text, 1 hex; ending 0 to 3 in the order of the
        // items checked above.
        QByteArray wire;
    } cases[] = {
        {0, 0, "PWR ON", "PWR ON"},
        {0, 1, "PWR ON", "PWR ON\r"},
        {0, 2, "PWR ON", "PWR ON\n"},
        {0, 3, "PWR ON", "PWR ON\r\n"},
        {0, 1, QStringLiteral("开机"), QByteArray::fromHex("bfaabbfa") + "\r"},  // code page 936
        {1, 1, "AA 55", QByteArray::fromHex("aa55")},  // hex carries no line ending
        {1, 0, "aa55", QByteArray::fromHex("aa55")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        choose(mode, c.mode);
        choose(ending, c.ending);
        typeAndSend(dlg, c.typed);
        // Exactly these bytes: readAtLeast would also return any extra byte sent.
        EXPECT_EQ(readAtLeast(a, c.wire.size()), c.wire);
        EXPECT_EQ(dlg.control<QLineEdit>(names::sendEdit)->text(), "") << "sent, the line is free for the next";
    }
    // Noted as the test sends are, each byte as the area shows it.
    EXPECT_TRUE(dlg.display().shownText().contains(QStringLiteral("  → 已发送 50 57 52 20 4F 4E 0D（7 字节）")));
    EXPECT_TRUE(dlg.display().shownText().endsWith(QStringLiteral("  → 已发送 AA 55（2 字节）")));
    // In character view, in the area's own notation.
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    choose(mode, 0);
    choose(ending, 1);
    typeAndSend(dlg, "A");
    EXPECT_EQ(readAtLeast(a, 2), "A\r");
    EXPECT_TRUE(dlg.display().shownText().endsWith(
        QStringLiteral("  → 已发送 A %1（2 字节）").arg(checkterm::pieceForByte('\r'))));
    EXPECT_TRUE(messages.shown.empty());

    // Bad hex is refused with what is wrong, and nothing goes out.
    choose(mode, 1);
    const struct {
        QString typed;
        QString named;
    } refusals[] = {{"AA 5G", QStringLiteral("“G”不是16进制数字")}, {"AA5", QStringLiteral("奇数（3 个）")}};
    for (const auto& r : refusals) {
        messages.shown.clear();
        typeAndSend(dlg, r.typed);
        // One message per refused line, and the typed text stays in the line.
        ASSERT_EQ(messages.shown.size(), 1u) << r.typed.toStdString();
        EXPECT_TRUE(messages.shown[0].text.contains(r.named)) << messages.shown[0].text.toStdString();
        EXPECT_TRUE(messages.shown[0].text.endsWith(QStringLiteral("没有发送。")));
        EXPECT_EQ(dlg.control<QLineEdit>(names::sendEdit)->text(), r.typed) << "kept for mending";
    }
    // Gives any wrongly sent byte time to arrive before checking that nothing did.
    QTest::qWait(50);
    EXPECT_EQ(a.read(), QByteArray());

    // Closed: nothing to send through.
    dlg.control<QPushButton>(names::portToggleButton)->click();
    EXPECT_FALSE(dlg.control(names::sendEdit)->isEnabled());
    EXPECT_FALSE(dlg.control(names::sendButton)->isEnabled());
    dlg.control<QPushButton>(names::portToggleButton)->click();
    EXPECT_TRUE(dlg.control(names::sendEdit)->isEnabled());
}

TEST_F(CodeCheckDialogTest, UpAndDownBrowseTheSentLinesKeptBetweenRuns) {
    PtyPeer a;
    offer({a.path()});
    {
        checkterm::CodeCheckDialog dlg(library());
        for (const QString& line : {QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("second")})
            typeAndSend(dlg, line);
    }
    checkterm::CodeCheckDialog dlg(library());
    auto* edit = dlg.control<QLineEdit>(names::sendEdit);
    EXPECT_EQ(dlg.sendHistory().lines().mid(dlg.sendHistory().lines().size() - 2), (QStringList{"first", "second"}))
        << "a repeated line is kept once";
    const struct {
        Qt::Key key;
        QString shown;
    } steps[] = {{Qt::Key_Up, "second"}, {Qt::Key_Up, "first"}, {Qt::Key_Down, "second"}, {Qt::Key_Down, ""}};
    for (const auto& s : steps) {
        QTest::keyClick(edit, s.key);
        EXPECT_EQ(edit->text(), s.shown);
    }

    // Only the newest lines are kept.
    checkterm::SendHistory history = checkterm::SendHistory::load();
    for (int i = 1; i <= checkterm::SendHistory::kMaxLines + 5; ++i)
        history.add(QString::number(i));
    const QStringList kept = checkterm::SendHistory::load().lines();
    ASSERT_EQ(kept.size(), checkterm::SendHistory::kMaxLines);
    EXPECT_EQ(kept.first(), "6");
    EXPECT_EQ(kept.last(), "55");
}

TEST_F(CodeCheckDialogTest, ARawLogKeepsEveryByteAcrossClosingAndAPortPluggedBack) {
    QTemporaryDir dir;
    PtyPeer before, after;
    // An adapter comes back under another pseudo-terminal: the name the
    // terminal knows it by is a link that is pointed at the new one.
    const QString adapter = dir.filePath("ttyAdapter");
    // The dialog knows the port only by this link, so pointing the link elsewhere later stands for
    // the adapter coming back on another device.
    ASSERT_TRUE(QFile::link(before.path(), adapter));
    offer({adapter});
    checkterm::CodeCheckDialog dlg(library());
    ASSERT_TRUE(dlg.serialLink().isOpen());
    EXPECT_TRUE(dlg.control<QCheckBox>(names::reopenCheck)->isChecked()) << "reopening is on at first";
    const QString logPath = dir.filePath("log.bin");
    // Raw bytes from here on to a new file.
    ASSERT_EQ(dlg.startLog({logPath, LogContent::RawBytes, false}), std::nullopt);
    EXPECT_EQ(dlg.control<QPushButton>(names::logButton)->text(), QStringLiteral("停止记录"));

    QByteArray fed;
    // fed collects every byte written so far, and the wait proves the monitor's raw copy grew by
    // exactly these bytes, across closing, losing and reopening the port.
    const auto feed = [&](PtyPeer& peer, const QByteArray& bytes) {
        fed += bytes;
        ASSERT_TRUE(peer.write(bytes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.monitor().rawLog().size() == fed.size(); }, 3000));
    };
    feed(before, everyByte());
    // Closed and opened by hand; the bytes after this still join the same log and raw copy.
    dlg.control<QPushButton>(names::portToggleButton)->click();
    dlg.control<QPushButton>(names::portToggleButton)->click();
    ASSERT_TRUE(dlg.serialLink().isOpen());
    feed(before, "after reopening\r");

    // Taken before the loss so the automatic reopening can be checked against it.
    const QString settings = dlg.serialLink().settings();
    // Closing the master end stands for the adapter being pulled; the dialog reports the loss with
    // portLostText.
    before.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return dlg.display().shownText().contains(serial::portLostText(adapter));
    }, 3000));
    EXPECT_FALSE(dlg.serialLink().isOpen());
    EXPECT_TRUE(dlg.reopenPending());
    // Three polls while the link still points at the closed pseudo-terminal: every retry fails and
    // the port stays closed.
    QTest::qWait(3 * checkterm::CodeCheckDialog::kReopenPollMs);
    EXPECT_FALSE(dlg.serialLink().isOpen()) << "nothing there yet";

    ASSERT_TRUE(QFile::remove(adapter));
    ASSERT_TRUE(QFile::link(after.path(), adapter));
    // Relinked, a later poll finds the port and opens it under the same name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.serialLink().isOpen(); }, 3000));
    EXPECT_EQ(dlg.serialLink().portName(), adapter);
    EXPECT_EQ(dlg.serialLink().settings(), settings) << "the same settings";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return dlg.display().shownText().contains(QStringLiteral("已重新打开 ") + adapter);
    }, 3000));
    EXPECT_EQ(caption(dlg), kClose);
    feed(after, "back again\r" + everyByte());

    // The log holds every byte fed, from before the first close to after the reopening, in order.
    EXPECT_EQ(readFile(logPath), fed) << "byte for byte";
    EXPECT_TRUE(messages.shown.empty()) << "nobody has to be there";

    // Stopped, the file keeps what it has.
    dlg.control<QPushButton>(names::logButton)->click();
    EXPECT_FALSE(dlg.liveLog().active());
    EXPECT_EQ(dlg.control<QPushButton>(names::logButton)->text(), QStringLiteral("记录到文件…"));
    ASSERT_TRUE(after.write("later"));
    // The dialog still receives after stopping: the raw copy grows by the five bytes, but the file
    // does not.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.monitor().rawLog().size() == fed.size() + 5; }, 3000));
    EXPECT_EQ(readFile(logPath), fed);
}

TEST_F(CodeCheckDialogTest, AFailingLogStopsWithItsFileNamedAndReceivingGoesOn) {
    PtyPeer a;
    offer({a.path()});
    QTemporaryDir dir;
    checkterm::CodeCheckDialog dlg(library());

    const QString nowhere = dir.filePath("no/such/folder/log.bin");
    // A folder that does not exist: the refusal names the path and no log starts.
    const std::optional<QString> refused = dlg.startLog({nowhere, LogContent::RawBytes, true});
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->contains(nowhere)) << refused->toStdString();
    EXPECT_FALSE(dlg.liveLog().active());

    // A full disk.
    ASSERT_EQ(dlg.startLog({QStringLiteral("/dev/full"), LogContent::RawBytes, true}), std::nullopt);
    ASSERT_TRUE(a.write("OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.shown.empty(); }, 3000));
    EXPECT_TRUE(messages.shown[0].text.contains("/dev/full")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("记录已停止")));
    EXPECT_FALSE(dlg.liveLog().active());
    EXPECT_EQ(dlg.control<QPushButton>(names::logButton)->text(), QStringLiteral("记录到文件…"));
    ASSERT_TRUE(a.write("GO"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return dlg.display().shownText().endsWith("47 4F "); }, 3000));
    // One message for the failure; the bytes received after it raise no more.
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(CodeCheckDialogTest, TimesStartEachBurstOnItsOwnLineOnScreenInTheLogAndInTheSave) {
    PtyPeer a;
    offer({a.path()});
    QTemporaryDir dir;
    checkterm::CodeCheckDialog dlg(library());
    auto* showTime = dlg.control<QCheckBox>(names::showTimeCheck);
    EXPECT_FALSE(showTime->isChecked());
    showTime->click();
    const QString logPath = dir.filePath("log.txt");
    ASSERT_TRUE(QFile(logPath).open(QIODevice::WriteOnly));  // an empty file, added to
    ASSERT_EQ(dlg.startLog({logPath, LogContent::StampedText, true}), std::nullopt);

    // Waits for the burst to start and then to end, so each write becomes a burst of its own with
    // its own stamp.
    const auto burst = [&](const QByteArray& bytes) {
        ASSERT_TRUE(a.write(bytes));
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.monitor().burstUnderWay(); }, 3000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.monitor().burstUnderWay(); }, 3000));
    };
    burst("AB");
    // Twenty bytes fill one hex line of 16 and put 4 on the next, which gets no stamp.
    burst(QByteArray(20, 'C'));  // longer than a hex line
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    burst("ok");

    const QString shown = dlg.display().shownText();
    const QStringList lines = shown.split('\n');
    // Five lines: the log-start note, AB, two lines of C, and ok in character view.
    ASSERT_EQ(lines.size(), 5) << shown.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("  ● 开始记录到")));
    EXPECT_TRUE(kStampedLine.match(lines[1]).hasMatch()) << lines[1].toStdString();
    EXPECT_EQ(lines[1].mid(26), "41 42 ");
    EXPECT_TRUE(kStampedLine.match(lines[2]).hasMatch());
    EXPECT_EQ(lines[2].mid(26), QString("43 ").repeated(16));
    EXPECT_EQ(lines[3], QString("43 ").repeated(4)) << "the burst's next line has no time in it";
    EXPECT_TRUE(kStampedLine.match(lines[4]).hasMatch());
    EXPECT_EQ(lines[4].mid(26), "o k ");

    // What is shown with its times is saved and logged as it is, times not doubled.
    const QString saved = dir.filePath("saved.txt");
    // Saves the area's text as shown; since it already carries stamps, the file must equal it,
    // with no second stamp added.
    ASSERT_EQ(dlg.save(saved, {checkterm::SaveContent::ShownText, true}), std::nullopt);
    EXPECT_EQ(QString::fromUtf8(readFile(saved)), shown);
    // The log, which started from an empty file, ended up with the same text as the screen, the
    // start note included.
    EXPECT_EQ(QString::fromUtf8(readFile(logPath)), shown);

    // Without times on screen, the log still puts each burst's time at the
    // start of its line, never inside a line of hex.
    showTime->click();
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    // With times off, D and E still land on the one hex line on screen, but the log starts each
    // burst on a stamped line of its own.
    burst("D");
    burst("E");
    const QStringList logged = QString::fromUtf8(readFile(logPath)).split('\n');
    ASSERT_GE(logged.size(), 7);
    EXPECT_TRUE(kStampedLine.match(logged[5]).hasMatch());
    EXPECT_EQ(logged[5].mid(26), "44 ");
    // Both bursts' lines carry a stamp; their first 26 characters are the stamp, the rest the
    // byte.
    EXPECT_EQ(logged[6].mid(26), "45 ");
    EXPECT_TRUE(dlg.display().shownText().endsWith("\n44 45 ")) << "the area as it always was";
}

TEST_F(CodeCheckDialogTest, ReplacingAnExistingLogFileIsAskedFirst) {
    PtyPeer a;
    offer({a.path()});
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier log\n");
    }
    checkterm::CodeCheckDialog dlg(library());
    // Through the button: what and how, where, then the question.
    const auto startReplacing = [&](const QString& answer) {
        std::unique_ptr<ModalHook> fileHook, questionHook;
        ModalHook choiceHook([&](QWidget* choice) {
            choice->findChild<QRadioButton*>(ui::logChoiceDialog::shownTextRadio)->click();
            choice->findChild<QRadioButton*>(ui::logChoiceDialog::replaceRadio)->click();
            fileHook = std::make_unique<ModalHook>([&](QWidget* files) {
                questionHook = std::make_unique<ModalHook>([&](QWidget* question) {
                    auto* box = qobject_cast<QMessageBox*>(question);
                    ASSERT_NE(box, nullptr);
                    EXPECT_TRUE(box->text().contains(path));
                    for (QAbstractButton* b : box->buttons())
                        if (b->text() == answer)
                            b->click();
                });
                auto* fileDialog = qobject_cast<QFileDialog*>(files);
                ASSERT_NE(fileDialog, nullptr);
                fileDialog->selectFile(path);
                QMetaObject::invokeMethod(fileDialog, "accept");
            });
            choice->findChild<QPushButton*>(ui::logChoiceDialog::okButton)->click();
        });
        dlg.control<QPushButton>(names::logButton)->click();
        // The question must have been shown, or the answer was never given.
        EXPECT_TRUE(questionHook && questionHook->ran());
    };
    startReplacing(QStringLiteral("取消"));
    EXPECT_FALSE(dlg.liveLog().active());
    // Cancelled: no log and the old file untouched.
    EXPECT_EQ(readFile(path), "earlier log\n");

    startReplacing(QStringLiteral("替换"));
    ASSERT_TRUE(dlg.liveLog().active());
    // Choosing shown text in the choice dialog asks for stamped text content.
    EXPECT_EQ(dlg.liveLog().request().content, LogContent::StampedText);
    ASSERT_TRUE(a.write("OK"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(path).endsWith("4F 4B "); }, 3000));
    // Replaced, not appended: the old line is gone.
    EXPECT_FALSE(readFile(path).contains("earlier")) << "replaced";
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CodeCheckDialogTest, TheWindowGrowsWithTheAreaWhileThePartsControlsStay) {
    PtyPeer a;
    offer({a.path()});
    const QSize growth(240, 130);
    QSize grown;
    std::map<QString, QRect> before;
    const char* watched[] = {names::portSelector, names::hexDisplayCheck, names::clearButton, names::portToggleButton,
                             names::searchPortsButton, names::receiveText, names::saveButton, names::findEdit,
                             names::sendEdit, names::sendButton, names::sendModeSelector};
    {
        checkterm::CodeCheckDialog dlg(library());
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        // The dialog can be widened well past its first size.
        EXPECT_GE(dlg.maximumWidth(), 10000) << "it can grow";
        for (const char* n : watched)
            before[n] = dlg.control(n)->geometry();
        // Kept for the second dialog, which should open at this size.
        grown = dlg.size() + growth;
        dlg.resize(grown);
        ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.size() == grown; }, 2000));
        const auto at = [&](const char* n) { return dlg.control(n)->geometry(); };
        for (const char* n : {names::portSelector, names::hexDisplayCheck, names::clearButton, names::portToggleButton,
                              names::searchPortsButton})
            EXPECT_EQ(at(n), before[n]) << n << ": the documented controls keep their places";
        // Taller, the area starts where the send line does, clear of the buttons under it.
        const int clear = before[names::sendEdit].left() - before[names::receiveText].left();
        EXPECT_EQ(at(names::receiveText),
                  before[names::receiveText].adjusted(clear, 0, growth.width(), growth.height()));
        for (const char* n : {names::portToggleButton, names::searchPortsButton})
            EXPECT_FALSE(at(names::receiveText).intersects(dlg.control(n)->geometry())) << n;
        for (const char* n : {names::saveButton, names::findEdit})
            EXPECT_EQ(at(n), before[n].translated(growth.width(), 0)) << n << " follows the right edge";
        // The send line moves down by the growth's height and widens by its width; the send button
        // moves both ways.
        EXPECT_EQ(at(names::sendEdit), before[names::sendEdit].translated(0, growth.height()).adjusted(0, 0, growth.width(), 0));
        EXPECT_EQ(at(names::sendButton), before[names::sendButton].translated(growth.width(), growth.height()));
        EXPECT_EQ(at(names::sendModeSelector), before[names::sendModeSelector].translated(0, growth.height()));
        EXPECT_GT(at(names::sendEdit).top(), at(names::receiveText).bottom()) << "the send line stays under the area";
        dlg.hide();
    }
    // A new dialog opens at the size the last one was left at.
    checkterm::CodeCheckDialog again(library());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.size(), grown) << "the size is remembered";
    EXPECT_EQ(again.control(names::receiveText)->size(),
              before[names::receiveText].size() + growth - QSize(before[names::sendEdit].left() - before[names::receiveText].left(), 0));
    // Shrunk before hiding, so the size remembered for later dialogs is not the grown one.
    again.resize(again.minimumSize());
    again.hide();
}

TEST_F(CodeCheckDialogTest, FindHighlightsEveryMatchOfTextOrHexDigitsAndStepsThroughThem) {
    PtyPeer a;
    offer({a.path()});
    // EB-X04 is the chosen model, so the recognition line names both Epsons, and each name has an
    // X in it.
    checkterm::CodeCheckDialog dlg(library(0));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    ASSERT_TRUE(a.write("PWR ON\r"));
    // The arrow appears only with the recognition line, so the first burst has been named.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.display().shownText().contains(QStringLiteral("←")); }, 3000));
    dlg.control<QCheckBox>(names::hexDisplayCheck)->click();
    ASSERT_TRUE(a.write("xPWR ONx"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.display().shownText().endsWith("x "); }, 3000));
    // "50 57 52 20 4F 4E 0D \n  ← POWER ON · …\nx P W R   O N x "

    QTest::keyClick(&dlg, Qt::Key_F, Qt::ControlModifier);
    auto* findEdit = dlg.control<QLineEdit>(names::findEdit);
    EXPECT_TRUE(findEdit->hasFocus()) << "Ctrl+F goes to the find field";
    auto* area = dlg.control<QPlainTextEdit>(names::receiveText);

    const struct {
        QString query;
        int matches;
        QString firstSelected;
    } cases[] = {
        {"4f4e", 1, "4F 4E"},
        {"4F 4E 0d", 1, "4F 4E 0D"},
        {"on", 4, "ON"},  // POWER ON, Epson twice, and the characters O N
        {"ZZ", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        // Each case starts with the cursor at the top, so the selection is the first match.
        area->moveCursor(QTextCursor::Start);
        findEdit->setText(c.query);
        EXPECT_EQ(area->extraSelections().size(), c.matches);
        // Hex-digit queries match across the blanks between pieces and in any letter case; a query
        // with no match selects nothing.
        EXPECT_EQ(area->textCursor().selectedText(), c.firstSelected);
    }

    area->moveCursor(QTextCursor::Start);
    findEdit->clear();
    // Typed key by key, the selection after the last key is the same as after setting the whole
    // text.
    QTest::keyClicks(findEdit, "4f4e");
    EXPECT_EQ(area->textCursor().selectedText(), "4F 4E") << "typed a key at a time";

    // Next and previous, round the ends: X in both model names, x twice.
    area->moveCursor(QTextCursor::Start);
    findEdit->setText("x");
    ASSERT_EQ(area->extraSelections().size(), 4);
    std::vector<int> starts;
    for (const QTextEdit::ExtraSelection& match : area->extraSelections())
        starts.push_back(match.cursor.selectionStart());
    const auto selected = [&] { return area->textCursor().selectionStart(); };
    EXPECT_EQ(selected(), starts[0]);
    for (int i = 1; i <= 4; ++i) {
        dlg.control<QPushButton>(names::findNextButton)->click();
        // Next moves through the four matches in order and after the last goes back to the first:
        // the fifth click, i equal to 4, lands on starts[0].
        EXPECT_EQ(selected(), starts[size_t(i % 4)]) << i;
    }
    dlg.control<QPushButton>(names::findPreviousButton)->click();
    EXPECT_EQ(selected(), starts[3]) << "before the first, the last";
    QTest::keyClick(findEdit, Qt::Key_Return);
    EXPECT_EQ(selected(), starts[0]) << "Enter finds the next";
}

TEST_F(CodeCheckDialogTest, APortNotBackInTimeStaysClosedAndTheUsersChoiceEndsTheWait) {
    QTemporaryDir dir;
    PtyPeer before, after;
    const QString adapter = dir.filePath("ttyAdapter");
    ASSERT_TRUE(QFile::link(before.path(), adapter));
    offer({adapter});
    checkterm::CodeCheckDialog dlg(library());
    // A window of four polls, so the wait ends soon after the port is lost.
    dlg.setReopenWindow(4 * checkterm::CodeCheckDialog::kReopenPollMs);
    before.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.reopenPending(); }, 3000));
    // The wait ends by itself when the window passes with the port still gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.reopenPending(); }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return dlg.display().shownText().endsWith(QStringLiteral("  串口 %1 在 1 秒内没有插回，不再重新打开。").arg(adapter));
    }, 3000));
    ASSERT_TRUE(QFile::remove(adapter));
    ASSERT_TRUE(QFile::link(after.path(), adapter));
    // The link now points at a live port, but the wait is over and no poll reopens it.
    QTest::qWait(3 * checkterm::CodeCheckDialog::kReopenPollMs);
    EXPECT_FALSE(dlg.serialLink().isOpen()) << "too late";

    // Waiting, the user's own opening takes over.
    dlg.control<QPushButton>(names::portToggleButton)->click();
    ASSERT_TRUE(dlg.serialLink().isOpen());
    // Back to the default window, so the next loss keeps the dialog waiting while the user acts.
    dlg.setReopenWindow(checkterm::CodeCheckDialog::kReopenWindowMs);
    after.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.reopenPending(); }, 3000));
    // The user's click while waiting ends the wait, even though the port it tries to open is gone.
    dlg.control<QPushButton>(names::portToggleButton)->click();  // the gone port is refused, with its message
    EXPECT_FALSE(dlg.reopenPending());
}
