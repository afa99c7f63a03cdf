#pragma once
// The machine's own stalls, measured while a benchmark runs: one thread per
// core, pinned there at real-time priority where allowed, wakes every
// millisecond at an absolute instant. When a wake-up is late, that core ran
// nothing of ours in between (a virtual machine whose core the host took
// away, or a kernel stall), and the interval is recorded. Timing figures can
// then be read with and without the time the machine itself was away.
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in milliseconds, the clock the emulator stamps with.
double MonotonicMs();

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

    // Milliseconds within [from, to] during which any of `cores` was
    // stalled (the union of their stalls).
    double stalledWithin(const std::vector<int>& cores, double from, double to) const;
    // The longest single stall of `core` within [from, to].
    double longestWithin(int core, double from, double to) const;

private:
    struct Interval {
        int core;
        double from, to;
    };
    void probe(int core);

    std::vector<int> m_cores;
    std::vector<std::thread> m_threads;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_realTime{true};
    mutable std::mutex m_mutex;
    std::vector<Interval> m_stalls;
};

}  // namespace bench
