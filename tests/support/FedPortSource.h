#pragma once
// A port source the test feeds: pseudo-terminals never appear in the
// system's list, so a test plugs and pulls them here. The ports are real;
// only the list of what is present is kept by hand.
#include <QMutex>
#include <QMutexLocker>

#include "serial/PortSource.h"

namespace testsupport {

class FedPortSource final : public serial::PortSource {
public:
    // The entry the port search makes of an extra port "path=description".
    static serial::SerialPortEntry entryFor(const QString& path, const QString& description = {}) {
        return {path, path, path, description.isEmpty() ? path : description};
    }

    void plug(const QString& path, const QString& description = {}) {
        QMutexLocker lock(&mutex_);
        ports_.append(entryFor(path, description));
    }
    void pull(const QString& path) {
        QMutexLocker lock(&mutex_);
        ports_.removeIf([&](const serial::SerialPortEntry& e) { return e.portName == path; });
    }
    serial::SerialPortList presentPorts() const override {
        QMutexLocker lock(&mutex_);
        return ports_;
    }

private:
    mutable QMutex mutex_;
    serial::SerialPortList ports_;
};

}  // namespace testsupport
