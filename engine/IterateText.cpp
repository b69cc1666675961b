#include "engine/IterateText.h"

#include "engine/ExtendedFloat.h"
#include "engine/PowersOfTen.h"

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

// Writes the decimal digits of x (no leading zeros) into out, returning the
// count; x != 0.
int WriteDigits(std::uint64_t x, char* out) {
    char buffer[20];
    int n = 0;
    while (x != 0) {
        buffer[n++] = static_cast<char>('0' + x % 10);
        x /= 10;
    }
    for (int i = 0; i < n; ++i) out[i] = buffer[n - 1 - i];
    return n;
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
    int count = 15;
    while (head % 10 == 0) {
        head /= 10;
        --count;
    }
    WriteDigits(head, d.Digits.data());
    d.DigitCount = static_cast<std::uint8_t>(count);
    d.Exponent = static_cast<std::int16_t>(exponent);
    d.Negative = (bits >> 31) != 0;
    return d;
}

TIterateText DecimalToText(const TIterateDecimal& d, char separator) {
    TIterateText text;
    const int k = d.DigitCount;
    const int e = d.Exponent;
    const std::string_view digits = d.DigitString();
    if (k == 0) {
        text.Append('0');
        return text;
    }
    if (d.Negative) text.Append('-');
    if (e > 15 || e < -3) {
        text.Append(digits[0]);
        if (k > 1) {
            text.Append(separator);
            text.Append(digits.substr(1));
        }
        text.Append('E');
        int shown = e - 1;
        if (shown < 0) {
            text.Append('-');
            shown = -shown;
        }
        // Never 0 here: exponent notation has E > 15 or E < -3.
        char buffer[8];
        const int length = WriteDigits(static_cast<std::uint64_t>(shown), buffer);
        text.Append(std::string_view(buffer, static_cast<std::size_t>(length)));
    } else if (e >= 1) {
        for (int i = 0; i < e; ++i) text.Append(i < k ? digits[i] : '0');
        if (k > e) {
            text.Append(separator);
            text.Append(digits.substr(static_cast<std::size_t>(e)));
        }
    } else {
        text.Append('0');
        text.Append(separator);
        for (int i = 0; i < -e; ++i) text.Append('0');
        text.Append(digits);
    }
    return text;
}

TIterateText IterateToText(float value, char separator) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
        TIterateText text;
        if ((bits & 0x7FFFFFu) != 0) {
            text.Append("NAN");
        } else {
            if (bits >> 31) text.Append('-');
            text.Append("INF");
        }
        return text;
    }
    return DecimalToText(IterateToDecimal(value), separator);
}

TIterateText IterateToText(float value) { return IterateToText(value, gDecimalSeparator); }

char DecimalSeparator() { return gDecimalSeparator; }

void LoadDecimalSeparator() {
#if defined(_WIN32)
    // Two bytes: a one-byte separator and its terminator. A longer separator
    // makes the call fail.
    char buffer[2] = {0, 0};
    gDecimalSeparator =
        GetLocaleInfoA(GetThreadLocale(), LOCALE_SDECIMAL, buffer, sizeof buffer) > 0 ? buffer[0] : '.';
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
