#pragma once
// A pseudo-terminal fed without pause: the line the terminal benchmarks
// measure a program on, the same for ours and for the peers.
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace bench {

struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty() {
        termios raw{};
        cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | CREAD;
        char name[256] = {};
        if (::openpty(&master, &slave, name, &raw, nullptr) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~Pty() {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

// What a projector line could carry: library commands back to back, then
// bytes that are none.
inline QByteArray feedPattern() {
    QByteArray pattern;
    const QByteArray commands[] = {"SOURCE 11\r", "SOURCE 41\r", "PWR ON\r", "PWR OFF\r"};
    for (int i = 0; pattern.size() < 60 * 1024; ++i)
        pattern += commands[i % 4];
    for (int i = 0; pattern.size() < 64 * 1024; ++i)
        pattern += char(i * 37 + 11);
    return pattern;
}

// Writes to the master as fast as it takes bytes, until told to stop.
class Feeder {
public:
    explicit Feeder(int fd) : m_fd(fd) {
        m_thread = std::thread([this] {
            const QByteArray pattern = feedPattern();
            qsizetype at = 0;
            while (!m_stop.load()) {
                const ssize_t n = ::write(m_fd, pattern.constData() + at, size_t(std::min<qsizetype>(4096, pattern.size() - at)));
                if (n > 0) {
                    m_sent += n;
                    at = (at + n) % pattern.size();
                } else if (errno != EINTR) {
                    break;
                }
            }
            m_done = true;
        });
    }
    ~Feeder() { finish(); }
    void stop() { m_stop = true; }
    // Stops and waits for the write under way: every byte written is counted.
    qint64 finish() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_sent.load();
    }
    bool done() const { return m_done.load(); }
    qint64 sent() const { return m_sent.load(); }

private:
    int m_fd;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::atomic<qint64> m_sent{0};
    std::thread m_thread;
};

}  // namespace bench
