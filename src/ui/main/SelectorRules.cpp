/*
 * Keeps the selector rules on plain entry lists so their index logic runs without a widget. The
 * QComboBox wrappers copy the entries out with entriesOf and apply the index the pure helper
 * returns.
 */
#include "ui/main/SelectorRules.h"

#include <QComboBox>

#include "codedb/ModelCollation.h"

namespace ui {

int indexForShow(const QStringList& entries, const QString& text, int current) {
    if (text.isEmpty()) return current;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].startsWith(text, Qt::CaseInsensitive)) return i;
    return current;
}

// Scans linearly to the first entry that the text sorts strictly before. With entries A, B, C and
// text B, the scan passes the equal B and returns 2.
int sortedInsertIndex(const QStringList& entries, const QString& text) {
    const codedb::ModelCollation& collation = codedb::ModelCollation::shared();
    int at = 0;
    while (at < entries.size() && !collation.lessThan(text, entries[at])) ++at;
    return at;
}

QStringList entriesOf(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

QString fetchSelector(const QComboBox* combo) {
    return combo->currentIndex() >= 0 ? combo->itemText(combo->currentIndex()) : QString();
}

void showSelector(QComboBox* combo, const QString& text) {
    combo->setCurrentIndex(indexForShow(entriesOf(combo), text, combo->currentIndex()));
}

int addSelectorEntry(QComboBox* combo, const QString& text) {
    // The current index is saved before insertItem. For example, with current 2 and an entry
    // inserted at 1, index 3 is chosen again, which is the same entry.
    const int current = combo->currentIndex();
    const int at = combo->property("sorted").toBool() ? sortedInsertIndex(entriesOf(combo), text) : combo->count();
    combo->insertItem(at, text);
    // Adding an entry never chooses one.
    combo->setCurrentIndex(current < 0 ? -1 : (current >= at ? current + 1 : current));
    return at;
}

}  // namespace ui
