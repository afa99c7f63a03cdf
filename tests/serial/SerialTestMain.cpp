// The serial tests need an event loop for QSerialPort. The same program,
// started with --hold-port PATH, is the "other program" holding a port.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "serial/PortDiscovery.h"
#include "support/EmulatorProcess.h"

int main(int argc, char** argv) {
    // Never the machine's own ports (one of them is the console).
    qputenv(serial::kSystemPortsVariable, "0");
    QCoreApplication app(argc, argv);
    if (const auto held = testsupport::holdPortMode(argc, argv))
        return *held;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
