// The session tests need an event loop for the serial link, and must
// never see the machine's own ports (one of them is the console).
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "serial/PortDiscovery.h"

int main(int argc, char** argv) {
    qputenv(serial::kSystemPortsVariable, "0");
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
