// The emulator's fault modes as the tool sees them on the line, and the
// log's timing.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "EmulatorProcess.h"
#include "serial/SerialLink.h"

using serialtest::EmulatorProcess;
using serialtest::waitFor;

TEST(EmulatorOnTheLine, FaultModesShapeWhatComesBack) {
    const QByteArray token("MZNZFRVI"), query("TAVROKCX");
    struct Case {
        QStringList options;
        QByteArray sent;
        int expectedSize;     // bytes that come back
        int minDelayMs;       // between the frame and the answer, in the log
        int checkAt = -1;     // a byte to look at, and its value
        char checkValue = 0;
    };
    const Case cases[] = {
        {{"--silent"}, token, 0, 0},
        {{"--silent"}, query, 0, 0},
        {{"--token-delay", "300"}, token, 8, 300},
        {{"--reply-delay", "250"}, query, 350, 250},
        {{"--short-reply", "100"}, query, 100, 0},
        {{"--wrong-byte", "0:0xE8"}, query, 350, 0, 0, char(0xE8)},
        {{"--wrong-byte", "280"}, query, 350, 0, 280, char(0xFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString() + " " + c.sent.toStdString());
        EmulatorProcess emu(c.options);
        serial::SerialLink link;
        link.openControllerLink(emu.path(), 0);
        link.send(c.sent);
        QElapsedTimer clock;
        clock.start();
        // Long enough for the late answers, and for a wrong extra one.
        waitFor([&] { return link.bytesWaiting() >= c.expectedSize && clock.elapsed() > 600; }, 3000);
        const QByteArray got = link.readAll();
        EXPECT_EQ(got.size(), c.expectedSize);
        if (c.checkAt >= 0 && got.size() > c.checkAt) {
            EXPECT_EQ(got[c.checkAt], c.checkValue);
        }

        const auto rx = emu.entries("rx"), tx = emu.entries("tx");
        ASSERT_EQ(rx.size(), 1);
        EXPECT_EQ(EmulatorProcess::bytesOf(rx[0]), c.sent);
        ASSERT_EQ(tx.size(), c.expectedSize ? 1 : 0);
        if (!tx.isEmpty()) {
            EXPECT_EQ(EmulatorProcess::bytesOf(tx[0]), got);
            const double delay = tx[0].value("mono").toDouble() - rx[0].value("mono").toDouble();
            EXPECT_GE(delay, c.minDelayMs);
        }
    }
}

TEST(EmulatorOnTheLine, ATokenSplitInTwoIsLoggedAsTwoWritesApart) {
    EmulatorProcess emu({"--split-token", "3:200"});
    serial::SerialLink link;
    link.openControllerLink(emu.path(), 0);
    link.send("MZNZFRVI");
    ASSERT_TRUE(waitFor([&] { return emu.entries("tx").size() == 2; }));
    const auto tx = emu.entries("tx");
    EXPECT_EQ(EmulatorProcess::bytesOf(tx[0]), "MZN");
    EXPECT_EQ(EmulatorProcess::bytesOf(tx[1]), "ZFRVI");
    EXPECT_GE(tx[1].value("mono").toDouble() - tx[0].value("mono").toDouble(), 200);
    // Wall-clock stamps too, for tests that compare with their own clock.
    EXPECT_GT(tx[0].value("t").toDouble(), 1.6e12);
}
