/*
 * Drives CSV import and export from the window. A non-native file dialog picks the path. Import
 * reads the file under a size cap and hands its bytes to importLibraryCsv on a freshly opened
 * library. Export reads every record and writes the CSV through QSaveFile. Each outcome, success
 * or failure, is reported with showMessage, and CodeLibraryError is caught and shown by its
 * message.
 */
#include "CsvTransfer.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <sys/stat.h>

#include "EditingMessages.h"
#include "Messages.h"
#include "codedb/CodeLibrary.h"
#include "codedb/CsvRecords.h"

namespace ui {
namespace {

// Far beyond any code table.
constexpr qint64 kCsvByteLimit = 64 * 1024 * 1024;

// Returns the first selected path, or an empty string when the dialog is cancelled or yields no
// file; both callers treat empty as cancel.
QString askFileName(QWidget* window, const QString& caption, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(window, caption);
    dialog.setObjectName(QStringLiteral("csvFileDialog"));
    // The same dialog on every platform, and one that tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Like every message of the program, no questions: an export replaces
    // a file only once the whole CSV is written.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("所有文件 (*)")});
    // A name typed without an extension gets .csv added.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// Same file under any name (a symlink, a hard link).
bool sameFile(const QString& a, const QString& b) {
    // Compares device and inode numbers. If either stat fails, for instance because the export
    // target does not exist yet, the files count as different.
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool importCsv(QWidget* window, const QString& libraryPath) {
    const QString path = askFileName(window, QStringLiteral("导入 CSV"), QFileDialog::AcceptOpen);
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(window, kMsgFileUnreadable.arg(path, file.errorString()));
        return false;
    }
    // The 64 MiB cap is checked only after the open succeeds, so an unreadable file is reported
    // ahead of an oversized one.
    if (file.size() > kCsvByteLimit) {
        showMessage(window, kMsgFileTooLarge.arg(path));
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Writability is checked before the library is opened, so a read-only library is refused
    // before any record is imported.
    if (!codedb::CodeLibrary::writable(libraryPath)) {
        showMessage(window, kMsgSaveReadOnly);
        return false;
    }
    try {
        codedb::CodeLibrary library(libraryPath);
        const size_t added = codedb::importLibraryCsv(library, bytes);
        showMessage(window, kMsgImported.arg(added));
        // False when nothing was added, so the caller need not reread the list.
        return added > 0;
    } catch (const codedb::CodeLibraryError& e) {
        showMessage(window, e.message());
        return false;
    }
}

void exportCsv(QWidget* window, const QString& libraryPath) {
    const QString path = askFileName(window, QStringLiteral("导出 CSV"), QFileDialog::AcceptSave);
    if (path.isEmpty())
        return;
    // Refuses to overwrite the library file itself, even when it is reached through another name.
    if (sameFile(path, libraryPath)) {
        showMessage(window, kMsgExportOntoLibrary);
        return;
    }
    try {
        const std::vector<codedb::ProjectorRecord> records = codedb::CodeLibrary(libraryPath).allRecords();
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so any
        // failure here leaves an existing file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(codedb::libraryCsvText(records).toUtf8()) < 0 ||
            !file.commit()) {
            showMessage(window, kMsgFileUnwritable.arg(path, file.errorString()));
            return;
        }
        showMessage(window, kMsgExported.arg(records.size()).arg(path));
    } catch (const codedb::CodeLibraryError& e) {
        showMessage(window, e.message());
    }
}

}  // namespace ui
