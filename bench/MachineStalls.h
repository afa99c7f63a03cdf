#pragma once
// The machine's own stalls, measured while a benchmark runs: one thread per
// core, pinned there at real-time priority where allowed, wakes every
// millisecond at an absolute instant. When a wake-up is late, that core ran
// nothing of ours in between (a virtual machine whose core the host took
// away, or a kernel stall), and the interval is recorded. Timing figures can
// then be read with and without the time the machine itself was away.
#include <time.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// A clock's reading in milliseconds.
double ClockMs(clockid_t clock);
// CLOCK_MONOTONIC in milliseconds, the clock the emulator stamps with.
inline double MonotonicMs() { return ClockMs(CLOCK_MONOTONIC); }

// The cores this process may run on, in order.
std::vector<int> AllowedCores();
// Pins the calling thread to `core`; false when refused.
bool PinCurrentThread(int core);

class MachineStalls {
public:
    explicit MachineStalls(std::vector<int> cores);
    ~MachineStalls();
    MachineStalls(const MachineStalls&) = delete;
    MachineStalls& operator=(const MachineStalls&) = delete;

    // True when every probe thread got real-time priority (it then preempts
    // our own threads, so a late wake-up is the machine's, not ours).
    bool realTime() const { return m_realTime.load(); }
    // True when a probe ran out of room and stopped recording.
    bool full() const { return m_full.load(); }

    // Milliseconds within [from, to] during which any of `cores` was
    // stalled (the union of their stalls).
    double stalledWithin(const std::vector<int>& cores, double from, double to) const;
    // The longest single stall of `core` within [from, to].
    double longestWithin(int core, double from, double to) const;

private:
    struct Interval {
        double from, to;
    };
    // One core's stalls in time order. Only its probe writes, and readers
    // take no lock: a lock held by a probe whose core the host has just
    // taken away would stall the reader too.
    struct Log {
        std::unique_ptr<Interval[]> entries;
        std::atomic<std::size_t> count{0};
    };
    std::vector<Interval> overlapping(int core, double from, double to) const;
    void probe(std::size_t index);

    std::vector<int> m_cores;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realTime{true};
    std::unique_ptr<Log[]> m_logs;  // by position in m_cores
    std::atomic<bool> m_full{false};
};

}  // namespace bench
