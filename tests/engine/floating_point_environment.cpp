// The engine's tests run in the floating-point environment that the program
// sets at start-up (on 32-bit x86 Windows the sweeps compute on the x87 unit
// in its 64-bit precision).
#include "platform/FloatingPoint.h"

#include <gtest/gtest.h>

namespace {

class TProgramFloatingPoint : public ::testing::Environment {
public:
    void SetUp() override { quenlith::SetFloatingPointEnvironment(); }
};

const ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TProgramFloatingPoint);

} // namespace
