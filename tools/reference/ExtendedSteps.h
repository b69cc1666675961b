// The conversion's steps as their definition has them, in the engine's
// extended arithmetic (engine/ExtendedFloat.h): an extended multiplication
// and division, each rounded to 64 bits, ties to even, and the rounding to
// an integer. The engine takes faster ways that give the same bits
// (MultiplyRounded in engine/IterateText.cpp, engine/SingleScaling.h); the
// tests and the steps reference (StepsReference.h) hold those ways against
// these. The division is the processor's own where it has one (the x86-64
// divq), else schoolbook division on 32-bit digits, which the tests hold
// against each other and against exact products.
#pragma once

#include "engine/ExtendedFloat.h"

#include <cstdint>

#if !defined(QUENLITH_PORTABLE) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QUENLITH_REFERENCE_DIVQ 1
#endif

namespace quenlith::extended {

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

// The same, by the processor's own 128/64-bit division where there is one.
inline TQuotient DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t d) {
#if defined(QUENLITH_REFERENCE_DIVQ)
    std::uint64_t quotient = 0, remainder = 0;
    __asm__("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(d) : "cc");
    return {quotient, remainder};
#else
    return DivideWidePortable(high, low, d);
#endif
}

// The extended multiplication and division, and the rounding to an integer:
// the definition of the conversion's steps.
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
