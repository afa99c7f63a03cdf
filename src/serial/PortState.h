#pragma once
// The main dialog's port: which port the selector names, the open/close
// toggle whose state shows as the caption of button 1049, the port lamp, and
// what a port search decides. The dialog shows what this holds.
//
// The caption always tells the port's state: "打开串口" while the port is
// closed (the next toggle opens it), "关闭串口" while it is open, whoever
// opened or closed it, a lost device included.
#include <QObject>
#include <QString>
#include <QStringList>
#include <array>

class CMSComm;

namespace serial {

inline const QString kOpenPortCaption = QStringLiteral("打开串口");
inline const QString kClosePortCaption = QStringLiteral("关闭串口");
inline const QString kPortTakenMessage = QStringLiteral("此串行口已打开或被占用！");
inline const QString kNoPortFoundMessage = QStringLiteral("在该电脑没找到串口！");
// Projector code check, write codes, serial cable check: they need a port.
inline constexpr std::array<int, 3> kPortButtons{1040, 1026, 1027};

// What the search follow-up (timer 13) shows.
struct SearchFollowUp {
    QString message;  // empty: nothing to tell
    bool enablePortButtons = false;
    bool lampLit = false;
    bool operator==(const SearchFollowUp&) const = default;
};
SearchFollowUp DecideSearchFollowUp(int portCount);

// The controller link: closed, 1024-byte buffers, "9600,n,8,1", binary input.
void ConfigureForControllerLink(CMSComm& comm);

// Right after opening, for a caller that receives: drop what waits, then
// fire OnComm once `threshold` bytes have come.
void PrepareToReceive(CMSComm& comm, int threshold);

enum class PortAction {
    Opened,
    Closed,
    NoPort,     // no selection (the search found none): nothing changed
    StillOpen,  // the port would not close; show kPortTakenMessage
};

class PortState : public QObject {
    Q_OBJECT
public:
    explicit PortState(CMSComm& comm, QObject* parent = nullptr);

    // Caption of button 1049.
    QString caption() const { return m_caption; }
    // Unlit when the search found no port or the open device went away.
    bool lampLit() const { return m_lampLit; }

    // Opens the selected port while closed, closes it while open. Throws
    // SerialError when the control refuses the port; nothing changes then.
    PortAction TogglePort(const QString& selectedItem);
    // Closes the port if open, then opens the selected one.
    PortAction OpenSelected(const QString& selectedItem);
    void ClosePort();
    // A new selection: the port closed, the toggle ready to open the new one.
    void OnSelChangePort();

    // FillPortList's search: closes the port so the probe can open it, and
    // returns the items of selector 1047 in discovery order.
    QStringList SearchPorts();
    // Timer 13's tick: closes the port, sets the lamp, says what to show.
    SearchFollowUp OnSearchFollowUp(int portCount);

signals:
    void captionChanged(const QString& caption);
    void lampChanged(bool lit);

private:
    void followPort(bool open);
    void setLamp(bool lit);

    CMSComm& m_comm;
    QString m_caption = kOpenPortCaption;
    bool m_lampLit = true;
};

}  // namespace serial
