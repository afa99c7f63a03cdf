// The terminal's dialog tests run under a QApplication; the same program,
// started with --hold-port PATH, is the other process that holds a port.
#include <gtest/gtest.h>

#include "support/EmulatorProcess.h"
#include "ui/GuiTestSupport.h"

int main(int argc, char** argv) {
    if (const auto held = testsupport::holdPortMode(argc, argv)) return *held;
    guitest::ensureApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
