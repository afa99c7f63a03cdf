/*
 * Imports and exports the library as CSV. File dialogs and messages run on the UI thread, while
 * parsing, reading and writing the library run in LibraryWorker jobs whose results come back to a
 * second callback. Import checks the file's size, reads it whole, and lets a shared
 * CsvImportProgress carry progress and cancellation between the job and its dialog; the job
 * reports its ending as an Outcome. Export writes through QSaveFile after refusing a target that
 * is the library file itself.
 */
#include "ui/library/CsvTransfer.h"

#include <QFile>
#include <QFileDialog>
#include <QSaveFile>
#include <sys/stat.h>

#include "codedb/CodeLibrary.h"
#include "codedb/CsvRecords.h"
#include "ui/library/CsvImportProgress.h"
#include "ui/library/EditingMessages.h"
#include "ui/library/LibraryWorker.h"
#include "ui/templates/Messages.h"

namespace ui {

namespace {

// Far beyond any code table.
constexpr qint64 kCsvByteLimit = 64 * 1024 * 1024;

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
    // A typed name without a suffix gets .csv appended.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // A rejected dialog or no selection gives an empty string, which both callers take as a
    // cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

// Same file under any name (a symlink, a hard link).
bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    // If stat fails for either path, as for an export target that does not exist yet, the files
    // count as different; otherwise device and inode must both match.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

void importCsv(QWidget* window, LibraryWorker& worker, std::function<void()> imported) {
    const QString path = askFileName(window, QStringLiteral("导入 CSV"), QFileDialog::AcceptOpen);
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        showMessage(window, kMsgFileUnreadable.arg(path, file.errorString()));
        return;
    }
    // The size is checked before readAll, so an oversized file is never loaded.
    if (file.size() > kCsvByteLimit) {
        showMessage(window, kMsgFileTooLarge.arg(path));
        return;
    }
    // Shared by the job and the dialog, so it lives until both are done with it.
    auto progress = std::make_shared<CsvImportProgress>(file.size());
    auto* shown = new CsvImportProgressDialog(progress, window);
    enum class Ending { Imported, ReadOnly, Cancelled };
    struct Outcome {
        Ending ending = Ending::Imported;
        size_t added = 0;
    };
    worker.run<Outcome>(
        [bytes = file.readAll(), progress](codedb::CodeLibrary& library) -> Outcome {
            // A cancel before the job starts ends it without touching the library.
            if (progress->cancelled())
                return {Ending::Cancelled};
            // A read-only library is refused before any parsing.
            if (!codedb::CodeLibrary::writable(library.path()))
                return {Ending::ReadOnly};
            std::vector<codedb::CsvRecord> rows;
            try {
                rows = codedb::readLibraryCsv(progress->reading(bytes));
            } catch (const CsvImportProgress::Cancelled&) {
                return {Ending::Cancelled};
            }
            // From here on the write is one step that either happens whole or not at all.
            if (!progress->startWriting())
                return {Ending::Cancelled};
            // importLibraryCsv reports how many records were added, which can be zero.
            return {Ending::Imported, codedb::importLibraryCsv(library, std::move(rows))};
        },
        [window, shown, imported = std::move(imported)](LibraryResult<Outcome> result) {
            // The progress dialog goes first in every ending, a failed job included.
            shown->finish();
            if (!result.ok()) {
                showMessage(window, result.error);
                return;
            }
            switch (result.value->ending) {
            case Ending::ReadOnly:
                showMessage(window, kMsgSaveReadOnly);
                return;
            case Ending::Cancelled:
                showMessage(window, kMsgImportCancelled);
                return;
            case Ending::Imported:
                showMessage(window, kMsgImported.arg(result.value->added));
                // A zero-record import does not trigger the reread.
                if (result.value->added > 0)
                    imported();
                return;
            }
        });
}

void exportCsv(QWidget* window, LibraryWorker& worker) {
    const QString path = askFileName(window, QStringLiteral("导出 CSV"), QFileDialog::AcceptSave);
    if (path.isEmpty())
        return;
    // What went wrong with the file, or nothing, and how many were written.
    struct Exported {
        QString fileError;
        size_t count = 0;
        bool ontoLibrary = false;
    };
    worker.run<Exported>(
        [path](codedb::CodeLibrary& library) {
            Exported exported;
            // Writing over the library file is refused before any records are read.
            if (sameFile(path, library.path())) {
                exported.ontoLibrary = true;
                return exported;
            }
            const std::vector<codedb::ProjectorRecord> records = library.allRecords();
            QSaveFile file(path);
            // QSaveFile replaces the target only on commit, so a failure at any step leaves an
            // existing file as it was.
            if (!file.open(QIODevice::WriteOnly) || file.write(codedb::libraryCsvText(records).toUtf8()) < 0 ||
                !file.commit())
                exported.fileError = file.errorString();
            // count is set even when the file failed; it is shown only on success.
            exported.count = records.size();
            return exported;
        },
        [window, path](LibraryResult<Exported> result) {
            if (!result.ok())
                showMessage(window, result.error);
            else if (result.value->ontoLibrary)
                showMessage(window, kMsgExportOntoLibrary);
            else if (!result.value->fileError.isEmpty())
                showMessage(window, kMsgFileUnwritable.arg(path, result.value->fileError));
            else
                showMessage(window, kMsgExported.arg(result.value->count).arg(path));
        });
}

}  // namespace ui
