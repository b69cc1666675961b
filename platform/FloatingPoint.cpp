#include "platform/FloatingPoint.h"

#include <cfenv>
#include <cstdint>

namespace quenlith {

#if defined(__i386__) || defined(__x86_64__)
namespace {
__attribute__((target("sse"))) void SetSseControl() {
    std::uint32_t mxcsr = 0;
    __asm__ volatile("stmxcsr %0" : "=m"(mxcsr));
    mxcsr = (mxcsr & 0x3Fu) | 0x1F80u;
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}
} // namespace
#endif

void SetFloatingPointEnvironment() {
    std::fesetround(FE_TONEAREST);
#if defined(__i386__) || defined(__x86_64__)
    // x87 control word: all six exceptions masked, 64-bit significand,
    // rounding to nearest.
    std::uint16_t control = 0x037F;
    __asm__ volatile("fldcw %0" : : "m"(control));
    // SSE, wherever the processor has it (the engine may use SSE2 even where
    // this file is compiled without): all exceptions masked, to nearest, no
    // flush-to-zero, no denormals-are-zero.
#if !defined(__x86_64__) && !defined(__SSE__)
    if (__builtin_cpu_supports("sse"))
#endif
        SetSseControl();
#elif defined(__aarch64__)
    // FPCR: rounding to nearest, no flush-to-zero, no traps.
    std::uint64_t fpcr = 0;
    __asm__ volatile("mrs %0, fpcr" : "=r"(fpcr));
    fpcr &= ~((std::uint64_t{3} << 22) | (std::uint64_t{1} << 24) | (std::uint64_t{0x9F} << 8));
    __asm__ volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
}

} // namespace quenlith
