// The two divisions of the text conversion, done without dividing.
//
// A single's value has a 24-bit significand, and the conversion divides it by
// 10^k (1 <= k <= 21) when the value is 10^18 or more, and divides an 18- or
// 19-digit integer by ten when the decimal exponent was estimated one too
// small. Both are extended divisions (extended::Divide, rounded to 64 bits,
// ties to even), and the first is followed by further rounding. Here they are
// computed by multiplications and shifts, and give the same bits: the tests
// hold them against extended::Divide, and iterate-probe against the x87 unit
// for every single.
#pragma once

#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"

#include <array>
#include <bit>
#include <cstdint>

namespace quenlith::extended {

// The largest power of ten a single's value is divided by.
inline constexpr unsigned MaxSingleDivisorPower = 21;

namespace detail {

// ceil(2^exponent / d) for d > 1 and a result below 2^128, by long division
// one bit at a time (for the compiler only).
constexpr TWide CeilPowerOfTwoOver(int exponent, std::uint64_t d) {
    TWide q{0, 0};
    std::uint64_t r = 1; // the remainder so far, always < d
    for (int i = 0; i < exponent; ++i) {
        const bool overflow = (r >> 63) != 0;
        r <<= 1;
        const bool bit = overflow || r >= d;
        if (bit) r -= d;
        q.High = (q.High << 1) | (q.Low >> 63);
        q.Low = (q.Low << 1) | (bit ? 1 : 0);
    }
    // The leading 1 of 2^exponent was placed as the starting remainder, so
    // the bits above have been produced; round up when anything is left.
    if (r != 0 && ++q.Low == 0) ++q.High;
    return q;
}

constexpr std::uint64_t PowerOfFive(unsigned k) {
    std::uint64_t p = 1;
    for (unsigned i = 0; i < k; ++i) p *= 5;
    return p;
}

} // namespace detail

// For 10^k = 5^k x 2^k, whose extended significand is 5^k shifted up by
// 64 - bitlength(5^k): the reciprocal ceil(2^(105 + 86 - that shift) / 5^k),
// a number between 2^127 and 2^128. Multiplied by a 24-bit significand m it
// gives floor(m x 2^(105 - shift) / 5^k) in its bits from 86 up: the error of
// the reciprocal times m stays below 2^-62, less than the distance 5^-k of a
// fraction j / 5^k below the next integer.
inline constexpr std::array<TWide, MaxSingleDivisorPower + 1> PowerOfTenReciprocals = [] {
    std::array<TWide, MaxSingleDivisorPower + 1> r{};
    for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k) {
        const std::uint64_t five = detail::PowerOfFive(k);
        const int shift = std::countl_zero(five);
        r[k] = detail::CeilPowerOfTwoOver(191 - shift, five);
    }
    return r;
}();

// extended::Divide(a, PowersP[k]) where a's significand has its 40 low bits
// clear (a single's value, widened) and 1 <= k <= MaxSingleDivisorPower.
//
// With m = a's significand / 2^40, Divide forms the quotient m x 2^(40 +
// shift) / 10^k with shift 63 or 64 so that it has 64 bits, and rounds it to
// nearest. The quotient's denominator is a power of five, so it is never
// exactly halfway and the rounding needs only the bit below the last kept
// one. T = floor(m x 2^(105 - s) / 5^k), s the shift of 5^k in 10^k's
// significand, lies in [2^64, 2^66): bit 65 of T set means Divide used shift
// 63, and the kept bits and the rounding bit are T's top 65.
inline TExtended DivideSingleByPowerOfTen(TExtended a, unsigned k) {
    const std::uint64_t m = a.Significand >> 40;
    const TWide r = PowerOfTenReciprocals[k];
    const TWide low = MultiplyWide(m, r.Low);   // below 2^88
    const TWide high = MultiplyWide(m, r.High); // below 2^88
    // The product is (w2:w1:w0), below 2^152; T is its bits 86 to 151.
    const std::uint64_t w1 = high.Low + low.High;
    const std::uint64_t w2 = high.High + (w1 < low.High ? 1 : 0);
    const unsigned top = static_cast<unsigned>(w2 >> 23) & 1; // T's bit 65
    std::uint64_t q = (w2 << (41 - top)) | (w1 >> (23 + top));
    q += (w1 >> (22 + top)) & 1;
    int exponent = a.Exponent - PowersP[k].Exponent - 64 + static_cast<int>(top);
    if (q == 0) { // rounded up to 2^64
        q = std::uint64_t{1} << 63;
        exponent += 1;
    }
    return {q, exponent};
}

// RoundToInteger(Divide(FromInteger(s), PowersP[1])) for s >= 10^18.
//
// With u = s / 10 = q + r / 10, Divide keeps c = countl_zero(q) fraction bits
// (c is 3 to 7 here) and rounds the last one to nearest, which for a
// denominator of five is never a tie: the fraction bits are f = round(r x 2^c
// / 10), at most 2^c - 1. RoundToInteger then rounds q + f / 2^c to an
// integer, ties to even.
inline std::uint64_t DivideIntegerByTen(std::uint64_t s) {
    const std::uint64_t q = s / 10;
    const std::uint64_t r = s - 10 * q;
    const int c = std::countl_zero(q);
    const std::uint64_t f = ((r << (c + 1)) + 10) / 20;
    return RoundShiftRightToEven((q << c) | f, static_cast<unsigned>(c));
}

} // namespace quenlith::extended
