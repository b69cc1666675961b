// The display text of one iterate: the general floating-point format at 15
// significant digits, with the decimal separator of the user's locale.
//
// The value is scaled to an 18-digit integer in extended precision (64-bit
// significand, every step rounded to nearest, ties to even), then rounded to
// 15 digits on the 16th digit alone, half away from zero. Positional notation
// from 10^-4 up to (not including) 10^15, exponent notation "1.5E-7" outside;
// no trailing zeros, no "+" and no thousands separator.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlith {

// Decimal form of a finite value: 0.d1d2...dk x 10^Exponent.
struct TIterateDecimal {
    std::int16_t Exponent = 0;
    bool Negative = false;         // set for values below zero; clear for both zeros
    std::uint8_t DigitCount = 0;   // 0 exactly when the value is zero, else 1 to 15
    std::array<char, 15> Digits{}; // ASCII; first and last digit never '0'

    std::string_view DigitString() const { return {Digits.data(), DigitCount}; }
    friend bool operator==(const TIterateDecimal& a, const TIterateDecimal& b) {
        return a.Exponent == b.Exponent && a.Negative == b.Negative && a.DigitString() == b.DigitString();
    }
};

// The most characters the text of a single has: "-1.40129846432482E-45".
inline constexpr std::size_t LongestIterateText = 21;

// The text of one value: at most LongestIterateText characters. The layout
// writes in fixed blocks, so the buffer is larger than any text.
class TIterateText {
public:
    static constexpr std::size_t Capacity = 40;

    std::string_view View() const { return {Chars.data(), Length}; }
    operator std::string_view() const { return View(); }
    std::string Str() const { return std::string(View()); }
    const char* data() const { return Chars.data(); }
    std::size_t size() const { return Length; }

    friend bool operator==(const TIterateText& a, std::string_view b) { return a.View() == b; }

private:
    // Only the conversions make one, and they always set its length, so it
    // starts with none set (a store less for every text).
    TIterateText() = default;
    friend TIterateText DecimalToText(const TIterateDecimal&, char);
    friend TIterateText IterateToText(float, char);
    friend TIterateText IterateToText(float);
    std::array<char, Capacity> Chars; // past Length: not part of the text
    std::uint8_t Length;
};

// The decimal form of a finite single (infinities and NaN have none: it
// asserts that the value is finite). Only the tests and the probe read the
// decimal form apart from the text.
TIterateDecimal IterateToDecimal(float value);

// Layout of a decimal form with the given separator.
TIterateText DecimalToText(const TIterateDecimal& decimal, char separator);

// The text of one value with the given separator, or with the separator that
// LoadDecimalSeparator loaded last. "INF", "-INF" and "NAN" for the
// non-finite values.
TIterateText IterateToText(float value, char separator);
TIterateText IterateToText(float value);

// Reads the decimal separator from the user's locale and keeps it for later
// conversions: the locale's separator when it is a single byte, "." when it is
// longer, empty, not representable in the ANSI code page (Windows), or the
// locale cannot be had. Does not touch the process
// locale of the C library.
void LoadDecimalSeparator();

namespace detail {
// The separator loaded last: LoadDecimalSeparator sets it.
extern char LoadedDecimalSeparator;
} // namespace detail

// The separator loaded last ("." before the first load).
inline char DecimalSeparator() { return detail::LoadedDecimalSeparator; }

} // namespace quenlith
