/*
 * Keeps the chosen library location under one key in the per-user QSettings. At start it combines
 * that saved choice with the environment variable to find the location to open.
 */
#include "ui/library/LibrarySettings.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "codedb/CodeLibrary.h"
#include "codedb/LibraryLocation.h"
#include "ui/library/LibraryChoice.h"

namespace ui {

namespace {

const QString kLocationKey = QStringLiteral("library/location");

QSettings userSettings() { return QSettings(QStringLiteral("CodeWriter"), QStringLiteral("CodeWriter")); }

}  // namespace

QString savedLibraryLocation() { return userSettings().value(kLocationKey).toString(); }

void saveLibraryLocation(const QString& location) {
    QSettings settings = userSettings();
    // An empty location or the default path removes the key instead of storing it, so
    // savedLibraryLocation returns empty and the default applies.
    if (location.isEmpty() || location == codedb::CodeLibrary::defaultPath()) {
        settings.remove(kLocationKey);
        return;
    }
    QString kept = location;
    if (codedb::isServerLocation(location)) {
        // The password is cleared before saving; FullyEncoded keeps the percent-encoding of the
        // URL's other parts.
        QUrl url(location);
        url.setPassword(QString());
        kept = url.toString(QUrl::FullyEncoded);
    }
    settings.setValue(kLocationKey, kept);
}

QString startLibraryLocation() {
    const QString location =
        chosenLibraryLocation(qEnvironmentVariable(kLibraryVariable), savedLibraryLocation());
    // A file is made absolute against the working folder at start; a server URL passes through
    // unchanged.
    return codedb::isServerLocation(location) ? location : QFileInfo(location).absoluteFilePath();
}

}  // namespace ui
