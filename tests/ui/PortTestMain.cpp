// The dialog's port tests run under a QApplication; the same program,
// started with --hold-port PATH, is the other process that holds a port.
#include <QCoreApplication>
#include <QSerialPort>
#include <cstdio>
#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "PortTestSupport.h"

namespace {

int holdPort(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(argv[2]));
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
    if (argc == 3 && qstrcmp(argv[1], porttest::kHoldPortOption) == 0) return holdPort(argc, argv);
    guitest::ensureApplication();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
