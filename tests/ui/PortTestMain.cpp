// The dialog's port tests run under a QApplication; the same program,
// started with --hold-port PATH, is the other process that holds a port.
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"

int main(int argc, char** argv) {
    if (const auto held = testsupport::holdPortMode(argc, argv)) return *held;
    guitest::ensureApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
