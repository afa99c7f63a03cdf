#pragma once
// The one way the program tells the user something: a modal box with an OK
// button, the application's title and an icon. Tests install a sink that
// records the messages instead of showing them.
#include <QString>
#include <functional>

class QWidget;

namespace ui {

enum class MessageIcon { None, Exclamation, Stop };

struct ShownMessage {
    QString title;
    QString text;
    MessageIcon icon = MessageIcon::Exclamation;
    QString detail;  // a server's own words, behind 详细信息
};

// The title of every box: the program file's name without extension.
QString applicationTitle();

void showMessage(QWidget* parent, const QString& text, MessageIcon icon = MessageIcon::Exclamation);

using MessageSink = std::function<void(const ShownMessage&)>;

// While alive, messages go to the sink instead of the screen.
class ScopedMessageSink {
public:
    explicit ScopedMessageSink(MessageSink sink);
    ~ScopedMessageSink();
    ScopedMessageSink(const ScopedMessageSink&) = delete;
    ScopedMessageSink& operator=(const ScopedMessageSink&) = delete;

private:
    MessageSink previous_;
};

}  // namespace ui
