/*
 * Compares a field copy's records with the base it was pulled from, matched by model name. Both
 * sides are grouped by model. A model held at most once on each side gives a Removed, Changed or
 * Added entry; a model held more than once on either side is set aside as ambiguous.
 */
#include "FieldChanges.h"

#include <QHash>
#include <algorithm>

#include "ModelCollation.h"

namespace codedb {

FieldChanges fieldChanges(const std::vector<ProjectorRecord>& base, const std::vector<ProjectorRecord>& local) {
    // Pointers into base and local; each FieldChange copies the records it keeps.
    QHash<QString, std::vector<const ProjectorRecord*>> baseByModel, localByModel;
    for (const ProjectorRecord& r : base) baseByModel[r.model].push_back(&r);
    for (const ProjectorRecord& r : local) localByModel[r.model].push_back(&r);

    FieldChanges out;
    std::vector<FieldChange> removed, changed, added;
    auto ambiguous = [&](const QString& model) {
        const size_t localCount = localByModel.value(model).size(), baseCount = baseByModel.value(model).size();
        // Example: base holds A twice and local once, giving {A, 1, 2}. Models in base are judged
        // in the first loop and local-only ones in the second, so each model is reported once.
        if (localCount <= 1 && baseCount <= 1) return false;
        out.ambiguous.push_back({model, localCount, baseCount});
        return true;
    };
    for (auto it = baseByModel.cbegin(); it != baseByModel.cend(); ++it) {
        if (ambiguous(it.key())) continue;
        const ProjectorRecord& was = *it.value().front();
        const auto now = localByModel.constFind(it.key());
        if (now == localByModel.cend())
            removed.push_back({FieldChange::Kind::Removed, was, {}});
        else if (!now.value().front()->sameContent(was))
            changed.push_back({FieldChange::Kind::Changed, was, *now.value().front()});
    }
    for (auto it = localByModel.cbegin(); it != localByModel.cend(); ++it)
        if (!baseByModel.contains(it.key()) && !ambiguous(it.key()))
            added.push_back({FieldChange::Kind::Added, {}, *it.value().front()});

    // Model order, so the report reads like the library's list.
    const ModelCollation& collation = ModelCollation::shared();
    for (std::vector<FieldChange>* group : {&removed, &changed, &added}) {
        std::vector<std::pair<QByteArray, size_t>> keys;
        // Each group is sorted by collation key, ties by original index. Ambiguous models are
        // sorted by plain string comparison instead.
        for (size_t i = 0; i < group->size(); ++i) keys.emplace_back(collation.sortKey((*group)[i].model()), i);
        std::sort(keys.begin(), keys.end());
        for (const auto& k : keys) out.changes.push_back(std::move((*group)[k.second]));
    }
    std::sort(out.ambiguous.begin(), out.ambiguous.end(),
              [](const AmbiguousModel& a, const AmbiguousModel& b) { return a.model < b.model; });
    return out;
}

}  // namespace codedb
