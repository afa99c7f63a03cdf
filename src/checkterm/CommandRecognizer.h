#pragma once
// Which library commands a burst of received bytes is made of. Built once
// from the records; each burst is fed as it arrives and judged at its end.
// A burst counts only when it is one or more whole commands back to back.
//
// The work per byte depends on the set of command lengths, not on how many
// records share them: a burst position is reachable when a command ends
// there and the position before that command was reachable, and each
// candidate is one hash lookup.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codedb/ProjectorRecord.h"

namespace checkterm {

// One record's command with these bytes.
struct CommandOwner {
    QString command;  // "VGA", "VIDEO", "POWER ON", "POWER OFF"
    QString model;
    bool operator==(const CommandOwner&) const = default;
};

// The bytes a hex command text stands for: two digits a byte, blanks between
// pairs allowed. Nothing for empty text, an odd digit count or a non-digit.
std::optional<QByteArray> commandBytes(const QString& hexText);

class CommandRecognizer {
public:
    explicit CommandRecognizer(const std::vector<codedb::ProjectorRecord>& records = {});

    // A longer burst is not a projector's answer; it is no longer tracked.
    static constexpr qsizetype kMaxBurstBytes = 64 * 1024;

    void feed(QByteArrayView bytes);
    // Ends the burst: the commands it is made of, in order; empty when it is
    // not wholly library commands. The next feed starts a new burst.
    std::vector<QByteArray> finishBurst();
    // Forgets the burst without judging it.
    void resetBurst();

    // Every record command with exactly these bytes, in library order.
    const std::vector<CommandOwner>& ownersOf(const QByteArray& command) const;
    int distinctCommandCount() const { return int(m_owners.size()); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    };
    std::unordered_map<std::string, std::vector<CommandOwner>, Hash, std::equal_to<>> m_owners;
    std::vector<int> m_lengths;  // distinct command lengths, longest first
    int m_longest = 0;

    QByteArray m_burst;
    // m_lastLength[i]: the length of a command ending at burst position i of
    // a decomposition of the first i bytes; 0 when there is none (position 0
    // is always reachable).
    std::vector<quint16> m_lastLength;
    qsizetype m_lastReachable = 0;
    qsizetype m_burstSize = 0;
    bool m_hopeless = false;  // no decomposition can cover the burst any more
};

// The line shown after a recognised command: "  ← POWER ON · model, …",
// the chosen model first, then every model whose command has these bytes
// (grouped by command name, the chosen model's name first). Past
// `maxModels` names it says how many models there are in all.
QString recognitionLine(const std::vector<CommandOwner>& owners, const QString& chosenModel, int maxModels = 20);

}  // namespace checkterm
