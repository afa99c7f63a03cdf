#include "checkterm/TerminalHotPlug.h"

#include "checkterm/CodeCheckDialog.h"
#include "serial/PortWatcher.h"

namespace checkterm {

void followPluggedPorts(CodeCheckDialog& terminal, const serial::PortWatcher& watcher) {
    const auto showPresent = [&terminal, &watcher] { terminal.setAvailablePorts(watcher.knownPorts()); };
    QObject::connect(&watcher, &serial::PortWatcher::portsAdded, &terminal, showPresent);
    QObject::connect(&watcher, &serial::PortWatcher::portsRemoved, &terminal, showPresent);
    // The open port stays listed while open; pulled out, it leaves once its
    // loss has closed it.
    QObject::connect(&terminal.serialLink(), &serial::SerialLink::portLost, &terminal, showPresent);
}

}  // namespace checkterm
