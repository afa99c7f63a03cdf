/*
 * Keeps the send line's history with a browse cursor that Up and Down move, and writes the list to
 * the terminal settings on each change. m_browsed is the index of the browsed line; it equals the
 * list size when browsing sits below the newest line, and load and add put it there.
 */
#include "checkterm/SendHistory.h"

#include "checkterm/TerminalSettings.h"

namespace checkterm {

namespace {

const QString kSettingsKey = QStringLiteral("terminal/sendHistory");

}  // namespace

SendHistory SendHistory::load() {
    SendHistory history;
    history.m_lines = terminalSettings().value(kSettingsKey).toStringList();
    // A stored list longer than kMaxLines keeps only its newest entries: 60 stored lines leave
    // entries 10 to 59.
    if (history.m_lines.size() > kMaxLines)
        history.m_lines = history.m_lines.mid(history.m_lines.size() - kMaxLines);
    history.m_browsed = history.m_lines.size();
    return history;
}

void SendHistory::add(const QString& line) {
    // An empty line or a repeat of the newest is not stored, but the cursor below still resets.
    if (!line.isEmpty() && (m_lines.isEmpty() || m_lines.last() != line)) {
        m_lines << line;
        if (m_lines.size() > kMaxLines)
            m_lines.removeFirst();
        terminalSettings().setValue(kSettingsKey, m_lines);
    }
    m_browsed = m_lines.size();
}

std::optional<QString> SendHistory::older() {
    if (m_browsed == 0)
        return std::nullopt;
    // Predecrement: with 3 lines, the first Up returns index 2, the newest.
    return m_lines[--m_browsed];
}

std::optional<QString> SendHistory::newer() {
    if (m_browsed >= m_lines.size())
        return std::nullopt;
    ++m_browsed;
    // Stepping below the newest returns an empty string, which clears the send line, rather than
    // nothing.
    return m_browsed == m_lines.size() ? QString() : m_lines[m_browsed];
}

}  // namespace checkterm
