#include "engine/IterateText.h"
#include "engine/Single.h"

#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"
#include "engine/SingleScaling.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>

#include "engine/NativePaths.h"

#if defined(QUENLITH_NATIVE_SSE2)
#include "engine/DigitsSse2.h"
#else
#include "engine/DigitsPortable.h"
#endif

// The conversion's steps are one function's work in the compiled code of a
// release build; a debug build keeps them apart, to step through, as GCC and
// Clang allow.
#if defined(NDEBUG) && defined(__has_attribute)
#if __has_attribute(always_inline)
#define QUENLITH_ALWAYS_INLINE inline __attribute__((always_inline))
#endif
#endif
#ifndef QUENLITH_ALWAYS_INLINE
#define QUENLITH_ALWAYS_INLINE inline
#endif

namespace quenlith {

using extended::TExtended;

namespace {

constexpr std::uint64_t TenTo18 = 1'000'000'000'000'000'000ULL;

// One rounded step of the scaling: the significand times a power's, rounded
// to 64 bits, to nearest, ties to even (extended::Multiply for two nonzero
// operands). Returns the new significand and adds the step's binary
// exponent to exponent.
inline std::uint64_t MultiplyRounded(std::uint64_t significand, const TExtended& power, int& exponent) {
    const TExtended product = extended::RoundWide(extended::MultiplyWide(significand, power.Significand), 0);
    exponent += product.Exponent + power.Exponent;
    return product.Significand;
}

// The conversion's arithmetic: a nonzero finite single's magnitude as 15
// digits, in four pieces of 3, 4, 4 and 4 digits, and its decimal exponent,
// the value being 0.d1d2...d15 x 10^Exponent.
struct TFifteenDigits {
    std::array<std::uint32_t, 4> Pieces; // 3, 4, 4 and 4 digits: 100 <= Pieces[0] < 1000
    int Exponent;
};

// A nonzero finite single's magnitude scaled to an integer of 18 digits,
// or of 19 when the decimal exponent was estimated one too small: Integer +
// Up, Up being 0 or 1. The exact product below keeps its rounding apart.
struct TScaled {
    std::uint64_t Integer, Up;
    int Exponent; // the estimate
};

// The extended conversion's steps one by one: any nonzero finite single.
QUENLITH_ALWAYS_INLINE TScaled ScaleStepByStep(std::uint32_t bits) {
    const std::uint32_t exponentField = single::ExponentField(bits);
    const std::uint32_t fraction = single::Fraction(bits);

    // |value| exactly, widened to extended: a 64-bit significand x 2^binary.
    // A normal single's significand has its leading bit at 23.
    std::uint64_t significand;
    int binary;
    if (exponentField != 0) {
        significand = std::uint64_t{fraction | single::HiddenBit} << 40;
        binary = static_cast<int>(exponentField) - 150 - 40;
    } else {
        const TExtended a = extended::FromInteger(fraction);
        significand = a.Significand;
        binary = a.Exponent - 149;
    }

    // Estimate the decimal exponent from the binary one: exact or one too small.
    const int e = binary + 63; // 2^e <= |value| < 2^(e+1)
    const int exponent = extended::EstimateDecimalExponent(e);

    // Scale to 18 digits by 10^n, in the steps of the extended conversion:
    // for n >= 0 a multiplication by P[n mod 32], then by Q[n / 32] when that
    // is not Q[0]; for n < 0 a division by P[-n]. Each step is rounded. A
    // single's n lies in [-21, 62]: Q[1] is the only entry of Q it needs, and
    // R none. Multiplying by P[0] = 1 is exact, so it needs no branch.
    const int n = 18 - exponent;
    if (n >= 0) {
        significand = MultiplyRounded(significand, extended::PowersP[static_cast<unsigned>(n) % 32], binary);
        if (n >= 32) significand = MultiplyRounded(significand, extended::PowersQ[1], binary);
    } else {
        const TExtended q = extended::DivideSingleByPowerOfTen({significand, binary}, static_cast<unsigned>(-n));
        significand = q.Significand;
        binary = q.Exponent;
    }

    // Round to an integer, ties to even. The scaled value lies between 10^17
    // and 10^19, so at most 7 bits are fraction, and none from 2^63 up.
    std::uint64_t s = significand;
    if (binary < 0) s = extended::RoundShiftRightToEven(significand, static_cast<unsigned>(-binary));
    return {s, 0, exponent};
}

// The exponent field's place in the exact product's tables; past their end
// (wrapping round below the first field) for every other field.
QUENLITH_ALWAYS_INLINE unsigned ExactScalingIndex(std::uint32_t bits) {
    return single::ExponentField(bits) - extended::FirstExactScalingField;
}

QUENLITH_ALWAYS_INLINE bool IsScaledExactly(std::uint32_t bits) {
    return ExactScalingIndex(bits) < extended::ExactScalingCount;
}

// Values from about 1.16 x 10^-10 up to 2^60 (about 1.15 x 10^18), the
// exponent fields whose power of ten is exact, take the exact product, which
// gives the same integer as the steps in fewer instructions. The product's
// rounding, up or not, is only added where the 16th digit is rounded, so
// that the digits' quotients need not wait for it.
QUENLITH_ALWAYS_INLINE TScaled ScaleExactly(std::uint32_t bits) {
    const unsigned exact = ExactScalingIndex(bits);
    const extended::TFixedPoint product =
        extended::MultiplyByExactScaling(single::Fraction(bits) | single::HiddenBit, exact);
    return {product.Integer, extended::DoubleRoundingCarry(product), extended::ExactScalingExponents[exact]};
}

QUENLITH_ALWAYS_INLINE TScaled ScaleEitherWay(std::uint32_t bits) {
    return IsScaledExactly(bits) ? ScaleExactly(bits) : ScaleStepByStep(bits);
}

// The scaled integer s + up rounded to 15 digits.
QUENLITH_ALWAYS_INLINE TFifteenDigits ToFifteenDigits(TScaled scaled) {
    std::uint64_t s = scaled.Integer, up = scaled.Up;
    int exponent = scaled.Exponent;

    // An estimate one too small (or a product rounded up to exactly 10^18)
    // is corrected by one division by ten, itself rounded to extended and
    // then to an integer again.
    if (s + up >= TenTo18) {
        s = extended::DivideIntegerByTen(s + up);
        up = 0;
        ++exponent;
    }

    // Round to 15 digits on the 16th alone, half up (digits 17 and 18 are
    // never consulted): floor((s + up + 500) / 1000), which is s's thousands
    // plus one when s's last three digits plus up reach 500. The 15 digits
    // come as four pieces of 3, 4, 4 and 4 digits, each from its own
    // quotient of s, side by side: a piece is its quotient less ten thousand
    // times the next larger one, which 32-bit arithmetic gets right because
    // the piece itself is small. A carry out of the last piece is passed on.
    // (Where s + up reaches a multiple of 10^7 that s does not, s ends in
    // 999, its rounding carries, and the carry passes on just the same.)
    //
    // Claim: the carry never passes the first digit.
    //   Why: that needs s + up >= 10^18 - 500, a value within 5 x 10^-16
    //   (relative) below a power of ten; of the singles below a power of ten
    //   the closest, the one below 10^-23, is 1.8 x 10^-10 below it.
    //   Checked: the assertion below; the test
    //   NoSingleJustBelowAPowerOfTenRoundsUpToIt.
    const auto q15 = static_cast<std::uint32_t>(s / 1'000'000'000'000'000);
    const auto q11 = static_cast<std::uint32_t>(s / 100'000'000'000);
    const auto q7 = static_cast<std::uint32_t>(s / 10'000'000);
    const std::uint64_t thousands = s / 1000;
    const auto q3 = static_cast<std::uint32_t>(thousands);
    std::uint32_t p0 = q15, p1 = q11 - q15 * 10000, p2 = q7 - q11 * 10000;
    std::uint32_t p3 = q3 - q7 * 10000 + (s - thousands * 1000 + up >= 500 ? 1 : 0);
    if (p3 == 10000) [[unlikely]] {
        p3 = 0;
        if (++p2 == 10000) {
            p2 = 0;
            if (++p1 == 10000) {
                p1 = 0;
                ++p0;
            }
        }
    }
    assert(p0 < 1000);
    return {{p0, p1, p2, p3}, exponent};
}

// The digits' back end, SSE2 or portable: the same functions either way.
using digits::DigitCharsAt;
using digits::FifteenDigitChars;
using digits::StoreDigits;
using digits::StoreWithSeparator;
using digits::TDigitChars;

// "E-45" to "E39": the exponent suffixes a single's text can have, the
// exponent one less than the decimal form's.
constexpr int MinShownExponent = -45, MaxShownExponent = 39;

struct TExponentText {
    char Chars[4];
    std::uint8_t Length;
};

constexpr std::array<TExponentText, MaxShownExponent - MinShownExponent + 1> ExponentTexts = [] {
    std::array<TExponentText, MaxShownExponent - MinShownExponent + 1> texts{};
    for (int shown = MinShownExponent; shown <= MaxShownExponent; ++shown) {
        TExponentText& t = texts[static_cast<std::size_t>(shown - MinShownExponent)];
        int length = 0;
        t.Chars[length++] = 'E';
        if (shown < 0) t.Chars[length++] = '-';
        const int magnitude = shown < 0 ? -shown : shown;
        if (magnitude >= 10) t.Chars[length++] = static_cast<char>('0' + magnitude / 10);
        t.Chars[length++] = static_cast<char>('0' + magnitude % 10);
        t.Length = static_cast<std::uint8_t>(length);
    }
    return texts;
}();

// The layout of 0.d1...dk x 10^e (k >= 1) after an optional sign. The
// digits are written in fixed blocks of 16 (what lies past the text's end
// does no harm) and the length keeps what counts. Returns the end of the
// text.
inline char* LayOut(char* p, const TDigitChars& digits, int e, char separator) {
    const int k = digits.Count;
    if (e >= 1 && e <= 15) { // positional, at least one digit before the separator
        StoreWithSeparator(p, digits, e, separator);
        return k <= e ? p + e : p + k + 1; // an integer: no separator
    }
    if (e <= 0 && e >= -3) { // "0", the separator, -e zeros, the digits
        std::memcpy(p, "0.000", 5);
        p[1] = separator;
        StoreDigits(p + 2 - e, digits);
        return p + 2 - e + k;
    }
    // d1, the separator and the other digits when there are any, then "E"
    // and the exponent.
    StoreWithSeparator(p, digits, 1, separator);
    p += k > 1 ? k + 1 : 1;
    const TExponentText& exponentText = ExponentTexts[static_cast<std::size_t>(e - 1 - MinShownExponent)];
    std::memcpy(p, exponentText.Chars, 4);
    return p + exponentText.Length;
}

// The text of a nonzero finite single from its 15 digits, written at start;
// returns its length.
QUENLITH_ALWAYS_INLINE std::uint8_t WriteText(char* start, const TFifteenDigits& f, std::uint32_t bits,
                                              char separator) {
    const TDigitChars digits = FifteenDigitChars(f.Pieces);
    start[0] = '-';
    const char* end = LayOut(start + (single::IsNegative(bits) ? 1 : 0), digits, f.Exponent, separator);
    return static_cast<std::uint8_t>(end - start);
}

// The same for every value that the exact product does not serve: both
// zeros, the infinities and NaN, subnormals, and values below about 1.16 x
// 10^-10 or from 2^60 (about 1.15 x 10^18) up.
QUENLITH_ALWAYS_INLINE std::uint8_t WriteOtherText(char* start, std::uint32_t bits, char separator) {
    if (single::IsZero(bits)) {
        start[0] = '0';
        return 1;
    }
    if (!single::IsFinite(bits)) {
        const std::string_view word = single::Fraction(bits) != 0 ? "NAN" : single::IsNegative(bits) ? "-INF" : "INF";
        word.copy(start, word.size());
        return static_cast<std::uint8_t>(word.size());
    }
    return WriteText(start, ToFifteenDigits(ScaleStepByStep(bits)), bits, separator);
}

} // namespace

TIterateDecimal IterateToDecimal(float value) {
    TIterateDecimal d;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    assert(single::IsFinite(bits) && "an infinity or a NaN has no decimal form");
    if (single::IsZero(bits)) return d; // "0"
    const TFifteenDigits f = ToFifteenDigits(ScaleEitherWay(bits));
    const TDigitChars digits = FifteenDigitChars(f.Pieces);
    char chars[16];
    StoreDigits(chars, digits);
    std::memcpy(d.Digits.data(), chars, static_cast<std::size_t>(digits.Count));
    d.DigitCount = static_cast<std::uint8_t>(digits.Count);
    d.Exponent = static_cast<std::int16_t>(f.Exponent);
    d.Negative = single::IsNegative(bits);
    return d;
}

TIterateText DecimalToText(const TIterateDecimal& d, char separator) {
    TIterateText text;
    char* const start = text.Chars.data();
    if (d.DigitCount == 0) {
        start[0] = '0';
        text.Length = 1;
        return text;
    }
    char chars[16];
    std::memset(chars, '0', sizeof chars);
    std::memcpy(chars, d.Digits.data(), d.DigitCount);
    start[0] = '-';
    const char* end = LayOut(start + (d.Negative ? 1 : 0), DigitCharsAt(chars, d.DigitCount), d.Exponent, separator);
    text.Length = static_cast<std::uint8_t>(end - start);
    return text;
}

namespace {

QUENLITH_ALWAYS_INLINE std::uint8_t WriteIterateText(char* start, float value, char separator) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    return IsScaledExactly(bits) ? WriteText(start, ToFifteenDigits(ScaleExactly(bits)), bits, separator)
                                 : WriteOtherText(start, bits, separator);
}

} // namespace

TIterateText IterateToText(float value, char separator) {
    TIterateText text;
    text.Length = WriteIterateText(text.Chars.data(), value, separator);
    return text;
}

// The call the program makes: the separator read where it is kept, with no
// call of its own for every value.
TIterateText IterateToText(float value) {
    TIterateText text;
    text.Length = WriteIterateText(text.Chars.data(), value, detail::LoadedDecimalSeparator);
    return text;
}

} // namespace quenlith
