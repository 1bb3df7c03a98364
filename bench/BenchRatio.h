#pragma once
// The last lines of a bench: each measured path as a ratio beside its bare reference (median of
// the repetitions, with the lowest and highest run), or a figure beside its limit, and the goal.
// Runs are paired by repetition; times are real time per iteration unless cpu is asked for.
// The runs are shown by the reporter --benchmark_format chooses, alone on standard output; the
// ratio lines and whatever else the program writes there (threads announce their start and end)
// go to standard error, so that a JSON or CSV report stays readable by its tools.
//
// With QOVII_BENCH_ONCE set (the tests run every bench so, bench/run_once.py) each bench runs
// once, in two iterations: the counts a bench sets in its code, which the command line cannot
// override, go through repetitions(), iterations(), shortest() and minTime(). The figures of such
// a run mean nothing: goals are shown, not judged; a failed run still fails.
#include <benchmark/benchmark.h>

#include <ext/stdio_filebuf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace benchratio {

inline bool once()
{
    static const bool on = std::getenv("QOVII_BENCH_ONCE") != nullptr;
    return on;
}
// Once, a bench runs two iterations (one where its code asks for one): what an iteration leaves
// for the next is run too, so a bench that works only the first time is noticed.
inline int repetitions(int n) { return once() ? 1 : n; }
inline benchmark::IterationCount iterations(benchmark::IterationCount n)
{
    return once() ? std::min<benchmark::IterationCount>(n, 2) : n;
}
// For a registration that sets no count: ->Apply(benchratio::shortest).
inline void shortest(benchmark::internal::Benchmark *b)
{
    if (once())
        b->Iterations(2);
}
// In place of ->MinTime(seconds), which leaves no room for a count: ->Apply(minTime<ms>).
template <int Milliseconds>
void minTime(benchmark::internal::Benchmark *b)
{
    if (once())
        b->Iterations(2);
    else
        b->MinTime(Milliseconds / 1000.0);
}

// Standard output as it was, for the report; from its making on, the descriptor 1 writes to
// standard error.
class ReportOutput
{
public:
    ReportOutput()
        : m_buffer(::dup(STDOUT_FILENO), std::ios::out)
    {
        std::cout.flush();
        std::fflush(stdout);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    std::ostream &stream() { return m_stream; }

private:
    __gnu_cxx::stdio_filebuf<char> m_buffer;
    std::ostream m_stream{&m_buffer};
};

struct Ratio
{
    std::string measured;
    std::string reference;
    double goal;       // the ratio may be at most this (at least, when atLeast); 0: no goal
    bool atLeast = false;
    bool cpu = false;
};

struct Limit
{
    std::string bench;
    std::string counter; // empty: the time per iteration in ms
    double goal;         // at most (at least, when atLeast)
    const char *unit;
    bool atLeast = false;
    double scale = 1.0; // applied to the counter
};

// Shows the runs through the chosen reporter and keeps their times.
class Collector : public benchmark::BenchmarkReporter
{
public:
    // After benchmark::Initialize, which reads the format; the library owns the reporter.
    Collector()
        : m_display(benchmark::CreateDefaultDisplayReporter())
    {
    }
    void setOutput(std::ostream &out) { m_display->SetOutputStream(&out); }
    bool ReportContext(const Context &context) override { return m_display->ReportContext(context); }
    void Finalize() override { m_display->Finalize(); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        m_display->ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.error_occurred)
                m_failed.emplace(r.benchmark_name(), r.error_message);
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const double n = r.iterations > 0 ? double(r.iterations) : 1.0;
            Sample s{r.real_accumulated_time / n, r.cpu_accumulated_time / n, {}};
            for (const auto &c : r.counters)
                s.counters[c.first] = c.second.value;
            m_runs[r.run_name.function_name].push_back(s);
        }
    }

    struct Sample
    {
        double real, cpu;
        std::map<std::string, double> counters;
    };
    const std::vector<Sample> *runs(const std::string &name) const
    {
        const auto it = m_runs.find(name);
        return it == m_runs.end() ? nullptr : &it->second;
    }

    // The runs that failed or were skipped (SkipWithError), with their message.
    const std::map<std::string, std::string> &failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter *m_display;
    std::map<std::string, std::vector<Sample>> m_runs;
    std::map<std::string, std::string> m_failed;
};

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Runs the benches and prints one line per ratio and limit; false when a run failed or a goal
// is missed (goals only count in a full run).
inline bool runAndReport(int argc, char **argv, const std::vector<Ratio> &ratios,
                         const std::vector<Limit> &limits = {})
{
    benchmark::Initialize(&argc, argv);
    Collector collector; // sees standard output as it is, for the colours of the console
    static ReportOutput output;
    collector.setOutput(output.stream());
    benchmark::RunSpecifiedBenchmarks(&collector);
    output.stream().flush();
    bool met = true;
    // A bench that fails is no figure: whatever ratio it would have given is missing.
    for (const auto &f : collector.failed()) {
        std::fprintf(stderr, "FAILED %s: %s\n", f.first.c_str(), f.second.c_str());
        met = false;
    }
    const auto judged = [](bool ok) { return once() ? "not judged (one short run)" : ok ? "met" : "MISSED"; };
    for (const Ratio &q : ratios) {
        const auto *m = collector.runs(q.measured);
        const auto *r = collector.runs(q.reference);
        if (!m || !r || m->empty() || r->empty())
            continue;
        std::vector<double> refs;
        for (const auto &s : *r)
            refs.push_back(q.cpu ? s.cpu : s.real);
        std::vector<double> values;
        for (size_t i = 0; i < m->size(); ++i) {
            const double ref = i < refs.size() ? refs[i] : median(refs);
            values.push_back(((q.cpu ? (*m)[i].cpu : (*m)[i].real)) / ref);
        }
        const double mid = median(values);
        const double low = *std::min_element(values.begin(), values.end());
        const double high = *std::max_element(values.begin(), values.end());
        if (q.goal <= 0) {
            std::fprintf(stderr, "RATIO %s / %s = %.2f (runs %.2f..%.2f, n=%zu); no goal\n", q.measured.c_str(),
                        q.reference.c_str(), mid, low, high, values.size());
            continue;
        }
        const bool ok = q.atLeast ? mid >= q.goal : mid <= q.goal;
        met = met && (ok || once());
        std::fprintf(stderr, "RATIO %s / %s = %.2f (runs %.2f..%.2f, n=%zu); goal %s %.2f: %s\n",
                    q.measured.c_str(), q.reference.c_str(), mid, low, high, values.size(),
                    q.atLeast ? ">=" : "<=", q.goal, judged(ok));
    }
    for (const Limit &l : limits) {
        const auto *m = collector.runs(l.bench);
        if (!m || m->empty())
            continue;
        std::vector<double> values;
        for (const auto &s : *m)
            values.push_back(l.counter.empty() ? s.real * 1e3
                             : s.counters.count(l.counter) ? s.counters.at(l.counter) * l.scale
                                                           : 0.0);
        const double mid = median(values);
        const bool ok = l.atLeast ? mid >= l.goal : mid <= l.goal;
        met = met && (ok || once());
        std::fprintf(stderr, "LIMIT %s %s = %.3f %s (runs %.3f..%.3f, n=%zu); goal %s %.3f %s: %s\n", l.bench.c_str(),
                    l.counter.empty() ? "time" : l.counter.c_str(), mid, l.unit,
                    *std::min_element(values.begin(), values.end()),
                    *std::max_element(values.begin(), values.end()), values.size(), l.atLeast ? ">=" : "<=",
                    l.goal, l.unit, judged(ok));
    }
    std::fflush(stderr);
    return met;
}

} // namespace benchratio
