#pragma once
// The terminal's port list follows adapters plugged in and pulled out while
// it is up: a new one appears, a gone one leaves, the open one only once its
// loss has closed it.
class CodeCheckDialog;

namespace serial {
class PortWatcher;
}

namespace checkterm {

// Watches from the same source and at the same pace as `like` (the main
// window's watcher), with a watcher of the terminal's own: the terminal's
// searches must not hide changes from the window, nor the window's from it.
void followPluggedPorts(CodeCheckDialog& terminal, const serial::PortWatcher& like);

}  // namespace checkterm
