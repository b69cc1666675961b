// A console reporter that, after the usual table, prints chosen benchmarks'
// times (or counters) as ratios against a peer measured in the same run: the
// numbers to read on a shared, noisy machine.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quenlith::bench {

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // A run against its peer: their real times, or the counter named; the
    // goal is the ratio that must not be exceeded (0 for none).
    struct TRatio {
        std::string Name, Peer;
        double Goal = 0;
        std::string Counter = {};
    };
    // note: printed with the ratios' heading (the machine they come from).
    explicit TRatioReporter(std::vector<TRatio> ratios, std::string note = {})
        : Ratios(std::move(ratios)), Note(std::move(note)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
                // Named by function and arguments: "BM_Name/arg".
                const std::string name =
                    run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
                Values[name] = run.GetAdjustedRealTime();
                for (const auto& [counter, value] : run.counters) Values[name + " " + counter] = value;
            }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (same run%s%s):\n", Note.empty() ? "" : ", ", Note.c_str());
        for (const TRatio& r : Ratios) {
            const std::string suffix = r.Counter.empty() ? "" : " " + r.Counter;
            const std::string name = r.Name + suffix, peer = r.Peer + suffix;
            if (!Values.count(name) || !Values.count(peer)) continue;
            const double ratio = Values[name] / Values[peer];
            std::printf("  %-44s / %-44s = %6.3f", name.c_str(), peer.c_str(), ratio);
            if (r.Goal > 0) std::printf("  (goal <= %.2f: %s)", r.Goal, ratio <= r.Goal ? "met" : "NOT MET");
            std::printf("\n");
        }
    }

private:
    std::vector<TRatio> Ratios;
    std::string Note;
    std::map<std::string, double> Values;
};

// Runs the registered benchmarks with the ratio reporter.
inline int RunWithRatios(int argc, char** argv, std::vector<TRatioReporter::TRatio> ratios, std::string note = {}) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter(std::move(ratios), std::move(note));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace quenlith::bench
