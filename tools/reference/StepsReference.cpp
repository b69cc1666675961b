/*
 * Unpacks a float's bits, scales the value by a power of ten to an 18-digit integer, and passes
 * that to DecimalFromScaled for the final rounding. Each multiplication or division rounds to 64
 * bits, so merging or reordering them could change the digits.
 */
#include "StepsReference.h"
#include "engine/Single.h"

#include "ExtendedSteps.h"
#include "ScaledDecimal.h"
#include "engine/PowersOfTen.h"

#include <bit>
#include <cstdint>

namespace quenlith::steps {

using namespace extended;

TIterateDecimal ReferenceDecimal(float value) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if (single::IsZero(bits)) return {};
    if (!single::IsFinite(bits)) reference::Fail("infinities and NaN have no decimal form");

    // |value| = fraction x 2^-149 for a subnormal, (2^23 + fraction) x
    // 2^(field - 150) otherwise, as an extended value (exact).
    const std::uint32_t field = single::ExponentField(bits), fraction = single::Fraction(bits);
    TExtended a = FromInteger(field != 0 ? fraction | single::HiddenBit : fraction);
    a.Exponent += field != 0 ? static_cast<int>(field) - 150 : -149;

    const int e = a.Exponent + 63; // 2^e <= |value| < 2^(e+1)
    // 19728 / 2^16 approximates log10(2), and the shift floors negative products too: e = -149
    // gives -45 + 1 = -44.
    int exponent = ((e * 19728) >> 16) + 1;
    const int n = 18 - exponent;
    const int m = n < 0 ? -n : n;
    TExtended s = a;
    if (n >= 0) {
        // For n = 62 this takes PowersP[30], then PowersQ[1].
        s = Multiply(s, PowersP[m % 32]);
        if (m / 32 != 0) s = Multiply(s, PowersQ[m / 32]);
    } else {
        s = Divide(s, PowersP[m % 32]);
        if (m / 32 != 0) s = Divide(s, PowersQ[m / 32]);
    }
    std::uint64_t scaled = RoundToInteger(s);
    // The estimate can be one low: 12 has e = 3 and exponent 1, giving 1.2 x 10^18, so it becomes
    // 1.2 x 10^17 with exponent 2.
    if (scaled >= 1'000'000'000'000'000'000ULL) {
        scaled = RoundToInteger(Divide(FromInteger(scaled), PowersP[1]));
        ++exponent;
    }
    return reference::DecimalFromScaled(scaled, exponent, single::IsNegative(bits));
}

} // namespace quenlith::steps
