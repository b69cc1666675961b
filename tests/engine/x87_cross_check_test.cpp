// The engine's integer conversion, its decimal forms and its texts, against
// a second implementation of the same steps in the x87 unit's 80-bit
// arithmetic, over a million bit patterns spread over the whole range. iterate-probe verify --all does the
// same for every pattern.
#include "X87Reference.h"
#include "engine/IterateText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

using namespace quenlith;

namespace {

TEST(X87CrossCheck, StridedBitPatterns) {
    if (!x87::Available()) GTEST_SKIP() << "no x87 long double here";
    x87::UseExtendedPrecision();
    constexpr std::uint64_t Stride = 4093; // odd, so every exponent and sign is reached
    int differences = 0;
    std::uint64_t checked = 0;
    for (std::uint64_t index = 0; index * Stride < (std::uint64_t{1} << 32); ++index) {
        const auto bits = static_cast<std::uint32_t>(index * Stride);
        const float value = std::bit_cast<float>(bits);
        const TIterateText text = IterateToText(value, '.');
        ASSERT_LE(text.size(), 21u) << std::hex << bits;
        if ((bits & 0x7F800000u) == 0x7F800000u) continue;
        ++checked;
        const TIterateDecimal engine = IterateToDecimal(value);
        const TIterateDecimal reference = x87::ReferenceDecimal(value);
        const bool same = engine == reference && text.View() == DecimalToText(reference, '.').View();
        if (!same && ++differences <= 20)
            ADD_FAILURE() << std::hex << bits << ": engine " << text.View() << ", x87 "
                          << DecimalToText(reference, '.').View();
    }
    EXPECT_GE(checked, 1'000'000u);
    EXPECT_EQ(differences, 0);
}

} // namespace
