// iterate-probe: a developer's look into the engine.
//
//   iterate-probe table                  iterates 0 to 13, six hex bit patterns a line
//   iterate-probe matrix                 the system's matrix, a row a line, in decimal
//   iterate-probe text                   hex bit patterns on stdin, their texts on stdout
//   iterate-probe texts --stride N       the texts of every N-th bit pattern, with "."
//   iterate-probe verify --all           every bit pattern against the x87 conversion
//   iterate-probe verify --stride N      every N-th bit pattern
//   iterate-probe verify --part K/N      the patterns whose remainder by N is K: the
//                                        parts 0/N to (N-1)/N together are every pattern
#include "X87Reference.h"
#include "engine/IterateText.h"
#include "engine/JacobiSweeps.h"
#include "engine/Single.h"
#include "platform/FloatingPoint.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>
#if !defined(QUENLITH_NO_THREADS)
#include <mutex>
#include <thread>
#endif

using namespace quenlith;

namespace {

int Usage() {
    std::fputs("usage: iterate-probe table\n"
               "       iterate-probe matrix\n"
               "       iterate-probe text < hex-bit-patterns\n"
               "       iterate-probe texts --stride N\n"
               "       iterate-probe verify (--all | --stride N | --part K/N)\n",
               stderr);
    return 2;
}

int PrintTable() {
    const TIterateTable t = RunJacobiSweeps();
    for (int k = 0; k < TIterateTable::IterateCount; ++k) {
        for (int i = 1; i <= UnknownCount; ++i)
            std::printf("%s%08" PRIX32, i > 1 ? " " : "", std::bit_cast<std::uint32_t>(t.At(i, k)));
        std::printf("\n");
    }
    return 0;
}

// Each a_ij of the fixed system, in the shortest decimal that reads back as
// the single (every entry is exact: 3, -0.5, -0.25 or 0).
int PrintMatrix() {
    const TJacobiProblem p = MakeJacobiProblem();
    for (int i = 1; i <= UnknownCount; ++i) {
        for (int j = 1; j <= UnknownCount; ++j) std::printf("%s%.9g", j > 1 ? " " : "", static_cast<double>(p.A(i, j)));
        std::printf("\n");
    }
    return 0;
}

int PrintTexts() {
    LoadDecimalSeparator();
    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        char* end = nullptr;
        const unsigned long bits = std::strtoul(line.c_str(), &end, 16);
        if (end == line.c_str() || bits > 0xFFFFFFFFul) {
            std::fprintf(stderr, "iterate-probe: not a hex bit pattern: %s\n", line.c_str());
            status = 1;
            continue;
        }
        std::cout << IterateToText(std::bit_cast<float>(static_cast<std::uint32_t>(bits))).View() << '\n';
    }
    return status;
}

// The texts of patterns 0, stride, 2 stride, ... below 2^32, one a line with
// its pattern: the same on every target, so targets compare their outputs.
int PrintStridedTexts(std::uint64_t stride) {
    std::string out;
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += stride) {
        char pattern[12];
        std::snprintf(pattern, sizeof pattern, "%08" PRIX32 " ", static_cast<std::uint32_t>(bits));
        out += pattern;
        out += IterateToText(std::bit_cast<float>(static_cast<std::uint32_t>(bits)), '.').View();
        out += '\n';
        if (out.size() > (1 << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// Compares the engine's conversion, its texts and its decimal forms, with the
// x87 one on patterns offset, offset + stride, offset + 2 stride, ... below
// 2^32, split over the machine's cores. Every pattern, finite or not, must
// also give a text of at most LongestIterateText characters. Each difference is named by its
// bit pattern.
int Verify(std::uint64_t stride, std::uint64_t offset = 0) {
    if (!x87::Available()) {
        std::fputs("iterate-probe: this target has no x87 long double to verify against\n", stderr);
        return 1;
    }
#if defined(QUENLITH_NO_THREADS)
    // A target without threads (WebAssembly) has no x87 either.
    (void)stride;
    (void)offset;
    return 1;
#else
    const std::uint64_t total = ((std::uint64_t{1} << 32) - offset + stride - 1) / stride;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    constexpr std::uint64_t Chunk = 1 << 20;
    std::atomic<std::uint64_t> next{0}, done{0}, differences{0};
    std::mutex report;
    const auto start = std::chrono::steady_clock::now();

    auto work = [&] {
        x87::UseExtendedPrecision();
        for (;;) {
            const std::uint64_t first = next.fetch_add(Chunk);
            if (first >= total) return;
            const std::uint64_t last = std::min(total, first + Chunk);
            for (std::uint64_t index = first; index < last; ++index) {
                const auto bits = static_cast<std::uint32_t>(index * stride + offset);
                const float value = std::bit_cast<float>(bits);
                const TIterateText text = IterateToText(value, '.');
                bool same = text.size() <= LongestIterateText;
                if (same && single::IsFinite(bits)) {
                    // The text itself and the decimal form, each against the
                    // x87 conversion's.
                    const TIterateDecimal reference = x87::ReferenceDecimal(value);
                    same = IterateToDecimal(value) == reference && text.View() == DecimalToText(reference, '.').View();
                }
                if (!same) {
                    differences.fetch_add(1);
                    std::lock_guard lock(report);
                    std::fprintf(stderr, "\nDIFFERENCE %08" PRIX32 ": engine %s\n", bits, text.Str().c_str());
                }
            }
            const std::uint64_t now = done.fetch_add(last - first) + (last - first);
            std::lock_guard lock(report);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::fprintf(stderr, "\rverified %" PRIu64 " of %" PRIu64 " (%.1f%%), %.0f s", now, total,
                         100.0 * double(now) / double(total), seconds);
        }
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "\n");
    std::printf("verified %" PRIu64 " bit patterns (stride %" PRIu64 ", from %" PRIu64
                ") on %u threads in %.1f s: %" PRIu64 " differences\n",
                total, stride, offset, threads, seconds, differences.load());
    return differences.load() == 0 ? 0 : 1;
#endif
}

} // namespace

int main(int argc, char** argv) {
    quenlith::SetFloatingPointEnvironment(); // as the program computes
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "table" && argc == 2) return PrintTable();
    if (command == "matrix" && argc == 2) return PrintMatrix();
    if (command == "text" && argc == 2) return PrintTexts();
    if (command == "verify" && argc == 3 && std::string(argv[2]) == "--all") return Verify(1);
    if ((command == "verify" || command == "texts") && argc == 4 && std::string(argv[2]) == "--stride") {
        const long long stride = std::atoll(argv[3]);
        if (stride >= 1 && stride <= 0xFFFFFFFFll)
            return command == "verify" ? Verify(static_cast<std::uint64_t>(stride))
                                       : PrintStridedTexts(static_cast<std::uint64_t>(stride));
    }
    if (command == "verify" && argc == 4 && std::string(argv[2]) == "--part") {
        unsigned long long part = 0, parts = 0;
        char end = 0;
        if (std::sscanf(argv[3], "%llu/%llu%c", &part, &parts, &end) == 2 && parts >= 1 && parts <= 0xFFFFFFFFull &&
            part < parts)
            return Verify(parts, part);
    }
    return Usage();
}
