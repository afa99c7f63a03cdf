// The window on a library shaped by Access (an "ID" AutoNumber primary key
// and an index on the model, made by the index oracle): Save and Delete
// write through, the new record gets the next ID, and the oracle's index
// check passes after each change.
#include <gtest/gtest.h>

#include "EditingTestSupport.h"
#include "codedb/jet/Database.h"
#include "support/IndexOracle.h"
#include "ui/library/EditingMessages.h"

using namespace guitest;
using namespace editingtest;

namespace {

// DATA's rows as the oracle reads them, ID first.
std::vector<std::string> oracleRows(const QString& path) { return testsupport::indexOracleDump(path.toStdString()); }

TEST(IndexedLibraryWindow, SaveAndDeleteKeepTheIndexesOfAnAccessShapedLibrary) {
    ensureApplication();
    if (!testsupport::requireIndexOracle()) return;
    QTemporaryDir dir;
    const QString path = dir.filePath("data.mdb");
    const std::vector<ProjectorRecord> start = {record("Alpha"), record(QStringLiteral("爱普生 EB-X05")),
                                                record("Gamma")};
    std::vector<std::vector<std::string>> rows;
    for (const ProjectorRecord& r : start) {
        std::vector<std::string> fields;
        for (const QString& f : r.fields()) fields.push_back(f.toStdString());
        rows.push_back(fields);
    }
    testsupport::indexOracleMake(path.toStdString(), "pk+modelidx", rows, 0, "V2003");

    MessageRecorder messages;
    ui::MainDialog dlg(path);
    ASSERT_TRUE(waitForCodeList(dlg));
    dlg.show();
    ASSERT_EQ(dlg.codeModel()->rowCount(), 3);
    waitForPortSearch(dlg);
    messages.shown.clear();

    press(dlg, names::addButton);
    const QStringList added = fieldsOf(QStringLiteral("明基 MX-520"));
    type(dlg, added);
    press(dlg, names::saveButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgSaved});
    expectStored(path, {start[0].fields(), start[1].fields(), start[2].fields(), added});
    testsupport::CommandResult check = testsupport::indexOracleCheck(path.toStdString());
    EXPECT_EQ(check.exitCode, 0) << check.out;
    const std::vector<std::string> afterSave = oracleRows(path);
    EXPECT_NE(std::find_if(afterSave.begin(), afterSave.end(),
                           [](const std::string& l) { return l.rfind("4\t明基 MX-520\t", 0) == 0; }),
              afterSave.end())
        << "the new record should have ID 4";

    messages.shown.clear();
    clickRow(dlg, rowOf(dlg, "Alpha"));
    press(dlg, names::deleteButton);
    EXPECT_EQ(messages.texts(), QStringList{ui::kMsgDeleted});
    expectStored(path, {start[1].fields(), start[2].fields(), added});
    check = testsupport::indexOracleCheck(path.toStdString());
    EXPECT_EQ(check.exitCode, 0) << check.out;
}

}  // namespace
