#pragma once
// The lines sent from the send line, newest last, for Up and Down; the last
// kMaxLines are kept between runs in the application's settings.
#include <QString>
#include <QStringList>
#include <optional>

namespace checkterm {

class SendHistory {
public:
    static constexpr int kMaxLines = 50;

    // The lines kept from earlier runs.
    static SendHistory load();

    // A sent line becomes the newest; a repeat of the newest is kept once.
    // Browsing starts again below the newest line. Saved at once.
    void add(const QString& line);
    // Up: the line before the one browsed, or nothing at the oldest.
    std::optional<QString> older();
    // Down: the line after, or the empty line below the newest.
    std::optional<QString> newer();

    const QStringList& lines() const { return m_lines; }

private:
    QStringList m_lines;
    qsizetype m_browsed = 0;  // m_lines.size(): below the newest
};

}  // namespace checkterm
