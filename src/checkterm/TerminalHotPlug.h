#pragma once
// The terminal's port list follows adapters plugged in and pulled out while
// it is up: a new one appears, a gone one leaves, the open one only once its
// loss has closed it.

namespace serial {
class PortWatcher;
}

namespace checkterm {

class CodeCheckDialog;

// Follows the main window's watcher: one look at the system serves both lists.
void followPluggedPorts(CodeCheckDialog& terminal, const serial::PortWatcher& watcher);

}  // namespace checkterm
