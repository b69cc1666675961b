// The layout of a single (IEEE 754 binary32), named once: a sign bit, 8 bits
// of biased exponent, 23 stored bits of significand, whose leading bit is
// implied where the exponent field is not 0.
#pragma once

#include <cstdint>

namespace quenlith::single {

inline constexpr int SignificandBits = 23;
inline constexpr std::uint32_t SignificandMask = (std::uint32_t{1} << SignificandBits) - 1; // 0x7FFFFF
inline constexpr std::uint32_t HiddenBit = std::uint32_t{1} << SignificandBits;             // 0x800000
inline constexpr std::uint32_t ExponentFieldMax = 0xFF;
inline constexpr std::uint32_t ExponentMask = ExponentFieldMax << SignificandBits; // 0x7F800000
inline constexpr std::uint32_t SignBit = std::uint32_t{1} << 31;

constexpr std::uint32_t ExponentField(std::uint32_t bits) { return (bits >> SignificandBits) & ExponentFieldMax; }
constexpr std::uint32_t Fraction(std::uint32_t bits) { return bits & SignificandMask; }
constexpr bool IsNegative(std::uint32_t bits) { return (bits & SignBit) != 0; }
// +0 and -0.
constexpr bool IsZero(std::uint32_t bits) { return (bits & ~SignBit) == 0; }
// Neither an infinity nor a NaN.
constexpr bool IsFinite(std::uint32_t bits) { return (bits & ExponentMask) != ExponentMask; }

} // namespace quenlith::single
