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
// This one, anywhere: two pieces are divided at a time in a 64-bit word and
// the digits go through memory. Exact for these ranges.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quenlith::digits {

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

} // namespace quenlith::digits
