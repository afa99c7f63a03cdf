#pragma once
// Which code library the window works on, and how it says so: the
// environment, then the user's saved choice, then data.mdb in the working
// folder. Pure rules; the settings store and the dialogs only wire them.
#include <QString>
#include <optional>

namespace ui {

// A file path or a postgresql:// URL that overrides the saved choice.
inline constexpr char kLibraryVariable[] = "CODEWRITER_LIBRARY";

// The library to open: the environment's value when set, else the saved
// one, else the default data.mdb. Surrounding blanks do not count.
QString chosenLibraryLocation(const QString& environmentValue, const QString& savedValue);

// The window's title on `location`: the plain title on a data.mdb (the
// library a user gets without choosing), else the title naming the library
// (a server URL without any password).
QString libraryWindowTitle(const QString& plainTitle, const QString& location);

// What the library choice offers.
enum class LibraryKind { WorkingFolderFile, OtherFile, Server };

// A checked choice: the location to open, or why it is refused.
struct CheckedChoice {
    QString location;
    QString refusal;
    bool accepted() const { return refusal.isEmpty(); }
};

// Another file must exist as a file; a server URL needs postgresql:// (or
// postgres://), a host and a database, and no password (the window asks for
// it and keeps it in memory; ~/.pgpass serves too). A file comes back
// absolute.
CheckedChoice checkLibraryChoice(LibraryKind kind, const QString& filePath, const QString& serverUrl);

// What the password prompt says for this server URL.
QString passwordPromptText(const QString& url, bool wrongPassword);

}  // namespace ui
