/*
 * Shows a titled message through a process-wide sink function when one is installed, otherwise as
 * a modal QMessageBox with one OK button. ScopedMessageSink installs a sink for its own lifetime
 * and puts the previous one back on destruction, so sinks nest like a stack.
 */
#include "Messages.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace ui {
namespace {

// A function-local static, so the sink exists on first use from any caller.
MessageSink& currentSink() {
    static MessageSink sink;
    return sink;
}

}  // namespace

QString applicationTitle() {
    const QString file = QCoreApplication::applicationFilePath();
    return file.isEmpty() ? QCoreApplication::applicationName() : QFileInfo(file).completeBaseName();
}

void showMessage(QWidget* parent, const QString& text, MessageIcon icon) {
    const ShownMessage message{applicationTitle(), text, icon};
    if (currentSink()) {
        currentSink()(message);
        return;
    }
    // Exclamation maps to Warning and Stop to Critical; any other icon shows none.
    const QMessageBox::Icon shown = icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                    : icon == MessageIcon::Stop      ? QMessageBox::Critical
                                                                     : QMessageBox::NoIcon;
    QMessageBox box(shown, message.title, text, QMessageBox::Ok, parent);
    box.exec();
}

// The current sink is moved out before the new one goes in, so the destructor can restore it.
ScopedMessageSink::ScopedMessageSink(MessageSink sink) : previous_(std::move(currentSink())) {
    currentSink() = std::move(sink);
}

ScopedMessageSink::~ScopedMessageSink() { currentSink() = std::move(previous_); }

}  // namespace ui
