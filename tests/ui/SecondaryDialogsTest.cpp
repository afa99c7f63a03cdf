// The query dialog's keyword semantics and the sending-status window that
// only its session may close.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "ui/dialogs/QueryDialog.h"
#include "ui/dialogs/SendStatusDialog.h"
#include "ui/templates/ControlNames.h"

using namespace guitest;

namespace {

// The QApplication is made once for the suite, before any dialog is built.
class SecondaryDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

// Five ways to end the query dialog: the first two accept, the other three reject.
enum class Ending { OkButton, EnterKey, CancelButton, EscKey, CloseBox };

}  // namespace

TEST_F(SecondaryDialogsTest, QueryKeepsTheKeywordOnlyOnOk) {
    const struct {
        QString typed;
        Ending ending;
        QString expected;
        int result;
    } cases[] = {
        {"Epson", Ending::OkButton, "Epson", QDialog::Accepted},
        {QStringLiteral(" 明基 %_ "), Ending::EnterKey, QStringLiteral(" 明基 %_ "), QDialog::Accepted},  // untrimmed
        {"", Ending::OkButton, "", QDialog::Accepted},  // an empty keyword counts too
        {"Sony", Ending::CancelButton, "", QDialog::Rejected},
        {"Sony", Ending::EscKey, "", QDialog::Rejected},
        {"Sony", Ending::CloseBox, "", QDialog::Rejected},
    };
    // Each case builds a fresh dialog, so the empty-start check also covers a dialog made after
    // one closed with a keyword.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / ending " + std::to_string(int(c.ending)));
        ui::QueryDialog dlg;
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("查询页面"));
        auto* edit = dlg.control<QLineEdit>(ui::queryDialog::keywordEdit);
        EXPECT_EQ(edit->text(), "") << "starts empty, not with the last keyword";
        EXPECT_EQ(dlg.focusWidget(), edit);
        bool ended = false;
        // ModalHook runs once the dialog is modal inside exec, so typing and ending happen in its
        // event loop; ended records that the dialog hid before exec returned.
        ModalHook hook([&](QWidget* modal) {
            ASSERT_EQ(modal, &dlg);
            edit->insert(c.typed);  // as typed (key clicks cannot type Chinese)
            switch (c.ending) {
            case Ending::OkButton: QTest::mouseClick(dlg.control(ui::queryDialog::okButton), Qt::LeftButton); break;
            case Ending::EnterKey: QTest::keyClick(edit, Qt::Key_Return); break;
            case Ending::CancelButton:
                QTest::mouseClick(dlg.control(ui::queryDialog::cancelButton), Qt::LeftButton);
                break;
            case Ending::EscKey: QTest::keyClick(edit, Qt::Key_Escape); break;
            case Ending::CloseBox: dlg.close(); break;
            }
            ended = !dlg.isVisible();
        });
        // Accepted for OK and Enter, Rejected for the others.
        EXPECT_EQ(dlg.exec(), c.result);
        EXPECT_TRUE(ended);
        // Rejected cases expect an empty keyword even though "Sony" was typed.
        EXPECT_EQ(dlg.keyword(), c.expected);
    }
}

TEST_F(SecondaryDialogsTest, StatusWindowRefusesToCloseUntilItsSessionAllowsIt) {
    ui::SendStatusDialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("发送状态"));
    EXPECT_EQ(dlg.findChild<QLabel*>()->text(), QStringLiteral("正在发送中。。。"));

    int refusalsSurvived = 0;
    ModalHook hook([&](QWidget* modal) {
        ASSERT_EQ(modal, &dlg);
        // Each of the three keys must leave the dialog visible: three refusals.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&dlg, key);
            refusalsSurvived += dlg.isVisible();
        }
        // The close box and Alt+F4 both arrive as a close request.
        refusalsSurvived += !dlg.close() && dlg.isVisible();
        // reject is refused too: the fifth, for five in all.
        dlg.reject();
        refusalsSurvived += dlg.isVisible();

        // The session's way: permission, then a close request.
        dlg.allowClose();
        dlg.close();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Rejected);
    EXPECT_TRUE(hook.ran());
    EXPECT_EQ(refusalsSurvived, 5);
    EXPECT_FALSE(dlg.closeAllowed()) << "closing uses the permission up";

    // Used up: shown again, the window refuses again; a new window starts refusing.
    dlg.show();
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    dlg.allowClose();
    EXPECT_TRUE(dlg.close());
    ui::SendStatusDialog next;
    next.show();
    EXPECT_FALSE(next.close());
    EXPECT_TRUE(next.isVisible());
    next.allowClose();
    EXPECT_TRUE(next.close());
    EXPECT_FALSE(next.isVisible());
}
