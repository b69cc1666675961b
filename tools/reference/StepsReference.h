// The decimal form of a single by the conversion's definition, step by step:
// the extended multiplications and divisions (extended::Multiply, Divide and
// RoundToInteger, each rounded to 64 bits) and the powers of ten, with none
// of the engine's faster ways (the exact product, the reciprocals, the
// digits in pieces). It runs on every target, so the engine's fast paths are
// checked where there is no x87 to check them against.
#pragma once

#include "engine/IterateText.h"

namespace quenlith::steps {

// Finite values only.
TIterateDecimal ReferenceDecimal(float value);

} // namespace quenlith::steps
