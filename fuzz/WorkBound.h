#pragma once
// One input's bound by its work, not by the clock: a loaded machine stretches an input's wall
// time many times over (a 2 s input took 11 s beside other builds), so libFuzzer's -timeout,
// which counts wall time, would report a healthy input as hung. Instead a watch thread measures
// the CPU time of the fuzzing thread (every target), and a target of the file calls counts them
// (FileCalls' hook, before any fault the input asks for), each against a bound far above any
// input's need; past either the input is an endless loop: the target names the bound (and the
// last file calls), and the fuzzing thread gets SIGABRT where it stands, so the report's stack
// shows the loop. At the end of a run the most work of one input is told, to show how far the
// bounds are.
// QOVII_FUZZ_WORK_BOUND="<calls>,<CPU seconds>" sets other bounds (a test of the bound itself).

#include "Util/Common/FileCalls.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <unistd.h>

namespace workbound {

// What one input of any target takes at most: its inputs are small (the step-files target's
// most is 0.3 s).
constexpr double kMaxCpuSeconds = 30;

struct Bounds
{
    const char *target;
    long long calls; // file calls of one input (CountedCalls)
    double cpuSeconds; // CPU time of one input on the fuzzing thread
};

namespace detail {

inline Bounds bounds{"fuzz", 0, 0};
inline bool counting = false; // the file calls
inline util::FileCalls::Hook faults;
inline std::mutex faultsMutex;
inline long long calls = 0;
inline long long mostCalls = 0;
inline double mostCpu = 0;
constexpr int kLast = 8;
inline std::string last[kLast]; // the last calls, for the report
inline pthread_t fuzzing;
inline clockid_t fuzzingClock;
inline std::atomic<double> inputStart{-1}; // the fuzzing thread's CPU seconds at the input's start
// Held by the watch from its look at the input to its signal, and by an input's end: the signal
// lands inside the input it judged (a loaded machine could delay it past that input's end).
inline std::mutex inputMutex;

inline double cpuSeconds(clockid_t clock)
{
    timespec now {};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// From the fuzzing thread the last calls are told too (the watch thread would race with them).
[[noreturn]] inline void endless(const char *what, bool fromTheCalls)
{
    fprintf(stderr, "%s: one input went past its bound of %s: an endless loop%s\n", bounds.target, what,
            fromTheCalls ? " (its last file calls, oldest first):" : "; its stack follows");
    for (int i = 0; fromTheCalls && i < kLast; ++i)
        if (!last[(calls + i) % kLast].empty())
            fprintf(stderr, "  %s\n", last[(calls + i) % kLast].c_str());
    fflush(stderr);
    pthread_kill(fuzzing, SIGABRT);
    for (;;)
        pause(); // the fuzzing thread's report ends the run
}

inline void watch()
{
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        std::lock_guard<std::mutex> lock(inputMutex);
        const double start = inputStart.load();
        if (start >= 0 && cpuSeconds(fuzzingClock) - start > bounds.cpuSeconds) {
            char what[64];
            snprintf(what, sizeof what, "%g s of CPU time", bounds.cpuSeconds);
            endless(what, false);
        }
    }
}

inline int counted(util::FileCalls::Call call, const std::string &path)
{
    last[calls % kLast] = std::string(util::FileCalls::callName(call)) + ' ' + path;
    if (++calls > bounds.calls) {
        const std::string what = std::to_string(bounds.calls) + " file calls";
        endless(what.c_str(), true);
    }
    util::FileCalls::Hook hook;
    {
        std::lock_guard<std::mutex> lock(faultsMutex);
        hook = faults; // a fault hook may end itself
    }
    return hook ? hook(call, path) : 0;
}

inline void told()
{
    fprintf(stderr, "%s: one input's most work in this run: ", bounds.target);
    if (counting)
        fprintf(stderr, "%lld file calls (bound %lld), ", mostCalls, bounds.calls);
    fprintf(stderr, "%.2f s of CPU time (bound %g s)\n", mostCpu, bounds.cpuSeconds);
}

} // namespace detail

// The hook of the faults an input asks for, behind the count (FileCalls::setHook's place).
inline void setFaults(util::FileCalls::Hook hook)
{
    std::lock_guard<std::mutex> lock(detail::faultsMutex);
    detail::faults = std::move(hook);
}

// One input's work, from its construction to its end: its CPU time.
class Input
{
public:
    explicit Input(const Bounds &bounds)
    {
        static const bool started = [&bounds] {
            detail::bounds = bounds;
            if (const char *other = getenv("QOVII_FUZZ_WORK_BOUND"))
                if (sscanf(other, "%lld,%lf", &detail::bounds.calls, &detail::bounds.cpuSeconds) != 2)
                    abort();
            detail::fuzzing = pthread_self();
            if (pthread_getcpuclockid(detail::fuzzing, &detail::fuzzingClock) != 0)
                abort();
            std::thread(detail::watch).detach();
            atexit(detail::told);
            return true;
        }();
        (void)started;
        detail::calls = 0;
        for (std::string &call : detail::last)
            call.clear();
        detail::inputStart = detail::cpuSeconds(detail::fuzzingClock);
    }
    ~Input()
    {
        std::lock_guard<std::mutex> lock(detail::inputMutex);
        const double cpu = detail::cpuSeconds(detail::fuzzingClock) - detail::inputStart.load();
        detail::inputStart = -1;
        detail::mostCalls = std::max(detail::mostCalls, detail::calls);
        detail::mostCpu = std::max(detail::mostCpu, cpu);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
};

// The file calls of one input, counted while it lives (after its Input); setFaults adds faults.
class CountedCalls
{
public:
    CountedCalls()
    {
        detail::counting = true;
        setFaults({});
        util::FileCalls::setHook(detail::counted);
    }
    ~CountedCalls()
    {
        util::FileCalls::setHook({});
        setFaults({});
    }
    CountedCalls(const CountedCalls &) = delete;
    CountedCalls &operator=(const CountedCalls &) = delete;
};

} // namespace workbound
