// The decimal form of a single by the conversion's definition, step by step:
// the extended multiplications and divisions (extended::Multiply, Divide and
// RoundToInteger, each rounded to 64 bits) and the powers of ten, with none
// of the engine's faster ways (the exact product, the reciprocals, the
// digits in pieces). It runs on every target, so the engine's fast paths are
// checked where there is no x87 to check them against.
//
// What it shares with the engine: the extended arithmetic (the wide
// products and the rounding of engine/ExtendedFloat.h, under Multiply,
// Divide and RoundToInteger of ExtendedSteps.h) and the tables of powers of
// ten (engine/PowersOfTen.h). A fault there would be in both
// and pass this check. The tables are checked against the exact powers on
// every target (PowersOfTen.AreTheNearestExtendedValues); the arithmetic's
// wide products and quotients against exact ones on every target
// (ExtendedArithmetic.WideProductAndQuotientAreExact), but its rounding as a
// whole only against the x87 unit, on x86 (ExtendedArithmetic.RoundsLikeTheX87,
// the x87 cross-check, iterate-probe verify).
#pragma once

#include "engine/IterateText.h"

namespace quenlith::steps {

// Finite values only.
TIterateDecimal ReferenceDecimal(float value);

} // namespace quenlith::steps
