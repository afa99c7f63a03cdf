/*
 * Runs the model search and the read of one found model as shown calls on the library worker, each
 * result arriving later in a callback on the UI thread. findModel fills m_found and the selector
 * together, and each entry's item data is the record's index in m_found, which showModel reads
 * back to pick the record.
 */
#include "ui/library/ModelFinder.h"

#include <QComboBox>

#include "codedb/CodeLibrary.h"
#include "ui/dialogs/QueryDialog.h"
#include "ui/library/EditingMessages.h"
#include "ui/library/LibraryWorker.h"
#include "ui/main/SelectorRules.h"
#include "ui/templates/Messages.h"

namespace ui {

using codedb::ProjectorRecord;

ModelFinder::ModelFinder(LibraryWorker& worker, QWidget* window, QComboBox* foundModels)
    : QObject(window), m_worker(worker), m_window(window), m_foundModels(foundModels) {}

// Both go together, so no entry's stored index can point into records of the old library.
void ModelFinder::forgetLibrary() {
    m_foundModels->clear();
    m_found.clear();
}

void ModelFinder::findModel() {
    m_foundModels->clear();
    m_found.clear();
    // A cancelled dialog leaves m_keyword as it was, so the search below repeats the previous
    // keyword; it stops at the message only when no keyword was confirmed yet or an empty one was.
    QueryDialog query(m_window);
    if (query.exec() == QDialog::Accepted)
        m_keyword = query.keyword();
    if (m_keyword.isEmpty()) {
        ui::showMessage(m_window, ui::kMsgEmptyKeyword);
        return;
    }
    // ASCII letters in either case; % and _ keep their wildcard meaning,
    // quotes are plain characters.
    m_worker.run<std::vector<ProjectorRecord>>(
        [keyword = m_keyword](codedb::CodeLibrary& library) { return library.search(keyword); },
        [this](LibraryResult<std::vector<ProjectorRecord>> result) {
            // A failed search leaves the selector and m_found as they were cleared above.
            if (!result.ok()) {
                ui::showMessage(m_window, result.error);
                return;
            }
            m_found = std::move(*result.value);
            if (m_found.empty()) {
                ui::showMessage(m_window, ui::kMsgNoSuchModel);
                return;
            }
            for (size_t i = 0; i < m_found.size(); ++i) {
                const int at = ui::addSelectorEntry(m_foundModels, m_found[i].model);
                // The index, not the record, is stored: with two records of one name, entry 1
                // still reaches m_found[1].
                m_foundModels->setItemData(at, qulonglong(i));
            }
            m_foundModels->setCurrentIndex(0);
        });
}

void ModelFinder::showModel() {
    const int entry = m_foundModels->currentIndex();
    if (entry < 0 || m_foundModels->currentText().isEmpty()) {
        ui::showMessage(m_window, ui::kMsgChooseFoundModel);
        return;
    }
    // Copied, so the callback keeps it even if a new search replaces m_found before the read ends.
    const ProjectorRecord chosen = m_found.at(size_t(m_foundModels->itemData(entry).toULongLong()));
    m_worker.run<std::vector<ProjectorRecord>>(
        [model = chosen.model](codedb::CodeLibrary& library) { return library.findByModel(model); },
        [this, chosen, entry](LibraryResult<std::vector<ProjectorRecord>> result) {
            if (!result.ok()) {
                ui::showMessage(m_window, result.error);
                return;
            }
            const std::vector<ProjectorRecord>& stored = *result.value;
            if (stored.empty()) {
                ui::showMessage(m_window, ui::kMsgNoSuchModel);
                return;
            }
            // The entry's own record where it is still there; else the last of the name.
            const ProjectorRecord* shown = &stored.back();
            for (const ProjectorRecord& r : stored)
                if (r.id == chosen.id)
                    shown = &r;
            emit recordFound(*shown);
            // The selector could change while the read ran; the entry is chosen again only if that
            // index still exists.
            if (entry < m_foundModels->count())
                m_foundModels->setCurrentIndex(entry);
        });
}

}  // namespace ui
