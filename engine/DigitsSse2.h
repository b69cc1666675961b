// The digits of a text, as the conversion writes them: the 15 digits as
// ASCII, d1 to d15 followed by a '0', and their count without trailing
// zeros. Two back ends give the same functions; engine/NativePaths.h
// chooses between them (QUENLITH_NATIVE_SSE2), and engine/IterateText.cpp
// takes the one chosen:
//   TDigitChars                the digits and their count;
//   FifteenDigitChars(pieces)  from the four pieces of 3, 4, 4 and 4 digits;
//   DigitCharsAt(chars, count) from 16 characters in memory: d1 to dk, then '0's;
//   StoreDigits(p, digits)     the 16 characters at p;
//   StoreWithSeparator(p, digits, at, separator)
//                              the 16 characters at p with the separator let
//                              in at index at (1 to 15): the digits before it
//                              in place, those from it on one further; the
//                              last digit, always the final '0', falls off.
//
// This one, where the processor has SSE2: all four pieces are divided side
// by side and the digits stay in a register until they are laid out.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>

namespace quenlith::digits {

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

} // namespace quenlith::digits
