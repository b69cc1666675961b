#include "X87Reference.h"

#include "ScaledDecimal.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quenlith::x87 {

#if LDBL_MANT_DIG == 64 && (defined(__i386__) || defined(__x86_64__))

bool Available() { return true; }

void UseExtendedPrecision() {
    std::uint16_t control = 0;
    __asm__ volatile("fnstcw %0" : "=m"(control));
    control = static_cast<std::uint16_t>((control & ~0x0F00u) | 0x0300u); // 64-bit, to nearest
    __asm__ volatile("fldcw %0" : : "m"(control));
}

namespace {

// 10^k as the nearest long double: glibc's strtold rounds correctly, which
// gives the constants without sharing anything with the engine's tables.
struct TPowers {
    long double P[32];
    long double Q[16];
    TPowers() {
        for (int i = 0; i < 32; ++i) P[i] = PowerOfTen(i);
        for (int j = 1; j < 16; ++j) Q[j] = PowerOfTen(32 * j);
    }
    static long double PowerOfTen(int k) {
        char text[16];
        std::snprintf(text, sizeof text, "1e%d", k);
        return std::strtold(text, nullptr);
    }
};

const TPowers& Powers() {
    static const TPowers powers;
    return powers;
}

} // namespace

TIterateDecimal ReferenceDecimal(float value) {
    if (value == 0.0f) return {};
    const TPowers& pw = Powers();
    const long double a = std::fabs(static_cast<long double>(static_cast<double>(value)));
    int binary = 0;
    std::frexp(a, &binary); // a = f * 2^binary with f in [1/2, 1)
    const int e = binary - 1;
    int exponent = ((e * 19728) >> 16) + 1;
    const int n = 18 - exponent;
    const int m = n < 0 ? -n : n;
    if (m >= 512) reference::Fail("single-precision input reached R");

    long double s = a;
    if (n >= 0) {
        s = s * pw.P[m % 32];
        if ((m / 32) % 16) s = s * pw.Q[(m / 32) % 16];
    } else {
        s = s / pw.P[m % 32];
        if ((m / 32) % 16) s = s / pw.Q[(m / 32) % 16];
    }
    s = std::nearbyint(s);
    if (s >= 1e18L) {
        s = std::nearbyint(s / 10.0L);
        ++exponent;
    }
    return reference::DecimalFromScaled(static_cast<std::uint64_t>(s), exponent, std::signbit(value));
}

#else

bool Available() { return false; }
void UseExtendedPrecision() {}
// Callers ask Available() first; a call here is a fault of the caller.
TIterateDecimal ReferenceDecimal(float) {
    std::fputs("x87 reference: no x87 long double on this target\n", stderr);
    std::abort();
}

#endif

} // namespace quenlith::x87
