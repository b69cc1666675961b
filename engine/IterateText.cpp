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
#include <emmintrin.h>
#endif

// The conversion's steps are one function's work in the compiled code.
#define QUENLITH_ALWAYS_INLINE inline __attribute__((always_inline))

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

// The 15 digits as ASCII, d1 to d15 followed by a '0', and their count
// without trailing zeros. The digits come in four pieces, made into sixteen
// digits whose first, a leading zero, is dropped. Where the processor has
// SSE2 all four pieces are divided side by side and the digits stay in a
// register until they are laid out; elsewhere two pieces are divided at a
// time in a 64-bit word and the digits go through memory. Both are exact
// for these ranges.
#if defined(QUENLITH_NATIVE_SSE2)
// With SSE2 each piece x fills four 16-bit lanes, and two multiplications
// keeping the products' high halves give, lane by lane, x / 1000, x / 100,
// x / 10 and x itself: ((x * Scale * First) >> 16) * Second >> 16, the
// Second a power of two that shifts the first quotient on. The last lane
// holds 4x so that two halvings give x back. Then each digit is its lane
// less ten times the lane before.
struct TDigitLane {
    std::uint16_t Scale, First, Second;
    std::uint32_t Divisor;
};

constexpr std::array<TDigitLane, 4> DigitLanes = {{
    {1, 8389, 1 << 9, 1000},
    {1, 5243, 1 << 13, 100},
    {1, 13108, 1 << 15, 10},
    {4, 1 << 15, 1 << 15, 1},
}};

constexpr bool DigitLanesAreExact() {
    for (const TDigitLane& lane : DigitLanes)
        for (std::uint32_t x = 0; x <= 9999; ++x) {
            const std::uint32_t scaled = x * lane.Scale;
            if (scaled > 0xFFFF || ((((scaled * lane.First) >> 16) * lane.Second) >> 16) != x / lane.Divisor)
                return false;
        }
    return true;
}
static_assert(DigitLanesAreExact(), "every lane's quotient is exact for every piece");

// A 64-bit word with one field of a lane in each 16 bits, the first lane lowest.
constexpr std::uint64_t LaneWord(std::uint16_t TDigitLane::* field) {
    std::uint64_t word = 0;
    for (int i = 3; i >= 0; --i) word = (word << 16) | DigitLanes[static_cast<std::size_t>(i)].*field;
    return word;
}

inline __m128i DigitsInLanes(__m128i pieces) {
    const __m128i first = _mm_set1_epi64x(static_cast<long long>(LaneWord(&TDigitLane::First)));
    const __m128i second = _mm_set1_epi64x(static_cast<long long>(LaneWord(&TDigitLane::Second)));
    const __m128i quotients = _mm_mulhi_epu16(_mm_mulhi_epu16(pieces, first), second);
    const __m128i before = _mm_slli_epi64(quotients, 16); // 0, x / 1000, x / 100, x / 10
    return _mm_sub_epi16(quotients, _mm_mullo_epi16(before, _mm_set1_epi16(10)));
}

struct TDigitChars {
    __m128i Chars;
    int Count;
};

inline TDigitChars FifteenDigitChars(const std::array<std::uint32_t, 4>& pieces) {
    // Two pieces to a register; the 16 digits packed to bytes. A piece times
    // the scales word puts x in the first three lanes and 4x in the last,
    // with no carry between them.
    constexpr std::uint64_t Scales = LaneWord(&TDigitLane::Scale);
    const auto spread = [](std::uint32_t piece) { return static_cast<long long>(piece * Scales); };
    const __m128i high = DigitsInLanes(_mm_set_epi64x(spread(pieces[1]), spread(pieces[0])));
    const __m128i low = DigitsInLanes(_mm_set_epi64x(spread(pieces[3]), spread(pieces[2])));
    const __m128i values = _mm_srli_si128(_mm_packus_epi16(high, low), 1);
    const auto nonzero = static_cast<std::uint32_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(values, _mm_setzero_si128())));
    return {_mm_add_epi8(values, _mm_set1_epi8('0')), 32 - std::countl_zero(nonzero & 0x7FFFu)};
}

// From 16 characters in memory: d1 to dk, then '0's.
inline TDigitChars DigitCharsAt(const char* chars, int count) {
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars)), count};
}

// The 16 characters at p.
inline void StoreDigits(char* p, const TDigitChars& digits) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digits.Chars);
}

// The 16 characters at p with the separator let in at index `at` (1 to 15):
// the digits before it in place, those from it on one further. The last
// digit falls off the end, and it is always the final '0'.
inline void StoreWithSeparator(char* p, const TDigitChars& digits, int at, char separator) {
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i position = _mm_set1_epi8(static_cast<char>(at));
    const __m128i before = _mm_cmpgt_epi8(position, index);
    const __m128i here = _mm_cmpeq_epi8(position, index);
    const __m128i after = _mm_andnot_si128(_mm_or_si128(before, here), _mm_slli_si128(digits.Chars, 1));
    const __m128i chars = _mm_or_si128(_mm_or_si128(_mm_and_si128(before, digits.Chars), after),
                                       _mm_and_si128(here, _mm_set1_epi8(separator)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), chars);
}
#else
// The digits are split by multiplying by a reciprocal and shifting, which
// gives the quotient exactly for the numbers that occur: (x * Multiplier) >>
// Shift == x / Divisor for every x from 0 to Limit.
struct TQuotientByReciprocal {
    std::uint32_t Multiplier;
    unsigned Shift;
    std::uint32_t Divisor, Limit;
};

constexpr bool IsExact(TQuotientByReciprocal q) {
    for (std::uint64_t x = 0; x <= q.Limit; ++x)
        if (((x * q.Multiplier) >> q.Shift) != x / q.Divisor) return false;
    return true;
}

// A piece of four digits by 100, and a pair of digits by 10, in 64-bit words
// (two pieces side by side; the products stay inside each piece's 32 or 16
// bits).
constexpr TQuotientByReciprocal PieceBy100 = {10486, 20, 100, 9999};
constexpr TQuotientByReciprocal PairBy10 = {103, 10, 10, 99};
static_assert(IsExact(PieceBy100) && IsExact(PairBy10));
// In the 64-bit words a product must not reach the next piece: 9999 x 10486
// is below 2^27, and the pairs' 99 x 103 below 2^14.
static_assert(std::uint64_t{9999} * PieceBy100.Multiplier < (std::uint64_t{1} << 32) &&
              99 * PairBy10.Multiplier < (1u << 16));

// The eight decimal digits of two pieces below 10^4, one in each byte of
// the result, the first digit in the lowest byte (as digit values 0 to 9,
// not yet ASCII). The divisions by 10^2 and 10 are done on all pieces at
// once.
inline std::uint64_t EightDigitBytes(std::uint32_t first, std::uint32_t second) {
    const std::uint64_t fours = first | (std::uint64_t{second} << 32);
    const std::uint64_t hundreds = ((fours * PieceBy100.Multiplier) >> PieceBy100.Shift) & 0x0000007F0000007FULL;
    const std::uint64_t twos = (hundreds | ((fours - 100 * hundreds) << 16));
    const std::uint64_t tens = ((twos * PairBy10.Multiplier) >> PairBy10.Shift) & 0x000F000F000F000FULL;
    return tens | ((twos - 10 * tens) << 8);
}

// Stores v's bytes from the lowest up, whatever the machine's byte order.
inline void StoreLittleEndian(char* out, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(v >> (8 * i));
    }
}

constexpr std::uint64_t AsciiZeros = 0x3030303030303030ULL;

struct TDigitChars {
    std::array<char, 32> Chars; // d1 to d15, a '0', then anything
    int Count;
};

inline TDigitChars FifteenDigitChars(const std::array<std::uint32_t, 4>& pieces) {
    TDigitChars digits;
    const std::uint64_t high = EightDigitBytes(pieces[0], pieces[1]); // "0" first
    const std::uint64_t low = EightDigitBytes(pieces[2], pieces[3]);
    // Trailing zero digits are the high zero bytes; the first digit is
    // never zero, so high is never all zeros.
    const int trailingZeros = low != 0 ? std::countl_zero(low) / 8 : 8 + std::countl_zero(high) / 8;
    StoreLittleEndian(digits.Chars.data(), (high >> 8) | AsciiZeros);
    StoreLittleEndian(digits.Chars.data() + 7, low | AsciiZeros);
    digits.Chars[15] = '0';
    digits.Count = 15 - trailingZeros;
    return digits;
}

inline TDigitChars DigitCharsAt(const char* chars, int count) {
    TDigitChars digits;
    std::memcpy(digits.Chars.data(), chars, 16);
    digits.Count = count;
    return digits;
}

inline void StoreDigits(char* p, const TDigitChars& digits) { std::memcpy(p, digits.Chars.data(), 16); }

inline void StoreWithSeparator(char* p, const TDigitChars& digits, int at, char separator) {
    std::memcpy(p, digits.Chars.data(), 16);
    std::memcpy(p + at + 1, digits.Chars.data() + at, 16);
    p[at] = separator;
}
#endif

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
