#pragma once
// Where the main window's "投影机码测试" leads: the terminal, run modally
// with the window's loaded records and chosen model.

namespace ui {
class MainDialog;
}

namespace checkterm {

// From now on, each request of the window runs the terminal.
void connectCodeCheck(ui::MainDialog& window);
// Runs the terminal once; its result code.
int runCodeCheck(ui::MainDialog& window);

}  // namespace checkterm
