/*
 * Turns hex command texts into bytes, indexes every record's four commands by those bytes, and
 * splits each received burst into whole commands as it arrives. The recognizer is fed bytes, then
 * finishBurst walks its per-position table back from the burst's end to name the commands.
 * recognitionLine then turns the owners of one command into the text shown beside it.
 */
#include "checkterm/CommandRecognizer.h"

#include <QSet>
#include <algorithm>

#include "writer/ControllerFrames.h"

namespace checkterm {

std::optional<QByteArray> commandBytes(const QString& hexText) {
    QByteArray bytes;
    int high = -1;
    for (QChar c : hexText) {
        // A blank is skipped only between pairs; a blank inside a pair reaches the digit check and
        // fails the whole text, so "0A 1b" gives 0A 1B but "0 A" gives nothing.
        if (c == u' ' && high < 0)
            continue;
        const int digit = writer::hexDigitValue(c);
        if (digit == writer::kNotHexDigit)
            return std::nullopt;
        if (high < 0) {
            high = digit;
        } else {
            bytes.append(char(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0 || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

CommandRecognizer::CommandRecognizer(const std::vector<codedb::ProjectorRecord>& records) {
    QSet<int> lengths;
    for (const codedb::ProjectorRecord& r : records) {
        const std::pair<const char*, const QString*> commands[] = {
            {"VGA", &r.vga}, {"VIDEO", &r.video}, {"POWER ON", &r.powerOn}, {"POWER OFF", &r.powerOff}};
        for (const auto& [name, hex] : commands) {
            const std::optional<QByteArray> bytes = commandBytes(*hex);
            // Longer commands are dropped because m_lastLength stores lengths as quint16.
            if (!bytes || bytes->size() > 0xFFFF)
                continue;
            // Owners are appended record by record, so each list keeps library order.
            m_owners[bytes->toStdString()].push_back({QString::fromLatin1(name), r.model});
            lengths.insert(int(bytes->size()));
        }
    }
    m_lengths.assign(lengths.begin(), lengths.end());
    // Longest first, so feed prefers the longest command ending at a position.
    std::sort(m_lengths.begin(), m_lengths.end(), std::greater<>());
    m_longest = m_lengths.empty() ? 0 : m_lengths.front();
    resetBurst();
}

void CommandRecognizer::resetBurst() {
    m_burst.clear();
    // One entry for position 0, so the table always has one entry more than the burst has bytes.
    m_lastLength.assign(1, 0);
    m_lastReachable = 0;
    m_burstSize = 0;
    m_hopeless = m_lengths.empty();
}

void CommandRecognizer::feed(QByteArrayView bytes) {
    // Counted even when hopeless, so finishBurst can tell a burst happened.
    m_burstSize += bytes.size();
    if (m_hopeless)
        return;
    if (m_burstSize > kMaxBurstBytes) {
        m_hopeless = true;
        m_burst.clear();
        m_lastLength.clear();
        return;
    }
    m_burst.append(bytes.data(), bytes.size());
    const char* data = m_burst.constData();
    // Only the positions ending in the new bytes are checked; earlier ones are already in the
    // table.
    for (qsizetype end = m_burst.size() - bytes.size() + 1; end <= m_burst.size(); ++end) {
        quint16 found = 0;
        for (int length : m_lengths) {
            const qsizetype start = end - length;
            // A command may start only at the burst's start or where another command ended.
            if (start < 0 || (start > 0 && m_lastLength[size_t(start)] == 0))
                continue;
            if (m_owners.find(std::string_view(data + start, size_t(length))) != m_owners.end()) {
                found = quint16(length);
                break;
            }
        }
        m_lastLength.push_back(found);
        if (found)
            m_lastReachable = end;
        else if (end - m_lastReachable >= m_longest) {
            // Every later command would have to start after an unreachable stretch.
            m_hopeless = true;
            m_burst.clear();
            m_lastLength.clear();
            return;
        }
    }
}

std::vector<QByteArray> CommandRecognizer::finishBurst() {
    std::vector<QByteArray> commands;
    // Judged only when the burst's last byte ends a command.
    if (!m_hopeless && m_burstSize > 0 && m_lastReachable == m_burst.size()) {
        qsizetype end = m_burst.size();
        while (end > 0) {
            // Each entry gives the length of the command ending here; stepping back by it lands on
            // the previous command's end, giving "bbbb" then "aa", reversed.
            const int length = m_lastLength[size_t(end)];
            commands.push_back(m_burst.mid(end - length, length));
            end -= length;
        }
        std::reverse(commands.begin(), commands.end());
    }
    resetBurst();
    return commands;
}

const std::vector<CommandOwner>& CommandRecognizer::ownersOf(const QByteArray& command) const {
    static const std::vector<CommandOwner> none;
    // Looked up through a string_view, so no std::string is built per lookup.
    const auto found = m_owners.find(std::string_view(command.constData(), size_t(command.size())));
    return found == m_owners.end() ? none : found->second;
}

QString recognitionLine(const std::vector<CommandOwner>& owners, const QString& chosenModel, int maxModels) {
    // Command names in order of first appearance, the chosen model's first.
    QStringList names;
    for (const CommandOwner& o : owners)
        if (o.model == chosenModel && !chosenModel.isEmpty() && !names.contains(o.command))
            names << o.command;
    for (const CommandOwner& o : owners)
        if (!names.contains(o.command))
            names << o.command;

    QSet<QString> allModels;
    for (const CommandOwner& o : owners)
        allModels.insert(o.model);

    QSet<QString> named;
    QStringList groups;
    for (const QString& name : names) {
        QStringList models;
        const auto add = [&](const QString& model) {
            // The cap counts distinct models across all groups, so a model already named may still
            // be listed under a later command.
            if (models.contains(model) || (named.size() >= maxModels && !named.contains(model)))
                return;
            models << model;
            named.insert(model);
        };
        for (const CommandOwner& o : owners)
            if (o.command == name && o.model == chosenModel)
                add(o.model);
        for (const CommandOwner& o : owners)
            if (o.command == name)
                add(o.model);
        if (!models.isEmpty())
            groups << name + QStringLiteral(" · ") + models.join(QStringLiteral("、"));
    }
    QString line = QStringLiteral("  ← ") + groups.join(QStringLiteral(" / "));
    // The total is added only when the cap left some model out.
    if (allModels.size() > named.size())
        line += QStringLiteral(" 等，共 %1 个型号").arg(allModels.size());
    return line;
}

}  // namespace checkterm
