#include "engine/IterateText.h"

#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace quenlith {

using extended::TExtended;

namespace {

char gDecimalSeparator = '.';

constexpr std::uint64_t TenTo15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t TenTo18 = 1'000'000'000'000'000'000ULL;

// a x 10^n, in the steps of the extended conversion: by P[|n| mod 32], then
// by Q[(|n| / 32) mod 16], then by R[|n| / 512], each step rounded; dividing
// for negative n. Multiplying or dividing by P[0] = 1 is exact and skipped.
TExtended ScaleByPowerOfTen(TExtended a, int n) {
    const bool divide = n < 0;
    const unsigned m = static_cast<unsigned>(divide ? -n : n);
    auto apply = [&](const TExtended& factor) {
        a = divide ? extended::Divide(a, factor) : extended::Multiply(a, factor);
    };
    if (m % 32 != 0) apply(extended::PowersP[m % 32]);
    if ((m / 32) % 16 != 0) apply(extended::PowersQ[(m / 32) % 16]);
    if (m / 512 != 0) apply(extended::PowersR[m / 512]);
    return a;
}

// "00" to "99".
constexpr std::array<char, 200> DigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the four decimal digits of x < 10^4, with leading zeros.
inline void Write4Digits(std::uint32_t x, char* out) {
    const std::size_t high = static_cast<std::size_t>(x / 100) * 2, low = static_cast<std::size_t>(x % 100) * 2;
    out[0] = DigitPairs[high];
    out[1] = DigitPairs[high + 1];
    out[2] = DigitPairs[low];
    out[3] = DigitPairs[low + 1];
}

// Writes the eight decimal digits of x < 10^8, with leading zeros.
inline void Write8Digits(std::uint32_t x, char* out) {
    Write4Digits(x / 10000, out);
    Write4Digits(x % 10000, out + 4);
}

// The 15 digits of 10^14 <= x < 10^15, in 32-bit arithmetic.
void Write15Digits(std::uint64_t x, char* out) {
    char digits[16];
    Write8Digits(static_cast<std::uint32_t>(x / 100'000'000), digits); // a leading "0"
    Write8Digits(static_cast<std::uint32_t>(x % 100'000'000), digits + 8);
    std::memcpy(out, digits + 1, 15);
}

// The decimal digits of 0 < x < 10^8; returns their count.
int WriteSmallNumber(std::uint32_t x, char* out) {
    char digits[8];
    Write8Digits(x, digits);
    int first = 0;
    while (digits[first] == '0') ++first;
    std::memcpy(out, digits + first, static_cast<std::size_t>(8 - first));
    return 8 - first;
}

void Copy(char*& to, const char* from, int count) {
    for (int i = 0; i < count; ++i) to[i] = from[i];
    to += count;
}

void Fill(char*& to, char c, int count) {
    for (int i = 0; i < count; ++i) to[i] = c;
    to += count;
}

} // namespace

TIterateDecimal IterateToDecimal(float value) {
    TIterateDecimal d;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t exponentField = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (exponentField == 0 && fraction == 0) return d; // +0 and -0: "0"

    // |value| exactly, widened to extended: integer significand x 2^q.
    const std::uint64_t integer = exponentField == 0 ? fraction : (fraction | 0x800000u);
    const int q = exponentField == 0 ? -149 : static_cast<int>(exponentField) - 150;
    TExtended a = extended::FromInteger(integer);
    a.Exponent += q;

    // Estimate the decimal exponent from the binary one: exact or one too small.
    const int e = a.Exponent + 63; // 2^e <= |value| < 2^(e+1)
    int exponent = ((e * 19728) >> 16) + 1;

    // Scale to 18 digits and round to an integer; an estimate one too small
    // (or a product rounded up to exactly 10^18) is corrected by one division
    // by ten, itself rounded to extended and then to an integer again.
    std::uint64_t s = extended::RoundToInteger(ScaleByPowerOfTen(a, 18 - exponent));
    if (s >= TenTo18) {
        s = extended::RoundToInteger(extended::Divide(extended::FromInteger(s), extended::PowersP[1]));
        ++exponent;
    }

    // Round to 15 digits on the 16th alone, half up; digits 17 and 18 are
    // never consulted.
    std::uint64_t head = s / 1000;
    if ((s / 100) % 10 >= 5) {
        ++head;
        if (head == TenTo15) { // the carry passed the first digit
            head = TenTo15 / 10;
            ++exponent;
        }
    }
    Write15Digits(head, d.Digits.data());
    int count = 15;
    while (d.Digits[static_cast<std::size_t>(count - 1)] == '0') --count;
    d.DigitCount = static_cast<std::uint8_t>(count);
    d.Exponent = static_cast<std::int16_t>(exponent);
    d.Negative = (bits >> 31) != 0;
    return d;
}

TIterateText DecimalToText(const TIterateDecimal& d, char separator) {
    TIterateText text;
    char* const start = text.Chars.data();
    char* p = start;
    const int k = d.DigitCount;
    const int e = d.Exponent;
    const char* digits = d.Digits.data();
    if (k == 0) {
        *p++ = '0';
    } else {
        if (d.Negative) *p++ = '-';
        if (e > 15 || e < -3) {
            *p++ = digits[0];
            if (k > 1) {
                *p++ = separator;
                Copy(p, digits + 1, k - 1);
            }
            *p++ = 'E';
            int shown = e - 1; // never 0 here
            if (shown < 0) {
                *p++ = '-';
                shown = -shown;
            }
            if (shown < 10) {
                *p++ = static_cast<char>('0' + shown);
            } else if (shown < 100) {
                Copy(p, &DigitPairs[static_cast<std::size_t>(shown) * 2], 2);
            } else {
                p += WriteSmallNumber(static_cast<std::uint32_t>(shown), p);
            }
        } else if (e >= 1) {
            Copy(p, digits, std::min(e, k));
            if (e > k) Fill(p, '0', e - k);
            if (k > e) {
                *p++ = separator;
                Copy(p, digits + e, k - e);
            }
        } else {
            *p++ = '0';
            *p++ = separator;
            Fill(p, '0', -e);
            Copy(p, digits, k);
        }
    }
    text.Length = static_cast<std::uint8_t>(p - start);
    return text;
}

TIterateText IterateToText(float value, char separator) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        const std::string_view word = (bits & 0x7FFFFFu) != 0 ? "NAN" : (bits >> 31) != 0 ? "-INF" : "INF";
        TIterateText text;
        word.copy(text.Chars.data(), word.size());
        text.Length = static_cast<std::uint8_t>(word.size());
        return text;
    }
    return DecimalToText(IterateToDecimal(value), separator);
}

TIterateText IterateToText(float value) { return IterateToText(value, gDecimalSeparator); }

char DecimalSeparator() { return gDecimalSeparator; }

void LoadDecimalSeparator() {
#if defined(_WIN32)
    // Two bytes: a one-byte separator and its terminator, so a result of
    // exactly 2. An empty separator gives 1 (the terminator alone) and a
    // longer one makes the call fail; both give ".". A separator that the
    // ANSI code page cannot hold comes back as the code page's default
    // character (or a best-fit look-alike), which is no separator either:
    // the wide separator must convert to that one byte exactly.
    const LCID locale = GetThreadLocale();
    char buffer[2] = {0, 0};
    char separator = '.';
    if (GetLocaleInfoA(locale, LOCALE_SDECIMAL, buffer, sizeof buffer) == 2) {
        wchar_t wide[2] = {0, 0};
        char narrow = 0;
        BOOL usedDefault = FALSE;
        if (GetLocaleInfoW(locale, LOCALE_SDECIMAL, wide, 2) == 2 &&
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, 1, &narrow, 1, nullptr, &usedDefault) == 1 &&
            !usedDefault && narrow == buffer[0])
            separator = buffer[0];
    }
    gDecimalSeparator = separator;
#else
    // The user's numeric locale as the environment names it (LC_ALL, then
    // LC_NUMERIC, then LANG), read into a locale object of our own so that
    // the process locale stays as it is.
    char separator = '.';
    if (locale_t locale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
        const char* radix = nl_langinfo_l(RADIXCHAR, locale);
        if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') separator = radix[0];
        freelocale(locale);
    }
    gDecimalSeparator = separator;
#endif
}

} // namespace quenlith
