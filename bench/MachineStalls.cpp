#include "MachineStalls.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace bench {

namespace {
constexpr long kPeriodNs = 1'000'000;
// Later than this counts as a stall; below it is ordinary wake-up latency.
constexpr double kStallMs = 0.5;

double toMs(const timespec& ts) {
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}
}  // namespace

double MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return toMs(ts);
}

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

MachineStalls::MachineStalls(std::vector<int> cores) : m_cores(std::move(cores)) {
    for (int core : m_cores)
        m_threads.emplace_back([this, core] { probe(core); });
}

MachineStalls::~MachineStalls() {
    m_stop = true;
    for (std::thread& t : m_threads)
        t.join();
}

void MachineStalls::probe(int core) {
    PinCurrentThread(core);
    sched_param param{};
    param.sched_priority = 1;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0)
        m_realTime = false;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!m_stop) {
        next.tv_nsec += kPeriodNs;
        if (next.tv_nsec >= 1'000'000'000) {
            next.tv_nsec -= 1'000'000'000;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const double due = toMs(next), woke = toMs(now);
        if (woke - due > kStallMs) {
            std::lock_guard lock(m_mutex);
            m_stalls.push_back({core, due, woke});
            next = now;  // a fresh start; no burst of catch-up wake-ups
        }
    }
}

double MachineStalls::stalledWithin(const std::vector<int>& cores, double from, double to) const {
    std::vector<std::pair<double, double>> parts;
    {
        std::lock_guard lock(m_mutex);
        for (const Interval& s : m_stalls)
            if (std::find(cores.begin(), cores.end(), s.core) != cores.end() && s.to > from && s.from < to)
                parts.emplace_back(std::max(s.from, from), std::min(s.to, to));
    }
    std::sort(parts.begin(), parts.end());
    double total = 0, end = from;
    for (const auto& [a, b] : parts) {
        const double start = std::max(a, end);
        if (b > start) {
            total += b - start;
            end = b;
        }
    }
    return total;
}

double MachineStalls::longestWithin(int core, double from, double to) const {
    std::lock_guard lock(m_mutex);
    double longest = 0;
    for (const Interval& s : m_stalls)
        if (s.core == core && s.to > from && s.from < to)
            longest = std::max(longest, s.to - s.from);
    return longest;
}

}  // namespace bench
