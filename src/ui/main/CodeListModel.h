#pragma once
// The loaded records as the code list shows them: one row per record, the
// seven fields as columns, each row holding its record (and so its identity).
// Editing inserts and removes single rows; nothing reloads the whole list.
#include <QAbstractTableModel>
#include <vector>

#include "codedb/ProjectorRecord.h"

namespace ui {

class CodeListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CodeListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRecords(std::vector<codedb::ProjectorRecord> records);
    void insertRecord(int row, const codedb::ProjectorRecord& record);
    void removeRecord(int row);
    // Rows whose records another change moved in the file take their new
    // identities; nothing shown changes.
    void applyMoves(const std::vector<codedb::RecordMove>& moves);

    const codedb::ProjectorRecord& recordAt(int row) const { return m_records[size_t(row)]; }
    // The row holding the record with this identity, or -1.
    int rowOf(const codedb::RecordId& id) const;
    // The row of the record `id` names, whatever its version; -1 when not listed.
    int rowOfSameRecord(const codedb::RecordId& id) const;
    QString cellText(int row, int column) const;

    // The columns' widths in pixels, as the list opens.
    static const std::vector<int>& columnWidths();

private:
    std::vector<codedb::ProjectorRecord> m_records;
    QStringList m_headers;
};

}  // namespace ui
