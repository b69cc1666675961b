// Where the engine uses the processor's own instructions in place of its
// portable integer code: every choice is made here. Both ways give the same
// bits; the native ones are only faster. Building with QUENLITH_PORTABLE
// defined (the CMake option of that name) turns them all off, so that the
// portable code can be tested on any machine.
//
// - QUENLITH_NATIVE_INT128: a 128-bit integer type for 64 x 64-bit products
//   (GCC and Clang on 64-bit targets);
// - QUENLITH_NATIVE_SSE2: SSE2 for writing the digits of a text
//   (engine/DigitsSse2.h in place of engine/DigitsPortable.h), where the
//   compiler targets it (__SSE2__: x86-64, and 32-bit x86 with -msse2).
#pragma once

#if !defined(QUENLITH_PORTABLE)

#if defined(__SIZEOF_INT128__)
#define QUENLITH_NATIVE_INT128 1
#endif

#if defined(__SSE2__)
#define QUENLITH_NATIVE_SSE2 1
#endif

#endif
