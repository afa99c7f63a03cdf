// The command field keeps each line break's own characters: typed breaks are
// CR LF, pasted ones stay as they came, and edits around a break neither
// change nor lose it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "GuiTestSupport.h"
#include "codedb/AsciiToHex.h"
#include "ui/main/CommandTextEdit.h"

using namespace guitest;

namespace {

// Drives a CommandTextEdit in a running application and checks how the text it hands back keeps
// each line break's own characters. Each test sets the text with setCommandText, edits through
// simulated keys, cursor moves, clipboard cut and paste or undo, then reads the result with
// commandText. The moveTo and select helpers place the cursor or selection by document position,
// where a break of any kind counts as one position. The one widget is shown and focused before
// each test so that key clicks reach it.
class CommandTextEditTest : public ::testing::Test {
public:
    // Runs before the fixture's widget is built, since a widget cannot exist without an
    // application object.
    static void SetUpTestSuite() { ensureApplication(); }
    void SetUp() override {
        edit.show();
        edit.setFocus();
    }
    void moveTo(int position) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(position);
        edit.setTextCursor(cursor);
    }
    void select(int from, int to) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }
    ui::CommandTextEdit edit;
};

// Each case is traced on the mixed text; for example, select(2, 5) covers B, the LF and C, so
// typing y gives "A\ry\r\nD".
TEST_F(CommandTextEditTest, EditsAroundABreakKeepItsCharacters) {
    // "A␍B␊C␍␊D" in the document: A=0 ␍=1 B=2 ␊=3 C=4 ␍␊=5 D=6.
    const QString mixed = QStringLiteral("A\rB\nC\r\nD");
    const struct {
        const char* what;
        std::function<void(CommandTextEditTest&)> edit;
        QString expected;
    } cases[] = {
        {"as set", [](auto&) {}, mixed},
        {"typed before a break", [](auto& t) { t.moveTo(1); QTest::keyClicks(&t.edit, "x"); },
         QStringLiteral("Ax\rB\nC\r\nD")},
        {"typed right after a break", [](auto& t) { t.moveTo(2); QTest::keyClicks(&t.edit, "x"); },
         QStringLiteral("A\rxB\nC\r\nD")},
        {"Backspace joins across the CR only",
         [](auto& t) { t.moveTo(2); QTest::keyClick(&t.edit, Qt::Key_Backspace); },
         QStringLiteral("AB\nC\r\nD")},
        {"Delete before the LF removes it only",
         [](auto& t) { t.moveTo(3); QTest::keyClick(&t.edit, Qt::Key_Delete); },
         QStringLiteral("A\rBC\r\nD")},
        {"a selection over two breaks replaced",
         [](auto& t) { t.select(2, 5); QTest::keyClicks(&t.edit, "y"); },
         QStringLiteral("A\ry\r\nD")},
        {"a selection from a block's start over a break replaced",
         [](auto& t) { t.select(2, 7); QTest::keyClicks(&t.edit, "z"); },
         QStringLiteral("A\rz")},
        {"one undo takes such a replacement back whole",
         [](auto& t) {
             // The whole replacement from B through D must be one undo step, so a single undo
             // brings back all three breaks.
             t.select(2, 7);
             QTest::keyClicks(&t.edit, "z");
             t.edit.undo();
         },
         mixed},
        {"Backspace after an empty line removes the break typed last",
         [](auto& t) {
             // Positions here are A=0, CR=1, the empty line's CR LF=2 and B=3, so Backspace at 3
             // removes the CR LF and leaves the earlier CR.
             t.edit.setCommandText(QStringLiteral("A\r\r\nB"));
             t.moveTo(3);
             QTest::keyClick(&t.edit, Qt::Key_Backspace);
         },
         QStringLiteral("A\rB")},
        {"Delete on an empty line removes the break after it",
         [](auto& t) {
             // The empty line's CR LF sits at 2; the undo and second Delete check that the same
             // break is removed again after an undo.
             t.edit.setCommandText(QStringLiteral("A\n\r\nB"));
             t.moveTo(2);
             QTest::keyClick(&t.edit, Qt::Key_Delete);
             t.edit.undo();
             QTest::keyClick(&t.edit, Qt::Key_Delete);
         },
         QStringLiteral("A\nB")},
        {"Ctrl+Enter between C and its CR LF",
         [](auto& t) { t.moveTo(5); QTest::keyClick(&t.edit, Qt::Key_Return, Qt::ControlModifier); },
         QStringLiteral("A\rB\nC\r\n\r\nD")},
        {"Enter, Shift+Enter and keypad Enter type CR LF too",
         [](auto& t) {
             t.moveTo(0);
             QTest::keyClick(&t.edit, Qt::Key_Return);
             QTest::keyClick(&t.edit, Qt::Key_Return, Qt::ShiftModifier);
             QTest::keyClick(&t.edit, Qt::Key_Enter, Qt::KeypadModifier);
         },
         QStringLiteral("\r\n\r\n\r\nA\rB\nC\r\nD")},
        {"undo brings a removed break back as it was",
         [](auto& t) {
             t.moveTo(2);
             QTest::keyClick(&t.edit, Qt::Key_Backspace);
             t.edit.undo();
         },
         mixed},
        {"a paste keeps its own breaks",
         [](auto& t) {
             QApplication::clipboard()->setText(QStringLiteral("1\r2\r\n3\n"));
             t.moveTo(7);
             t.edit.paste();
         },
         QStringLiteral("A\rB\nC\r\nD1\r2\r\n3\n")},
        {"cut and paste moves a break with its characters",
         [](auto& t) {
             t.select(0, 2);  // "A␍"
             t.edit.cut();
             // The document's character count includes a trailing paragraph separator, so one less
             // is the end of the text.
             t.moveTo(t.edit.document()->characterCount() - 1);
             t.edit.paste();
         },
         QStringLiteral("B\nC\r\nDA\r")},
    };
    // Every case starts writable from the same mixed text, so a case's result does not depend on
    // the edits made by earlier cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        edit.setReadOnly(false);
        edit.setCommandText(mixed);
        c.edit(*this);
        EXPECT_EQ(edit.commandText(), c.expected);
    }
}

TEST_F(CommandTextEditTest, ReadOnlyLeavesEnterToTheDialogAndTakesNoPaste) {
    edit.setCommandText("0A0B");
    edit.setReadOnly(true);
    // The event is sent directly rather than clicked, so its accepted flag can be read afterwards.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&edit, &enter);
    // An ignored Enter travels up to the dialog, where it can press the default button.
    EXPECT_FALSE(enter.isAccepted()) << "the default button's";
    QApplication::clipboard()->setText("FF");
    edit.paste();
    EXPECT_EQ(edit.commandText(), "0A0B");
}

TEST_F(CommandTextEditTest, TypedAndPastedBreaksConvertToTheirOwnBytes) {
    edit.setReadOnly(false);
    edit.setCommandText("PWR ON");
    QTest::keyClick(&edit, Qt::Key_End);
    QTest::keyClick(&edit, Qt::Key_Return, Qt::ControlModifier);
    // "PWR ON" is 50 57 52 20 4f 4e in ASCII, so only the trailing 0d0a comes from the typed
    // break.
    EXPECT_EQ(codedb::asciiToHex(edit.commandText()), QString("505752204f4e0d0a")) << "typed: CR LF";
    const struct {
        QString pasted;
        QString hex;
    } cases[] = {
        {"PWR ON\r", "505752204f4e0d"},
        {"PWR ON\n", "505752204f4e0a"},
        {"PWR ON\r\n", "505752204f4e0d0a"},
        {"A\n\rB", "410a0d42"},  // LF then CR: two breaks, not one CR LF
    };
    for (const auto& c : cases) {
        // The field is emptied first, so the hex shows only the pasted text's bytes.
        edit.setCommandText({});
        QApplication::clipboard()->setText(c.pasted);
        edit.paste();
        EXPECT_EQ(codedb::asciiToHex(edit.commandText()), c.hex) << c.pasted.toStdString();
    }
}

}  // namespace
