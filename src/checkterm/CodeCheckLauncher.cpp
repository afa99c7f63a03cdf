#include "checkterm/CodeCheckLauncher.h"

#include "checkterm/CodeCheckDialog.h"
#include "checkterm/TerminalHotPlug.h"
#include "ui/main/MainDialog.h"

namespace checkterm {

void connectCodeCheck(ui::MainDialog& window) {
    QObject::connect(&window, &ui::MainDialog::codeCheckRequested, &window, [&window] { runCodeCheck(window); });
}

int runCodeCheck(ui::MainDialog& window) {
    // The list as loaded: the library file is not read again.
    CodeCheckDialog terminal({window.listedRecords(), window.selectedRecord()}, &window);
    followPluggedPorts(terminal, window.portWatcher());
    return terminal.exec();
}

}  // namespace checkterm
