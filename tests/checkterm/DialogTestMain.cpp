// The terminal's dialog tests run under a QApplication; the same program,
// started with --hold-port PATH, is the other process that holds a port.
// What the terminal remembers goes to a settings folder of the run's own.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "support/EmulatorProcess.h"
#include "ui/GuiTestSupport.h"

int main(int argc, char** argv) {
    if (const auto held = testsupport::holdPortMode(argc, argv)) return *held;
    QTemporaryDir settingsHome;
    qputenv("XDG_CONFIG_HOME", settingsHome.path().toLocal8Bit());
    guitest::ensureApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
