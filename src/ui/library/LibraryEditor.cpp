/*
 * Carries out the record buttons against the code library. Each slot reads the form on the UI
 * thread and passes plain copies into the first lambda of LibraryWorker::run, which works on the
 * CodeLibrary. The second lambda applies the result by editing the list model row by row. Four
 * records are remembered as optionals (selected, shown, captured by Modify, last deleted); after
 * each change they follow the RecordMoves or are reset once their record is gone. m_decision, set
 * by Add, Modify, a click or a delete, chooses what Save does, and m_listGeneration rises with
 * every change or reload of the list made here.
 */
#include "ui/library/LibraryEditor.h"

#include <QWidget>

#include "codedb/AsciiToHex.h"
#include "codedb/CodeLibrary.h"
#include "codedb/ColumnCapacity.h"
#include "codedb/RecordCheck.h"
#include "ui/library/EditingMessages.h"
#include "ui/library/LibraryWorker.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/RecordForm.h"
#include "ui/templates/Messages.h"

namespace ui {

using codedb::CodeLibrary;
using codedb::CodeLibraryError;
using codedb::ProjectorRecord;

namespace {

// Keeps a remembered record's identity in step with rows a change moved.
void follow(std::optional<ProjectorRecord>& record, const std::vector<codedb::RecordMove>& moves) {
    if (!record) return;
    // Only the first move whose source matches is applied. For example, moves a→b then b→c take a
    // record at a only to b, not on to c.
    for (const codedb::RecordMove& m : moves)
        if (record->id == m.from) {
            record->id = m.to;
            return;
        }
}

// Requires the same identity and the same content, so a record another program changed in place
// keeps its id but fails this test and counts as gone.
bool sameRecord(const std::optional<ProjectorRecord>& a, const ProjectorRecord& b) {
    return a && a->id == b.id && a->sameContent(b);
}

}  // namespace

// Parented to the window, so the editor is destroyed along with it.
LibraryEditor::LibraryEditor(LibraryWorker& worker, QWidget* window, RecordForm& form, CodeListModel* list,
                             QWidget* asciiToHexButton)
    : QObject(window),
      m_worker(worker),
      m_window(window),
      m_form(form),
      m_list(list),
      m_asciiToHexButton(asciiToHexButton) {}

void LibraryEditor::setEditing(bool editing) {
    m_form.setEditable(editing);
    // The ASCII-to-hex button is enabled and disabled together with the form's editability.
    m_asciiToHexButton->setEnabled(editing);
}

void LibraryEditor::selectRecord(const ProjectorRecord& record) {
    // Raised first, so a save still running sees that other fields were loaded and leaves m_shown
    // alone.
    ++m_fieldsLoaded;
    m_selected = record;
    m_shown = record;
    m_form.show(record);
    // A click ends any editing, and the decision with it: a later Save must
    // not write the clicked record's values anywhere.
    setEditing(false);
    m_decision = SaveDecision::None;
}

void LibraryEditor::showRecord(const ProjectorRecord& record) {
    // Unlike a click, this leaves m_selected, the decision, the editing state and m_asciiConverted
    // as they are.
    ++m_fieldsLoaded;
    m_shown = record;
    m_form.show(record);
}

void LibraryEditor::addModel() {
    ++m_fieldsLoaded;
    m_form.clear();
    m_shown.reset();
    // m_modified is left untouched, because an Insert save never reads it.
    m_decision = SaveDecision::Insert;
    setEditing(true);
    // Reset so the new fields can be converted to hex once.
    m_asciiConverted = false;
}

void LibraryEditor::modifyModel() {
    // Modify works on the record the fields were loaded from, not on a highlighted row; with no
    // such record it refuses.
    if (!m_shown) {
        ui::showMessage(m_window, ui::kMsgChooseModelToModify);
        return;
    }
    // The captured record is what Save later passes to update as the version that was read.
    m_modified = m_shown;
    m_decision = SaveDecision::Update;
    setEditing(true);
    m_asciiConverted = false;
}

void LibraryEditor::saveModel() {
    // What the fields alone refuse is decided now and said after the
    // writability check, in the order the checks always had.
    std::optional<QString> refusal;
    // None gives the nothing-to-save refusal; otherwise the typed fields' own check decides.
    if (m_decision == SaveDecision::None)
        refusal = ui::kMsgNothingToSave;
    const ProjectorRecord typed = m_form.record();
    if (!refusal)
        refusal = codedb::checkTypedRecord(typed);
    // Decision and captured record are copied now, because the lambdas run later and the user may
    // press Add, Modify or click a row in the meantime.
    const SaveDecision decision = m_decision;
    const std::optional<ProjectorRecord> before = m_modified;
    struct Saved {
        bool writable = false;
        std::optional<QString> refusal;
        bool wasEmpty = false;
        ProjectorRecord stored;
        std::vector<codedb::RecordMove> moves;
    };
    m_worker.run<Saved>(
        [=](CodeLibrary& library) {
            Saved saved;
            saved.writable = CodeLibrary::writable(library.path());
            saved.refusal = refusal;
            // Writability is checked first, so a read-only library reports read-only even when the
            // fields were also refused.
            if (!saved.writable || saved.refusal)
                return saved;
            // Checked on the worker because column capacity comes from the open library; the text
            // of the first overflowing column becomes the refusal.
            if (const auto overflow = library.capacity().firstOverflow(typed)) {
                saved.refusal = overflow->text;
                return saved;
            }
            if (decision == SaveDecision::Insert) {
                // Asked before add, so the empty-table notice appears only for the first record
                // stored.
                saved.wasEmpty = library.recordCount() == 0;
                saved.stored = library.add(typed);
            } else {
                // Update is only ever decided together with m_modified, and the decision falls
                // back to None when m_modified is forgotten, so before holds a record here.
                saved.stored = library.update(*before, typed, &saved.moves);
            }
            return saved;
        },
        [this, decision, before, fieldsLoaded = m_fieldsLoaded](LibraryResult<Saved> result) {
            if (!result.ok()) {
                sayFailure(result.error, result.stale);
                return;
            }
            const Saved& saved = *result.value;
            if (!saved.writable || saved.refusal) {
                ui::showMessage(m_window, saved.writable ? *saved.refusal : ui::kMsgSaveReadOnly);
                return;
            }
            // The list is patched in place. An insert goes to row 0. An update removes the old row
            // by identity, applies the moves the update caused to the rows and the remembered
            // records, then puts the stored version at row 0.
            ++m_listGeneration;
            if (decision == SaveDecision::Insert) {
                if (saved.wasEmpty)
                    ui::showMessage(m_window, ui::kMsgTableEmpty);
                m_list->insertRecord(0, saved.stored);
            } else {
                m_list->removeRecord(m_list->rowOfSameRecord(before->id));
                applyMoves(saved.moves);
                m_list->insertRecord(0, saved.stored);
                // The record keeps being the one selected, and modified.
                if (m_selected && m_selected->id.sameRecord(before->id))
                    m_selected = saved.stored;
                if (m_modified && m_modified->id.sameRecord(before->id))
                    m_modified = saved.stored;
            }
            // Unless the user has loaded other fields meanwhile, they show it.
            if (fieldsLoaded == m_fieldsLoaded)
                m_shown = saved.stored;
            ui::showMessage(m_window, ui::kMsgSaved);
        });
}

void LibraryEditor::deleteModel() {
    // The record the fields were loaded from (a row click, a shown model, a
    // save), by its identity: never a row highlighted beside other fields,
    // never whatever the edited texts name. As it was read: a record changed
    // since then is refused as stale.
    std::optional<ProjectorRecord> doomed;
    // The shown record must still be listed by identity. Otherwise nothing is doomed, and after
    // the writability check the result asks the user to choose a record.
    if (m_shown && m_list->rowOfSameRecord(m_shown->id) >= 0)
        doomed = m_shown;
    struct Deleted {
        bool writable = false;
        std::vector<codedb::RecordMove> moves;
    };
    m_worker.run<Deleted>(
        [doomed](CodeLibrary& library) {
            Deleted deleted;
            deleted.writable = CodeLibrary::writable(library.path());
            // With nothing doomed, the library is only asked whether it is writable.
            if (deleted.writable && doomed)
                library.remove(*doomed, &deleted.moves);
            return deleted;
        },
        [this, doomed](LibraryResult<Deleted> result) {
            if (!result.ok()) {
                sayFailure(result.error, result.stale);
                return;
            }
            // Read-only is reported ahead of nothing-chosen, as in Save.
            if (!result.value->writable || !doomed) {
                ui::showMessage(m_window, result.value->writable ? ui::kMsgChooseRecordToDelete : ui::kMsgDeleteReadOnly);
                return;
            }
            ++m_listGeneration;
            m_list->removeRecord(m_list->rowOfSameRecord(doomed->id));
            applyMoves(result.value->moves);
            forgetDeleted(*doomed);
            ui::showMessage(m_window, ui::kMsgDeleted);
        });
}

void LibraryEditor::forgetDeleted(const ProjectorRecord& deleted) {
    // Every remembered record with the deleted identity is reset, whatever version it holds.
    for (auto* remembered : {&m_selected, &m_shown, &m_modified})
        if (*remembered && (*remembered)->id.sameRecord(deleted.id))
            remembered->reset();
    // A later delete replaces this record, so undo brings back only the most recent deletion.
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
    // Copied, so the worker lambda has its own value while m_lastDeleted may change.
    const ProjectorRecord deleted = *m_lastDeleted;
    m_worker.run<std::optional<ProjectorRecord>>(
        [deleted](CodeLibrary& library) -> std::optional<ProjectorRecord> {
            if (!CodeLibrary::writable(library.path()))
                return std::nullopt;
            // Put back as it was, even beside a record of the same name.
            return library.append({deleted}).front();
        },
        [this](LibraryResult<std::optional<ProjectorRecord>> result) {
            if (!result.ok()) {
                // Unlike Save and Delete, a failure here is only shown and never triggers a
                // reload.
                ui::showMessage(m_window, result.error);
                return;
            }
            // An empty result means the library was not writable.
            if (!*result.value) {
                ui::showMessage(m_window, ui::kMsgSaveReadOnly);
                return;
            }
            const ProjectorRecord& restored = **result.value;
            ++m_listGeneration;
            m_list->insertRecord(0, restored);
            // Cleared only after success, so a failed or read-only undo can be tried again.
            m_lastDeleted.reset();
            ui::showMessage(m_window, ui::kMsgUndone.arg(restored.model));
        });
}

void LibraryEditor::convertAsciiToHex() {
    // Allowed once per Add or Modify, since both reset the flag; converting again would treat hex
    // text as ASCII.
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
    // Every field is checked for emptiness before any conversion, in the order VGA, VIDEO, POWER
    // ON, POWER OFF, and the first empty one is reported.
    for (const auto& c : commands)
        if (c.text->isEmpty()) {
            ui::showMessage(m_window, c.emptyMessage);
            return;
        }
    QStringList converted;
    for (const auto& c : commands) {
        const std::optional<QString> hex = codedb::asciiToHex(*c.text);
        // A text asciiToHex cannot convert stops everything before any field changes, and the
        // message names the field.
        if (!hex) {
            ui::showMessage(m_window, ui::kMsgNotInCodePage936.arg(QLatin1String(c.name)));
            return;
        }
        converted << *hex;
    }
    // converted holds one entry per command in the same order, so index i pairs each result with
    // its field.
    for (int i = 0; i < 4; ++i)
        *commands[i].text = converted[i];
    // The form shows the converted copy; the other fields of typed are exactly as read from the
    // form.
    m_form.show(typed);
    m_asciiConverted = true;
}

void LibraryEditor::reloadList() {
    m_worker.run<std::vector<ProjectorRecord>>(
        [](CodeLibrary& library) { return library.allRecords(); },
        [this](LibraryResult<std::vector<ProjectorRecord>> result) {
            if (result.ok()) {
                m_list->setRecords(std::move(*result.value));
                ++m_listGeneration;
            } else {
                ui::showMessage(m_window, result.error);
            }
            // Runs on failure too, against the list as it stands, and listReloaded is emitted
            // either way.
            forgetRecordsNotListed();
            emit listReloaded();
        });
}

void LibraryEditor::sayFailure(const QString& message, bool stale) {
    ui::showMessage(m_window, message);
    // A record no longer as read: show the library as it is now.
    if (stale)
        reloadList();
}

void LibraryEditor::applyMoves(const std::vector<codedb::RecordMove>& moves) {
    // Without moves, neither the list nor any remembered record changes.
    if (moves.empty())
        return;
    m_list->applyMoves(moves);
    // m_lastDeleted is not followed, since its record was removed from the library.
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
    // Without its captured record an Update has nothing to replace, so the decision falls back to
    // None; an Insert stays.
    if (!m_modified && m_decision == SaveDecision::Update)
        m_decision = SaveDecision::None;
}

void LibraryEditor::forgetLibrary() {
    for (auto* remembered : {&m_selected, &m_shown, &m_modified, &m_lastDeleted})
        remembered->reset();
    // m_fieldsLoaded, m_asciiConverted and m_listGeneration are kept across libraries.
    m_decision = SaveDecision::None;
    m_form.clear();
    setEditing(false);
}

void LibraryEditor::takeRefreshedRecords(std::vector<ProjectorRecord> records) {
    // Only identity counts here, unlike forgetRecordsNotListed, so a changed record stays
    // remembered; m_listGeneration is not raised.
    m_list->setRecords(std::move(records));
    // Modify keeps its record even when it is gone: the save then says why.
    for (auto* remembered : {&m_selected, &m_shown})
        if (*remembered && m_list->rowOfSameRecord((*remembered)->id) < 0)
            remembered->reset();
}

// Also -1 when the selected record's identity is no longer listed.
int LibraryEditor::selectedRow() const { return m_selected ? m_list->rowOfSameRecord(m_selected->id) : -1; }

}  // namespace ui
