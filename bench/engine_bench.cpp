// IterateToText, as the program calls it (with the separator loaded last)
// and with the separator given, against the standard library's general
// conversions on the same inputs, and one run of the sweeps. Read the results as ratios
// within one run: the machines are shared.
#include "RatioReporter.h"
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

using namespace quenlith;

namespace {

std::vector<float> Iterates() {
    const TIterateTable t = RunJacobiSweeps();
    std::vector<float> values;
    for (int k = 1; k <= SweepCount; ++k)
        for (int i = 1; i <= UnknownCount; ++i) values.push_back(t.At(i, k));
    return values;
}

std::vector<float> RandomSingles() {
    std::mt19937 random(2026);
    std::vector<float> values;
    while (values.size() < 65536) {
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (std::isfinite(v)) values.push_back(v);
    }
    return values;
}

const std::vector<float>& Inputs(int set) {
    static const std::vector<float> iterates = Iterates(), random = RandomSingles();
    return set == 0 ? iterates : random;
}

void SetLabel(benchmark::State& state) {
    state.SetLabel(state.range(0) == 0 ? "78 iterates" : "65536 random singles");
    state.SetItemsProcessed(state.iterations() *
                            static_cast<std::int64_t>(Inputs(static_cast<int>(state.range(0))).size()));
}

// The call the program makes: the separator loaded last.
void BM_IterateToText(benchmark::State& state) {
    const auto& values = Inputs(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (float v : values) benchmark::DoNotOptimize(IterateToText(v));
    SetLabel(state);
}

// The separator given, as the page's module and the tests call it.
void BM_IterateToTextGivenSeparator(benchmark::State& state) {
    const auto& values = Inputs(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (float v : values) benchmark::DoNotOptimize(IterateToText(v, '.'));
    SetLabel(state);
}

void BM_ToCharsGeneral15(benchmark::State& state) {
    const auto& values = Inputs(static_cast<int>(state.range(0)));
    char buffer[32];
    for (auto _ : state)
        for (float v : values) {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, double(v), std::chars_format::general, 15);
            benchmark::DoNotOptimize(r.ptr);
            benchmark::DoNotOptimize(buffer);
        }
    SetLabel(state);
}

void BM_Snprintf15g(benchmark::State& state) {
    const auto& values = Inputs(static_cast<int>(state.range(0)));
    char buffer[32];
    for (auto _ : state)
        for (float v : values) {
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.15g", double(v)));
            benchmark::DoNotOptimize(buffer);
        }
    SetLabel(state);
}

// Goal: under 1 microsecond a run.
void BM_RunJacobiSweeps(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(RunJacobiSweeps());
}

} // namespace

BENCHMARK(BM_IterateToText)->Arg(0)->Arg(1);
BENCHMARK(BM_IterateToTextGivenSeparator)->Arg(0)->Arg(1);
BENCHMARK(BM_ToCharsGeneral15)->Arg(0)->Arg(1);
BENCHMARK(BM_Snprintf15g)->Arg(0)->Arg(1);
BENCHMARK(BM_RunJacobiSweeps);

// Keeps the process on the processor it started on, so that a benchmark and
// its peer run on the same one: virtual machines' processors can differ in
// speed by a third, and a move between them mid-run skews a ratio.
void StayOnThisProcessor() {
#if defined(__linux__)
    const int cpu = sched_getcpu();
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) == 0) std::printf("Running on processor %d only\n", cpu);
#endif
}

// The processor's model, printed beside the ratios: the goal holds on every
// x86-64 machine, and a ratio means most next to the processor it was
// measured on.
std::string ProcessorModel() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.starts_with("model name") && line.find(':') != std::string::npos)
            return line.substr(line.find(':') + 2);
    return "an unknown processor";
}

// Unless told otherwise, each benchmark runs nine times, the runs of all of
// them interleaved in random order so that a slow spell of the machine falls
// on every benchmark alike, and the ratios are taken between medians.
int main(int argc, char** argv) {
    StayOnThisProcessor();
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    const bool told = std::any_of(argv + 1, argv + argc, [](const char* a) {
        return std::string_view(a).starts_with("--benchmark_repetitions");
    });
    if (!told) args.insert(args.begin() + 1, {repetitions, interleaving, aggregates});
    int count = static_cast<int>(args.size());
    return quenlith::bench::RunWithRatios(count, args.data(),
                                          {
                                              {"BM_IterateToText/0", "BM_ToCharsGeneral15/0", 0.35},
                                              {"BM_IterateToText/1", "BM_ToCharsGeneral15/1", 0.35},
                                              {"BM_IterateToTextGivenSeparator/0", "BM_ToCharsGeneral15/0", 0.35},
                                              {"BM_IterateToTextGivenSeparator/1", "BM_ToCharsGeneral15/1", 0.35},
                                              {"BM_Snprintf15g/0", "BM_ToCharsGeneral15/0", 0},
                                              {"BM_Snprintf15g/1", "BM_ToCharsGeneral15/1", 0},
                                          },
                                          "on " + ProcessorModel());
}
