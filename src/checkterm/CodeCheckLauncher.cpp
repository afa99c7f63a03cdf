#include "CodeCheckLauncher.h"

#include "CodeCheckDialog.h"
#include "MainDialog.h"
#include "TerminalHotPlug.h"

namespace checkterm {

void connectCodeCheck(MainDialog& window) {
    QObject::connect(&window, &MainDialog::codeCheckRequested, &window, [&window] { runCodeCheck(window); });
}

int runCodeCheck(MainDialog& window) {
    // The list as loaded: the library file is not read again.
    CodeCheckDialog terminal({window.listedRecords(), window.selectedRecord()}, &window);
    followPluggedPorts(terminal, window.portWatcher());
    return terminal.exec();
}

}  // namespace checkterm
