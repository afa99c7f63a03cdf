/*
 * Shared pieces for the terminal dialog tests: library() builds a context of three records that
 * share baud, parity and input codes, two of them with the same power-on text and one with no
 * power-off text. The CodeCheckDialogTest fixture offers ports by putting paths, joined with
 * colons, into serial::kExtraPortsVariable and unsets it after each test, so a test sees only the
 * ports it offered. The free helpers find dialog controls by their names, change a combo box by
 * keys, and wait for or read state.
 */
#pragma once
// What the terminal's dialog tests share: a small library, the ports a test
// offers, and reading the dialog's state.
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

#include "checkterm/CodeCheckDialog.h"
#include "serial/PortDiscovery.h"
#include "ui/GuiTestSupport.h"
#include "ui/templates/ControlNames.h"

namespace terminaltest {

using namespace guitest;
namespace names = ui::codeCheckDialog;

inline const QString kOpen = QStringLiteral("打开串口");
inline const QString kClose = QStringLiteral("关闭串口");

// Power off defaults to the same text for each record unless a test passes another, e.g. the NEC
// record's empty one.
inline codedb::ProjectorRecord projector(const QString& model, const QString& on, const QString& off = "505752204F46460D") {
    codedb::ProjectorRecord r;
    r.model = model;
    r.baud = "9600";
    r.parity = QStringLiteral("无");
    r.vga = "534F555243452031310D";
    r.video = "534F555243452034310D";
    r.powerOn = on;
    r.powerOff = off;
    return r;
}

// chosen is an index into records, 0 to 2, and copies that record as the dialog's chosen model;
// library(0) chooses EB-X04.
inline checkterm::CodeCheckContext library(std::optional<int> chosen = std::nullopt) {
    checkterm::CodeCheckContext context;
    context.records = {projector("Epson EB-X04", "505752204F4E0D"), projector("Epson EB-X05", "505752204F4E0D"),
                       projector("NEC V260", "02000000000002", "")};
    if (chosen)
        context.chosen = context.records[size_t(*chosen)];
    return context;
}

class CodeCheckDialogTest : public ::testing::Test {
protected:
    // Unset after each test so the next dialog does not find the previous test's ports.
    void TearDown() override { qunsetenv(serial::kExtraPortsVariable); }
    static void offer(const QStringList& paths) {
        qputenv(serial::kExtraPortsVariable, paths.join(QLatin1Char(':')).toLocal8Bit());
    }
    // Tests read messages.shown for the count and text of the messages the dialog raised, clearing
    // it between steps when needed.
    MessageRecorder messages;
};

inline QComboBox* selector(checkterm::CodeCheckDialog& d, const char* name) { return d.control<QComboBox>(name); }
inline QString caption(checkterm::CodeCheckDialog& d) { return d.control<QPushButton>(names::portToggleButton)->text(); }
inline QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
// As the user does it: the keyboard moves the selection, one entry a key.
inline void choose(QComboBox* box, int index) {
    // Focus first, then one arrow key per step until the index is reached; index must lie within
    // the box's entries or the loop never ends.
    box->setFocus();
    while (box->currentIndex() < index) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > index) QTest::keyClick(box, Qt::Key_Up);
}
inline bool shows(checkterm::CodeCheckDialog& d, const QString& text) {
    // True once the area's text equals text exactly, within three seconds.
    return QTest::qWaitFor([&] { return d.display().shownText() == text; }, 3000);
}
inline bool sendButtonsEnabled(checkterm::CodeCheckDialog& d, bool enabled) {
    // True only when all four send buttons match enabled; any one that differs makes it false.
    for (const char* n : {names::sendVgaButton, names::sendVideoButton, names::sendPowerOnButton, names::sendPowerOffButton})
        if (d.control(n)->isEnabled() != enabled) return false;
    return true;
}
inline QByteArray readFile(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as the marker, so a comparison with expected bytes fails
    // rather than matching empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}  // namespace terminaltest
