/*
 * Edits the code library behind the record form and the code list: Add, Modify, Save, Delete, undo
 * of the last delete, and ASCII-to-hex conversion of the four command fields. It remembers up to
 * four records: the one clicked, the one shown in the form, the one being modified and the last
 * one deleted. A SaveDecision tells Save whether to insert or update. Each library change opens a
 * fresh CodeLibrary, bumps m_listGeneration and patches the list in place, and RecordMove lists
 * shift remembered identities in step. A stale-record error reloads the whole list, after which
 * remembered records no longer listed unchanged are dropped.
 */
#include "LibraryEditor.h"

#include <QWidget>

#include "CodeListModel.h"
#include "EditingMessages.h"
#include "Messages.h"
#include "RecordForm.h"
#include "codedb/AsciiToHex.h"
#include "codedb/CodeLibrary.h"
#include "codedb/ColumnCapacity.h"
#include "codedb/RecordCheck.h"

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;

namespace {

// Keeps a remembered record's identity in step with rows a change moved.
void follow(std::optional<ProjectorRecord>& record, const std::vector<codedb::RecordMove>& moves) {
    // Only the first move whose source matches is applied; the function returns at once, so moves
    // later in the list are not chained.
    if (!record) return;
    for (const codedb::RecordMove& m : moves)
        if (record->id == m.from) {
            record->id = m.to;
            return;
        }
}

bool sameRecord(const std::optional<ProjectorRecord>& a, const ProjectorRecord& b) {
    // Requires both the same identity and the same content, so a record changed in the file under
    // the same identity counts as different.
    return a && a->id == b.id && a->sameContent(b);
}

}  // namespace

LibraryEditor::LibraryEditor(const QString& libraryPath, QWidget* window, RecordForm& form, CodeListModel* list,
                             QWidget* asciiToHexButton)
    : QObject(window),
      m_libraryPath(libraryPath),
      m_window(window),
      m_form(form),
      m_list(list),
      m_asciiToHexButton(asciiToHexButton) {}

void LibraryEditor::setEditing(bool editing) {
    m_form.setEditable(editing);
    m_asciiToHexButton->setEnabled(editing);
}

void LibraryEditor::selectRecord(const ProjectorRecord& record) {
    m_selected = record;
    m_shown = record;
    m_form.show(record);
    // A click ends any editing, and the decision with it: a later Save must
    // not write the clicked record's values anywhere.
    setEditing(false);
    m_decision = SaveDecision::None;
}

// Unlike selectRecord, this leaves the editing state, the save decision and the selected record
// alone.
void LibraryEditor::showRecord(const ProjectorRecord& record) {
    m_shown = record;
    m_form.show(record);
}

void LibraryEditor::addModel() {
    m_form.clear();
    // With m_shown cleared, Modify and Delete right after Add find nothing to act on until a save
    // stores the new record.
    m_shown.reset();
    m_decision = SaveDecision::Insert;
    setEditing(true);
    // Each Add or Modify permits one fresh ASCII-to-hex conversion.
    m_asciiConverted = false;
}

void LibraryEditor::modifyModel() {
    if (!m_shown) {
        ui::showMessage(m_window, ui::kMsgChooseModelToModify);
        return;
    }
    // The copy taken here becomes the prior state that updateRecord hands to the library, even if
    // the form later shows another record.
    m_modified = m_shown;
    m_decision = SaveDecision::Update;
    setEditing(true);
    m_asciiConverted = false;
}

bool LibraryEditor::writableOrSay(const QString& refusal) {
    if (CodeLibrary::writable(m_libraryPath))
        return true;
    ui::showMessage(m_window, refusal);
    return false;
}

void LibraryEditor::saveModel() {
    // Writability comes first, so a read-only library refuses Save even when there is nothing to
    // save.
    if (!writableOrSay(ui::kMsgSaveReadOnly))
        return;
    if (m_decision == SaveDecision::None) {
        ui::showMessage(m_window, ui::kMsgNothingToSave);
        return;
    }
    const ProjectorRecord typed = m_form.record();
    // checkTypedRecord returns a refusal message, or nothing when the typed record passes.
    if (auto refusal = codedb::checkTypedRecord(typed)) {
        ui::showMessage(m_window, *refusal);
        return;
    }
    try {
        // Column sizes are read from the library file, waiting up to the default lock time. Each
        // of the seven fields is then checked against its column, so an overflow is reported
        // before anything is written.
        const codedb::ColumnCapacity capacity(m_libraryPath, codedb::CodeLibrary::kDefaultLockWaitMs);
        const QStringList fields = typed.fields();
        for (int i = 0; i < 7; ++i)
            if (auto overflow = capacity.overflow(i, fields[i])) {
                ui::showMessage(m_window, *overflow);
                return;
            }
        if (m_decision == SaveDecision::Insert)
            insertRecord(typed);
        else
            updateRecord(typed);
    } catch (const codedb::StaleRecordError& e) {
        reloadAfterStale(e.message());
    } catch (const CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
    }
}

void LibraryEditor::insertRecord(const ProjectorRecord& typed) {
    CodeLibrary library(m_libraryPath);
    // The empty-table notice is only shown; the add still goes ahead afterwards.
    if (library.recordCount() == 0)
        ui::showMessage(m_window, ui::kMsgTableEmpty);
    const ProjectorRecord stored = library.add(typed);
    ++m_listGeneration;
    // New records go to the top of the list, at row 0.
    m_list->insertRecord(0, stored);
    m_shown = stored;
    ui::showMessage(m_window, ui::kMsgSaved);
}

void LibraryEditor::updateRecord(const ProjectorRecord& typed) {
    CodeLibrary library(m_libraryPath);
    std::vector<codedb::RecordMove> moves;
    // Copied because m_modified is reassigned further down.
    const ProjectorRecord before = *m_modified;
    const ProjectorRecord stored = library.update(before, typed, &moves);
    ++m_listGeneration;
    // The old row is removed by its pre-update identity before the moves are applied. The stored
    // record, whose identity may differ, is then re-added at the top.
    m_list->removeRecord(m_list->rowOf(before.id));
    applyMoves(moves);
    m_list->insertRecord(0, stored);
    // The record keeps being the one selected, shown and modified.
    if (m_selected && m_selected->id == before.id)
        m_selected = stored;
    m_shown = stored;
    m_modified = stored;
    ui::showMessage(m_window, ui::kMsgSaved);
}

void LibraryEditor::deleteModel() {
    if (!writableOrSay(ui::kMsgDeleteReadOnly))
        return;
    // The record the fields were loaded from (a row click, a shown model, a
    // save), by its identity: never a row highlighted beside other fields,
    // never whatever the edited texts name.
    const int row = m_shown ? m_list->rowOfSameRecord(m_shown->id) : -1;
    if (row < 0) {
        ui::showMessage(m_window, ui::kMsgChooseRecordToDelete);
        return;
    }
    // As it was read: a record changed since then is refused as stale.
    const ProjectorRecord doomed = *m_shown;
    try {
        std::vector<codedb::RecordMove> moves;
        CodeLibrary(m_libraryPath).remove(doomed, &moves);
        ++m_listGeneration;
        // The row found before the remove comes out first; the library's moves then shift the
        // remaining rows and the remembered identities.
        m_list->removeRecord(row);
        applyMoves(moves);
        forgetDeleted(doomed);
        ui::showMessage(m_window, ui::kMsgDeleted);
    } catch (const codedb::StaleRecordError& e) {
        reloadAfterStale(e.message());
    } catch (const CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
    }
}

void LibraryEditor::forgetDeleted(const ProjectorRecord& deleted) {
    for (auto* remembered : {&m_selected, &m_shown, &m_modified})
        if (*remembered && (*remembered)->id.sameRecord(deleted.id))
            remembered->reset();
    // Only the most recent deletion is kept for undo; a second delete replaces it.
    m_lastDeleted = deleted;
    // The fields keep the deleted values; a Save stores them again as a new
    // record, whatever Add or Modify had decided.
    m_decision = SaveDecision::Insert;
}

void LibraryEditor::undoDelete() {
    if (!m_lastDeleted) {
        ui::showMessage(m_window, ui::kMsgNothingToUndo);
        return;
    }
    if (!writableOrSay(ui::kMsgSaveReadOnly))
        return;
    try {
        // Put back as it was, even beside a record of the same name.
        const ProjectorRecord restored = CodeLibrary(m_libraryPath).append({*m_lastDeleted}).front();
        ++m_listGeneration;
        m_list->insertRecord(0, restored);
        // Cleared only after the append and list insert succeed, so a failed undo can be tried
        // again.
        m_lastDeleted.reset();
        ui::showMessage(m_window, ui::kMsgUndone.arg(restored.model));
    } catch (const CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
    }
}

void LibraryEditor::convertAsciiToHex() {
    // A second conversion would encode the already converted text again; the flag allows one
    // conversion per Add or Modify.
    if (m_asciiConverted) {
        ui::showMessage(m_window, ui::kMsgAlreadyConverted);
        return;
    }
    ProjectorRecord typed = m_form.record();
    const struct {
        QString* text;
        const char* name;
        QString emptyMessage;
    } commands[] = {
        {&typed.vga, "VGA", QStringLiteral("VGA不能为空，请输入！")},
        {&typed.video, "VIDEO", QStringLiteral("VIDEO不能为空，请输入！")},
        {&typed.powerOn, "POWER ON", QStringLiteral("POWERON不能为空，请输入！")},
        {&typed.powerOff, "POWER OFF", QStringLiteral("POWEROFF不能为空，请输入！")},
    };
    // All four fields must be filled before any of them is converted.
    for (const auto& c : commands)
        if (c.text->isEmpty()) {
            ui::showMessage(m_window, c.emptyMessage);
            return;
        }
    // Results are collected first and written back only when all four succeed, so a field that
    // fails conversion leaves the form unchanged.
    QStringList converted;
    for (const auto& c : commands) {
        const std::optional<QString> hex = codedb::asciiToHex(*c.text);
        if (!hex) {
            ui::showMessage(m_window, ui::kMsgNotInCodePage936.arg(QLatin1String(c.name)));
            return;
        }
        converted << *hex;
    }
    // commands[i] and converted[i] line up because both loops walk the array in the same order.
    for (int i = 0; i < 4; ++i)
        *commands[i].text = converted[i];
    m_form.show(typed);
    m_asciiConverted = true;
}

void LibraryEditor::reloadList() {
    try {
        // On a read failure the list keeps its old rows and the generation is not bumped.
        // Remembered records are still checked against the list, and listReloaded is still
        // emitted.
        m_list->setRecords(CodeLibrary(m_libraryPath).allRecords());
        ++m_listGeneration;
    } catch (const CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
    }
    forgetRecordsNotListed();
    emit listReloaded();
}

void LibraryEditor::reloadAfterStale(const QString& message) {
    ui::showMessage(m_window, message);
    reloadList();
}

void LibraryEditor::applyMoves(const std::vector<codedb::RecordMove>& moves) {
    if (moves.empty())
        return;
    m_list->applyMoves(moves);
    for (auto* remembered : {&m_selected, &m_shown, &m_modified})
        follow(*remembered, moves);
}

void LibraryEditor::forgetRecordsNotListed() {
    // A remembered record that is no longer in the file as read names
    // nothing: forget it rather than act on whatever now sits in its place.
    for (auto* remembered : {&m_selected, &m_shown, &m_modified}) {
        if (!*remembered)
            continue;
        const int row = m_list->rowOf((*remembered)->id);
        if (row < 0 || !sameRecord(*remembered, m_list->recordAt(row)))
            remembered->reset();
    }
    // With no record left to modify, an Update decision has nothing to write, so Save falls back
    // to reporting nothing to save.
    if (!m_modified && m_decision == SaveDecision::Update)
        m_decision = SaveDecision::None;
}

void LibraryEditor::setLibraryPath(const QString& libraryPath) {
    m_libraryPath = libraryPath;
    // Under a different library file, every remembered identity, including the undo record, names
    // nothing.
    for (auto* remembered : {&m_selected, &m_shown, &m_modified, &m_lastDeleted})
        remembered->reset();
    m_decision = SaveDecision::None;
    m_form.clear();
    setEditing(false);
}

// Takes records read elsewhere. Unlike reloadList, it leaves m_listGeneration, m_modified and the
// save decision untouched.
void LibraryEditor::takeRefreshedRecords(std::vector<ProjectorRecord> records) {
    m_list->setRecords(std::move(records));
    // Modify keeps its record even when it is gone: the save then says why.
    for (auto* remembered : {&m_selected, &m_shown})
        if (*remembered && m_list->rowOfSameRecord((*remembered)->id) < 0)
            remembered->reset();
}

// -1 when nothing is selected or the selected record is no longer in the list.
int LibraryEditor::selectedRow() const { return m_selected ? m_list->rowOfSameRecord(m_selected->id) : -1; }
