#pragma once
// Ports for the main dialog's tests: the controller emulator on a
// pseudo-terminal, and another process holding a port through QSerialPort
// (this test program started with --hold-port PATH).
#include "support/EmulatorProcess.h"

namespace porttest {

using Emulator = testsupport::EmulatorProcess;
using testsupport::PortHolder;

}  // namespace porttest
