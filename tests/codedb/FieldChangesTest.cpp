// What a field copy changed against its base, matched by exact model name.
#include <gtest/gtest.h>

#include "codedb/FieldChanges.h"

using codedb::FieldChange;
using codedb::ProjectorRecord;

namespace {

// A record with row set stands for one read from the server (version 1); with the default row 0 it
// has no server identity, as a field copy's records do.
ProjectorRecord rec(const QString& model, const QString& powerOff = QStringLiteral("00"), int64_t row = 0) {
    ProjectorRecord r{{}, model, "9600", QStringLiteral("无"), "0A", "0B", "0C", powerOff};
    r.id.row = row;
    r.id.version = row ? 1 : 0;
    return r;
}

// "-model", "~model", "+model" in the order given; "?model" for ambiguous ones.
std::vector<std::string> summary(const codedb::FieldChanges& c) {
    std::vector<std::string> out;
    for (const FieldChange& f : c.changes) {
        // Removed gives '-', Changed '~', and any other kind, an addition, gives '+'.
        const char mark = f.kind == FieldChange::Kind::Removed ? '-' : f.kind == FieldChange::Kind::Changed ? '~' : '+';
        out.push_back(mark + f.model().toStdString());
    }
    // Ambiguous models follow all changes, so the expected lists put the '?' entries last.
    for (const auto& a : c.ambiguous) out.push_back("?" + a.model.toStdString());
    return out;
}

}  // namespace

TEST(FieldChanges, MatchesByExactModelAndOrdersRemovalsChangesAdditions) {
    // Rows 1 to 8 give each base record a distinct identity that a Changed entry must carry back.
    const std::vector<ProjectorRecord> base = {rec("Same", "00", 1), rec("Changed", "00", 2), rec("old name", "00", 3),
                                               rec("gone", "00", 4), rec("case", "00", 5), rec("Twice", "00", 6),
                                               rec(QStringLiteral("爱普生"), "00", 7), rec("beta", "00", 8)};
    const struct {
        const char* what;
        std::vector<ProjectorRecord> local;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing changed", base, {}},
        {"every kind, each in the library's model order",
         {rec("Same"), rec("Changed", "FF"), rec("new name"), rec("CASE"), rec("Twice"), rec(QStringLiteral("爱普生"), "EE"),
          rec("beta", "11"), rec("Alpha")},
         {"-case", "-gone", "-old name", "~beta", "~Changed", "~爱普生", "+Alpha", "+CASE", "+new name"}},
        {"a model held twice by the copy is left to the user",
         {rec("Same"), rec("Changed"), rec("old name"), rec("gone"), rec("case"), rec("Twice", "01"), rec("Twice", "02"),
          rec(QStringLiteral("爱普生")), rec("beta"), rec("New"), rec("New")},
         {"?New", "?Twice"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary(codedb::fieldChanges(base, c.local)), c.expected);
    }
    // A change carries the base's server identity and the copy's content.
    const auto changes = codedb::fieldChanges(base, {rec("Changed", "FF")}).changes;
    const auto changed = std::find_if(changes.begin(), changes.end(), [](const FieldChange& f) { return f.kind == FieldChange::Kind::Changed; });
    ASSERT_NE(changed, changes.end());
    // Row 2 is the identity of the base record named "Changed".
    EXPECT_EQ(changed->base.id.row, 2);
    EXPECT_EQ(changed->local.powerOff, "FF");

    // The server held a model twice when the copy was pulled.
    EXPECT_EQ(summary(codedb::fieldChanges({rec("Dup", "00", 1), rec("Dup", "01", 2)}, {rec("Dup")})),
              std::vector<std::string>{"?Dup"});
}
