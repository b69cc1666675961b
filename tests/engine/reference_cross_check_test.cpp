// The engine's conversion, its decimal forms and its texts, against two
// implementations of the same steps that share none of its faster ways, over
// a million bit patterns spread over the whole range: the definition done in
// the engine's extended arithmetic one rounded step at a time, on every
// target, and the same in the x87 unit's 80-bit arithmetic where there is
// one. iterate-probe verify --all checks every pattern against the x87.
#include "StepsReference.h"
#include "X87Reference.h"
#include "engine/IterateText.h"
#include "engine/Single.h"

#include <gtest/gtest.h>

#include <bit>
#include <bitset>
#include <cstdint>

using namespace quenlith;

namespace {

// Every Stride-th bit pattern: odd, so every exponent field and sign is
// reached, and not the stride of scripts/cross-check's text comparison.
void ExpectTheSameAs(TIterateDecimal (*reference)(float)) {
    constexpr std::uint64_t Stride = 4093;
    int differences = 0;
    std::uint64_t checked = 0;
    std::bitset<512> reached; // sign and exponent field
    for (std::uint64_t index = 0; index * Stride < (std::uint64_t{1} << 32); ++index) {
        const auto bits = static_cast<std::uint32_t>(index * Stride);
        const float value = std::bit_cast<float>(bits);
        const TIterateText text = IterateToText(value, '.');
        ASSERT_LE(text.size(), 21u) << std::hex << bits;
        if (!quenlith::single::IsFinite(bits)) continue;
        ++checked;
        reached.set(bits >> quenlith::single::SignificandBits);
        const TIterateDecimal engine = IterateToDecimal(value);
        const TIterateDecimal expected = reference(value);
        const bool same = engine == expected && text.View() == DecimalToText(expected, '.').View();
        if (!same && ++differences <= 20)
            ADD_FAILURE() << std::hex << bits << ": engine " << text.View() << ", reference "
                          << DecimalToText(expected, '.').View();
    }
    EXPECT_GE(checked, 1'000'000u);
    EXPECT_EQ(reached.count(), 2u * 255) << "every finite field, both signs";
    EXPECT_EQ(differences, 0);
}

TEST(StepsCrossCheck, StridedBitPatterns) { ExpectTheSameAs(steps::ReferenceDecimal); }

TEST(X87CrossCheck, StridedBitPatterns) {
    if (!x87::Available()) GTEST_SKIP() << "no x87 long double here";
    x87::UseExtendedPrecision();
    ExpectTheSameAs(x87::ReferenceDecimal);
}

} // namespace
