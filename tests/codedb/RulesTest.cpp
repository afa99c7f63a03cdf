/*
 * Checks the two text rules of the code library: how ModelCollation orders model names and how
 * LikePattern matches a keyword. The collation tests sort shuffled lists twice, once through
 * lessThan and once by comparing sortKey byte arrays, and require both results to equal an
 * expected list or each other, so compare and keys must stay consistent. Pairwise cases pin single
 * rules, an all-pairs loop checks that the order is total and antisymmetric, and copies must agree
 * with the shared instance. The LikePattern tests use a truth table, one compiled pattern
 * filtering a list, and long inputs that must finish quickly.
 */
#include "codedb/LikePattern.h"
#include "codedb/ModelCollation.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <random>

using codedb::LikePattern;
using codedb::likeContains;
using codedb::ModelCollation;

namespace {

// Reduces any int to -1, 0 or 1, so results of compare and QByteArray::compare, whose magnitudes
// may differ, are compared by direction only; e.g. sign(-7) is 0 - 1 = -1.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

// Sorts a copy with lessThan as the strict weak ordering; std::sort is not stable, so a fixed
// result across inputs needs distinct names never to compare equal.
QStringList sortedByCompare(QStringList names, const ModelCollation& c)
{
    std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return c.lessThan(a, b); });
    return names;
}

// Computes one sortKey per name and sorts by comparing keys bytewise; each pair keeps the name
// with its key so the names can be read back in key order.
QStringList sortedByKey(QStringList names, const ModelCollation& c)
{
    std::vector<std::pair<QByteArray, QString>> keyed;
    for (const QString& n : names)
        keyed.emplace_back(c.sortKey(n), n);
    // Only keys are compared, so two names with equal keys would have no fixed order here.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& [key, name] : keyed)
        out << name;
    return out;
}

// mt19937 with the same seed always gives the same permutation, so a failure reported with its
// seed can be replayed.
QStringList shuffled(QStringList names, unsigned seed)
{
    std::mt19937 rng(seed);
    std::shuffle(names.begin(), names.end(), rng);
    return names;
}

} // namespace

// ---- ModelCollation ------------------------------------------------------

TEST(ModelCollation, ProjectorLibraryOrder)
{
    // The order both sort paths must produce: digits, then Latin ignoring case, then Han by the
    // pinyin given in the trailing comments.
    const QStringList expected = {
        "3M X64",
        "epson eb-s04",   // lower case first only because "eb" < "em"
        "Epson EMP-54",
        "NEC VT695",
        "爱普生 EB-X04",  // ai
        "明基 W6000",     // ming
        "索尼 VPL-CX86",  // suo
        "夏普 PG-M15X",   // xia
    };
    const ModelCollation c;
    // Three starting permutations guard against an order that only survives one particular input.
    for (unsigned seed : {1u, 2u, 3u}) {
        const QStringList input = shuffled(expected, seed);
        EXPECT_EQ(sortedByCompare(input, c), expected) << "seed " << seed;
        EXPECT_EQ(sortedByKey(input, c), expected) << "seed " << seed;
    }
}

TEST(ModelCollation, OrderedPairs)
{
    struct Case { const char16_t* lower; const char16_t* higher; const char* why; };
    // Each pair must hold through lessThan in both directions and through sortKey, so a rule kept
    // by only one path is caught.
    const Case cases[] = {
        {u"安", u"北", "pinyin an < bei (code points say otherwise)"},
        {u"北", u"长", "pinyin bei < chang"},
        {u"长", u"中", "pinyin chang < zhong (中 has the lowest code point)"},
        {u"爱", u"明", "ai < ming"},
        {u"明", u"索", "ming < suo"},
        {u"索", u"夏", "suo < xia"},
        {u"9", u"A", "digits before Latin"},
        {u"99Z", u"a", "digits before Latin, whole string"},
        {u"z", u"阿", "Latin before Han"},
        {u"ZZZ", u"阿", "Latin before Han, upper case"},
        {u"9", u"阿", "digits before Han"},
        {u"apple", u"Banana", "case ignored"},
        {u"APPLE", u"banana", "case ignored"},
        {u"A1", u"a2", "case does not outweigh a later digit"},
        {u"a2", u"A3", "case does not outweigh a later digit"},
        {u"ＥＰＳＯＮ EB", u"epson ec", "full-width letters compare like ASCII"},
        {u"３Ｍ", u"A", "full-width digits are digits"},
        {u"Ａ2", u"a3", "width does not outweigh a later digit"},
        {u"索尼 VPL", u"索尼 VPL-CX86", "prefix first"},
        {u"爱普生 EB-X04", u"爱普生 EB-X05", "same Han prefix, then Latin/digits"},
        {u"VT695", u"VT70", "digits compare as characters, as a database does"},
    };
    const ModelCollation c;
    for (const Case& k : cases) {
        const QString a = QString::fromUtf16(k.lower);
        const QString b = QString::fromUtf16(k.higher);
        EXPECT_TRUE(c.lessThan(a, b)) << k.why << ": " << a.toStdString() << " < " << b.toStdString();
        // Strictness: the reverse must fail too, so the pair is neither equal nor reversed.
        EXPECT_FALSE(c.lessThan(b, a)) << k.why;
        EXPECT_LT(c.sortKey(a), c.sortKey(b)) << k.why;
    }
}

// Names that differ only in case, width, ignorable characters or
// normalisation still get one fixed, total order that keys reproduce.
TEST(ModelCollation, TotalOrderAgreesWithKeys)
{
    // Near-duplicates by case, width, a control character, a trailing space and composed or
    // decomposed accents, plus the empty string, a supplementary code point, U+FFFD and lone
    // surrogates; each must still get a distinct, reproducible place.
    const QStringList names = {
        "epson", "Epson", "EPSON", "ＥＰＳＯＮ", "ｅｐｓｏｎ", "ep\u0001son", "epson ",
        "e\u0301", "\u00e9", "E\u0301", "\u00c9",
        "安", "北", "a", "A", "Ａ", "", " ",
        QString::fromUtf16(u"𠀀"), QString::fromUtf16(u"\uFFFD"), QString(QChar(0xD800)), QString(QChar(0xDC00)),
    };
    const ModelCollation c;
    for (const QString& a : names) {
        for (const QString& b : names) {
            const int cmp = c.compare(a, b);
            // Only identical strings may give 0, so folding case or width must still leave a
            // tie-breaker for distinct strings.
            EXPECT_EQ(cmp == 0, a == b) << "only identical names tie";
            EXPECT_EQ(sign(cmp), -sign(c.compare(b, a))) << "antisymmetric";
            const QByteArray ka = c.sortKey(a), kb = c.sortKey(b);
            // The key comparison must point the same way as compare for every pair, the invalid
            // surrogate strings included.
            EXPECT_EQ(sign(cmp), sign(ka.compare(kb))) << "key order matches compare";
        }
    }
    // Ties under case/width are deterministic regardless of input order.
    const QStringList first = sortedByCompare(shuffled(names, 7), c);
    for (unsigned seed : {8u, 9u, 10u})
        EXPECT_EQ(sortedByCompare(shuffled(names, seed), c), first);
    EXPECT_EQ(sortedByKey(shuffled(names, 11), c), first);
}

TEST(ModelCollation, LargeLibrarySortsAlikeByKeyAndByCompare)
{
    // Random joins of 1 to 4 fragments give 10000 names with many shared prefixes and exact
    // duplicates across Han, Latin, full-width, digits, spaces and hyphens.
    const QStringList parts = {"爱普生", "明基", "索尼", "夏普", "松下", "日立", "Epson", "epson", "NEC", "BenQ",
                               "3M", "ＶＰＬ", "vpl", "EB-", "X", "0", "7", "15", " ", "-"};
    // The fixed seed makes the same names on every run.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, int(parts.size()) - 1), len(1, 4);
    QStringList names;
    for (int i = 0; i < 10000; ++i) {
        QString n;
        for (int k = len(rng); k > 0; --k)
            n += parts[pick(rng)];
        names << n;
    }
    const ModelCollation& c = ModelCollation::shared();
    const QStringList byKey = sortedByKey(names, c);
    // Duplicates are identical strings, so both sorts must return exactly the same list.
    EXPECT_EQ(byKey, sortedByCompare(names, c));
    // Neighbours are also checked directly, since two agreeing sorts could both be wrong; ASSERT
    // stops at the first break instead of reporting thousands.
    for (qsizetype i = 1; i < byKey.size(); ++i)
        ASSERT_LE(c.compare(byKey[i - 1], byKey[i]), 0) << i;
}

TEST(ModelCollation, CopiesAndSharedInstanceAgree)
{
    // Default-constructed, copy-constructed, copy-assigned and move-constructed collations, plus
    // the shared one, must give the same order and identical keys; copy itself is not read after
    // the move.
    const ModelCollation original;
    ModelCollation copy(original);
    ModelCollation assigned;
    assigned = copy;
    const ModelCollation moved(std::move(copy));
    for (const ModelCollation* c : std::initializer_list<const ModelCollation*>{&original, &assigned, &moved, &ModelCollation::shared()}) {
        // A pair where pinyin and code-point order disagree, as in OrderedPairs.
        EXPECT_TRUE(c->lessThan(QStringLiteral("长"), QStringLiteral("中")));
        EXPECT_EQ(c->sortKey(QStringLiteral("明基 W6000")), original.sortKey(QStringLiteral("明基 W6000")));
    }
}

// ---- LikePattern ---------------------------------------------------------

TEST(LikePattern, Table)
{
    struct Case { const char16_t* text; const char16_t* keyword; bool expected; };
    // The keyword is found anywhere in the text: the cases cover ASCII-only case folding, '%' and
    // '_' as wildcards, and other characters staying literal; "A𠀀B" against "a_b" shows a
    // surrogate pair counts as one code point.
    const Case cases[] = {
        // plain substring, ASCII case-insensitive
        {u"Epson EB-X04", u"eb-x", true},
        {u"epson eb-x04", u"EB-X0", true},
        {u"NEC VT695", u"vt69", true},
        {u"NEC VT695", u"vt6 95", false},
        {u"爱普生 EB-X04", u"普生", true},
        {u"爱普生 EB-X04", u"普 生", false},
        {u"", u"", true},
        {u"anything", u"", true},
        {u"", u"a", false},
        // only ASCII letters fold
        {u"ＥＰＳＯＮ", u"epson", false},
        {u"ＥＰＳＯＮ", u"ＥＰＳＯＮ", true},
        {u"É", u"é", false},
        {u"é", u"é", true},
        {u"STRASSE", u"straße", false},
        {u"İ", u"i", false},
        // '%': any run, including none
        {u"abc", u"%", true},
        {u"", u"%", true},
        {u"", u"%%", true},
        {u"NEC VT695", u"nec%695", true},
        {u"NEC VT695", u"vt%95", true},
        {u"NEC VT695", u"nec%%vt", true},
        {u"NEC VT695", u"695%nec", false},
        {u"aXbXc", u"a%c", true},
        {u"abcabd", u"a%d", true},
        {u"mississippi", u"%iss%ppi", true},
        {u"mississippi", u"ss%ss%ss", false},
        {u"mississippi", u"ss%ss%pp", true},
        {u"夏普 PG-M15X", u"夏%m15", true},
        {u"夏普 PG-M15X", u"普%夏", false},
        // '_': exactly one code point
        {u"VT695", u"vt_95", true},
        {u"VT95", u"vt_95", false},
        {u"爱普生", u"爱_生", true},
        {u"爱生", u"爱_生", false},
        {u"爱普生", u"爱__生", false},
        {u"爱普普生", u"爱__生", true},
        {u"索尼 VPL", u"尼_v", true},
        {u"A𠀀B", u"a_b", true},
        {u"A𠀀B", u"a__b", false},
        {u"X𠀀", u"x_", true},
        {u"X𠀀", u"x__", false},
        {u"ab", u"a_b", false},
        {u"a", u"_", true},
        {u"", u"_", false},
        {u"abc", u"___", true},
        {u"abc", u"____", false},
        {u"ab", u"_%_", true},
        {u"a", u"_%_", false},
        // everything else is literal
        {u"PJ's 'X'", u"'x'", true},
        {u"PJ's X", u"'x'", false},
        {u"a\"b", u"\"", true},
        {u"[ab]", u"[ab]", true},
        {u"a", u"[ab]", false},
        {u"C:\\X", u"\\x", true},
        {u"50%", u"\\%", false},
        {u"a.c", u"a.c", true},
        {u"abc", u"a.c", false},
        {u"abc", u"a*c", false},
        {u"a*c", u"a*c", true},
        {u"x^y$", u"^y$", true},
        {u"50% off", u"50%", true},
    };
    // Goes through the one-off likeContains; the next test reuses one LikePattern object.
    for (const Case& k : cases) {
        const QString text = QString::fromUtf16(k.text);
        const QString keyword = QString::fromUtf16(k.keyword);
        EXPECT_EQ(likeContains(text, keyword), k.expected)
            << "text \"" << text.toStdString() << "\" keyword \"" << keyword.toStdString() << "\"";
    }
}

TEST(LikePattern, OneCompiledPatternFiltersALibrary)
{
    const QStringList library = {"爱普生 EB-X04", "Epson EMP-54", "epson eb-s04", "NEC VT695",
                                 "索尼 VPL-CX86", "明基 W6000", "3M X64", "夏普 PG-M15X"};
    struct Case { const char16_t* keyword; QStringList expected; };
    // Expected hits keep library order, since hits are collected by walking the library in order.
    const Case cases[] = {
        {u"eb-_04", {"爱普生 EB-X04", "epson eb-s04"}},
        {u"EPSON", {"Epson EMP-54", "epson eb-s04"}},
        {u"x%4", {"爱普生 EB-X04", "3M X64"}},
        {u"__ ", {"爱普生 EB-X04", "Epson EMP-54", "epson eb-s04", "NEC VT695", "索尼 VPL-CX86", "明基 W6000",
                  "3M X64", "夏普 PG-M15X"}},
        {u"_尼", {"索尼 VPL-CX86"}},
        {u"%", library},
        {u"6000%", {"明基 W6000"}},
        {u"6000_", {}},
    };
    for (const Case& k : cases) {
        // One pattern per keyword, reused for every name; keyword() must return the text it was
        // built from unchanged.
        const LikePattern pattern(QString::fromUtf16(k.keyword));
        EXPECT_EQ(pattern.keyword(), QString::fromUtf16(k.keyword));
        QStringList hits;
        for (const QString& name : library)
            if (pattern.matches(name))
                hits << name;
        EXPECT_EQ(hits, k.expected) << QString::fromUtf16(k.keyword).toStdString();
    }
}

// Backtracking over every '%' would never finish on these: a regression
// shows as this test running into its time-out, however fast the machine.
TEST(LikePattern, PathologicalPatternsFinish)
{
    // 100000 copies of 'a', the text for every case.
    const QString as(100000, QChar(u'a'));
    struct Case { QString text; QString keyword; bool expected; };
    // Each keyword either cannot match, because no 'b' is present, or matches only at the very
    // end, so retrying every split between the '%' signs would explore a vast number of
    // combinations.
    const Case cases[] = {
        {as, "%a%a%a%a%a%a%a%a%a%a%b", false},
        {as + "b", "%a%a%a%a%a%a%a%a%a%a%b", true},
        {as, "a_a_a_a%a_a_a_a%a_a_a_a%b", false},
        {as, QString(30, QChar(u'a')) + "b", false},
        {as + "b", "%" + QString(30, QChar(u'a')) + "%b%", true},
    };
    // Only the results are checked here; a slow matcher shows up as the time-out named above.
    for (const Case& k : cases)
        EXPECT_EQ(likeContains(k.text, k.keyword), k.expected) << k.keyword.toStdString();
}
