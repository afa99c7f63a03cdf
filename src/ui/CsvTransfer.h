#pragma once
// The library CSV from the window: the same format and refusals as the
// command-line companion (a bad line is named and nothing is imported).
#include <QString>

class QWidget;

namespace ui {

// Asks for a CSV file and adds its records to the library in one write.
// True when records were added (the list then needs reading again).
bool importCsv(QWidget* window, const QString& libraryPath);
// Asks for a file name and writes the library there as CSV, in model order;
// an existing file is replaced only once the whole CSV is written.
void exportCsv(QWidget* window, const QString& libraryPath);

}  // namespace ui
