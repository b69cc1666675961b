// The decimal form of a single computed with the x87 unit's 80-bit long
// double, following the same steps as the engine: for cross-checking the
// engine's integer arithmetic on x86 only.
#pragma once

#include "engine/IterateText.h"

namespace quenlith::x87 {

// True where long double is the x87 extended format.
bool Available();

// Sets the calling thread's x87 control word to a 64-bit significand and
// rounding to nearest. Each thread that calls ReferenceDecimal must call it.
void UseExtendedPrecision();

// Finite values only.
TIterateDecimal ReferenceDecimal(float value);

} // namespace quenlith::x87
