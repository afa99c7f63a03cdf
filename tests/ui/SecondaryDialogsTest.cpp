// The query dialog's keyword semantics and the sending-status window that
// only its session may close.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "ui/CQueryDlg.h"
#include "ui/CSendStatusDlg.h"
#include "ui/ProgramState.h"

using namespace guitest;

namespace {

class SecondaryDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
    void TearDown() override {
        g_strQueryKeyword.clear();
        g_bStatusCloseAllowed = false;
    }
};

enum class Ending { OkButton, EnterKey, CancelButton, EscKey, CloseBox };

}  // namespace

TEST_F(SecondaryDialogsTest, QueryStoresTheKeywordOnlyOnOk) {
    const struct {
        QString previous;
        QString typed;
        Ending ending;
        QString expected;
        int result;
    } cases[] = {
        {"old", "Epson", Ending::OkButton, "Epson", QDialog::Accepted},
        {"old", QStringLiteral(" 明基 %_ "), Ending::EnterKey, QStringLiteral(" 明基 %_ "), QDialog::Accepted},  // untrimmed
        {"old", "", Ending::OkButton, "", QDialog::Accepted},  // an empty keyword is stored too
        {"old", "Sony", Ending::CancelButton, "old", QDialog::Rejected},
        {"old", "Sony", Ending::EscKey, "old", QDialog::Rejected},
        {"old", "Sony", Ending::CloseBox, "old", QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / ending " + std::to_string(int(c.ending)));
        g_strQueryKeyword = c.previous;
        CQueryDlg dlg;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("查询页面"));
        auto* edit = dlg.controlAs<QLineEdit>(1025);
        EXPECT_EQ(edit->text(), "") << "starts empty, not with the last keyword";
        EXPECT_EQ(dlg.focusWidget(), edit);
        bool ended = false;
        ModalHook hook([&](QWidget* modal) {
            ASSERT_EQ(modal, &dlg);
            edit->insert(c.typed);  // as typed (key clicks cannot type Chinese)
            switch (c.ending) {
            case Ending::OkButton: QTest::mouseClick(dlg.control(1), Qt::LeftButton); break;
            case Ending::EnterKey: QTest::keyClick(edit, Qt::Key_Return); break;
            case Ending::CancelButton: QTest::mouseClick(dlg.control(2), Qt::LeftButton); break;
            case Ending::EscKey: QTest::keyClick(edit, Qt::Key_Escape); break;
            case Ending::CloseBox: dlg.close(); break;
            }
            ended = !dlg.isVisible();
        });
        EXPECT_EQ(dlg.exec(), c.result);
        EXPECT_TRUE(ended);
        EXPECT_EQ(g_strQueryKeyword, c.expected);
    }
}

TEST_F(SecondaryDialogsTest, StatusWindowRefusesToCloseUntilItsSessionAllowsIt) {
    g_bStatusCloseAllowed = false;
    CSendStatusDlg dlg;
    EXPECT_EQ(CSendStatusDlg::live(), &dlg);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("发送状态"));
    EXPECT_EQ(dlg.findChild<QLabel*>()->text(), QStringLiteral("正在发送中。。。"));

    int refusalsSurvived = 0;
    ModalHook hook([&](QWidget* modal) {
        ASSERT_EQ(modal, &dlg);
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&dlg, key);
            refusalsSurvived += dlg.isVisible();
        }
        // The close box and Alt+F4 both arrive as a close request.
        refusalsSurvived += !dlg.close() && dlg.isVisible();
        dlg.reject();
        refusalsSurvived += dlg.isVisible();

        // The session's way: permission, then a close request.
        g_bStatusCloseAllowed = true;
        CSendStatusDlg::live()->close();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(hook.ran());
    EXPECT_EQ(refusalsSurvived, 5);
    EXPECT_FALSE(g_bStatusCloseAllowed) << "closing uses the permission up";

    // Used up: the next status window refuses again.
    CSendStatusDlg next;
    next.show();
    EXPECT_FALSE(next.close());
    EXPECT_TRUE(next.isVisible());
    g_bStatusCloseAllowed = true;
    EXPECT_TRUE(next.close());
    EXPECT_FALSE(next.isVisible());
}
