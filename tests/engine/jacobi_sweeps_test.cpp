/*
 * Checks the Jacobi solver three ways: its fixed input, its exact output and its mathematical
 * result. The stored coefficients, right side and start vector are compared bit for bit, and so is
 * each iterate of a run, against a reference table read from disk. A separate elimination in
 * double then confirms that the last iterate lies near the true solution. The tests share no
 * state; each builds its own problem or run.
 */
#include "ReadFile.h"
#include "engine/JacobiSweeps.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <vector>

using namespace quenlith;

namespace {

// Comparing patterns instead of floats catches a difference of one unit in the last place and also
// tells -0 from +0, which compare equal as floats.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

// The reference table: iterate k on line k (0 to 13), x1 to x6 as hex bit
// patterns.
std::vector<std::array<std::uint32_t, 6>> ExpectedTable() {
    std::vector<std::array<std::uint32_t, 6>> table;
    const auto file = ReadFile(QUENLITH_ITERATE_TABLE);
    // ASSERT_TRUE needs a function returning void, so a failed read is only recorded here; the
    // caller's size check guards the indexing.
    EXPECT_TRUE(file) << "cannot read " << QUENLITH_ITERATE_TABLE;
    std::istringstream in(file.value_or(""));
    // A row is stored only once all six words have been read, so an incomplete last row is dropped
    // and shows up as a wrong row count.
    for (std::array<std::uint32_t, 6> row{};
         in >> std::hex >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> row[5];)
        table.push_back(row);
    return table;
}

// Thirteen sweeps: iterates 0 to 13 of six unknowns, each with its bit
// pattern.
TEST(JacobiSweeps, EveryCellHasItsBitPattern) {
    const auto expected = ExpectedTable();
    ASSERT_EQ(expected.size(), 14u) << "the reference table holds iterates 0 to 13";
    ASSERT_EQ(UnknownCount, 6);
    ASSERT_EQ(SweepCount, 13);
    ASSERT_EQ(TIterateTable::IterateCount, 14);
    const TIterateTable t = RunJacobiSweeps();
    for (int k = 0; k <= 13; ++k)
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(Bits(t.At(i, k)), expected[static_cast<std::size_t>(k)][static_cast<std::size_t>(i - 1)])
                << "x" << i << " at iterate " << k;
}

// The cells that tell the right rounding points from the likely mistakes.
TEST(JacobiSweeps, CellsThatExposeFaultyVariants) {
    struct Case {
        int Unknown, Iterate;
        std::uint32_t Right, Faulty;
        const char* Fault;
    };
    // For example, x6 at iterate 1 is (1/6 + 0.25 * 1) / 3 = 0.13889; with a65 = -0.5 it would be
    // 0.30556.
    const Case cases[] = {
        {6, 1, 0x3E0E38E4, 0x3E9C71C7, "a65 taken as -0.5 (symmetric matrix)"},
        {1, 2, 0x3EF684BD, 0x3EF684BE, "running sums not stored to single"},
        {1, 1, 0x3F155555, 0x3F155556, "update computed in single precision"},
    };
    const TIterateTable t = RunJacobiSweeps();
    for (const Case& c : cases)
        EXPECT_EQ(Bits(t.At(c.Unknown, c.Iterate)), c.Right)
            << "a result of " << std::hex << c.Faulty << " means: " << c.Fault;
}

TEST(JacobiSweeps, TheFixedProblem) {
    const TJacobiProblem p = MakeJacobiProblem();
    // 0x40400000 is 3, 0xBF000000 is -0.5 and 0xBE800000 is -0.25. The matrix is not symmetric:
    // a56 is -0.5 but a65 is 0.
    const std::uint32_t rows[UnknownCount][UnknownCount] = {
        {0x40400000, 0xBF000000, 0xBE800000, 0, 0, 0},
        {0xBF000000, 0x40400000, 0xBF000000, 0xBE800000, 0, 0},
        {0xBE800000, 0xBF000000, 0x40400000, 0xBF000000, 0xBE800000, 0},
        {0, 0xBE800000, 0xBF000000, 0x40400000, 0xBF000000, 0xBE800000},
        {0, 0, 0xBE800000, 0xBF000000, 0x40400000, 0xBF000000},
        {0, 0, 0, 0xBE800000, 0, 0x40400000},
    };
    // b_i is 1/i rounded to single, from 1 down to 1/6.
    const std::uint32_t rightSide[UnknownCount] = {0x3F800000, 0x3F000000, 0x3EAAAAAB,
                                                   0x3E800000, 0x3E4CCCCD, 0x3E2AAAAB};
    for (int i = 1; i <= UnknownCount; ++i) {
        for (int j = 1; j <= UnknownCount; ++j) EXPECT_EQ(Bits(p.A(i, j)), rows[i - 1][j - 1]) << "a" << i << j;
        EXPECT_EQ(Bits(p.B(i)), rightSide[i - 1]) << "b" << i;
        EXPECT_EQ(Bits(p.StartVector[i - 1]), 0x3F800000u);
    }
}

// Iterate 13 is close to the solution of A x = b, found here independently by
// Gaussian elimination in double on the stored coefficients.
TEST(JacobiSweeps, ConvergesToTheSolution) {
    const TJacobiProblem p = MakeJacobiProblem();
    double m[UnknownCount][UnknownCount + 1];
    for (int i = 0; i < UnknownCount; ++i) {
        for (int j = 0; j < UnknownCount; ++j) m[i][j] = p.Matrix[i][j];
        m[i][UnknownCount] = p.RightSide[i];
    }
    for (int c = 0; c < UnknownCount; ++c) // diagonally dominant: no pivoting needed
        for (int r = c + 1; r < UnknownCount; ++r) {
            const double f = m[r][c] / m[c][c];
            // Running j through UnknownCount applies the same row operation to the right side,
            // held in the extra column.
            for (int j = c; j <= UnknownCount; ++j) m[r][j] -= f * m[c][j];
        }
    double x[UnknownCount];
    // Goes from the last row up, because each row needs the x[j] to its right already solved.
    for (int r = UnknownCount - 1; r >= 0; --r) {
        double sum = m[r][UnknownCount];
        for (int j = r + 1; j < UnknownCount; ++j) sum -= m[r][j] * x[j];
        x[r] = sum / m[r][r];
    }
    // Rounded known values check the elimination itself before it is used to judge the sweeps.
    const double approximately[UnknownCount] = {0.4003542, 0.2863680, 0.2315147, 0.1726780, 0.1263968, 0.0699454};
    const TIterateTable t = RunJacobiSweeps();
    for (int i = 1; i <= UnknownCount; ++i) {
        EXPECT_NEAR(x[i - 1], approximately[i - 1], 1e-7);
        EXPECT_NEAR(t.At(i, SweepCount), x[i - 1], 0.0000064) << "x" << i;
    }
}

} // namespace
