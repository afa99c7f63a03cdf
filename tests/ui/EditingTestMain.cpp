// The editing tests run under a QApplication. Started with the variable
// CODEWRITER_TEST_AS_ORDINARY_USER set, the program first leaves root for an
// ordinary user, for whom permission bits count.
#include <gtest/gtest.h>
#include <unistd.h>

#include "GuiTestSupport.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("CODEWRITER_TEST_AS_ORDINARY_USER") && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 77;
    guitest::ensureApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
