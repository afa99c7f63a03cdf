#pragma once
// A set of model names for the duplicate rules of an import and an add.
// Qt's own string hash is seeded and slow; a library of 100,000 records
// asks it 200,000 times.
#include <QString>
#include <QStringView>
#include <string_view>
#include <unordered_set>

namespace codedb {

class ModelSet {
public:
    void reserve(size_t count) { views_.reserve(count); }
    // The text must outlive the set and stay unchanged.
    bool insert(const QString& model) { return views_.insert(view(model)).second; }
    bool contains(const QString& model) const { return views_.count(view(model)) != 0; }

private:
    static std::u16string_view view(const QString& s) { return {reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())}; }
    std::unordered_set<std::u16string_view> views_;
};

}  // namespace codedb
