// The scaling steps of the text conversion, in integer arithmetic that gives
// the same bits as the extended steps (Multiply, Divide and RoundToInteger,
// each rounded to 64 bits, ties to even, whose definitions the tests keep in
// tools/reference/ExtendedSteps.h):
// - DivideSingleByPowerOfTen: a single's value divided by 10^k (1 <= k <=
//   21), for values of 2^60 (about 1.15 x 10^18) and more, by a reciprocal;
// - DivideIntegerByTen: the 18- or 19-digit integer divided by ten and
//   rounded again, when the decimal exponent was estimated one too small;
// - MultiplyByExactScaling and DoubleRoundingCarry: for values from about
//   1.16 x 10^-10 up to 2^60 (about 1.15 x 10^18), where the power of ten
//   is exact, the multiplication and its two roundings as one exact
//   product.
// Each claim is stated, then why it holds, then what checks it. The tests
// (tests/engine) hold every step against the extended one, and the whole
// conversion against the steps done one by one; iterate-probe holds it
// against the x87 unit for every single.
#pragma once

#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"
#include "engine/Single.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>

namespace quenlith::extended {

// The decimal exponent E of a value 2^e <= |v| < 2^(e+1) (10^(E-1) <= |v| <
// 10^E), estimated as floor(e x log10(2)) + 1 with log10(2) taken as 19728 /
// 2^16, the largest fraction of 2^16 below it. log10(2) = 0.30102999566...
inline constexpr int Log10Of2Times2To16 = 19728;
constexpr int EstimateDecimalExponent(int e) { return ((e * Log10Of2Times2To16) >> 16) + 1; }

// A single's binary exponent e runs from -149 (the smallest subnormal) to
// 127 (the largest finite value).
inline constexpr int MinSingleBinaryExponent = -149, MaxSingleBinaryExponent = 127;

namespace detail {

// log10(2) lies between these two fractions of 10^15.
inline constexpr std::int64_t Log10Of2Below = 301'029'995'663'981, Log10Of2Above = 301'029'995'663'982;
inline constexpr std::int64_t TenTo15 = 1'000'000'000'000'000;

constexpr std::int64_t FloorDivide(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Claim: for every single's e, the estimate is E or E - 1.
//   Why: floor(e x log10(2)) comes out the same with either bound of
//   log10(2), so it is exact, and the estimate equals it plus one: the
//   estimate is exact for 2^e, the binade's smallest value, and a binade
//   spans less than a decade.
//   Checked: the static_assert below, for every e.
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

// The division of a single's value by 10^k = 5^k x 2^k works with the
// quotient T = floor(m x 2^(105 - shift) / 5^k), m the 24-bit significand and
// shift = 64 - bitlength(5^k), the shift of 5^k in 10^k's extended
// significand. 105 = 40 + 64 + 1: the 40 clear low bits of a single's
// extended significand, the 64-bit shift of the extended division's
// numerator, and one bit for its rounding. T lies in [2^64, 2^66).
//
// T is the bits from QuotientBit up of m x r, r = ceil(2^(105 + QuotientBit
// - shift) / 5^k), the reciprocal of 5^k scaled to lie in [2^127, 2^128).
// Those bits, in the product's 64-bit words (w0, w1, w2), begin at w1's bit
// 22 and end at w2's bit 23.
inline constexpr int QuotientBit = 86;
inline constexpr unsigned QuotientBit0InW1 = QuotientBit - 64;        // 22
inline constexpr unsigned QuotientBit65InW2 = QuotientBit + 65 - 128; // 23

// Claim: floor(m x r / 2^QuotientBit) = T for every 24-bit m.
//   Why: r exceeds the exact reciprocal by less than one unit, so m x r
//   exceeds m x 2^(105 - shift) / 5^k x 2^QuotientBit by less than m < 2^24
//   units, under 2^-62 of a unit of T; and m x 2^(105 - shift) / 5^k, a
//   fraction j / 5^k, is either an integer or at least 5^-k > 2^-62 below
//   the next one.
//   Checked: the static_asserts below (5^21 < 2^62, r's range); the test
//   DivisionByAPowerOfTenIsTheExtendedDivision.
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
static_assert(
    [] {
        for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k)
            if ((PowerOfTenReciprocals[k].High >> 63) != 1) return false;
        return true;
    }(),
    "every reciprocal lies between 2^127 and 2^128");

// extended::Divide(a, PowersP[k]) where a's significand has its 40 low bits
// clear (a single's value, widened) and 1 <= k <= MaxSingleDivisorPower.
//
// Claim: Divide's 64 kept bits and its rounding bit are T's top 65 bits.
//   Why: Divide shifts the numerator by 63 or 64 so that the quotient has 64
//   bits; T's bit 65 set means it shifted by 63.
// Claim: the rounding needs no bits below the rounding bit.
//   Why: the quotient's denominator is a power of five, so it is never
//   exactly halfway between two 64-bit numbers.
// Claim: the rounding never carries out of the 64 kept bits.
//   Why: that needs all 64 to be ones, so that m x 2^c / 5^k (some c) lies
//   within 2^-65 (relative) of a power of two 2^j; then m x 2^c - 5^k x 2^j,
//   a nonzero multiple of the smaller power of two, would be smaller than
//   it, as 5^k and m are below 2^49 and 2^24.
//   Checked: the test DivisionByAPowerOfTenNeverCarriesOut, for every
//   significand and every power, in every build; the assertion below, in
//   builds that keep assertions; the test
//   DivisionByAPowerOfTenIsTheExtendedDivision.
inline TExtended DivideSingleByPowerOfTen(TExtended a, unsigned k) {
    assert(k >= 1 && k <= MaxSingleDivisorPower);
    assert((a.Significand & ((std::uint64_t{1} << 40) - 1)) == 0 && (a.Significand >> 63) == 1);
    const std::uint64_t m = a.Significand >> 40;
    const TWide r = PowerOfTenReciprocals[k];
    const TWide low = MultiplyWide(m, r.Low);   // below 2^88
    const TWide high = MultiplyWide(m, r.High); // below 2^88
    // The product is (w2:w1:w0), below 2^152; T is its bits QuotientBit to 151.
    const std::uint64_t w1 = high.Low + low.High;
    const std::uint64_t w2 = high.High + (w1 < low.High ? 1 : 0);
    const unsigned top = static_cast<unsigned>(w2 >> QuotientBit65InW2) & 1; // T's bit 65
    // The 64 bits kept are T's bits 1 + top to 64 + top, and the rounding
    // bit the one below them.
    const std::uint64_t kept = (w2 << (64 - (QuotientBit0InW1 + 1) - top)) | (w1 >> (QuotientBit0InW1 + 1 + top));
    const std::uint64_t q = kept + ((w1 >> (QuotientBit0InW1 + top)) & 1);
    assert(q != 0); // no carry out of the kept bits
    return {q, a.Exponent - PowersP[k].Exponent - 64 + static_cast<int>(top)};
}

// RoundToInteger(Divide(FromInteger(s), PowersP[1])) for s >= 10^18.
//
// Claim: with s / 10 = q + r / 10, Divide's result is q + f / 2^c, c =
// countl_zero(q) (3 to 7 here), f = round(r x 2^c / 10) <= 2^c - 1.
//   Why: the 64-bit quotient keeps q's bits and c fraction bits, rounded to
//   nearest; with a denominator of five no fraction is a tie, and r <= 9
//   keeps f below 2^c.
// RoundToInteger then rounds q + f / 2^c to an integer, ties to even.
//   Checked: the tests DivisionOfAnIntegerByTenIsTheExtendedOne and
//   DivisionOfAnIntegerByTenRoundsTiesToEven.
inline std::uint64_t DivideIntegerByTen(std::uint64_t s) {
    const std::uint64_t q = s / 10;
    const std::uint64_t r = s - 10 * q;
    const int c = std::countl_zero(q);
    const std::uint64_t f = ((r << (c + 1)) + 10) / 20;
    return RoundShiftRightToEven((q << c) | f, static_cast<unsigned>(c));
}

// The scaling as one exact product. A normal single's value is m x 2^(F -
// 150), m its 24-bit significand and F its exponent field; the conversion
// scales it by 10^n, n = 18 - E, E the estimated decimal exponent.
//
// Claim: where 0 <= n <= 27 (values from about 1.16 x 10^-10 = 2^-33 up to
// 2^60, about 1.15 x 10^18), the steps are the exact product
// m x 2^(F - 150) x 10^n rounded to 64 bits, then to an integer.
//   Why: 10^n = 5^n x 2^n is exact in extended (5^27 < 2^63), so the one
//   multiplication by P[n] is the only rounding before the integer's.
// Claim: that product times 2^64 is m x M, M = 5^n x 2^(F - 86 + n), an
// integer below 2^128: its bits from 64 up are the product's integer part,
// its low 64 bits the fraction.
//   Why: m x 2^(F - 150) x 5^n x 2^n x 2^64 = m x 5^n x 2^(F - 86 + n), and
//   F - 86 + n >= 0 and M < 2^104 for each of these fields.
//   Checked: ExactScalingsHold below; the tests
//   ExactScalingsAreTheirDefinition and
//   ExactScalingIsTheExtendedMultiplication.
// DoubleRoundingCarry gives the two roundings from the product.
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
        scalings[i] = shift == 0   ? TWide{0, five}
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

// For every field of the tables:
// - 10^n is exact, and the extended power the steps use;
// - M is 5^n shifted up by a whole number of places, below 2^104, so that
//   m x M fits in 128 bits and the high word's product cannot carry out;
// - the integer part stays below 2^62 for the largest significand.
//   Why: the estimate is exact for the binade's smallest value, which
//   scales to below 10^18, and a binade spans a factor of two.
constexpr bool ExactScalingsHold() {
    for (unsigned i = 0; i < ExactScalingCount; ++i) {
        const unsigned field = FirstExactScalingField + i;
        const int n = ScalingPower(field);
        if (n < 0 || n > LargestExactPowerOfTen) return false;
        const std::uint64_t five = PowerOfFive(static_cast<unsigned>(n));
        const int lead = std::countl_zero(five);
        const TExtended power = PowersP[static_cast<std::size_t>(n)];
        if (power.Significand != five << lead || power.Exponent != n - lead) return false;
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
static_assert(ScalingPower(FirstExactScalingField - 1) > LargestExactPowerOfTen &&
                  ScalingPower(LastExactScalingField + 1) < 0,
              "the exact scalings cover every field whose power of ten is exact");

// The product of a normal single's 24-bit significand and the exact scaling
// of its exponent field: Integer + Fraction / 2^64 is the value times 10^n,
// exactly.
struct TFixedPoint {
    std::uint64_t Integer;
    std::uint64_t Fraction;
};

inline TFixedPoint MultiplyByExactScaling(std::uint32_t significand, unsigned index) {
    assert(index < ExactScalingCount && (significand >> single::SignificandBits) == 1);
    const TWide m = ExactScalings[index];
    const TWide low = MultiplyWide(significand, m.Low);
    return {low.High + significand * m.High, low.Low};
}

// The carry, 1 or 0, that Integer + Fraction / 2^64 gets from being rounded
// first to 64 significant bits and then to an integer, both to nearest,
// ties to even; for 1 <= Integer < 2^62. L is Integer's bit length.
//
// Claim: the two roundings carry as the second one alone would, except
// where |Fraction - 2^63| <= 2^(L - 1): there the first makes an exact half,
// and the second takes it to the even integer.
//   Why: the first rounds the fraction to a multiple of 2^L, and one half,
//   2^63, is an even multiple of it (L <= 62): a fraction within 2^(L - 1)
//   of one half goes to one half exactly, any other stays on its side or
//   carries as the second rounding would.
// Claim: |Fraction - 2^63| <= 2^(L - 1) exactly when d = |Fraction - 2^63|
// - 1 has a shorter bit length than Integer.
//   Why: both say d < 2^(L - 1).
// Claim: for x, y < 2^64, bitlength(x) < bitlength(y) exactly when x < y and
// x < (x xor y).
//   Why: both say that y's leading bit lies above all of x's bits.
// (At exactly one half d wraps round and the tie is the fraction's own.)
//   Checked: the test TwoRoundingsAtOnceAreTheTwoRoundings.
inline std::uint64_t DoubleRoundingCarry(TFixedPoint p) {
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
