#include "TerminalHotPlug.h"

#include <QPushButton>

#include "CodeCheckDialog.h"
#include "ControlNames.h"
#include "serial/PortWatcher.h"

namespace checkterm {

void followPluggedPorts(CodeCheckDialog& terminal, const serial::PortWatcher& like) {
    auto* watcher = new serial::PortWatcher(like.source(), &terminal);
    watcher->setInterval(like.interval());
    watcher->resync();
    const auto showPresent = [&terminal, watcher] { terminal.setAvailablePorts(watcher->knownPorts()); };
    QObject::connect(watcher, &serial::PortWatcher::portsAdded, &terminal, showPresent);
    QObject::connect(watcher, &serial::PortWatcher::portsRemoved, &terminal, showPresent);
    // The open port stays listed while open; pulled out, it leaves once its
    // loss has closed it.
    QObject::connect(&terminal.serialLink(), &serial::SerialLink::portLost, &terminal, showPresent);
    // The terminal's own search has just listed what is present.
    QObject::connect(terminal.control<QPushButton>(ui::codeCheckDialog::searchPortsButton), &QPushButton::clicked,
                     watcher, &serial::PortWatcher::resync);
    watcher->start();
}

}  // namespace checkterm
