/*
 * Takes flock locks on a database file without ever blocking inside flock. Each try uses LOCK_NB,
 * and a refused try sleeps and retries until a deadline, then throws FileBusyError giving the wait
 * in seconds. SharedReadLock holds a shared lock for its own lifetime and unlocks on destruction
 * without closing the descriptor.
 */
#include "FileLock.h"

#include <cerrno>
#include <chrono>
#include <sys/file.h>
#include <thread>

#include "SystemErrorText.h"

namespace jet {

namespace {

// "5", "1.5", "0.25": the wait as it was asked for.
std::string secondsText(int waitMs) {
    const int ms = std::max(0, waitMs);
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 == 0) return text;
    // Adding 1000 keeps the fraction's leading zeros: 50 ms gives "1050", then "050", trimmed to
    // "05", so "0.05"; 1500 ms gives "1.5".
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    return text + "." + fraction;
}

}  // namespace

void lockFile(int fd, LockKind kind, int waitMs, const std::string& path) {
    const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    // A negative or zero wait puts the deadline at now, so one refused try ends in FileBusyError.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, waitMs));
    // Short naps first: a writer's change usually takes milliseconds.
    auto nap = std::chrono::milliseconds(2);
    // An interrupted try retries at once. A refused one naps 2, 4, 8, 16, 32, then 50 ms each
    // time, each nap cut to the time left.
    while (::flock(fd, operation) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK)
            throw FileAccessError("无法锁定数据库文件 " + path + "：" + systemErrorText(err));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            throw FileBusyError("数据库文件 " + path + " 正被另一个程序使用，等了 " + secondsText(waitMs) +
                                " 秒仍未释放：请关闭那个程序（或等它写完）后再试");
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(nap, deadline - now));
        nap = std::min(nap * 2, std::chrono::milliseconds(50));
    }
}

SharedReadLock::SharedReadLock(int fd, int waitMs, const std::string& path) : fd_(fd) {
    lockFile(fd, LockKind::Shared, waitMs, path);
}

SharedReadLock::~SharedReadLock() { ::flock(fd_, LOCK_UN); }

}  // namespace jet
