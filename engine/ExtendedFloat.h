// Extended-precision arithmetic done in integers.
//
// The text conversion works in the x87 double-extended format: a 64-bit
// significand with an explicit leading bit, every operation rounded to 64
// significant bits, to nearest, ties to even. `long double` is not that format
// on every compiler (64 bits with MSVC and on Apple silicon, 128 bits on
// aarch64 Linux), so the engine carries the format itself: a value is
// Significand x 2^Exponent, the significand normalised with bit 63 set (or
// zero for the value zero). The exponent is a plain int: the conversion never
// comes near the limits of the 15-bit hardware exponent, so the hardware's
// overflow and underflow do not arise.
#pragma once

#include "engine/NativePaths.h"

#include <bit>
#include <cstdint>

namespace quenlith::extended {

struct TExtended {
    std::uint64_t Significand = 0; // bit 63 set unless the value is zero
    int Exponent = 0;              // value = Significand * 2^Exponent
};

// 64 x 64 -> 128-bit product, as two halves.
struct TWide {
    std::uint64_t High;
    std::uint64_t Low;
};

// On 32-bit digits: for targets without a 128-bit integer type.
constexpr TWide MultiplyWidePortable(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
    const std::uint64_t bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
    const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
}

inline TWide MultiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(QUENLITH_NATIVE_INT128)
    __extension__ typedef unsigned __int128 TUnsigned128;
    const TUnsigned128 p = static_cast<TUnsigned128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return MultiplyWidePortable(a, b);
#endif
}

// The exact integer x as an extended value (exact: x has at most 64 bits).
inline TExtended FromInteger(std::uint64_t x) {
    if (x == 0) return {};
    const int shift = std::countl_zero(x);
    return {x << shift, -shift};
}

// Rounds (high:low) x 2^exponent, with high bit 127 or 126 leading, to a
// 64-bit significand, ties to even. Which bit leads and whether the rounding
// goes up are as likely one way as the other, so both are computed rather
// than branched on.
inline TExtended RoundWide(TWide p, int exponent) {
    const unsigned shift = static_cast<unsigned>(1 - (p.High >> 63)); // 1: leading bit at 126
    std::uint64_t sig = (p.High << shift) | ((p.Low >> 63) & shift);
    const std::uint64_t low = p.Low << shift;
    const std::uint64_t roundBit = low >> 63;
    const std::uint64_t sticky = (low << 1) != 0 ? 1 : 0;
    sig += roundBit & (sticky | sig);
    exponent += 64 - static_cast<int>(shift);
    if (sig == 0) { // carried out of the top bit
        sig = std::uint64_t{1} << 63;
        exponent += 1;
    }
    return {sig, exponent};
}

// x / 2^shift rounded to an integer, ties to even, for 1 <= shift <= 63.
// The fraction plus just under one half, plus one more when the integer part
// is odd, carries into bit `shift` exactly when the rounding goes up; adding
// and shifting needs no comparison, so no branch for the processor to guess.
inline std::uint64_t RoundShiftRightToEven(std::uint64_t x, unsigned shift) {
    const std::uint64_t whole = x >> shift;
    const std::uint64_t fraction = x & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t halfLess1 = (std::uint64_t{1} << (shift - 1)) - 1;
    return whole + ((fraction + halfLess1 + (whole & 1)) >> shift);
}

} // namespace quenlith::extended
