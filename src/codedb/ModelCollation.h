#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <memory>

struct UCollator;

namespace codedb {

// Order of model names in the code library: digits, then Latin letters
// (case and full/half width ignored), then other scripts, then Han characters
// by pinyin. Names that compare equal under those rules are ordered by case,
// width and finally code points, so every sort is reproducible.
class ModelCollation
{
public:
    // Cheap: clones a collator that is opened once per process.
    ModelCollation();
    ModelCollation(const ModelCollation& other);
    ModelCollation& operator=(const ModelCollation& other);
    ModelCollation(ModelCollation&&) noexcept;
    ModelCollation& operator=(ModelCollation&&) noexcept;
    ~ModelCollation();

    // Negative, zero or positive; zero only for identical strings.
    int compare(QStringView a, QStringView b) const;
    bool lessThan(QStringView a, QStringView b) const { return compare(a, b) < 0; }
    bool operator()(QStringView a, QStringView b) const { return lessThan(a, b); }

    // Byte keys whose memcmp order (QByteArray's operator<) equals compare();
    // equal keys mean identical strings.
    QByteArray sortKey(QStringView s) const;

    // Process-wide instance; safe to use from several threads at once.
    static const ModelCollation& shared();

private:
    struct Closer { void operator()(UCollator* c) const; };
    std::unique_ptr<UCollator, Closer> m_collator;
};

} // namespace codedb
