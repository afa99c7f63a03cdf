#pragma once
// The controller emulator as a child process (shared with the dialog's port
// tests), and helpers that wait with a bound while the event loop runs.
#include <QByteArray>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "support/EmulatorProcess.h"
#include "support/QtPrinting.h"

inline void PrintTo(const QByteArray& b, std::ostream* os) { *os << b.toHex(' ').toStdString(); }

namespace serialtest {

// Runs the event loop until `done` holds or `ms` pass.
inline bool waitFor(const std::function<bool()>& done, int ms = 3000) {
    return QTest::qWaitFor(done, ms);
}

using testsupport::EmulatorProcess;
using testsupport::PortHolder;

}  // namespace serialtest
