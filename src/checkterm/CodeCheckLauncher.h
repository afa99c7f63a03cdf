#pragma once
// Where the main window's "投影机码测试" leads: the terminal, run modally
// with the window's loaded records and chosen model.
class MainDialog;

namespace checkterm {

// From now on, each request of the window runs the terminal.
void connectCodeCheck(MainDialog& window);
// Runs the terminal once; its result code.
int runCodeCheck(MainDialog& window);

}  // namespace checkterm
