#include "CodeColumns.h"

#include "CodeLibrary.h"
#include "jet/TableDef.h"

namespace codedb {

std::vector<size_t> codeColumnPositions(const jet::TableDef& def, const QString& path) {
    std::vector<size_t> at;
    for (const QString& wanted : codeColumnNames()) {
        size_t found = def.columns.size();
        for (size_t i = 0; i < def.columns.size() && found == def.columns.size(); ++i)
            if (QString::fromStdString(def.columns[i].name) == wanted) found = i;
        for (size_t i = 0; i < def.columns.size() && found == def.columns.size(); ++i)
            if (QString::fromStdString(def.columns[i].name).compare(wanted, Qt::CaseInsensitive) == 0) found = i;
        if (found == def.columns.size())
            throw CodeLibraryError(QStringLiteral("代码库 %1 的表 DATA 缺少列“%2”").arg(path, wanted));
        at.push_back(found);
    }
    return at;
}

}  // namespace codedb
