#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace codedb {

// Keyword search over model names: a name matches when it contains the
// keyword anywhere. In the keyword '%' stands for any run of characters
// (possibly empty) and '_' for exactly one code point; every other character
// is literal. ASCII letters match regardless of case, everything else exactly.
// An empty keyword matches every name.
class LikePattern
{
public:
    explicit LikePattern(QStringView keyword = {});

    bool matches(QStringView text) const;
    const QString& keyword() const { return m_keyword; }

private:
    QString m_keyword;
    std::vector<char32_t> m_tokens; // ASCII-folded; runs of '%' collapsed
};

// One-off form of LikePattern(keyword).matches(text).
bool likeContains(QStringView text, QStringView keyword);

} // namespace codedb
