#pragma once
// The versions of one record of a team library, newest first, with who
// changed it and when; a chosen version can be brought back as a new
// change. What it reads and writes goes through the window's library
// worker, never on the UI thread.
#include <QDialog>
#include <cstdint>
#include <vector>

#include "codedb/RecordHistory.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class LibraryWorker;

class RecordHistoryDialog : public QDialog {
    Q_OBJECT
public:
    // `row` is the record's server row; `model` its name, for the title.
    RecordHistoryDialog(LibraryWorker& worker, int64_t row, const QString& model, QWidget* parent = nullptr);

    // The versions shown, newest first (empty until read).
    const std::vector<codedb::RecordVersion>& versions() const { return m_versions; }

signals:
    // A version was restored: the library changed.
    void restored();

private:
    void readHistory();
    void showHistory(std::vector<codedb::RecordVersion> versions);
    void restoreChosen();
    void updateRestoreButton();

    LibraryWorker& m_worker;
    int64_t m_row;
    QLabel* m_stateLabel;
    QTableWidget* m_table;
    QPushButton* m_restoreButton;
    std::vector<codedb::RecordVersion> m_versions;
    bool m_working = false;
};

}  // namespace ui
