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

// Divides the 128-bit number (high:low) by d. Requires d to have bit 63 set
// and high < d, so the quotient fits in 64 bits. Two steps of schoolbook
// division on 32-bit digits (Knuth's algorithm D for a normalised divisor),
// with no 128-bit division from the runtime. Exact, so every way of dividing
// gives the same quotient and remainder.
struct TQuotient {
    std::uint64_t Quotient;
    std::uint64_t Remainder;
};

inline TQuotient DivideWidePortable(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
    constexpr std::uint64_t Base = std::uint64_t{1} << 32;
    const std::uint64_t dHi = d >> 32, dLo = d & 0xFFFFFFFFu;
    const std::uint64_t lowHi = low >> 32, lowLo = low & 0xFFFFFFFFu;

    // Each step divides a 96-bit partial remainder (top:digit) by d.
    auto step = [&](std::uint64_t top, std::uint64_t digit, std::uint64_t& rest) {
        std::uint64_t q = top / dHi;
        std::uint64_t r = top - q * dHi;
        while (q >= Base || q * dLo > ((r << 32) | digit)) {
            --q;
            r += dHi;
            if (r >= Base) break;
        }
        rest = ((top << 32) | digit) - q * d; // exact modulo 2^64, and < d
        return q;
    };
    std::uint64_t r1 = 0, r0 = 0;
    const std::uint64_t q1 = step(high, lowHi, r1);
    const std::uint64_t q0 = step(r1, lowLo, r0);
    return {(q1 << 32) | q0, r0};
}

// The exact integer x as an extended value (exact: x has at most 64 bits).
inline TExtended FromInteger(std::uint64_t x) {
    if (x == 0) return {};
    const int shift = std::countl_zero(x);
    return {x << shift, -shift};
}

// The same, by the processor's own 128/64-bit division where there is one.
inline TQuotient DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
#if defined(QUENLITH_NATIVE_DIVQ)
    std::uint64_t quotient = 0, remainder = 0;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(d) : "cc");
    return {quotient, remainder};
#else
    return DivideWidePortable(high, low, d);
#endif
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

// The extended multiplication and division, and the rounding to an integer:
// the definition of the conversion's steps. The conversion itself takes
// faster ways that give the same bits (MultiplyRounded in IterateText.cpp,
// SingleScaling.h); only the tests call these three, holding those ways
// against them.
inline TExtended Multiply(TExtended a, TExtended b) {
    if (a.Significand == 0 || b.Significand == 0) return {};
    return RoundWide(MultiplyWide(a.Significand, b.Significand), a.Exponent + b.Exponent);
}

inline TExtended Divide(TExtended a, TExtended b) {
    if (a.Significand == 0) return {};
    // Arrange the numerator so that the quotient has exactly 64 bits:
    // a/b lies in (1/2, 2), so shift a by 63 when a >= b and by 64 otherwise.
    const bool aAtLeastB = a.Significand >= b.Significand;
    const int shift = aAtLeastB ? 63 : 64;
    const std::uint64_t high = aAtLeastB ? a.Significand >> 1 : a.Significand;
    const std::uint64_t low = aAtLeastB ? a.Significand << 63 : 0;
    const TQuotient qr = DivideWide(high, low, b.Significand);
    std::uint64_t q = qr.Quotient;
    int exponent = a.Exponent - b.Exponent - shift;
    // Round on the remainder: above half a divisor goes up, exactly half
    // goes to even.
    const std::uint64_t rest = b.Significand - qr.Remainder; // > 0
    q += (qr.Remainder > rest ? 1 : 0) | ((qr.Remainder == rest ? 1 : 0) & q & 1);
    if (q == 0) {
        q = std::uint64_t{1} << 63;
        exponent += 1;
    }
    return {q, exponent};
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

// Rounds a to an integer, ties to even. The value must be below 2^64.
inline std::uint64_t RoundToInteger(TExtended a) {
    if (a.Significand == 0 || a.Exponent <= -65) return 0;
    if (a.Exponent >= 0) return a.Significand; // only Exponent 0 is below 2^64
    const int shift = -a.Exponent;
    if (shift == 64) { // value in [1/2, 1): 1 unless exactly one half
        return a.Significand > (std::uint64_t{1} << 63) ? 1 : 0;
    }
    return RoundShiftRightToEven(a.Significand, static_cast<unsigned>(shift));
}

} // namespace quenlith::extended
