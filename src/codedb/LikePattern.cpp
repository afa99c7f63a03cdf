#include "codedb/LikePattern.h"

#include <QVarLengthArray>

namespace codedb {

namespace {

constexpr char32_t AnyRun = U'%';
constexpr char32_t AnyOne = U'_';

char32_t foldAscii(char32_t c)
{
    return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c;
}

// Unpaired surrogates stay as their own value: they only ever match themselves or '_'.
template <typename Out>
void decodeFolded(QStringView s, Out& out)
{
    for (qsizetype i = 0; i < s.size();) {
        const char16_t u = s[i++].unicode();
        char32_t cp = u;
        if (QChar::isHighSurrogate(u) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
            cp = QChar::surrogateToUcs4(u, s[i++].unicode());
        out.push_back(foldAscii(cp));
    }
}

} // namespace

LikePattern::LikePattern(QStringView keyword)
    : m_keyword(keyword.toString())
{
    std::vector<char32_t> raw;
    decodeFolded(keyword, raw);
    // "Contains" is the pattern wrapped in '%'; adjacent '%' are one.
    m_tokens.push_back(AnyRun);
    for (char32_t c : raw) {
        if (!(c == AnyRun && m_tokens.back() == AnyRun))
            m_tokens.push_back(c);
    }
    if (m_tokens.back() != AnyRun)
        m_tokens.push_back(AnyRun);
}

bool LikePattern::matches(QStringView text) const
{
    QVarLengthArray<char32_t, 256> t;
    decodeFolded(text, t);

    // Greedy wildcard matching: on a mismatch, let the most recent '%' absorb
    // one more character and retry. At most O(text * pattern) steps, never
    // exponential, because older '%' never need revisiting.
    const qsizetype n = t.size();
    const qsizetype m = qsizetype(m_tokens.size());
    qsizetype ti = 0, pi = 0;
    qsizetype starPi = -1, starTi = 0;
    while (ti < n) {
        if (pi < m && m_tokens[pi] == AnyRun) {
            starPi = pi++;
            starTi = ti;
        } else if (pi < m && (m_tokens[pi] == AnyOne || m_tokens[pi] == t[ti])) {
            ++pi;
            ++ti;
        } else if (starPi >= 0) {
            pi = starPi + 1;
            ti = ++starTi;
        } else {
            return false;
        }
    }
    while (pi < m && m_tokens[pi] == AnyRun)
        ++pi;
    return pi == m;
}

bool likeContains(QStringView text, QStringView keyword)
{
    return LikePattern(keyword).matches(text);
}

} // namespace codedb
