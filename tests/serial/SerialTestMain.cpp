// The serial tests need an event loop for QSerialPort. The same program,
// started with --hold-port PATH, is the "other program" holding a port.
#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <gtest/gtest.h>

#include "serial/PortDiscovery.h"

namespace {

int holdPort(const char* path) {
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(path));
    if (!port.open(QIODevice::ReadWrite)) {
        std::printf("failed\n");
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    // Until the test closes our standard input.
    while (std::getchar() != EOF) {
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Never the machine's own ports (one of them is the console).
    qputenv(serial::kSystemPortsVariable, "0");
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--hold-port") == 0)
        return holdPort(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
