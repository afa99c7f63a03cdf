/*
 * Turns write-session progress into short captions and tooltips on the write button. frameSentText
 * and verifyingText are pure, so their texts can be checked without a session. WriteProgress is
 * parented to the button and saves the button's caption and tooltip when it is made. It overwrites
 * them on each frameSent, verifying and replyPending signal, and puts the saved ones back when the
 * session emits finished.
 */
#include "ui/main/WriteProgress.h"

#include <QPushButton>

#include "writer/ControllerFrames.h"
#include "writer/WriteSession.h"

namespace ui {

namespace {
constexpr int kCommands = int(writer::kCommandOrder.size());
}

// Indices below the command count are commands; with four commands, index 1 gives "命令2/4". A later
// index short of count - 1 is the one-key option, and the last index is the query.
WriteStepText frameSentText(int index, int count) {
    if (index < kCommands) {
        const QString step = QStringLiteral("%1/%2").arg(index + 1).arg(kCommands);
        const QString name = writer::commandName(writer::kCommandOrder[size_t(index)]);
        return {QStringLiteral("命令") + step, QStringLiteral("已发送 %1（命令 %2）").arg(name, step)};
    }
    if (index < count - 1)
        return {QStringLiteral("选项"), QStringLiteral("已发送一键通选项")};
    return {QStringLiteral("查询"), QStringLiteral("已发送查询，等待控制器回复")};
}

// Check 0 is the first look, from the verifying signal; later counts arrive through replyPending.
WriteStepText verifyingText(int check) {
    if (check == 0)
        return {QStringLiteral("校验中"), QStringLiteral("正在核对控制器的回复")};
    return {QStringLiteral("校验中"), QStringLiteral("回复还不完整，继续等待（第 %1 次核对）").arg(check)};
}

// restore brings back what the button showed at this moment, so a caption set on the button later
// is lost when a session ends.
WriteProgress::WriteProgress(writer::WriteSession& session, QPushButton* button)
    : QObject(button), m_button(button), m_caption(button->text()), m_toolTip(button->toolTip()) {
    connect(&session, &writer::WriteSession::frameSent, this,
            [this](int index, int count) { show(frameSentText(index, count)); });
    connect(&session, &writer::WriteSession::verifying, this, [this] { show(verifyingText(0)); });
    connect(&session, &writer::WriteSession::replyPending, this, [this](int check) { show(verifyingText(check)); });
    connect(&session, &writer::WriteSession::finished, this, &WriteProgress::restore);
}

void WriteProgress::show(const WriteStepText& text) {
    m_button->setText(text.caption);
    m_button->setToolTip(text.toolTip);
}

void WriteProgress::restore() {
    m_button->setText(m_caption);
    m_button->setToolTip(m_toolTip);
}

}  // namespace ui
