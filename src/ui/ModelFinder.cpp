/*
 * Finds projector records by keyword and lets the user pick one to show. findModel asks for a
 * keyword, searches the library and fills the combo box, storing each result's index in m_found as
 * the entry's item data. showModel maps the chosen entry back to that result, rereads the model by
 * name and emits recordFound. Every failure ends in a message, and findModel's failures leave the
 * list empty.
 */
#include "ModelFinder.h"

#include <QComboBox>

#include "EditingMessages.h"
#include "Messages.h"
#include "QueryDialog.h"
#include "SelectorRules.h"
#include "codedb/CodeLibrary.h"

using codedb::ProjectorRecord;

ModelFinder::ModelFinder(const QString& libraryPath, QWidget* window, QComboBox* foundModels)
    : QObject(window), m_libraryPath(libraryPath), m_window(window), m_foundModels(foundModels) {}

void ModelFinder::setLibraryPath(const QString& libraryPath) {
    m_libraryPath = libraryPath;
    m_foundModels->clear();
    m_found.clear();
}

void ModelFinder::findModel() {
    m_foundModels->clear();
    m_found.clear();
    QueryDialog query(m_window);
    // A cancelled query keeps the previous keyword, so cancelling repeats the last search; an
    // accepted empty text replaces it and is refused below.
    if (query.exec() == QDialog::Accepted)
        m_keyword = query.keyword();
    if (m_keyword.isEmpty()) {
        ui::showMessage(m_window, ui::kMsgEmptyKeyword);
        return;
    }
    try {
        // ASCII letters in either case; % and _ keep their wildcard meaning,
        // quotes are plain characters.
        m_found = codedb::CodeLibrary(m_libraryPath).search(m_keyword);
    } catch (const codedb::CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
        return;
    }
    if (m_found.empty()) {
        ui::showMessage(m_window, ui::kMsgNoSuchModel);
        return;
    }
    for (size_t i = 0; i < m_found.size(); ++i) {
        const int at = ui::addSelectorEntry(m_foundModels, m_found[i].model);
        // Item data maps the entry back to its index in m_found, whatever position
        // addSelectorEntry gave it.
        m_foundModels->setItemData(at, qulonglong(i));
    }
    m_foundModels->setCurrentIndex(0);
}

void ModelFinder::showModel() {
    const int entry = m_foundModels->currentIndex();
    if (entry < 0 || m_foundModels->currentText().isEmpty()) {
        ui::showMessage(m_window, ui::kMsgChooseFoundModel);
        return;
    }
    // at() throws when the item data does not index m_found.
    const ProjectorRecord& chosen = m_found.at(size_t(m_foundModels->itemData(entry).toULongLong()));
    std::vector<ProjectorRecord> stored;
    try {
        // Rereads by model name, so what is shown is the record as stored now rather than as
        // found.
        stored = codedb::CodeLibrary(m_libraryPath).findByModel(chosen.model);
    } catch (const codedb::CodeLibraryError& e) {
        ui::showMessage(m_window, e.message());
        return;
    }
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
    m_foundModels->setCurrentIndex(entry);
}
