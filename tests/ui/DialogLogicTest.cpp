// The pure rules the dialogs are built from: dialog-unit conversion, the
// selector rules of the field exchange, fonts, and the templates' ids.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <set>

#include "GuiTestSupport.h"
#include "ui/main/CodeListModel.h"
#include "ui/main/SelectorRules.h"
#include "ui/templates/DialogUnits.h"
#include "ui/templates/Fonts.h"
#include "ui/templates/Templates.h"

using namespace ui;

TEST(DialogUnits, ConvertsEdgesWithWindowsRounding) {
    EXPECT_EQ(mulDiv(1, 6, 4), 2);    // 1.5 rounds up
    EXPECT_EQ(mulDiv(-1, 6, 4), -2);  // and away from zero below it
    EXPECT_EQ(mulDiv(5, 14, 8), 9);   // 8.75
    EXPECT_EQ(mulDiv(3, 12, 8), 5);   // 4.5

    const struct {
        QRect du;
        BaseUnits base;
        QRect px;
    } cases[] = {
        {{18, 152, 470, 201}, {6, 12}, {27, 228, 705, 302}},  // the code list, 宋体 9 points
        {{87, 41, 104, 14}, {6, 12}, {131, 62, 156, 21}},     // 130.5 and 286.5 both round up
        {{87, 41, 104, 14}, {7, 14}, {152, 72, 182, 24}},
        {{1, 145, 71, 14}, {7, 14}, {2, 254, 124, 24}},
    };
    for (const auto& c : cases) EXPECT_EQ(toPixels(c.du, c.base), c.px) << c.du.x() << "," << c.du.y();
    EXPECT_EQ(toPixels(QSize(510, 459), {6, 12}), QSize(765, 689));
}

TEST(DialogUnits, BaseUnitsFollowTheAverageLetterWidthAndHeight) {
    EXPECT_EQ(baseUnitsFromMetrics(312, 12), (BaseUnits{6, 12}));  // 6 pixels a letter
    EXPECT_EQ(baseUnitsFromMetrics(344, 14), (BaseUnits{7, 14}));  // 13.2 per pair rounds to 7
    EXPECT_EQ(baseUnitsFromMetrics(385, 14), (BaseUnits{7, 14}));
    EXPECT_EQ(baseUnitsFromMetrics(416, 16), (BaseUnits{8, 16}));
}

TEST(SelectorRules, ShowPicksTheFirstEntryBeginningWithTheTextIgnoringCase) {
    const QStringList bauds = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    const struct {
        QStringList entries;
        QString text;
        int current;
        int expected;
    } cases[] = {
        {bauds, "9600", -1, 2},
        {bauds, "96", -1, 2},         // a prefix is enough
        {bauds, "1", 0, 3},           // the first of 19200 and 115200
        {bauds, "1152", -1, 6},
        {bauds, "1234", 2, 2},        // no entry begins with it: the choice stays
        {bauds, "96000", 4, 4},       // longer than every entry
        {bauds, "", 5, 5},            // empty text: the choice stays
        {bauds, "", -1, -1},
        {{"Epson EMP", "epson eb"}, "EPSON E", -1, 0},
        {{"Epson EMP", "epson eb"}, "EPSON EB", -1, 1},
        {{QStringLiteral("偶"), QStringLiteral("奇"), QStringLiteral("无")}, QStringLiteral("无"), 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indexForShow(c.entries, c.text, c.current), c.expected) << c.text.toStdString();
}

TEST(SelectorRules, SortedSelectorsKeepModelOrderAndAddingChoosesNothing) {
    guitest::ensureApplication();
    QComboBox parity;
    parity.setProperty("sorted", true);
    for (const char16_t* p : {u"无", u"奇", u"偶"}) addSelectorEntry(&parity, QString::fromUtf16(p));
    EXPECT_EQ(entriesOf(&parity), (QStringList{QStringLiteral("偶"), QStringLiteral("奇"), QStringLiteral("无")}));
    EXPECT_EQ(parity.currentIndex(), -1);
    EXPECT_EQ(fetchSelector(&parity), QString());

    QComboBox models;
    models.setProperty("sorted", true);
    for (const QString& m : {QStringLiteral("sony"), QStringLiteral("明基"), QStringLiteral("Acer"), QStringLiteral("3M"),
                             QStringLiteral("BenQ")})
        addSelectorEntry(&models, m);
    EXPECT_EQ(entriesOf(&models), (QStringList{"3M", "Acer", "BenQ", "sony", QStringLiteral("明基")}));

    showSelector(&models, "ben");
    EXPECT_EQ(fetchSelector(&models), "BenQ");
    addSelectorEntry(&models, "Acer 2");  // before the chosen entry
    EXPECT_EQ(fetchSelector(&models), "BenQ");

    QComboBox plain;  // unsorted selectors append
    for (const char* s : {"b", "a"}) addSelectorEntry(&plain, s);
    EXPECT_EQ(entriesOf(&plain), (QStringList{"b", "a"}));
}

TEST(Fonts, TitleCellFitsAndChineseGetsACjkFace) {
    guitest::ensureApplication();
    const QFont title = titleFont();
    EXPECT_TRUE(title.bold());
    EXPECT_LE(QFontMetrics(title).height(), 30);
    QFont bigger = title;
    bigger.setPixelSize(title.pixelSize() + 1);
    EXPECT_GT(QFontMetrics(bigger).height(), 30) << "the largest size whose cell fits is taken";

    EXPECT_EQ(templateFont(QStringLiteral("宋体"), 9).pixelSize(), 12);
    EXPECT_EQ(templateFont(QStringLiteral("宋体"), 10).pixelSize(), 13);
    if (!isFaceInstalled(QStringLiteral("宋体"))) {
        const QStringList cjk = installedCjkFamilies();
        ASSERT_FALSE(cjk.isEmpty()) << "a CJK font must be installed (scripts/setup.sh)";
        EXPECT_TRUE(cjk.contains(QFontInfo(templateFont(QStringLiteral("宋体"), 9)).family()));
        EXPECT_TRUE(cjk.contains(QFontInfo(templateFont(QStringLiteral("System"), 10)).family()));
    }
}

TEST(Templates, NamesAndIdsAreUniqueAndEveryControlHasAPlace) {
    for (const DialogTemplate* t : {&mainDialogTemplate(), &aboutDialogTemplate(), &queryDialogTemplate(),
                                    &statusDialogTemplate(), &helpDialogTemplate()}) {
        std::set<int> ids;
        std::set<QString> names;
        for (const TemplateControl& c : t->controls) {
            if (c.id != 0) {
                EXPECT_TRUE(ids.insert(c.id).second) << "template " << t->id << " repeats id " << c.id;
            }
            // A control with an id is one code may reach: it has a name.
            EXPECT_EQ(c.name != nullptr, c.id != 0) << "template " << t->id << " id " << c.id;
            if (c.name) {
                EXPECT_TRUE(names.insert(QString::fromLatin1(c.name)).second) << "repeats " << c.name;
            }
            EXPECT_TRUE(QRect(QPoint(0, 0), t->size).intersects(c.place)) << "template " << t->id << " id " << c.id;
        }
    }
    EXPECT_EQ(mainDialogTemplate().controls.size(), 51u);
    EXPECT_EQ(aboutMenuText(), QStringLiteral("关于 Velmaro(&A)..."));
}

// Editing adds and removes single rows: the rows around keep their records
// and the view hears of exactly that row.
TEST(CodeListModel, InsertsAndRemovesSingleRowsByIdentity) {
    ui::CodeListModel model;
    auto record = [](const char* model, uint32_t page) {
        codedb::ProjectorRecord r;
        r.model = QString::fromLatin1(model);
        r.id = {page, 0};
        return r;
    };
    model.setRecords({record("A", 1), record("C", 3)});
    int inserted = -1, removed = -1, resets = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int) { inserted = first; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int) { removed = first; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    model.insertRecord(1, record("B", 2));
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.cellText(1, 0), "B");
    EXPECT_EQ(model.rowOf({3, 0}), 2);

    model.removeRecord(0);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(model.rowOf({1, 0}), -1) << "gone with its row";
    EXPECT_EQ(model.rowOf({2, 0}), 0);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "C");
    EXPECT_EQ(resets, 0) << "no reload";

    // Out of range: nothing happens.
    model.removeRecord(5);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.cellText(7, 0), QString());
}
