#pragma once
// How a drop-down selector takes part in the field exchange.
#include <QString>
#include <QStringList>

class QComboBox;

namespace ui {

// Show: the first entry that begins with `text`, ignoring letter case. An
// empty text, or one no entry begins with, keeps `current`.
int indexForShow(const QStringList& entries, const QString& text, int current);

// Where a sorted selector puts a new entry: after the entries that sort
// before or equal to it (model-name order: pinyin for Chinese, case ignored).
int sortedInsertIndex(const QStringList& entries, const QString& text);

QStringList entriesOf(const QComboBox* combo);
// Fetch: the chosen entry's text, or the empty text when none is chosen.
QString fetchSelector(const QComboBox* combo);
void showSelector(QComboBox* combo, const QString& text);
// Adds an entry at the end, or in order when the selector is sorted.
int addSelectorEntry(QComboBox* combo, const QString& text);

}  // namespace ui
