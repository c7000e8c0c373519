#pragma once
// A main for benchmarks that compare the engine with a reference library in the
// same run: the usual console table, then one line per pair with both figures
// and their ratio (reference time / engine time: 1.0 is level, above 1 the
// engine is faster), by wall-clock time and by CPU time (the figure to trust
// on a busy machine). With --benchmark_repetitions the medians are compared.
// A benchmark that stops with an error (it could not do what it measures)
// is named again at the end, and the exit status is 1.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Comparison
{
    const char* label;
    const char* engine;    // benchmark name of the engine's side
    const char* reference; // benchmark name of the reference's side
    double goal;           // the ratio asked for (0: none)
};

class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred) {
                m_Failed.push_back(r.benchmark_name() + ": " + r.error_message);
                continue;
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median)
                continue;
            Figure& f = m_Figures[r.run_name.str()];
            if (median || !f.median) {
                // Per iteration, in nanoseconds, whatever unit the benchmark prints in.
                const double scale = 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
                f = Figure{r.GetAdjustedRealTime() * scale, r.GetAdjustedCPUTime() * scale, median};
            }
        }
    }

    void PrintComparisons(const std::vector<Comparison>& pairs) const
    {
        std::printf("\n%-36s %12s %12s %7s | %12s %12s %7s | %5s\n", "comparison (time per iteration)", "engine", "reference",
                    "ratio", "engine cpu", "ref cpu", "ratio", "goal");
        for (const Comparison& c : pairs) {
            auto e = m_Figures.find(c.engine), r = m_Figures.find(c.reference);
            if (e == m_Figures.end() || r == m_Figures.end()) {
                std::printf("%-36s not measured (filtered out or reference missing)\n", c.label);
                continue;
            }
            char goal[16] = "-";
            if (c.goal > 0)
                std::snprintf(goal, sizeof goal, "%.2f", c.goal);
            std::printf("%-36s %12s %12s %6.2fx | %12s %12s %6.2fx | %5s\n", c.label, Format(e->second.real).c_str(),
                        Format(r->second.real).c_str(), r->second.real / e->second.real, Format(e->second.cpu).c_str(),
                        Format(r->second.cpu).c_str(), r->second.cpu / e->second.cpu, goal);
        }
        for (const std::string& failed : m_Failed)
            std::printf("FAILED %s\n", failed.c_str());
        std::fflush(stdout);
    }

    /// Whether a benchmark stopped with an error.
    bool AnyFailed() const { return !m_Failed.empty(); }

private:
    struct Figure
    {
        double real = 0, cpu = 0;
        bool median = false;
    };

    static std::string Format(double ns)
    {
        char text[32];
        if (ns >= 1e6)
            std::snprintf(text, sizeof text, "%.3f ms", ns / 1e6);
        else if (ns >= 1e4)
            std::snprintf(text, sizeof text, "%.2f us", ns / 1e3);
        else
            std::snprintf(text, sizeof text, "%.1f ns", ns);
        return text;
    }

    std::map<std::string, Figure> m_Figures;
    std::vector<std::string> m_Failed;
};

/// Runs the registered benchmarks and prints the comparisons.
inline int RunWithComparisons(int argc, char** argv, const std::vector<Comparison>& pairs)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintComparisons(pairs);
    benchmark::Shutdown();
    return reporter.AnyFailed() ? 1 : 0;
}

/// Large blocks come from the heap and freed memory is not given back to the
/// system, for both sides of a comparison alike: a run then pays for its work,
/// not for faulting in pages that the previous run (or the other side's)
/// returned. For benchmarks whose sides allocate and free large blocks.
inline void KeepFreedMemory()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

/// As RunWithComparisons, with the defaults of an alternated comparison where
/// the command line does not choose otherwise: five repetitions of every
/// benchmark in an interleaved order (ours and the reference's take turns
/// instead of one running all its repetitions first), so the medians compared
/// were measured under the same load.
inline int RunAlternated(int argc, char** argv, const std::vector<Comparison>& pairs)
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> args(argv, argv + argc);
    auto given = [&](const char* flag) {
        for (int i = 1; i < argc; ++i)
            if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
                return true;
        return false;
    };
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions);
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving);
    args.push_back(nullptr);
    return RunWithComparisons(static_cast<int>(args.size()) - 1, args.data(), pairs);
}

} // namespace bench
