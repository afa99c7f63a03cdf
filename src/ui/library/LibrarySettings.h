#pragma once
// The library the user chose from the window, kept between runs in the
// user's settings. A password is never written there.
#include <QString>

namespace ui {

// The saved choice; empty when none was made (or data.mdb was chosen again).
QString savedLibraryLocation();
// Saves the choice; the default data.mdb clears it.
void saveLibraryLocation(const QString& location);

// The library the window starts on: CODEWRITER_LIBRARY, else the saved
// choice, else data.mdb in the working folder. A file is made absolute
// against the working folder.
QString startLibraryLocation();

}  // namespace ui
