/*
 * Feeds a QPlainTextEdit from a queue of received bytes, note lines and burst marks. A single-shot
 * timer drains the queue in slices of kFlushChunkBytes through flushSome. flushSome formats bytes
 * with appendPieces, keeps one LineState across slices, and inserts each slice at the end in a
 * single edit that is reported through appended. trimIfNeeded then removes whole lines from the
 * front once more than kMaxShownChars characters remain, and keeps a notice line at the top. Mark
 * positions are kept counted from the last clearing; burstMarks subtracts the dropped text and
 * adds the notice only when it is asked.
 */
#include "checkterm/ReceiveDisplay.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace checkterm {

namespace {

// After a recognition line the next byte starts a new line.
constexpr int kLineClosed = 1 << 30;

}  // namespace

QString burstStamp(const QDateTime& time) {
    return QLatin1Char('[') + time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) + QStringLiteral("] ");
}

ReceiveDisplay::ReceiveDisplay(QPlainTextEdit* view, QObject* parent)
    : QObject(parent), m_view(view), m_flushTimer(new QTimer(this)) {
    // Nothing shown is ever taken back; an undo history would keep every
    // trimmed byte alive.
    m_view->setUndoRedoEnabled(false);
    // A block count of 0 means no limit. Trimming is left to trimIfNeeded, which keeps the notice
    // line and the mark positions in step.
    m_view->setMaximumBlockCount(0);
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_flushTimer->setSingleShot(true);
    // Each timeout shows one slice. If more is waiting, the timer is re-armed at 0 ms so the event
    // loop runs between slices.
    connect(m_flushTimer, &QTimer::timeout, this, [this] {
        flushSome(kFlushChunkBytes);
        if (!m_pending.empty())
            scheduleFlush(0);
    });
}

void ReceiveDisplay::scheduleFlush(int ms) {
    // A 0 ms request always restarts the timer. A delayed request starts the timer only when it is
    // idle, so a steady stream of arrivals does not keep pushing the flush back by kFlushMs.
    if (ms == 0 || !m_flushTimer->isActive())
        m_flushTimer->start(ms);
}

void ReceiveDisplay::appendBytes(QByteArrayView bytes, DisplayMode mode) {
    if (bytes.isEmpty())
        return;
    // Consecutive bytes in the same mode merge into one entry, so a fast line grows an array
    // rather than the queue.
    if (!m_pending.empty() && m_pending.back().kind == Pending::Bytes && m_pending.back().mode == mode)
        m_pending.back().bytes.append(bytes.data(), bytes.size());
    else
        m_pending.push_back({Pending::Bytes, QByteArray(bytes.data(), bytes.size()), 0, mode, {}, {}, false});
    m_pendingBytes += bytes.size();
    scheduleFlush(kFlushMs);
}

void ReceiveDisplay::appendNote(const QString& line) {
    m_pending.push_back({Pending::Note, {}, 0, DisplayMode::Hex, line, {}, false});
    scheduleFlush(kFlushMs);
}

void ReceiveDisplay::markBurst(const QDateTime& time) {
    // The mark takes the showTimes setting at arrival, not at flush. It starts no timer, because
    // the bytes that follow it do.
    m_pending.push_back({Pending::Mark, {}, 0, DisplayMode::Hex, {}, time, m_showTimes});
}

void ReceiveDisplay::clear() {
    m_flushTimer->stop();
    m_pending.clear();
    m_pendingBytes = 0;
    m_line = {};
    m_lineMode.reset();
    m_appendedChars = 0;
    m_droppedChars = 0;
    m_noticeChars = 0;
    m_marks.clear();
    m_view->document()->clear();
}

void ReceiveDisplay::flush() {
    m_flushTimer->stop();
    while (!m_pending.empty())
        flushSome(kFlushChunkBytes);
}

// Collects one turn's text in a local string and inserts it once. The budget counts received bytes
// only, so notes and marks cost nothing against it.
void ReceiveDisplay::flushSome(qsizetype budget) {
    QString text;
    std::vector<BurstMark> marks;
    qsizetype used = 0;
    const auto endLine = [&] {
        if (m_line.lineOpen)
            text += QLatin1Char('\n');
        m_line = {};
    };
    while (!m_pending.empty() && used < budget) {
        Pending& p = m_pending.front();
        switch (p.kind) {
        case Pending::Bytes: {
            // Hex and characters never share a line.
            if (m_lineMode && *m_lineMode != p.mode)
                endLine();
            m_lineMode = p.mode;
            // An entry larger than the remaining budget is shown in part, and offset records how
            // far. For example, 50 000 bytes with a budget of 32 768 show 32 768 this turn and the
            // remaining 17 232 next turn.
            const qsizetype take = std::min(p.bytes.size() - p.offset, budget - used);
            appendPieces(text, QByteArrayView(p.bytes).sliced(p.offset, take), p.mode, m_line);
            p.offset += take;
            used += take;
            m_bytesShown += take;
            m_pendingBytes -= take;
            // continue skips pop_front so the partly shown entry stays at the front; used now
            // equals the budget, so the loop ends.
            if (p.offset < p.bytes.size())
                continue;
            break;
        }
        case Pending::Note:
            if (m_line.lineOpen)
                text += QLatin1Char('\n');
            text += p.note;
            // The note's line counts as full, so appendPieces breaks the line before the next
            // byte.
            m_line = {true, kLineClosed};
            break;
        case Pending::Mark:
            if (p.stamped) {
                endLine();
                marks.push_back({text.size(), p.time, true});
                text += burstStamp(p.time);
                m_line = {true, 0};
                // Clearing the mode keeps the next bytes on the stamp's line, whichever mode they
                // are in.
                m_lineMode.reset();
            } else {
                // Without a shown stamp, the mark only records where the next bytes begin within
                // text.
                marks.push_back({text.size(), p.time, false});
            }
            // Stored relative to everything appended since clearing. For example, 1000 characters
            // appended earlier plus position 10 in text gives 1010.
            m_marks.push_back({m_appendedChars + marks.back().position, p.time, p.stamped});
            break;
        }
        m_pending.pop_front();
    }
    if (text.isEmpty())
        return;

    QScrollBar* bar = m_view->verticalScrollBar();
    // The view follows new text only if it was at the bottom before the insert, so a user who has
    // scrolled up stays where they are.
    const bool following = bar->value() >= bar->maximum();
    QTextCursor end(m_view->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    m_appendedChars += text.size();
    // Emitted before trimming, so the positions in marks refer to text itself, whatever trimming
    // then removes.
    emit appended(text, marks);
    trimIfNeeded();
    if (following)
        bar->setValue(bar->maximum());
    emit flushed();
}

void ReceiveDisplay::trimIfNeeded() {
    // Compares the received text still kept, which excludes the notice, with the bound.
    if (m_appendedChars - m_droppedChars <= kMaxShownChars)
        return;
    QTextDocument* doc = m_view->document();
    // Whole lines go, from the first line after the notice.
    const qint64 keepFrom = m_appendedChars - (kMaxShownChars - kTrimChars);
    // Turns the absolute position into a document position by subtracting what was already dropped
    // and adding the notice at the top.
    const int wanted = int(keepFrom - m_droppedChars + m_noticeChars);
    QTextBlock block = doc->findBlock(wanted);
    int cut = block.position();
    // A target inside a line moves the cut to the next line's start. On the last block it moves to
    // the document end; characterCount counts one extra for the final separator.
    if (cut < wanted)
        cut = block.next().isValid() ? block.next().position() : doc->characterCount() - 1;
    QTextCursor range(doc);
    // The selection starts after the notice, so the notice line is never removed.
    range.setPosition(int(m_noticeChars));
    range.setPosition(cut, QTextCursor::KeepAnchor);
    range.removeSelectedText();
    // Counts only received text that was removed, not the notice, so absolute positions stay
    // comparable.
    m_droppedChars += cut - m_noticeChars;
    if (m_noticeChars == 0) {
        QTextCursor start(doc);
        start.insertText(kDroppedTextNotice + QLatin1Char('\n'));
        m_noticeChars = kDroppedTextNotice.size() + 1;
    }
    // Marks that began in dropped text are discarded; every mark left starts in text that is still
    // shown.
    while (!m_marks.empty() && m_marks.front().position < m_droppedChars)
        m_marks.pop_front();
}

QString ReceiveDisplay::shownText() {
    flush();
    return m_view->document()->toPlainText();
}

std::vector<BurstMark> ReceiveDisplay::burstMarks() const {
    std::vector<BurstMark> marks;
    marks.reserve(m_marks.size());
    for (const AbsoluteMark& m : m_marks)
        marks.push_back({qsizetype(m.position - m_droppedChars + m_noticeChars), m.time, m.stampShown});
    return marks;
}

}  // namespace checkterm
