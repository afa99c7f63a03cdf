/*
 * Holds the records behind the code list as a flat table: rows are m_records, columns the names
 * codeColumnNames gives, and fieldOf maps a column to one field. Single-row inserts and removes go
 * through the begin and end calls so attached views update by one row instead of resetting;
 * setRecords resets the whole model. applyMoves changes identities only and signals nothing, as no
 * shown text depends on them.
 */
#include "ui/main/CodeListModel.h"

#include <algorithm>

namespace ui {

namespace {

const QString& fieldOf(const codedb::ProjectorRecord& record, int column) {
    switch (column) {
    case 0: return record.model;
    case 1: return record.baud;
    case 2: return record.parity;
    case 3: return record.vga;
    case 4: return record.video;
    case 5: return record.powerOn;
    // Column 6 and any other column fall here, to the power-off command.
    default: return record.powerOff;
    }
}

}  // namespace

CodeListModel::CodeListModel(QObject* parent) : QAbstractTableModel(parent), m_headers(codedb::codeColumnNames()) {}

int CodeListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a child of a row, and a flat table has none.
    return parent.isValid() ? 0 : int(m_records.size());
}

int CodeListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant CodeListModel::data(const QModelIndex& index, int role) const {
    // Only display text is served; a row past the end gives an empty value instead of reading past
    // m_records.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount())
        return {};
    return fieldOf(m_records[size_t(index.row())], index.column());
}

QVariant CodeListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_headers.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_headers[section];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

void CodeListModel::setRecords(std::vector<codedb::ProjectorRecord> records) {
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

void CodeListModel::insertRecord(int row, const codedb::ProjectorRecord& record) {
    // Out-of-range rows are clamped: with 3 rows, row 10 appends at 3 and row -1 inserts at 0.
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    m_records.insert(m_records.begin() + row, record);
    endInsertRows();
}

void CodeListModel::removeRecord(int row) {
    if (row < 0 || row >= rowCount())
        return;
    beginRemoveRows({}, row, row);
    m_records.erase(m_records.begin() + row);
    endRemoveRows();
}

void CodeListModel::applyMoves(const std::vector<codedb::RecordMove>& moves) {
    for (const codedb::RecordMove& move : moves)
        for (codedb::ProjectorRecord& record : m_records)
            if (record.id == move.from) {
                record.id = move.to;
                break;
            }
}

int CodeListModel::rowOf(const codedb::RecordId& id) const {
    for (size_t row = 0; row < m_records.size(); ++row)
        if (m_records[row].id == id)
            return int(row);
    return -1;
}

int CodeListModel::rowOfSameRecord(const codedb::RecordId& id) const {
    for (size_t row = 0; row < m_records.size(); ++row)
        if (m_records[row].id.sameRecord(id))
            return int(row);
    return -1;
}

QString CodeListModel::cellText(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return {};
    return fieldOf(m_records[size_t(row)], column);
}

const std::vector<int>& CodeListModel::columnWidths() {
    // Model, baud and parity are short; the commands get room for a few bytes.
    static const std::vector<int> widths{100, 60, 60, 120, 120, 120, 120};
    return widths;
}

}  // namespace ui
