#include "engine/JacobiSweeps.h"

#include <cfloat>

namespace quenlith {

// The sweeps compute in the double type: IEEE double with SSE2 and on other
// processors, and on 32-bit x86 Windows the x87 unit in the extended
// precision the program sets at start-up (-mfpmath=387, engine/CMakeLists.txt).
// For this system both give every stored single unchanged: each stored value
// is the single nearest to the exact value of its formula either way. What must not change
// is where the values are stored to single: the running sums after every
// addition, and each new iterate.
//
// Each store to single goes through this function. Where the compiler may
// keep a float in a wider register (x87 arithmetic, FLT_EVAL_METHOD != 0), a
// plain conversion may skip the rounding; a store to memory makes it happen.
namespace {
inline float StoreSingle(double x) {
#if FLT_EVAL_METHOD != 0
    volatile float stored = static_cast<float>(x);
    return stored;
#else
    return static_cast<float>(x);
#endif
}
} // namespace

TJacobiProblem MakeJacobiProblem() {
    TJacobiProblem p{};
    for (int i = 1; i <= UnknownCount; ++i) {
        const std::size_t row = TJacobiProblem::Slot(i);
        for (int j = 1; j <= UnknownCount; ++j) {
            const int distance = i > j ? i - j : j - i;
            p.Matrix[row][TJacobiProblem::Slot(j)] = distance == 0   ? 3.0f
                                                     : distance == 1 ? -0.5f
                                                     : distance == 2 ? -0.25f
                                                                     : 0.0f;
        }
        // 1 divided by i in the wide format, stored as the nearest single.
        p.RightSide[row] = StoreSingle(1.0 / static_cast<double>(static_cast<float>(i)));
        p.StartVector[row] = 1.0f;
    }
    // a65 is 0, while a56 stays -0.5: the matrix is not symmetric.
    p.Matrix[TJacobiProblem::Slot(6)][TJacobiProblem::Slot(5)] = 0.0f;
    return p;
}

TIterateTable RunJacobiSweeps() {
    const TJacobiProblem p = MakeJacobiProblem();
    TIterateTable t;
    for (int i = 1; i <= UnknownCount; ++i) t.At(i, 0) = p.StartVector[TJacobiProblem::Slot(i)];

    for (int k = 0; k < SweepCount; ++k) {
        for (int i = 1; i <= UnknownCount; ++i) {
            // Both sums read iterate k only (Jacobi, not Gauss-Seidel).
            float lower = 0.0f;
            for (int j = 1; j < i; ++j) lower = StoreSingle(double(p.A(i, j)) * double(t.At(j, k)) + double(lower));
            float upper = 0.0f;
            for (int j = i + 1; j <= UnknownCount; ++j)
                upper = StoreSingle(double(p.A(i, j)) * double(t.At(j, k)) + double(upper));
            const double reciprocal = 1.0 / double(p.A(i, i));
            const double difference = (double(p.B(i)) - double(lower)) - double(upper);
            t.At(i, k + 1) = StoreSingle(reciprocal * difference);
        }
    }
    return t;
}

} // namespace quenlith
