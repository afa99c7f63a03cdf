/*
 * Turns a field copy's changes into server calls one record at a time and gathers what happened in
 * a PushOutcome. run lists ambiguous models as refused first, then hands each change to
 * Push::apply, which checks the record and dispatches to remove, change or add. Each of these
 * catches the server's stale-record or duplicate-model refusal and decides whether the server
 * already holds what the copy wanted (pushed, with a note) or a conflict. Whatever went is noted
 * in the FieldCopy's base through done and written in batches, with a last save after the loop;
 * pushAllNew runs against an empty base with no copy, so nothing is remembered.
 */
#include "FieldPush.h"

#include <QHash>
#include <algorithm>

#include "CodeLibrary.h"
#include "FieldCopy.h"
#include "RecordValidation.h"
#include "ServerRowState.h"

namespace codedb {
namespace {

using Kind = FieldChange::Kind;

// The text names who changed the row, and when, as the server's row state reports it.
QString changedSincePull(const ServerRowState& now) {
    return QStringLiteral("取出后已被 %1 修改").arg(now.changeText());
}

// A local count above one means the file itself holds the model twice; otherwise the base held it
// more than once, e.g. localCount 1 and baseCount 3 gives the second text.
QString ambiguityText(const AmbiguousModel& a) {
    if (a.localCount > 1)
        return QStringLiteral("文件中有 %1 条该型号的记录，无法确定上传哪一条：请只留一条").arg(a.localCount);
    return QStringLiteral("取出时服务器上有 %1 条该型号的记录，无法按型号对应：请重新取出").arg(a.baseCount);
}

class Push {
public:
    Push(CodeLibrary& server, FieldCopy* copy) : server_(server), copy_(copy) {}

    // Added and changed records are checked before anything is sent, so one the library would not
    // take is refused without a server call; a removal has no local record to check.
    void apply(const FieldChange& c) {
        if (c.kind != Kind::Removed)
            if (auto problem = validateRecord(c.local)) return refuse(c, *problem);
        switch (c.kind) {
        case Kind::Removed: return remove(c);
        case Kind::Changed: return change(c);
        case Kind::Added: return add(c);
        }
    }

    void conflict(const FieldChange& c, const QString& reason) { out.conflicts.push_back({c.kind, c.model(), reason}); }
    void refuse(const FieldChange& c, const QString& reason) { out.refused.push_back({c.kind, c.model(), reason}); }

    // Writes what the copy's base has noted; a failure ends the push.
    void save() {
        if (!copy_) return;
        try {
            copy_->save();
        } catch (const CodeLibraryError& e) {
            const QString text =
                QStringLiteral("已上传的修改没能记进文件：%1。下次上传时会认出服务器上已有的内容，不会重复")
                    .arg(e.message());
            // Appended on a new line, so a failure that already stopped the loop keeps its text
            // and this one follows it.
            out.stoppedBy = out.stoppedBy ? *out.stoppedBy + QLatin1Char('\n') + text : text;
        }
    }

    PushOutcome out;

private:
    // The row the base names holds other texts at the same version: not the
    // record that was pulled (the library was made anew, its rows numbered
    // afresh). Changing it would hit another record.
    bool notThePulledRow(const FieldChange& c) {
        const auto now = serverRowState(server_, c.base.id.row);
        // A missing row or another version is left to the server call's own stale check; only the
        // same version holding different texts shows a renumbered library.
        if (!now || now->record.id.version != c.base.id.version || now->record.sameContent(c.base)) return false;
        conflict(c, QStringLiteral("服务器上这一行已不是取出时的记录（团队代码库可能已重新建立）：请重新取出"));
        return true;
    }

    void remove(const FieldChange& c) {
        if (notThePulledRow(c)) return;
        try {
            server_.remove(c.base);
        } catch (const StaleRecordError&) {
            // The row still exists, so it was changed since the pull; no row means the removal the
            // copy wanted has already happened.
            if (const auto now = serverRowState(server_, c.base.id.row)) return conflict(c, changedSincePull(*now));
            // Someone else removed it: what the copy wanted holds already.
            return done(c, QStringLiteral("服务器上已被删除"), [&] { copy_->forget(c.base.id.row); });
        }
        done(c, std::nullopt, [&] { copy_->forget(c.base.id.row); });
    }

    void change(const FieldChange& c) {
        if (notThePulledRow(c)) return;
        ProjectorRecord stored;
        try {
            stored = server_.update(c.base, c.local);
        } catch (const StaleRecordError&) {
            const auto now = serverRowState(server_, c.base.id.row);
            // After a stale refusal: gone means a conflict, while a row already holding the local
            // texts is taken as done and its current server record becomes the base.
            if (!now) return conflict(c, QStringLiteral("取出后已在服务器上被删除"));
            if (!now->record.sameContent(c.local)) return conflict(c, changedSincePull(*now));
            return done(c, QStringLiteral("服务器上已是相同的内容"),
                        [&] { copy_->replace(c.base.id.row, now->record); });
        }
        done(c, std::nullopt, [&] { copy_->replace(c.base.id.row, stored); });
    }

    void add(const FieldChange& c) {
        ProjectorRecord stored;
        try {
            stored = server_.add(c.local);
        } catch (const DuplicateModelError&) {
            const std::vector<ProjectorRecord> there = server_.findByModel(c.local.model);
            // Taken as already done only for exactly one server record with the same texts whose
            // row the base does not hold; a row in the base belongs to a pulled record, not to
            // this addition.
            const bool same = there.size() == 1 && there.front().sameContent(c.local) && !inBase(there.front().id.row);
            if (!same) {
                // The holder's row state is only looked up when the model search found a record;
                // otherwise the plain text is used.
                const auto holder = there.empty() ? std::nullopt : serverRowState(server_, there.front().id.row);
                return conflict(c, holder
                                       ? QStringLiteral("服务器上已有该型号（%1 添加或修改）").arg(holder->changeText())
                                       : QStringLiteral("服务器上已有该型号"));
            }
            return done(c, QStringLiteral("服务器上已有相同的记录"), [&] {
                if (copy_) copy_->remember(there.front());
            });
        }
        done(c, std::nullopt, [&] {
            if (copy_) copy_->remember(stored);
        });
    }

    // Without a copy there is no base, so no row counts as pulled.
    bool inBase(int64_t row) const {
        if (!copy_) return false;
        const auto& base = copy_->base();
        return std::any_of(base.begin(), base.end(), [&](const ProjectorRecord& r) { return r.id.row == row; });
    }

    // The server holds the change: the base must learn it, or the next push
    // would send it again. Noted now, written in batches: should the write
    // never happen, the next push finds the server holding what the file
    // wants and takes it into the base then.
    template <typename F>
    void done(const FieldChange& c, std::optional<QString> note, F&& rememberIt) {
        out.pushed.push_back({c.kind, c.model(), std::move(note)});
        rememberIt();
        // Every 200 noted changes are written, so a long push that stops early loses at most that
        // many notes.
        if (copy_ && copy_->unsaved() >= kSaveEvery) save();
    }

    static constexpr size_t kSaveEvery = 200;

    CodeLibrary& server_;
    FieldCopy* copy_;
};

PushOutcome run(Push& push, const FieldChanges& changes) {
    for (const AmbiguousModel& a : changes.ambiguous)
        push.out.refused.push_back({std::nullopt, a.model, ambiguityText(a)});
    for (const FieldChange& c : changes.changes) {
        try {
            push.apply(c);
        } catch (const CodeLibraryError& e) {
            push.out.stoppedBy = e.message();
        }
        // A stopping failure ends the loop, but save below still runs so what already reached the
        // server is remembered.
        if (push.out.stoppedBy) break;
    }
    push.save();
    return std::move(push.out);
}

}  // namespace

PushOutcome pushFieldCopy(CodeLibrary& server, FieldCopy& copy, const std::vector<ProjectorRecord>& localRecords) {
    Push push(server, &copy);
    return run(push, fieldChanges(copy.base(), localRecords));
}

PushOutcome pushAllNew(CodeLibrary& server, const std::vector<ProjectorRecord>& localRecords) {
    Push push(server, nullptr);
    return run(push, fieldChanges({}, localRecords));
}

QString changeKindText(FieldChange::Kind kind) {
    switch (kind) {
    case Kind::Removed: return QStringLiteral("删除");
    case Kind::Changed: return QStringLiteral("修改");
    case Kind::Added: return QStringLiteral("新增");
    }
    // Reached only for a value outside the enum's three kinds.
    return {};
}

}  // namespace codedb
