// The scaling steps of the text conversion, done without dividing and,
// where they can be, without rounding twice.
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
#include <cassert>
#include <cstdint>

namespace quenlith::extended {

// The decimal exponent E of a value 2^e <= |v| < 2^(e+1), estimated as
// floor(e x log10(2)) + 1 with log10(2) taken as 19728 / 2^16, the largest
// fraction of 2^16 below it. log10(2) = 0.30102999566398119521...
inline constexpr int Log10Of2Times2To16 = 19728;
constexpr int EstimateDecimalExponent(int e) { return ((e * Log10Of2Times2To16) >> 16) + 1; }

// A single's binary exponent e runs from -149 (the smallest subnormal) to
// 127 (the largest finite value).
inline constexpr int MinSingleBinaryExponent = -149, MaxSingleBinaryExponent = 127;

namespace detail {

// log10(2) lies between these two fractions of 10^15.
inline constexpr std::int64_t Log10Of2Below = 301'029'995'663'981, Log10Of2Above = 301'029'995'663'982;
inline constexpr std::int64_t TenTo15 = 1'000'000'000'000'000;

constexpr std::int64_t FloorDivide(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// For every single's binary exponent e, floor(e x log10(2)) is the same with
// either bound of log10(2), so it is known exactly, and the estimate's
// fraction gives it too. Then the estimate is exact for the smallest value
// of each binade, and since a binade spans less than one decade, the true
// exponent of any value in it is the estimate or one more.
constexpr bool EstimateIsExactOrOneTooSmall() {
    for (int e = MinSingleBinaryExponent; e <= MaxSingleBinaryExponent; ++e) {
        const std::int64_t low = FloorDivide(e * Log10Of2Below, TenTo15);
        const std::int64_t high = FloorDivide(e * Log10Of2Above, TenTo15);
        if (low != high || EstimateDecimalExponent(e) != low + 1) return false;
    }
    return true;
}

} // namespace detail

// With the bounds to 12 digits, so that 2^16 times them fits in 64 bits.
static_assert(Log10Of2Times2To16 == 65536 * (detail::Log10Of2Below / 1000) / (detail::TenTo15 / 1000) &&
                  Log10Of2Times2To16 == 65536 * (detail::Log10Of2Above / 1000 + 1) / (detail::TenTo15 / 1000),
              "19728 is floor(2^16 log10(2))");
static_assert(detail::EstimateIsExactOrOneTooSmall(),
              "the decimal exponent estimate is exact or one too small for every single");

// The largest power of ten a single's value is divided by: the scaling takes
// a value to 18 digits, multiplying by 10^(18 - E), and the largest estimate
// E, that of the largest single, is 39.
inline constexpr unsigned MaxSingleDivisorPower = EstimateDecimalExponent(MaxSingleBinaryExponent) - 18;
static_assert(MaxSingleDivisorPower == 21);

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

// The bit of the product m x reciprocal at which the quotient T begins: the
// reciprocals are scaled so that T = floor(m x 2^(105 - shift) / 5^k) is the
// product's bits from QuotientBit up (105 = 40 + 64 + 1: the 40 clear low
// bits of a single's extended significand, the 64-bit shift of the
// extended division's numerator, and one bit more for its rounding). In
// the product's 64-bit words (w0, w1, w2), T begins in w1 at bit
// QuotientBit - 64 = 22, the 64 bits kept begin one bit higher (23, or 24
// when T has 66 bits), and T's highest possible bit, 65, is w2's bit
// QuotientBit + 65 - 128 = 23.
inline constexpr int QuotientBit = 86;

// For 10^k = 5^k x 2^k, whose extended significand is 5^k shifted up by
// shift = 64 - bitlength(5^k): the reciprocal ceil(2^(105 + QuotientBit -
// shift) / 5^k), a number between 2^127 and 2^128. Multiplied by a 24-bit
// significand m it gives T in its bits from QuotientBit up: the reciprocal
// is at most one unit too large, so the product exceeds the exact one by
// less than m < 2^24 units, which is less than 2^-62 of one unit of T; and
// a fraction j / 5^k that is not an integer lies at least 5^-k below the
// next integer, which is more than 2^-62 since 5^21 < 2^62. So the floor is
// exact.
inline constexpr std::array<TWide, MaxSingleDivisorPower + 1> PowerOfTenReciprocals = [] {
    std::array<TWide, MaxSingleDivisorPower + 1> r{};
    for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k) {
        const std::uint64_t five = detail::PowerOfFive(k);
        const int shift = std::countl_zero(five);
        r[k] = detail::CeilPowerOfTwoOver(105 + QuotientBit - shift, five);
    }
    return r;
}();

static_assert(detail::PowerOfFive(MaxSingleDivisorPower) < (std::uint64_t{1} << 62),
              "the reciprocal's error stays below the distance of j / 5^k from the next integer");
static_assert([] {
    for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k)
        if ((PowerOfTenReciprocals[k].High >> 63) != 1) return false;
    return true;
}(), "every reciprocal lies between 2^127 and 2^128");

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
    assert(k >= 1 && k <= MaxSingleDivisorPower);
    assert((a.Significand & ((std::uint64_t{1} << 40) - 1)) == 0 && (a.Significand >> 63) == 1);
    constexpr unsigned InW1 = QuotientBit - 64;       // 22: T's bit 0 in w1
    constexpr unsigned TopInW2 = QuotientBit + 65 - 128; // 23: T's bit 65 in w2
    const std::uint64_t m = a.Significand >> 40;
    const TWide r = PowerOfTenReciprocals[k];
    const TWide low = MultiplyWide(m, r.Low);   // below 2^88
    const TWide high = MultiplyWide(m, r.High); // below 2^88
    // The product is (w2:w1:w0), below 2^152; T is its bits QuotientBit to 151.
    const std::uint64_t w1 = high.Low + low.High;
    const std::uint64_t w2 = high.High + (w1 < low.High ? 1 : 0);
    const unsigned top = static_cast<unsigned>(w2 >> TopInW2) & 1; // T's bit 65
    // The 64 bits kept are T's bits 1 + top to 64 + top, and the rounding
    // bit the one below them.
    std::uint64_t q = (w2 << (64 - (InW1 + 1) - top)) | (w1 >> (InW1 + 1 + top));
    q += (w1 >> (InW1 + top)) & 1;
    int exponent = a.Exponent - PowersP[k].Exponent - 64 + static_cast<int>(top);
    // Rounding up to 2^64 cannot happen for a single: the kept bits would all
    // be ones, so m x 2^c / 5^k would lie within 2^-65 of a power of two
    // 2^j, and m x 2^c - 5^k x 2^j, a nonzero multiple of the smaller power
    // of two, would be smaller than that power, since 5^k and m are below
    // 2^49 and 2^24. The step is kept as the extended division has it.
    if (q == 0) {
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

// The scaling as one exact product, for most singles of moderate size.
//
// A normal single's value is m x 2^(F - 150), m its 24-bit significand and F
// its exponent field, and the conversion scales it by 10^n with n = 18 - E, E
// the estimated decimal exponent. Where 0 <= n <= 27, 10^n = 5^n x 2^n is
// exact in extended (5^27 < 2^63), so the steps are one multiplication by an
// exact power, rounded to 64 bits, and the rounding to an integer. The exact
// product, times 2^64, is m x M with M = 5^n x 2^(F - 86 + n), an integer:
// its bits from 64 up are the product's integer part, its low 64 bits the
// fraction. One multiplication by a constant of the exponent field gives
// both, and RoundTwiceIncrement the two roundings.
inline constexpr int LargestExactPowerOfTen = 27;

constexpr int ScalingPower(unsigned field) { return 18 - EstimateDecimalExponent(static_cast<int>(field) - 127); }

inline constexpr unsigned FirstExactScalingField = [] {
    unsigned field = 1;
    while (ScalingPower(field) > LargestExactPowerOfTen) ++field;
    return field;
}();
inline constexpr unsigned LastExactScalingField = [] {
    unsigned field = 254;
    while (ScalingPower(field) < 0) --field;
    return field;
}();
inline constexpr unsigned ExactScalingCount = LastExactScalingField - FirstExactScalingField + 1;

inline constexpr std::array<TWide, ExactScalingCount> ExactScalings = [] {
    std::array<TWide, ExactScalingCount> scalings{};
    for (unsigned i = 0; i < ExactScalingCount; ++i) {
        const unsigned field = FirstExactScalingField + i;
        const int n = ScalingPower(field);
        const std::uint64_t five = detail::PowerOfFive(static_cast<unsigned>(n));
        const int shift = static_cast<int>(field) - 86 + n; // 0 <= shift < 128, asserted below
        scalings[i] = shift == 0 ? TWide{0, five}
                      : shift < 64 ? TWide{five >> (64 - shift), five << shift}
                                   : TWide{five << (shift - 64), 0};
    }
    return scalings;
}();

// The decimal exponent estimated for each of those fields.
inline constexpr std::array<std::int8_t, ExactScalingCount> ExactScalingExponents = [] {
    std::array<std::int8_t, ExactScalingCount> exponents{};
    for (unsigned i = 0; i < ExactScalingCount; ++i)
        exponents[i] = static_cast<std::int8_t>(18 - ScalingPower(FirstExactScalingField + i));
    return exponents;
}();

namespace detail {

constexpr int BitLength(std::uint64_t x) { return 64 - std::countl_zero(x); }

// For every field: 10^n is the extended power the steps use, and exact; M
// is 5^n shifted up by a whole number of places, below 2^104 so that the
// product fits in 128 bits; the high word's product cannot carry out; and
// the integer part stays below 2^62 for the largest significand (the value
// is below twice 10^18: the estimate is exact for the smallest value of
// each binade, which scales to below 10^18, and a binade spans a factor of
// two).
constexpr bool ExactScalingsHold() {
    for (unsigned i = 0; i < ExactScalingCount; ++i) {
        const unsigned field = FirstExactScalingField + i;
        const int n = ScalingPower(field);
        if (n < 0 || n > LargestExactPowerOfTen) return false;
        const std::uint64_t five = PowerOfFive(static_cast<unsigned>(n));
        const int lead = std::countl_zero(five);
        if (PowersP[n].Significand != five << lead || PowersP[n].Exponent != n - lead) return false;
        const int shift = static_cast<int>(field) - 86 + n;
        if (shift < 0 || BitLength(five) + shift > 104) return false;
        const TWide m = ExactScalings[i];
        if (m.High >> 40 != 0) return false;
        const std::uint64_t largest = (std::uint64_t{1} << 24) - 1;
        const std::uint64_t integer = MultiplyWidePortable(largest, m.Low).High + largest * m.High;
        if (integer >= std::uint64_t{1} << 62) return false;
    }
    return true;
}

} // namespace detail

static_assert(detail::ExactScalingsHold(), "the exact scalings are the conversion's own steps, and their products fit");
static_assert(ScalingPower(FirstExactScalingField - 1) > LargestExactPowerOfTen && ScalingPower(LastExactScalingField + 1) < 0,
              "the exact scalings cover every field whose power of ten is exact");

// The product of a normal single's 24-bit significand and the exact scaling
// of its exponent field: Integer + Fraction / 2^64 is the value times 10^n,
// exactly.
struct TFixedPoint {
    std::uint64_t Integer;
    std::uint64_t Fraction;
};

inline TFixedPoint MultiplyByExactScaling(std::uint32_t significand, unsigned index) {
    assert(index < ExactScalingCount && (significand >> 23) == 1);
    const TWide m = ExactScalings[index];
    const TWide low = MultiplyWide(significand, m.Low);
    return {low.High + significand * m.High, low.Low};
}

// Whether Integer + Fraction / 2^64, rounded first to 64 significant bits
// and then to an integer, both to nearest, ties to even, comes to Integer +
// 1 (returns 1) or stays at Integer (returns 0); for 1 <= Integer < 2^62.
//
// With L the bit length of Integer, the first rounding keeps the fraction's
// bits from L up: it rounds the fraction to a multiple of u = 2^L. One half
// (2^63) is itself an even multiple of u, as L <= 62, so the first rounding
// leaves the fraction on the same side of one half as it was, or carries it
// into the integer as a fraction above one half would round, except where
// the fraction lies within u / 2 of one half: that, and only that, it takes
// to exactly one half, a tie that goes to the even integer. Within u / 2 of
// one half means |Fraction - 2^63| - 1 < 2^(L - 1), that is, a shorter bit
// length than Integer's; for x < 2^64 and y, bitlength(x) < bitlength(y)
// exactly when x < y and x < (x xor y). (A fraction of exactly one half,
// where the distance less one wraps round, is a tie already, and its own
// rounding takes it to the even integer.)
inline std::uint64_t RoundTwiceIncrement(TFixedPoint p) {
    assert(p.Integer >= 1 && p.Integer < (std::uint64_t{1} << 62));
    constexpr std::uint64_t Half = std::uint64_t{1} << 63;
    const std::uint64_t odd = p.Integer & 1;
    // Which side of one half the fraction lies on is a coin toss, so none of
    // this is branched on. offset is Fraction - 2^63 in two's complement.
    const std::uint64_t offset = p.Fraction ^ Half;
    const std::uint64_t below = 0 - (offset >> 63); // all ones when Fraction < 2^63
    const std::uint64_t distanceLess1 = (offset ^ below) - 1 - below;
    const std::uint64_t tie = static_cast<std::uint64_t>(distanceLess1 < p.Integer) &
                              static_cast<std::uint64_t>(distanceLess1 < (distanceLess1 ^ p.Integer));
    const std::uint64_t once = p.Fraction > Half - odd ? 1 : 0; // the fraction's own rounding, ties to even
    return once ^ ((once ^ odd) & tie);
}

} // namespace quenlith::extended
