// Powers of ten as the extended values nearest to them: P[i] = 10^i
// (i = 0..31) and Q[1] = 10^32, exact up to 10^27. The conversion's scaling
// by 10^n takes P[n mod 32], then Q[n / 32] where that is not Q[0]; a
// single's n lies in [-21, 62], so Q[1] is the only entry of Q it reaches,
// and the table R of larger powers none. A test derives every entry from the
// exact integer powers.
#pragma once

#include "engine/ExtendedFloat.h"

#include <array>

namespace quenlith::extended {

inline constexpr std::array<TExtended, 32> PowersP{{
    {0x8000000000000000ULL, -63}, // 10^0
    {0xA000000000000000ULL, -60}, // 10^1
    {0xC800000000000000ULL, -57}, // 10^2
    {0xFA00000000000000ULL, -54}, // 10^3
    {0x9C40000000000000ULL, -50}, // 10^4
    {0xC350000000000000ULL, -47}, // 10^5
    {0xF424000000000000ULL, -44}, // 10^6
    {0x9896800000000000ULL, -40}, // 10^7
    {0xBEBC200000000000ULL, -37}, // 10^8
    {0xEE6B280000000000ULL, -34}, // 10^9
    {0x9502F90000000000ULL, -30}, // 10^10
    {0xBA43B74000000000ULL, -27}, // 10^11
    {0xE8D4A51000000000ULL, -24}, // 10^12
    {0x9184E72A00000000ULL, -20}, // 10^13
    {0xB5E620F480000000ULL, -17}, // 10^14
    {0xE35FA931A0000000ULL, -14}, // 10^15
    {0x8E1BC9BF04000000ULL, -10}, // 10^16
    {0xB1A2BC2EC5000000ULL, -7},  // 10^17
    {0xDE0B6B3A76400000ULL, -4},  // 10^18
    {0x8AC7230489E80000ULL, 0},   // 10^19
    {0xAD78EBC5AC620000ULL, 3},   // 10^20
    {0xD8D726B7177A8000ULL, 6},   // 10^21
    {0x878678326EAC9000ULL, 10},  // 10^22
    {0xA968163F0A57B400ULL, 13},  // 10^23
    {0xD3C21BCECCEDA100ULL, 16},  // 10^24
    {0x84595161401484A0ULL, 20},  // 10^25
    {0xA56FA5B99019A5C8ULL, 23},  // 10^26
    {0xCECB8F27F4200F3AULL, 26},  // 10^27
    {0x813F3978F8940984ULL, 30},  // 10^28
    {0xA18F07D736B90BE5ULL, 33},  // 10^29
    {0xC9F2C9CD04674EDFULL, 36},  // 10^30
    {0xFC6F7C4045812296ULL, 39},  // 10^31
}};

inline constexpr std::array<TExtended, 2> PowersQ{{
    {0, 0},                      // Q[0]: not used
    {0x9DC5ADA82B70B59EULL, 43}, // 10^32
}};

} // namespace quenlith::extended
