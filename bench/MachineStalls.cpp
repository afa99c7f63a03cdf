/*
 * Records, for each core, the intervals during which a probe thread woke late. The constructor
 * gives each core a fixed-size Log and starts a probe thread for it. Each probe pins itself, tries
 * for SCHED_FIFO priority, and sleeps until absolute instants 1 ms apart, appending (due, woke)
 * whenever it woke more than 0.5 ms late. Readers query by core and time range without locks: a
 * Log's count is stored with release after its entry is written and loaded with acquire, so
 * readers see only complete entries. The destructor sets m_stop and joins every probe.
 */
#include "MachineStalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace bench {

namespace {
// The 1 ms wake-up period.
constexpr long kPeriodNs = 1'000'000;
// Later than this counts as a stall; below it is ordinary wake-up latency.
constexpr double kStallMs = 0.5;
// At most one stall a period: room for an hour of them. Untouched room
// costs address space only.
constexpr std::size_t kCapacity = 3'600'000;

// For example, 2 s and 500,000 ns give 2000.5 ms.
double toMs(const timespec& ts) {
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

double ClockMs(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return toMs(ts);
}

// Pid 0 asks about the calling thread; cores come in ascending order, and core 0 is returned when
// the call fails or the set is empty, so the result is never empty.
std::vector<int> AllowedCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cores.push_back(c);
    if (cores.empty())
        cores.push_back(0);
    return cores;
}

bool PinCurrentThread(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// m_cores is declared before m_logs, so its size is ready when m_logs is sized, and each log's
// entries exist before its probe thread starts.
MachineStalls::MachineStalls(std::vector<int> cores)
    : m_cores(std::move(cores)), m_logs(std::make_unique<Log[]>(m_cores.size())) {
    for (std::size_t i = 0; i < m_cores.size(); ++i) {
        m_logs[i].entries.reset(new Interval[kCapacity]);
        m_threads.emplace_back([this, i] { probe(i); });
    }
}

// Each probe sees m_stop only after its next wake-up, so joining takes about one period.
MachineStalls::~MachineStalls() {
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
}

void MachineStalls::probe(std::size_t index) {
    PinCurrentThread(m_cores[index]);
    sched_param param{};
    param.sched_priority = 1;
    // One refusal clears m_realTime for the whole object, so realTime() stays true only if every
    // probe got SCHED_FIFO.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        m_realTime = false;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!m_stop) {
        // The deadline advances from the previous one, not from now, so the schedule does not
        // drift; 999,500,000 ns plus the period carries to 500,000 ns and one more second.
        next.tv_nsec += kPeriodNs;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double due = toMs(next), woke = toMs(now);
        // For example, due 1000.0 and woke 1000.8 is 0.8 ms late and is recorded as [1000.0,
        // 1000.8].
        if (woke - due > kStallMs) {
            Log& log = m_logs[index];
            const std::size_t n = log.count.load(std::memory_order_relaxed);
            // Once full, further stalls are dropped and count stays at kCapacity.
            if (n == kCapacity) {
                m_full = true;
            } else {
                log.entries[n] = {due, woke};
                log.count.store(n + 1, std::memory_order_release);  // publishes the entry
            }
            next = now;  // a fresh start; no burst of catch-up wake-ups
        }
    }
}

std::vector<MachineStalls::Interval> MachineStalls::overlapping(int core, double from, double to) const {
    const auto at = std::find(m_cores.begin(), m_cores.end(), core);
    if (at == m_cores.end())
        return {};
    const Log& log = m_logs[static_cast<std::size_t>(at - m_cores.begin())];
    const Interval* begin = log.entries.get();
    // Entries past count may still be being written and are never read.
    const Interval* end = begin + log.count.load(std::memory_order_acquire);
    // Disjoint and in order, so the first one ending after `from` is found
    // by halving; a lookup costs microseconds however long the run.
    const Interval* it = std::partition_point(begin, end, [from](const Interval& s) { return s.to <= from; });
    std::vector<Interval> found;
    // For example, stalls [1,3] and [5,8] with range [2,6] give [2,3] and [5,6].
    for (; it != end && it->from < to; ++it)
        found.push_back({std::max(it->from, from), std::min(it->to, to)});
    return found;
}

double MachineStalls::stalledWithin(const std::vector<int>& cores, double from, double to) const {
    std::vector<Interval> parts;
    for (int core : cores) {
        const std::vector<Interval> found = overlapping(core, from, to);
        parts.insert(parts.end(), found.begin(), found.end());
    }
    // Sorted by start, the sweep counts each part only beyond `end`, the furthest point covered so
    // far; [1,4] on one core and [3,6] on another give 3 + 2 = 5 ms.
    std::sort(parts.begin(), parts.end(), [](const Interval& a, const Interval& b) { return a.from < b.from; });
    double total = 0, end = from;
    for (const Interval& part : parts) {
        const double start = std::max(part.from, end);
        if (part.to > start) {
            total += part.to - start;
            end = part.to;
        }
    }
    return total;
}

// Lengths are taken after clipping to [from, to].
double MachineStalls::longestWithin(int core, double from, double to) const {
    double longest = 0;
    for (const Interval& s : overlapping(core, from, to))
        longest = std::max(longest, s.to - s.from);
    return longest;
}

}  // namespace bench
