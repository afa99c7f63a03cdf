#include "codedb/ModelCollation.h"

#include <unicode/ucol.h>

#include <stdexcept>
#include <string>

namespace codedb {

namespace {

const UChar* icuChars(QStringView s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

// Opening a tailored collator parses rules; do it once and clone afterwards.
const UCollator* prototype()
{
    static const UCollator* const proto = [] {
        UErrorCode err = U_ZERO_ERROR;
        UCollator* c = ucol_open("zh@collation=pinyin", &err);
        if (U_FAILURE(err))
            throw std::runtime_error(std::string("ICU pinyin collation unavailable: ") + u_errorName(err));
        // The Chinese tailoring moves Han in front of Latin; root script order
        // puts it last, keeping digits < Latin < Han.
        const int32_t rootOrder[] = {UCOL_REORDER_CODE_NONE};
        ucol_setReorderCodes(c, rootOrder, 1, &err);
        // Tertiary: case and width only decide between otherwise equal names.
        ucol_setStrength(c, UCOL_TERTIARY);
        ucol_setAttribute(c, UCOL_CASE_LEVEL, UCOL_OFF, &err);
        ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &err);
        if (U_FAILURE(err))
            throw std::runtime_error(std::string("ICU collator setup failed: ") + u_errorName(err));
        return c;
    }();
    return proto;
}

UCollator* cloneOf(const UCollator* c)
{
    UErrorCode err = U_ZERO_ERROR;
    UCollator* copy = ucol_clone(c, &err);
    if (U_FAILURE(err))
        throw std::runtime_error(std::string("ICU collator clone failed: ") + u_errorName(err));
    return copy;
}

// Code point at i; an unpaired surrogate stands for itself so distinct
// strings never decode alike.
char32_t codePointAt(QStringView s, qsizetype& i)
{
    const char16_t u = s[i++].unicode();
    if (QChar::isHighSurrogate(u) && i < s.size() && QChar::isLowSurrogate(s[i].unicode()))
        return QChar::surrogateToUcs4(u, s[i++].unicode());
    return u;
}

// Lexicographic code point order, the last resort for names ICU sees as equal
// (e.g. ignorable control characters or canonically equivalent forms).
int compareCodePoints(QStringView a, QStringView b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = codePointAt(a, i);
        const char32_t y = codePointAt(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

} // namespace

void ModelCollation::Closer::operator()(UCollator* c) const
{
    ucol_close(c);
}

ModelCollation::ModelCollation()
    : m_collator(cloneOf(prototype()))
{
}

ModelCollation::ModelCollation(const ModelCollation& other)
    : m_collator(cloneOf(other.m_collator.get()))
{
}

ModelCollation& ModelCollation::operator=(const ModelCollation& other)
{
    if (this != &other)
        m_collator.reset(cloneOf(other.m_collator.get()));
    return *this;
}

ModelCollation::ModelCollation(ModelCollation&&) noexcept = default;
ModelCollation& ModelCollation::operator=(ModelCollation&&) noexcept = default;
ModelCollation::~ModelCollation() = default;

const ModelCollation& ModelCollation::shared()
{
    static const ModelCollation instance;
    return instance;
}

int ModelCollation::compare(QStringView a, QStringView b) const
{
    const UCollationResult r = ucol_strcoll(m_collator.get(), icuChars(a), int32_t(a.size()),
                                            icuChars(b), int32_t(b.size()));
    if (r != UCOL_EQUAL)
        return r == UCOL_LESS ? -1 : 1;
    return compareCodePoints(a, b);
}

QByteArray ModelCollation::sortKey(QStringView s) const
{
    const UCollator* c = m_collator.get();
    QByteArray key(qsizetype(s.size()) * 4 + 16, Qt::Uninitialized);
    int32_t len = ucol_getSortKey(c, icuChars(s), int32_t(s.size()),
                                  reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (len > key.size()) {
        key.resize(len);
        len = ucol_getSortKey(c, icuChars(s), int32_t(s.size()),
                              reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    }
    // ICU keys end in their only zero byte, so a suffix only matters when the
    // ICU parts are equal. Three big-endian bytes per code point keep memcmp
    // equal to code point order.
    key.resize(len + s.size() * 3);
    char* out = key.data() + len;
    for (qsizetype i = 0; i < s.size();) {
        const char32_t cp = codePointAt(s, i);
        *out++ = char(cp >> 16);
        *out++ = char((cp >> 8) & 0xFF);
        *out++ = char(cp & 0xFF);
    }
    key.resize(out - key.data());
    return key;
}

} // namespace codedb
