// Start-up of the whole program against a bare Qt window and one showing a
// line of Chinese text in the program's font (which pays for the font
// system, as the program does), all as processes on the offscreen
// platform, from exec to the first painted window: wall time and peak
// memory (resident set) per process, the medians of five runs of 30.
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

std::string gFolder; // where the two child programs are

void RunChild(benchmark::State& state, const char* name, const char* argument = nullptr) {
    const std::string path = gFolder + "/" + name;
    long peakKiB = 0;
    for (auto _ : state) {
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(argument), nullptr};
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError(("cannot start " + path).c_str());
            return;
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError((path + " failed").c_str());
            return;
        }
        peakKiB = std::max(peakKiB, usage.ru_maxrss);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

void BM_StartQuenlith(benchmark::State& state) { RunChild(state, "first-show-quenlith"); }
void BM_StartBareWindow(benchmark::State& state) { RunChild(state, "first-show-bare"); }
void BM_StartTextWindow(benchmark::State& state) { RunChild(state, "first-show-bare", "text"); }

} // namespace

BENCHMARK(BM_StartBareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5);
BENCHMARK(BM_StartTextWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5);
BENCHMARK(BM_StartQuenlith)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    gFolder = std::filesystem::absolute(argv[0]).parent_path().string();
    // The goals are against the text window: the bare one pays for no font.
    return quenlith::bench::RunWithRatios(argc, argv,
                                          {{"BM_StartQuenlith", "BM_StartBareWindow"},
                                           {"BM_StartQuenlith", "BM_StartBareWindow", 0, "peak_MiB"},
                                           {"BM_StartQuenlith", "BM_StartTextWindow", 1.1},
                                           {"BM_StartQuenlith", "BM_StartTextWindow", 1.05, "peak_MiB"}});
}
