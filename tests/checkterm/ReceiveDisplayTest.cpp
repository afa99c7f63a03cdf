// The receive area's content: waiting bytes shown together, notes on lines
// of their own, the bound on what stays shown, and where bursts began.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>

#include "checkterm/ReceiveDisplay.h"
#include "support/QtPrinting.h"
#include "ui/GuiTestSupport.h"

using namespace checkterm;

TEST(ReceiveDisplay, ShowsBytesInTheModeOfTheirArrivalAndNotesOnTheirOwnLines) {
    QPlainTextEdit view;
    ReceiveDisplay display(&view);
    const QDateTime t = QDateTime::currentDateTime();
    display.markBurst(t);
    display.appendBytes("OK", DisplayMode::Hex);
    display.appendBytes("OK", DisplayMode::Characters);
    EXPECT_EQ(view.toPlainText(), "") << "shown on the timer, not byte by byte";
    EXPECT_EQ(display.backlog(), 4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return display.backlog() == 0; }, 2000));
    EXPECT_EQ(view.toPlainText(), "4F 4B \nO K ") << "hex and characters on lines of their own";

    display.appendNote("  ← VGA · X");
    display.markBurst(t.addSecs(1));
    display.appendBytes("A", DisplayMode::Hex);
    EXPECT_EQ(display.shownText(), "4F 4B \nO K \n  ← VGA · X\n41 ");
    const std::vector<BurstMark> marks = display.burstMarks();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].position, 0);
    EXPECT_EQ(marks[0].time, t);
    // Right before the line break that precedes the burst's first byte.
    EXPECT_EQ(display.shownText().mid(marks[1].position), "\n41 ");
    EXPECT_EQ(display.bytesShown(), 5);

    display.clear();
    EXPECT_EQ(display.shownText(), "");
    EXPECT_TRUE(display.burstMarks().empty());
    display.appendBytes("B", DisplayMode::Hex);
    EXPECT_EQ(display.shownText(), "42 ") << "a cleared area starts a fresh line";
}

TEST(ReceiveDisplay, KeepsTheNewestTextUnderTheBoundAndSaysOlderTextWasDropped) {
    QPlainTextEdit view;
    view.resize(300, 200);
    ReceiveDisplay display(&view);
    // Characters: two per byte, 64 per line plus its end.
    const qsizetype total = ReceiveDisplay::kMaxShownChars / 2 + 200'000;
    QByteArray chunk(64 * 1024, 'x');
    qsizetype fed = 0;
    int burst = 0;
    while (fed < total) {
        display.markBurst(QDateTime::currentDateTime().addSecs(burst++));
        chunk[0] = char('A' + burst % 26);
        display.appendBytes(chunk, DisplayMode::Characters);
        fed += chunk.size();
        display.flush();
    }
    display.appendBytes("END", DisplayMode::Characters);
    const QString shown = display.shownText();
    EXPECT_EQ(display.bytesShown(), fed + 3) << "every byte was shown before older text went";
    EXPECT_TRUE(display.olderTextDropped());
    EXPECT_TRUE(shown.startsWith(kDroppedTextNotice + "\n"));
    EXPECT_LE(shown.size(), ReceiveDisplay::kMaxShownChars + kDroppedTextNotice.size() + 1);
    // Cut at a line's start: at most a line less than what is kept after a trim.
    EXPECT_GE(shown.size(), ReceiveDisplay::kMaxShownChars - ReceiveDisplay::kTrimChars - 2 * kCharacterBytesPerLine - 1);
    EXPECT_TRUE(shown.endsWith("x x \nE N D ")) << "the newest text stays";
    // Whole lines went: the text after the notice starts a line of 32 bytes.
    const QString firstLine = shown.section('\n', 1, 1);
    EXPECT_EQ(firstLine.size(), 2 * kCharacterBytesPerLine);

    // The marks still shown point at their bursts' first bytes.
    const std::vector<BurstMark> marks = display.burstMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_LT(marks.size(), size_t(burst));
    for (const BurstMark& m : marks) {
        ASSERT_GT(m.position, kDroppedTextNotice.size());
        ASSERT_LT(m.position, shown.size());
        const QChar first = shown.at(m.position) == '\n' ? shown.at(m.position + 1) : shown.at(m.position);
        EXPECT_TRUE(first >= 'A' && first <= 'Z') << m.position;
    }
    // Trimming again keeps one notice.
    display.appendBytes(QByteArray(ReceiveDisplay::kTrimChars, 'y'), DisplayMode::Characters);
    EXPECT_EQ(display.shownText().count(kDroppedTextNotice), 1);
}

TEST(ReceiveDisplay, FollowsTheNewestTextUnlessTheUserScrolledBack) {
    QPlainTextEdit view;
    view.resize(300, 120);
    view.show();
    ReceiveDisplay display(&view);
    display.appendBytes(QByteArray(2000, 'A'), DisplayMode::Hex);
    display.flush();
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    display.appendBytes(QByteArray(2000, 'B'), DisplayMode::Hex);
    display.flush();
    EXPECT_EQ(bar->value(), 0);
}
