#include "ExtendedSteps.h"
#include "X87Reference.h"
#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"
#include "engine/Single.h"
#include "engine/SingleScaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace quenlith::extended;

namespace {

// 10^k exactly, as little-endian 32-bit limbs, rounded to the nearest 64-bit
// significand (ties to even).
class TExactPowersOfTen {
public:
    TExtended Nearest() const {
        const int bits = BitLength();
        if (bits <= 64) return FromInteger(Low64());
        const int shift = bits - 64;
        std::uint64_t sig = Bits(shift, 64);
        const bool half = Bit(shift - 1);
        bool below = false;
        for (int i = 0; i < shift - 1 && !below; ++i) below = Bit(i);
        if (half && (below || (sig & 1))) {
            ++sig;
            if (sig == 0) return {std::uint64_t{1} << 63, shift + 1};
        }
        return {sig, shift};
    }
    void TimesTen() {
        std::uint64_t carry = 0;
        for (auto& limb : Limbs) {
            const std::uint64_t v = std::uint64_t{limb} * 10 + carry;
            limb = static_cast<std::uint32_t>(v);
            carry = v >> 32;
        }
        if (carry) Limbs.push_back(static_cast<std::uint32_t>(carry));
    }

private:
    std::vector<std::uint32_t> Limbs{1};
    bool Bit(int i) const { return (Limbs[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1; }
    std::uint64_t Bits(int from, int count) const {
        std::uint64_t v = 0;
        for (int i = count - 1; i >= 0; --i) v = (v << 1) | (Bit(from + i) ? 1 : 0);
        return v;
    }
    int BitLength() const {
        int bits = 32 * static_cast<int>(Limbs.size());
        while (!Bit(bits - 1)) --bits;
        return bits;
    }
    std::uint64_t Low64() const { return Bits(0, BitLength()); }
};

TEST(PowersOfTen, AreTheNearestExtendedValues) {
    TExactPowersOfTen power;
    for (int k = 0; k <= 32; ++k, power.TimesTen()) {
        const TExtended* const entry = k < 32 ? &PowersP[static_cast<std::size_t>(k)] : &PowersQ[1];
        const TExtended nearest = power.Nearest();
        EXPECT_EQ(entry->Significand, nearest.Significand) << "10^" << k;
        EXPECT_EQ(entry->Exponent, nearest.Exponent) << "10^" << k;
    }
}

// Significands with few bits set produce exact ties; full random ones do not.
std::uint64_t RandomSignificand(std::mt19937_64& random) {
    std::uint64_t v = random();
    if (random() % 2) v &= ~((std::uint64_t{1} << (random() % 48)) - 1);
    return v | (std::uint64_t{1} << 63);
}

// The 128-bit product by schoolbook multiplication on 16-bit digits: apart
// from the engine's ways (a 128-bit type, or 32-bit digits).
TWide ProductOn16BitDigits(std::uint64_t a, std::uint64_t b) {
    std::uint32_t digits[8] = {};
    for (int i = 0; i < 4; ++i) {
        std::uint32_t carry = 0;
        for (int j = 0; j < 4; ++j) {
            const std::uint32_t t = ((a >> (16 * i)) & 0xFFFF) * ((b >> (16 * j)) & 0xFFFF) + digits[i + j] + carry;
            digits[i + j] = t & 0xFFFF;
            carry = t >> 16;
        }
        digits[i + 4] = carry;
    }
    TWide p{0, 0};
    for (int k = 3; k >= 0; --k) {
        p.Low = (p.Low << 16) | digits[k];
        p.High = (p.High << 16) | digits[k + 4];
    }
    return p;
}

TEST(ExtendedArithmetic, WideProductAndQuotientAreExact) {
    std::mt19937_64 random(7);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t a = random(), b = random();
        const TWide exact = ProductOn16BitDigits(a, b);
        for (const TWide p : {MultiplyWide(a, b), MultiplyWidePortable(a, b)}) {
            ASSERT_EQ(p.High, exact.High) << std::hex << a << " " << b;
            ASSERT_EQ(p.Low, exact.Low) << std::hex << a << " " << b;
        }
        // Back again: (a*b + r) / b with r < b gives a and r.
        const std::uint64_t d = b | (std::uint64_t{1} << 63);
        const TWide p = MultiplyWide(a, d);
        const std::uint64_t r = random() % d;
        const std::uint64_t low = p.Low + r;
        const std::uint64_t high = p.High + (low < r ? 1 : 0);
        const TQuotient qr = DivideWide(high, low, d);
        ASSERT_EQ(qr.Quotient, a);
        ASSERT_EQ(qr.Remainder, r);
        const TQuotient byDigits = DivideWidePortable(high, low, d);
        ASSERT_EQ(byDigits.Quotient, a);
        ASSERT_EQ(byDigits.Remainder, r);
    }
}

// Crafted operands for the division's rare branch: a first quotient-digit
// estimate of 2^32 or more, which needs the top 32 bits of the dividend to
// equal the divisor's (random operands almost never draw it).
TEST(ExtendedArithmetic, WideQuotientWithAnOversizedFirstDigitEstimate) {
    const std::uint64_t quotients[] = {~std::uint64_t{0}, ~std::uint64_t{0} - 1, 0xFFFFFFFF00000000u,
                                       0xFFFFFFFF00000001u, 0xFFFFFFFE80000000u};
    const std::uint64_t divisors[] = {0x8000000000000001u, 0x80000000FFFFFFFFu, 0xFFFFFFFF00000001u,
                                      0xFFFFFFFFFFFFFFFFu, 0xC000000080000000u};
    int rare = 0;
    for (const std::uint64_t a : quotients)
        for (const std::uint64_t d : divisors)
            for (const std::uint64_t r : {std::uint64_t{0}, d - 1, d / 2}) {
                const TWide p = MultiplyWide(a, d);
                const std::uint64_t low = p.Low + r;
                const std::uint64_t high = p.High + (low < r ? 1 : 0);
                if (high >= d) continue; // the quotient would not fit in 64 bits
                rare += (high >> 32) == (d >> 32) ? 1 : 0;
                const TQuotient byDigits = DivideWidePortable(high, low, d);
                EXPECT_EQ(byDigits.Quotient, a) << std::hex << a << " " << d << " " << r;
                EXPECT_EQ(byDigits.Remainder, r) << std::hex << a << " " << d << " " << r;
            }
    EXPECT_GE(rare, 10) << "the rows no longer reach the rare branch";
}

// The operations against the x87 unit's own, where there is one.
TEST(ExtendedArithmetic, RoundsLikeTheX87) {
    if (!quenlith::x87::Available()) GTEST_SKIP() << "no x87 long double here";
    quenlith::x87::UseExtendedPrecision();
    auto toLong = [](TExtended x) { return std::ldexp(static_cast<long double>(x.Significand), x.Exponent); };
    std::mt19937_64 random(11);
    for (int n = 0; n < 200000; ++n) {
        const TExtended a{RandomSignificand(random), static_cast<int>(random() % 200) - 100 - 63};
        const TExtended b{RandomSignificand(random), static_cast<int>(random() % 200) - 100 - 63};
        volatile long double la = toLong(a), lb = toLong(b);
        ASSERT_EQ(toLong(Multiply(a, b)), la * lb) << std::hex << a.Significand << " * " << b.Significand;
        ASSERT_EQ(toLong(Divide(a, b)), la / lb) << std::hex << a.Significand << " / " << b.Significand;
        const TExtended c{a.Significand, -static_cast<int>(random() % 66)}; // below 2^64
        ASSERT_EQ(static_cast<long double>(RoundToInteger(c)), std::nearbyint(toLong(c)))
            << std::hex << c.Significand << " x 2^" << std::dec << c.Exponent;
    }
}

// The division of a single's value by 10^k, done by a reciprocal, against the
// extended division: every power, significands spread over the whole range,
// both ends, exact quotients (multiples of 5^k) and the significands either
// side of the power's own, where the quotient gains its 64th bit.
TEST(SingleScaling, DivisionByAPowerOfTenIsTheExtendedDivision) {
    for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k) {
        const TExtended power = PowersP[k];
        std::vector<std::uint64_t> significands = {0x800000, 0xFFFFFF, 0x800001, 0xFFFFFE};
        for (std::uint64_t m = 0x800000; m <= 0xFFFFFF; m += 997) significands.push_back(m);
        std::uint64_t five = 1;
        for (unsigned i = 0; i < k; ++i) five *= 5;
        for (std::uint64_t m = (0x800000 + five - 1) / five * five; m <= 0xFFFFFF && five > 1; m += five * 101)
            significands.push_back(m);
        const std::uint64_t own = power.Significand >> 40;
        for (std::uint64_t m = own - 2; m <= own + 2; ++m)
            if (m >= 0x800000 && m <= 0xFFFFFF) significands.push_back(m);
        for (const std::uint64_t m : significands) {
            const TExtended a{m << 40, static_cast<int>(m % 300) - 200};
            const TExtended expected = Divide(a, power);
            const TExtended actual = DivideSingleByPowerOfTen(a, k);
            ASSERT_EQ(actual.Significand, expected.Significand) << "m " << std::hex << m << " / 10^" << std::dec << k;
            ASSERT_EQ(actual.Exponent, expected.Exponent) << "m " << std::hex << m << " / 10^" << std::dec << k;
        }
    }
}

// The rounding of the division by 10^k never carries out of the 64 kept
// bits: for every significand a single can have and every power, the
// quotient's top bit is set (a carry would leave it zero). Every build type
// checks it, not only those that keep the assertion.
TEST(SingleScaling, DivisionByAPowerOfTenNeverCarriesOut) {
    std::uint64_t checked = 0;
    for (unsigned k = 1; k <= MaxSingleDivisorPower; ++k) {
        for (std::uint64_t m = 0x800000; m <= 0xFFFFFF; ++m) {
            const TExtended quotient = DivideSingleByPowerOfTen(TExtended{m << 40, 0}, k);
            if ((quotient.Significand >> 63) != 1)
                FAIL() << "m " << std::hex << m << " / 10^" << std::dec << k << " carried out of the kept bits";
            ++checked;
        }
    }
    EXPECT_EQ(checked, 21u * quenlith::single::HiddenBit);
}

// The correction's division by ten, against the extended division and
// rounding it stands for: random integers from 10^18 up, the ends, and the
// integers ending in 5, whose last rounding is an exact tie.
TEST(SingleScaling, DivisionOfAnIntegerByTenIsTheExtendedOne) {
    constexpr std::uint64_t TenTo18 = 1'000'000'000'000'000'000ULL;
    std::vector<std::uint64_t> integers = {TenTo18,
                                           TenTo18 + 5,
                                           TenTo18 + 15,
                                           10 * TenTo18 - 1,
                                           10 * TenTo18 + 5,
                                           ~std::uint64_t{0},
                                           ~std::uint64_t{0} - 10,
                                           std::uint64_t{1} << 63,
                                           (std::uint64_t{1} << 63) - 3,
                                           (std::uint64_t{1} << 61) + 5};
    std::mt19937_64 random(13);
    for (int n = 0; n < 200000; ++n) {
        const std::uint64_t s = TenTo18 + random() % (~std::uint64_t{0} - TenTo18);
        integers.push_back(s);
        integers.push_back(s - s % 10 + 5);
    }
    for (const std::uint64_t s : integers) {
        if (s < TenTo18) continue;
        ASSERT_EQ(DivideIntegerByTen(s), RoundToInteger(Divide(FromInteger(s), PowersP[1]))) << s;
    }
}

// The same division against exact integer arithmetic alone, so that a wrong
// rule for ties fails on every target: s / 10 has at least three fraction
// bits to spare in the extended quotient, so its two roundings give the
// nearest integer to s / 10, a tie (s ending in 5) going to the even one.
// Ties with an even and with an odd integer part, and the other last digits.
TEST(SingleScaling, DivisionOfAnIntegerByTenRoundsTiesToEven) {
    constexpr std::uint64_t TenTo18 = 1'000'000'000'000'000'000ULL;
    const auto nearest = [](std::uint64_t s) {
        const std::uint64_t q = s / 10, r = s % 10;
        return q + (r > 5 || (r == 5 && (q & 1) != 0) ? 1 : 0);
    };
    struct Case {
        std::uint64_t S, Expected;
    } cases[] = {
        {TenTo18 + 5, 100'000'000'000'000'000},               // ...0.5, even: down
        {TenTo18 + 15, 100'000'000'000'000'002},              // ...1.5, odd: up
        {1'305'527'170'188'724'995, 130'552'717'018'872'500}, // ...499.5: up to the even ...500
        {1'305'527'170'188'724'985, 130'552'717'018'872'498}, // ...498.5: down to the even ...498
        {TenTo18 + 4, 100'000'000'000'000'000},
        {TenTo18 + 6, 100'000'000'000'000'001},
        {18'446'744'073'709'551'615ULL, 1'844'674'407'370'955'162}, // 2^64 - 1: ...161.5, odd: up
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nearest(c.S), c.Expected) << c.S; // the expectation itself
        EXPECT_EQ(DivideIntegerByTen(c.S), c.Expected) << c.S;
    }
    std::mt19937_64 random(29);
    for (int n = 0; n < 100000; ++n) {
        const std::uint64_t s = TenTo18 + random() % (~std::uint64_t{0} - TenTo18);
        for (const std::uint64_t t : {s, s - s % 10 + 5, s - s % 20 + 5, s - s % 20 + 15}) {
            if (t >= TenTo18) {
                ASSERT_EQ(DivideIntegerByTen(t), nearest(t)) << t;
            }
        }
    }
}

// The exact product of a normal single and its scaling power, rounded at
// once, against the conversion's steps (the extended multiplication by
// P[n], then the rounding to an integer): every exponent field it serves,
// both ends of the significands and every 97th between.
TEST(SingleScaling, ExactScalingIsTheExtendedMultiplication) {
    for (unsigned field = FirstExactScalingField; field <= LastExactScalingField; ++field) {
        const int n = ScalingPower(field);
        for (std::uint32_t m = 0x800000; m <= 0xFFFFFF; m = m == 0xFFFFFE ? 0xFFFFFF : std::min(m + 97, 0xFFFFFEu)) {
            const TExtended value{std::uint64_t{m} << 40, static_cast<int>(field) - 190};
            const std::uint64_t expected = RoundToInteger(Multiply(value, PowersP[n]));
            const TFixedPoint product = MultiplyByExactScaling(m, field - FirstExactScalingField);
            const std::uint64_t actual = product.Integer + DoubleRoundingCarry(product);
            ASSERT_EQ(actual, expected) << "field " << field << ", significand " << std::hex << m;
            if (m == 0xFFFFFF) break;
        }
    }
}

// The exact scalings' tables against their definition, field by field. The
// smallest value of a binade, 2^e with e = field - 127, has the decimal
// exponent E with 10^(E-1) <= 2^e < 10^E, found here from log10 in double:
// e x log10(2) lies more than 10^-3 from an integer for 0 < |e| <= 127, far
// more than double's error. The conversion scales by 10^n, n = 18 - E; the
// tables serve exactly the fields with 0 <= n <= 27, and hold E and
// 5^n x 2^(field - 86 + n), whose product with the significand 2^23 is then
// 2^e x 10^n x 2^64, an integer part of 18 digits.
TEST(SingleScaling, ExactScalingsAreTheirDefinition) {
    constexpr std::uint64_t TenTo17 = 100'000'000'000'000'000ULL;
    unsigned first = 0, last = 0;
    for (unsigned field = 1; field <= 254; ++field) {
        const int e = static_cast<int>(field) - 127;
        const double log = e * std::log10(2.0);
        if (e != 0) {
            ASSERT_GT(std::abs(log - std::round(log)), 1e-3) << "field " << field;
        }
        const int decimalExponent = static_cast<int>(std::floor(log)) + 1;
        const int n = 18 - decimalExponent;
        if (n < 0 || n > LargestExactPowerOfTen) continue;
        if (first == 0) first = field;
        last = field;

        const unsigned index = field - FirstExactScalingField;
        ASSERT_LT(index, ExactScalingCount) << "field " << field;
        EXPECT_EQ(ExactScalingExponents[index], decimalExponent) << "field " << field;
        std::uint64_t five = 1;
        for (int i = 0; i < n; ++i) five *= 5;
        const int shift = static_cast<int>(field) - 86 + n;
        ASSERT_TRUE(shift >= 0 && shift < 128) << "field " << field;
        const TWide expected = shift >= 64  ? TWide{five << (shift - 64), 0}
                               : shift == 0 ? TWide{0, five}
                                            : TWide{five >> (64 - shift), five << shift};
        EXPECT_EQ(ExactScalings[index].High, expected.High) << "field " << field;
        EXPECT_EQ(ExactScalings[index].Low, expected.Low) << "field " << field;
        const std::uint64_t integer = MultiplyByExactScaling(0x800000, index).Integer;
        EXPECT_TRUE(integer >= TenTo17 && integer < 10 * TenTo17) << "field " << field << ": " << integer;
    }
    EXPECT_EQ(first, FirstExactScalingField);
    EXPECT_EQ(last, LastExactScalingField);
}

// The two roundings against the definition written out: first the fraction
// to 64 significant bits of the whole (its bits from L up, L the integer's
// bit length), carrying into the integer, then to an integer, both ties to
// even. Fractions at one half, at the edges of the window where the first
// rounding makes a tie and just outside it, near 0 and 1, and random ones;
// integers of every bit length up to 62, odd and even.
TEST(SingleScaling, TwoRoundingsAtOnceAreTheTwoRoundings) {
    const auto twice = [](std::uint64_t integer, std::uint64_t fraction) {
        const int length = 64 - std::countl_zero(integer);
        const std::uint64_t unit = std::uint64_t{1} << length;
        std::uint64_t kept = fraction >> length;
        const std::uint64_t rest = fraction & (unit - 1);
        if (rest > unit / 2 || (rest == unit / 2 && (kept & 1) != 0)) ++kept;
        if (kept == std::uint64_t{1} << (64 - length)) return integer + 1; // carried out of the fraction
        const std::uint64_t rounded = kept << length;
        const std::uint64_t half = std::uint64_t{1} << 63;
        return integer + (rounded > half || (rounded == half && (integer & 1) != 0) ? 1 : 0);
    };
    const auto atOnce = [](std::uint64_t integer, std::uint64_t fraction) {
        return integer + DoubleRoundingCarry({integer, fraction});
    };
    // Hand-worked: with a 60-bit integer the first rounding keeps 4 fraction
    // bits, so 2^63 + 2^59 is a tie and 2^63 + 2^59 + 1 is not.
    const std::uint64_t even = std::uint64_t{1} << 59, odd = even + 1, half = std::uint64_t{1} << 63;
    EXPECT_EQ(atOnce(even, half + (std::uint64_t{1} << 59)), even);
    EXPECT_EQ(atOnce(odd, half + (std::uint64_t{1} << 59)), odd + 1);
    EXPECT_EQ(atOnce(even, half + (std::uint64_t{1} << 59) + 1), even + 1);
    EXPECT_EQ(atOnce(odd, half - (std::uint64_t{1} << 59)), odd + 1);
    EXPECT_EQ(atOnce(odd, half - (std::uint64_t{1} << 59) - 1), odd);
    EXPECT_EQ(twice(even, half + (std::uint64_t{1} << 59)), even); // the definition agrees

    std::mt19937_64 random(41);
    for (int length = 1; length <= 62; ++length) {
        const std::uint64_t low = std::uint64_t{1} << (length - 1), unit = std::uint64_t{1} << length;
        std::vector<std::uint64_t> integers = {low, low | 1, (low << 1) - 1, std::max(low, (low << 1) - 2)};
        for (int i = 0; i < 8; ++i) integers.push_back(low | (random() & (low - 1)));
        std::vector<std::uint64_t> fractions = {
            0, 1, half, half - 1, half + 1, ~std::uint64_t{0}, ~std::uint64_t{0} - unit / 2};
        for (const std::uint64_t edge : {unit / 2, unit / 2 - 1, unit / 2 + 1, unit - 1, unit, unit + 1}) {
            fractions.push_back(half + edge);
            fractions.push_back(half - edge);
        }
        for (int i = 0; i < 64; ++i) {
            fractions.push_back(random());
            fractions.push_back(half + (random() % (2 * unit)) - unit); // near the window
        }
        for (const std::uint64_t integer : integers)
            for (const std::uint64_t fraction : fractions)
                ASSERT_EQ(atOnce(integer, fraction), twice(integer, fraction))
                    << std::hex << integer << " + " << fraction << " / 2^64";
    }
}

} // namespace
