/*
 * Turns a scaled 18-digit integer into a decimal by rounding its printed digits in place, and
 * aborts on any other length.
 */
#include "ScaledDecimal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace quenlith::reference {

void Fail(const char* message) {
    std::fprintf(stderr, "reference conversion: %s\n", message);
    std::abort();
}

TIterateDecimal DecimalFromScaled(std::uint64_t s, int exponent, bool negative) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%018llu", static_cast<unsigned long long>(s));
    // The zero padding makes a too small s start with '0', so this one test catches both bounds.
    if (std::strlen(digits) != 18 || digits[0] == '0') Fail("the scaled integer does not have 18 digits");

    // Round on the 16th digit: a 9 that overflows ends the string there.
    int length = 15;
    if (digits[15] >= '5') {
        int i = 14;
        while (i >= 0 && digits[i] == '9') --i;
        // All 15 kept digits were 9: 999999999999999500 becomes the single digit 1, with the
        // exponent one higher.
        if (i < 0) {
            digits[0] = '1';
            length = 1;
            ++exponent;
        } else {
            ++digits[i];
            length = i + 1;
        }
    }
    while (length > 0 && digits[length - 1] == '0') --length;
    TIterateDecimal d;
    for (int i = 0; i < length; ++i) d.Digits[static_cast<std::size_t>(i)] = digits[i];
    d.DigitCount = static_cast<std::uint8_t>(length);
    d.Exponent = static_cast<std::int16_t>(exponent);
    d.Negative = negative;
    return d;
}

} // namespace quenlith::reference
