#pragma once
// What the record buttons do to the code library: Add and Modify decide what
// the next Save does, Save checks and writes, Delete removes the record the
// fields show, undo puts the last deleted one back. Records are named by their
// identity, never by model name, and the list follows each change row by
// row; only a record another program changed reloads it whole.
#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "codedb/ProjectorRecord.h"

class QWidget;

namespace codedb {
class CodeLibrary;
}

namespace ui {

class CodeListModel;
class LibraryWorker;
class RecordForm;

class LibraryEditor : public QObject {
    Q_OBJECT
public:
    // What a Save does: nothing until Add or Modify decides.
    enum class SaveDecision { None, Insert, Update };

    // Every library call goes through `worker`, on its worker thread; the
    // results change the list and the remembered records on the UI thread.
    LibraryEditor(LibraryWorker& worker, QWidget* window, RecordForm& form, CodeListModel* list,
                  QWidget* asciiToHexButton);

    SaveDecision decision() const { return m_decision; }
    // The record of the row last clicked, as it was read; none before a
    // click and after its deletion.
    const std::optional<codedb::ProjectorRecord>& selectedRecord() const { return m_selected; }
    // The record the fields were filled from (a click, a shown model, a save).
    const std::optional<codedb::ProjectorRecord>& shownRecord() const { return m_shown; }
    // The list row of the selected record (whatever its version), or -1.
    int selectedRow() const;
    // Counts the times this window changed the library or read it into the
    // list itself: a list read on a worker thread before the latest of these
    // is out of date.
    quint64 listGeneration() const { return m_listGeneration; }

    // The worker works on another library from now on: nothing of the old
    // one is remembered (selection, shown record, Add or Modify, undo).
    void forgetLibrary();
    // The library as a colleague's change left it, read on a worker thread.
    // Only the list changes: the fields, an Add or Modify in progress and
    // its decision stay. A remembered record still listed stays remembered
    // even if it was changed, so that acting on it is refused as stale
    // rather than applied to what the user has not seen.
    void takeRefreshedRecords(std::vector<codedb::ProjectorRecord> records);

signals:
    // The whole list was read again; the remembered records that are still
    // listed stay remembered.
    void listReloaded();

public slots:
    // A row click: the fields show its record and the decision ends.
    void selectRecord(const codedb::ProjectorRecord& record);
    // Show model: the fields show the record; decision and selection stay.
    void showRecord(const codedb::ProjectorRecord& record);

    void addModel();
    void modifyModel();
    void saveModel();
    void deleteModel();
    void undoDelete();
    void convertAsciiToHex();
    // Reads the whole library into the list again (after another program
    // changed it, or an import).
    void reloadList();

private:
    void setEditing(bool editing);
    // A refused change: say why, and after a refusal of a record that is
    // no longer as read, show the library as it is now.
    void sayFailure(const QString& message, bool stale);
    void applyMoves(const std::vector<codedb::RecordMove>& moves);
    void forgetDeleted(const codedb::ProjectorRecord& deleted);
    void forgetRecordsNotListed();

    LibraryWorker& m_worker;
    QWidget* m_window;
    RecordForm& m_form;
    CodeListModel* m_list;
    QWidget* m_asciiToHexButton;

    SaveDecision m_decision = SaveDecision::None;
    std::optional<codedb::ProjectorRecord> m_selected;
    std::optional<codedb::ProjectorRecord> m_shown;
    std::optional<codedb::ProjectorRecord> m_modified;  // what Modify captured
    std::optional<codedb::ProjectorRecord> m_lastDeleted;
    quint64 m_listGeneration = 0;
    // Counts the times the fields were loaded (click, show, Add): a save that
    // ends after the user loaded others leaves the shown record alone.
    quint64 m_fieldsLoaded = 0;
    bool m_asciiConverted = false;
};

}  // namespace ui
