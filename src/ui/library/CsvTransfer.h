#pragma once
// The library CSV from the window: the same format and refusals as the
// command-line companion (a bad line is named and nothing is imported). The
// file dialogs run on the UI thread, the library work on the worker's thread.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

class LibraryWorker;

// Asks for a CSV file and adds its records to the library in one write;
// `imported` runs once records were added (the list then needs reading again).
void importCsv(QWidget* window, LibraryWorker& worker, std::function<void()> imported);
// Asks for a file name and writes the library there as CSV, in model order;
// an existing file is replaced only once the whole CSV is written.
void exportCsv(QWidget* window, LibraryWorker& worker);

}  // namespace ui
