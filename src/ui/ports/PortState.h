#pragma once
// The main dialog's port: which port the selector names, the open/close
// toggle whose state shows as the toggle button's caption, the port lamp,
// and what a port search decides. The dialog shows what this holds.
//
// The caption always tells the port's state: "打开串口" while the port is
// closed (the next toggle opens it), "关闭串口" while it is open, whoever
// opened or closed it, a lost device included.
#include <QObject>
#include <QString>
#include <QStringList>

namespace serial {
class SerialLink;
}

namespace ui {

inline const QString kOpenPortCaption = QStringLiteral("打开串口");
inline const QString kClosePortCaption = QStringLiteral("关闭串口");
inline const QString kPortTakenMessage = QStringLiteral("此串行口已打开或被占用！");
inline const QString kNoPortFoundMessage = QStringLiteral("在该电脑没找到串口！");

// What the search follow-up shows, a second after a search.
struct SearchFollowUp {
    QString message;  // empty: nothing to tell
    bool enablePortButtons = false;
    bool lampLit = false;
    bool operator==(const SearchFollowUp&) const = default;
};
SearchFollowUp decideSearchFollowUp(int portCount);

enum class PortAction {
    Opened,
    Closed,
    NoPort,     // no selection (the search found none): nothing changed
    StillOpen,  // the port would not close; show kPortTakenMessage
};

class PortState : public QObject {
    Q_OBJECT
public:
    explicit PortState(serial::SerialLink& link, QObject* parent = nullptr);

    QString caption() const { return m_caption; }
    // Unlit when the search found no port or the open device went away.
    bool lampLit() const { return m_lampLit; }

    // Opens the selected port while closed, closes it while open. Throws
    // SerialError when the port is refused; nothing changes then.
    PortAction toggle(const QString& selectedItem);
    // Closes the port if open, then opens the selected one.
    PortAction openSelected(const QString& selectedItem);
    // Also what a new selection does: the toggle is then ready to open it.
    void closePort();

    // A search: closes the port so the probe can open it, and returns the
    // port selector's items in discovery order.
    QStringList searchPorts();
    // A second after a search: closes the port, sets the lamp, says what to show.
    SearchFollowUp followUpSearch(int portCount);

signals:
    void captionChanged(const QString& caption);
    void lampChanged(bool lit);

private:
    void followPort(bool open);
    void setLamp(bool lit);

    serial::SerialLink& m_link;
    QString m_caption = kOpenPortCaption;
    bool m_lampLit = true;
};

}  // namespace ui
