// The last step of the iterate text's conversion, shared by the engine's
// reference implementations: the scaled 18-digit integer rounded to 15
// digits on its 16th digit, written out as a decimal string.
#pragma once

#include "engine/IterateText.h"

#include <cstdint>

namespace quenlith::reference {

// The decimal form of 0.s x 10^exponent, s an 18-digit integer (10^17 <= s
// < 10^18), rounded half up on the 16th digit, trailing zeros dropped.
TIterateDecimal DecimalFromScaled(std::uint64_t s, int exponent, bool negative);

// Ends the program with the message: a reference's own assumption failed
// (some targets have no exceptions).
[[noreturn]] void Fail(const char* message);

} // namespace quenlith::reference
