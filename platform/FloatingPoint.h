// The floating-point environment of the whole run: rounding to nearest, ties
// to even; a 64-bit significand on the x87 unit where there is one; denormals
// kept (no flush to zero); every exception masked, so none traps.
#pragma once

namespace quenlith {

void SetFloatingPointEnvironment();

} // namespace quenlith
