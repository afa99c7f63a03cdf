/*
 * Shows messages either through a replaceable sink or in a QMessageBox. showMessage splits the
 * text at the server detail heading into a main text and a detail, then hands both to the sink
 * when one is set. ScopedMessageSink puts a new process-wide sink in place and restores the
 * previous one when destroyed, so nested scopes must end in reverse order.
 */
#include "ui/templates/Messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QAbstractButton>
#include <QMessageBox>

#include "codedb/CodeLibrary.h"

namespace ui {

namespace {

MessageSink& currentSink() {
    static MessageSink sink;
    return sink;
}

// Qt names the button in English and renames it on every click.
void showDetailBehindButton(QMessageBox& box, const QString& detail) {
    // setDetailedText gives the box a button with ActionRole. The loop finds it, relabels it, and
    // switches its label on each click using the lambda's own flag, which starts out collapsed.
    box.setDetailedText(detail);
    for (QAbstractButton* button : box.buttons())
        if (box.buttonRole(button) == QMessageBox::ActionRole) {
            button->setText(QStringLiteral("详细信息"));
            // Queued: after Qt has put its own label back.
            QObject::connect(
                button, &QAbstractButton::clicked, &box,
                [button, open = false]() mutable {
                    open = !open;
                    button->setText(open ? QStringLiteral("收起详细信息") : QStringLiteral("详细信息"));
                },
                Qt::QueuedConnection);
        }
}

}  // namespace

QString applicationTitle() {
    const QString file = QCoreApplication::applicationFilePath();
    // Uses the application name when no file path is known. Otherwise it takes the executable's
    // file name up to its last dot.
    return file.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(file).completeBaseName();
}

void showMessage(QWidget* parent, const QString& text, MessageIcon icon) {
    const qsizetype detailAt = text.indexOf(QStringView(codedb::kServerDetailHeading));
    // Without the heading, detailAt is -1, the whole text is shown and the detail stays empty.
    // With it, the heading itself belongs to neither part.
    const ShownMessage message{applicationTitle(), text.left(detailAt < 0 ? text.size() : detailAt), icon,
                               detailAt < 0 ? QString() : text.mid(detailAt + QStringView(codedb::kServerDetailHeading).size())};
    // An installed sink takes the message instead of any box, and nothing is shown on screen.
    if (currentSink()) {
        currentSink()(message);
        return;
    }
    // Only Exclamation and Stop get an icon; every other value shows none.
    const QMessageBox::Icon shown = icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                    : icon == MessageIcon::Stop      ? QMessageBox::Critical
                                                                     : QMessageBox::NoIcon;
    QMessageBox box(shown, message.title, message.text, QMessageBox::Ok, parent);
    if (!message.detail.isEmpty()) showDetailBehindButton(box, message.detail);
    box.exec();
}

ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(currentSink())) {
    currentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { currentSink() = std::move(previous_); }

}  // namespace ui
