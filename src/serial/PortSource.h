#pragma once
// Which ports are present right now, as the port lists show them. Asked
// again and again to notice adapters plugged in or pulled out, so it never
// opens a port: an open raises a modem's lines behind the user's back and
// would disturb a port another program (or this one) is using.
#include "PortDiscovery.h"

namespace serial {

class PortSource {
public:
    virtual ~PortSource() = default;
    // Called from worker threads and the UI thread, possibly at once.
    virtual SerialPortList presentPorts() const = 0;
};

// The system's ports and those of CODEWRITER_EXTRA_PORTS, the way the port
// search lists them, without its probe.
class SystemPortSource final : public PortSource {
public:
    SerialPortList presentPorts() const override { return enumerateSerialPorts(false); }
};

}  // namespace serial
