/*
 * Locates the library's named columns in a Jet table definition, and builds the table and rows for
 * a new library. columnPositions, and codeColumnPositions on its behalf, serve reading an existing
 * file. newCodeTable takes its columns from kRecordFields, and newCodeRow takes a record's
 * fields() in their order.
 */
#include "CodeColumns.h"

#include "LibraryErrors.h"
#include "ProjectorRecord.h"
#include "jet/TableDef.h"

namespace codedb {

std::vector<size_t> columnPositions(const jet::TableDef& def, const QStringList& names, const QString& where,
                                    const QString& table) {
    std::vector<size_t> at;
    for (const QString& wanted : names) {
        // The column count is the not-found marker; each loop stops as soon as found changes.
        size_t found = def.columns.size();
        for (size_t i = 0; i < def.columns.size() && found == def.columns.size(); ++i)
            if (QString::fromStdString(def.columns[i].name) == wanted) found = i;
        // The case-blind pass runs only when the exact pass found nothing, so an exact spelling
        // wins over an earlier case variant. With columns "Model" and "model", asking for "model"
        // gives index 1.
        for (size_t i = 0; i < def.columns.size() && found == def.columns.size(); ++i)
            if (QString::fromStdString(def.columns[i].name).compare(wanted, Qt::CaseInsensitive) == 0) found = i;
        if (found == def.columns.size())
            throw CodeLibraryError(QStringLiteral("%1 的表 %2 缺少列“%3”").arg(where, table, wanted));
        at.push_back(found);
    }
    return at;
}

std::vector<size_t> codeColumnPositions(const jet::TableDef& def, const QString& path) {
    return columnPositions(def, codeColumnNames(), QStringLiteral("代码库 %1").arg(path), QLatin1String(kCodeTableName));
}

jet::NewTable newCodeTable(const char* tableName) {
    jet::NewTable t;
    t.name = tableName;
    for (const RecordField& f : kRecordFields)
        t.columns.push_back({QString::fromUtf16(f.column).toStdString(), f.newLibraryLength == 0,
                             uint16_t(f.newLibraryLength)});
    return t;
}

jet::NewRow newCodeRow(const ProjectorRecord& record) {
    jet::NewRow row;
    for (const QString& f : record.fields()) row.push_back(f.toStdString());
    return row;
}

}  // namespace codedb
