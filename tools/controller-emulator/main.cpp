// controller-emulator: a central controller at the far end of a serial line,
// for tests and demonstrations. Opens a pseudo-terminal (or the device it is
// given), prints the path to open on its first line, then answers frames as
// the chosen controller type does, logging every frame as a JSON line.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "ControllerProtocol.h"

namespace {

// Set only by onSignal and read at the top of each loop pass; a signal that interrupts poll makes
// it return EINTR, so the stop is seen without waiting for the timeout.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

double clockMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Gaps, delays and due times all use this clock, so setting the wall clock does not shift them.
double monoMs() {
    return clockMs(CLOCK_MONOTONIC);
}

const char kUsage[] =
    "usage: controller-emulator [options]\n"
    "  --type NAME             L200(2010版) (default), L200(09版) or L600\n"
    "                          (also L200-2010, L200-09)\n"
    "  --port PATH             use this device instead of a new pseudo-terminal\n"
    "  --log PATH              append one JSON line per frame received and reply sent\n"
    "  --gap MS                quiet time that ends a text frame or drops a partial one (100)\n"
    "  --silent                never answer\n"
    "  --short-reply N         cut the query reply to N bytes\n"
    "  --wrong-byte OFF[:VAL]  change reply byte OFF (to VAL, default inverted)\n"
    "  --split-token N[:MS]    answer the cable token in two writes, N bytes first,\n"
    "                          the rest MS later (50)\n"
    "  --token-delay MS        answer the cable token MS late\n"
    "  --reply-delay MS        send the query reply and echoes MS late\n"
    "  --close-after N         close the line after the Nth frame received\n"
    "  --exit-on-stdin-eof     end when standard input closes (for test harnesses)\n";

struct Options {
    emu::ControllerType type = emu::ControllerType::L200_2010;
    std::string port;
    std::string log;
    int gapMs = 100;
    bool exitOnStdinEof = false;
    emu::Faults faults;
};

// Base 0 accepts decimal, 0x hex and leading-0 octal ("0x10" gives 16). The whole text must be
// consumed, so "10ms" fails; overflow (ERANGE) and negatives also fail.
bool parseNumber(const char* text, long long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(text, &end, 0);
    return errno == 0 && end != text && *end == '\0' && out >= 0;
}

// "N" or "N:M".
bool parsePair(const std::string& text, long long& first, std::optional<long long>& second) {
    // With no colon, substr(0, npos) is the whole text and second stays as the caller left it.
    // "3:20" gives 3 and 20, and "3:" fails because the part after the colon is empty.
    const auto colon = text.find(':');
    if (!parseNumber(text.substr(0, colon).c_str(), first))
        return false;
    if (colon == std::string::npos)
        return true;
    long long value = 0;
    if (!parseNumber(text.substr(colon + 1).c_str(), value))
        return false;
    second = value;
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument; false when the option is last, so an option without its
        // value is refused.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        std::optional<long long> m;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            // Exits before later arguments are checked, so "--help --bogus" still prints the help.
            std::exit(0);
        } else if (arg == "--type") {
            if (!value(v))
                return false;
            const auto type = emu::controllerTypeFromName(v);
            if (!type)
                return false;
            o.type = *type;
        } else if (arg == "--port") {
            if (!value(o.port))
                return false;
        } else if (arg == "--log") {
            if (!value(o.log))
                return false;
        } else if (arg == "--silent") {
            o.faults.silent = true;
        } else if (arg == "--exit-on-stdin-eof") {
            o.exitOnStdinEof = true;
        } else if (arg == "--gap" || arg == "--short-reply" || arg == "--token-delay" || arg == "--reply-delay" ||
                   arg == "--close-after") {
            // The 100000000 cap keeps every value within int for the casts below. A repeated
            // option overwrites the earlier one.
            if (!value(v) || !parseNumber(v.c_str(), n) || n > 100000000)
                return false;
            if (arg == "--gap")
                o.gapMs = static_cast<int>(n);
            else if (arg == "--short-reply")
                o.faults.shortReply = static_cast<std::size_t>(n);
            else if (arg == "--token-delay")
                o.faults.tokenDelayMs = static_cast<int>(n);
            else if (arg == "--reply-delay")
                o.faults.replyDelayMs = static_cast<int>(n);
            else
                o.faults.closeAfterFrames = static_cast<int>(n);
        } else if (arg == "--wrong-byte") {
            // The optional value must fit in one byte.
            if (!value(v) || !parsePair(v, n, m) || (m && *m > 255))
                return false;
            o.faults.wrongByteAt = static_cast<std::size_t>(n);
            if (m)
                o.faults.wrongByteValue = static_cast<std::uint8_t>(*m);
        } else if (arg == "--split-token") {
            if (!value(v) || !parsePair(v, n, m) || (m && *m > 100000000))
                return false;
            o.faults.splitTokenAt = static_cast<std::size_t>(n);
            if (m)
                o.faults.splitDelayMs = static_cast<int>(*m);
        } else {
            // Any unknown argument fails the parse; main then prints the usage to stderr and
            // returns 2.
            return false;
        }
    }
    return true;
}

// Owns the line, the log, the controller memory and a time-ordered queue of pending writes. run
// drives everything from one poll loop: readLine fills pending_ and hands binary frames to handle,
// endBurst closes a burst after a quiet gap, handle stores each frame and schedules its answer,
// and sendDue writes what has come due.
class Emulator {
public:
    explicit Emulator(Options options) : o_(std::move(options)) {}

    // The line and the log are opened before the path is printed, so a client that waits for the
    // first line of stdout finds the port ready.
    int run() {
        if (!openLine())
            return 1;
        if (!o_.log.empty()) {
            log_ = std::fopen(o_.log.c_str(), "a");
            if (!log_) {
                std::fprintf(stderr, "controller-emulator: cannot write %s: %s\n", o_.log.c_str(), std::strerror(errno));
                return 1;
            }
        }
        std::printf("%s\n", path_.c_str());
        std::fflush(stdout);
        logLine("info", "start", {});

        while (!g_stop) {
            const double now = monoMs();
            // -1 waits with no limit when nothing is pending and nothing is queued. Otherwise poll
            // wakes at the earlier of the gap deadline and the first write due: with lastRx_ at
            // 1000, gap 100 and now 1050, it waits 51 ms.
            int timeout = -1;
            if (!pending_.empty())
                timeout = clampTimeout(lastRx_ + o_.gapMs - now);
            if (!queue_.empty()) {
                const int untilWrite = clampTimeout(queue_.front().due - now);
                timeout = timeout < 0 ? untilWrite : std::min(timeout, untilWrite);
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            // Standard input is watched only with --exit-on-stdin-eof.
            const int count = ::poll(fds, o_.exitOnStdinEof ? 2 : 1, timeout);
            if (count < 0 && errno != EINTR)
                break;
            // POLLHUP and POLLERR also lead to a read, so a line that has gone shows up as read
            // returning 0 or an error.
            if (count > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) && !readLine())
                break;
            if (count > 0 && o_.exitOnStdinEof && (fds[1].revents & (POLLIN | POLLHUP))) {
                char buf[256];
                // Input on stdin is read and thrown away; only its end matters.
                if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                    break;
            }
            // Checked before endBurst so that nothing after the closing frame is handled.
            if (closing_)
                break;
            if (!pending_.empty() && monoMs() - lastRx_ >= o_.gapMs)
                endBurst();
            if (closing_)
                break;
            // Runs after the frames are handled, so answers with no delay go out in the same pass.
            // Writes still queued when the loop ends are never sent.
            sendDue();
        }
        logLine("info", "stop", {});
        ::close(fd_);
        if (slave_ >= 0)
            ::close(slave_);
        if (log_)
            std::fclose(log_);
        return 0;
    }

private:
    struct Scheduled {
        double due;
        emu::TimedWrite write;
    };

    static int clampTimeout(double ms) {
        // Rounds up by one millisecond so poll does not wake just before the deadline and spin:
        // 50.4 gives 51; a deadline already passed gives 0.
        return ms <= 0 ? 0 : static_cast<int>(ms) + 1;
    }

    bool openLine() {
        termios raw{};
        cfmakeraw(&raw);
        raw.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&raw, B9600);
        cfsetospeed(&raw, B9600);
        // A given device is used non-blocking, so the single loop never stalls on it; the raw 9600
        // settings are applied only when it is a terminal.
        if (!o_.port.empty()) {
            fd_ = ::open(o_.port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) {
                std::fprintf(stderr, "controller-emulator: cannot open %s: %s\n", o_.port.c_str(), std::strerror(errno));
                return false;
            }
            if (::isatty(fd_))
                ::tcsetattr(fd_, TCSANOW, &raw);
            path_ = o_.port;
            return true;
        }
        char name[256] = {};
        // openpty applies the raw settings to the slave side, and name gets the slave's path for
        // the client.
        if (::openpty(&fd_, &slave_, name, &raw, nullptr) != 0) {
            std::fprintf(stderr, "controller-emulator: no pseudo-terminal: %s\n", std::strerror(errno));
            return false;
        }
        // The slave stays open here too, so the master never sees a hang-up
        // while no client has the port open.
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        path_ = name;
        return true;
    }

    // False when the line is gone.
    bool readLine() {
        std::uint8_t buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        // Nothing to read yet, which is not an error.
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        if (n <= 0) {
            logLine("info", "line-gone", {});
            return false;
        }
        // lastRx_ moves on every read and so measures the gap; firstRx_ moves only when a new
        // burst starts.
        lastRx_ = monoMs();
        if (pending_.empty())
            firstRx_ = lastRx_;
        pending_.insert(pending_.end(), buf, buf + n);
        // Binary frames are cut out after every read without waiting for a gap; every frame from
        // one read is logged with the arrival time of the burst it began in.
        if (emu::takesBinaryFrames(o_.type)) {
            for (const emu::Frame& frame : emu::takeBinaryFrames(pending_))
                handle(frame, firstRx_);
            // What remains is a partial frame, so its arrival is taken as this read's time.
            if (!pending_.empty())
                firstRx_ = lastRx_;
        }
        return true;
    }

    // The line went quiet: a text frame is complete, a binary one never will be.
    void endBurst() {
        emu::Bytes burst;
        // The swap leaves pending_ empty for the next burst.
        burst.swap(pending_);
        // Leftover binary bytes are logged as Unknown and get no answer.
        if (emu::takesBinaryFrames(o_.type))
            handle({emu::FrameKind::Unknown, std::move(burst)}, firstRx_);
        else
            handle(emu::textBurst(std::move(burst)), firstRx_);
    }

    // `arrived`: when the frame's first byte was read, so the log shows when
    // the frame reached the line, not when the burst was seen to end.
    void handle(const emu::Frame& frame, double arrived) {
        if (closing_)
            return;
        const double now = monoMs();
        logLine("rx", emu::frameKindName(frame.kind), frame.bytes, arrived);
        // Every handled frame counts, Unknown ones included; --close-after 0 or 1 closes on the
        // first frame.
        ++frames_;
        // The frame that reaches the count is logged but not answered, and closing_ ends the run
        // loop.
        if (o_.faults.closeAfterFrames && frames_ >= *o_.faults.closeAfterFrames) {
            logLine("info", "close", {});
            closing_ = true;
            return;
        }
        // Writes are due relative to when the frame is handled, so a text frame's answer also
        // waits out the gap.
        if (const auto reply = emu::handleFrame(o_.type, memory_, frame))
            for (emu::TimedWrite& w : emu::planWrites(*reply, o_.faults))
                schedule({now + w.delayMs, std::move(w)});
    }

    void schedule(Scheduled s) {
        auto at = queue_.begin();
        // Skips past entries with an equal due time, so writes due together, such as the two
        // halves of a split token at the same time, keep their order.
        while (at != queue_.end() && at->due <= s.due)
            ++at;
        queue_.insert(at, std::move(s));
    }

    void sendDue() {
        // The clock is read again for each entry, so writes that come due while earlier ones are
        // being sent go out in the same call.
        while (!queue_.empty() && queue_.front().due <= monoMs()) {
            const Scheduled s = std::move(queue_.front());
            queue_.erase(queue_.begin());
            writeAll(s.write.bytes);
            logLine("tx", emu::replyKindName(s.write.kind), s.write.bytes);
        }
    }

    void writeAll(const emu::Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p{fd_, POLLOUT, 0};
                // Waits up to one second for room after a partial write; any other error, or a
                // write of zero, drops the rest too.
                if (::poll(&p, 1, 1000) <= 0)
                    return;  // nobody reads: drop the rest rather than hang
            } else {
                return;
            }
        }
    }

    void logLine(const char* dir, std::string_view kind, const emu::Bytes& bytes, double at = -1) {
        if (!log_)
            return;
        const double mono = monoMs();
        // -1 means now; handle passes the arrival time of the frame's first byte.
        if (at < 0)
            at = mono;
        // The wall time is moved back by the monotonic time elapsed since at: with mono at 5000
        // and at 4900, it is the current wall time minus 100 ms.
        const std::string line = emu::logLine(clockMs(CLOCK_REALTIME) - (mono - at), at, dir, kind, bytes);
        std::fputs(line.c_str(), log_);
        std::fputc('\n', log_);
        // Flushed per line so a test reading the log sees each line at once.
        std::fflush(log_);
    }

    Options o_;
    int fd_ = -1;
    // Stays -1 with --port; otherwise the pseudo-terminal's slave end.
    int slave_ = -1;
    std::string path_;
    std::FILE* log_ = nullptr;
    emu::ControllerMemory memory_;
    emu::Bytes pending_;
    double lastRx_ = 0;
    double firstRx_ = 0;  // arrival of pending_'s first byte
    int frames_ = 0;
    bool closing_ = false;
    // Kept sorted by due time by schedule, so sendDue only needs to look at the front.
    std::vector<Scheduled> queue_;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // sa_flags stays zero, so there is no SA_RESTART and a signal makes poll return EINTR.
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // With SIGPIPE ignored, a write to a line nobody reads fails with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    return Emulator(std::move(options)).run();
}
