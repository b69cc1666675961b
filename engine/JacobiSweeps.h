// The fixed linear system that the program demonstrates, and the Jacobi
// sweeps on it.
//
// Every stored value is a single (IEEE binary32); every operation is carried
// out in a wider format and rounded back to single only where the sweeps store
// a value: each running sum after every addition, and each new iterate. With
// those stores the table of iterates is fixed to the bit.
#pragma once

#include <array>
#include <cstddef>

namespace quenlith {

inline constexpr int UnknownCount = 6; // x1 to x6, order of the matrix
inline constexpr int SweepCount = 13;  // iterates are numbered 0 to 13

// A x = b with its start vector. Arrays are stored from 0; the accessors take
// the numbering of the textbook, rows and columns 1 to 6.
struct TJacobiProblem {
    std::array<std::array<float, UnknownCount>, UnknownCount> Matrix;
    std::array<float, UnknownCount> RightSide;
    std::array<float, UnknownCount> StartVector;

    float A(int i, int j) const { return Matrix[Slot(i)][Slot(j)]; }
    float B(int i) const { return RightSide[Slot(i)]; }

    // The array slot of row, column or unknown i (1 to 6).
    static constexpr std::size_t Slot(int i) { return static_cast<std::size_t>(i - 1); }
};

// The one problem of the program: diagonal 3, -0.5 beside it, -0.25 two
// places off, except a65 = 0; b_i = 1/i rounded to single; start vector 1.
TJacobiProblem MakeJacobiProblem();

// The history of one run: x1..x6 at iterates 0..13, unknown by unknown.
struct TIterateTable {
    static constexpr int IterateCount = SweepCount + 1;
    std::array<float, UnknownCount * IterateCount> Values{};

    // Unknown i (1 to 6) after k sweeps (0 to 13).
    float& At(int i, int k) { return Values[Index(i, k)]; }
    float At(int i, int k) const { return Values[Index(i, k)]; }

    friend bool operator==(const TIterateTable&, const TIterateTable&) = default;

private:
    static constexpr std::size_t Index(int i, int k) { return static_cast<std::size_t>((i - 1) * IterateCount + k); }
};

// Builds the fixed problem, runs SweepCount sweeps from its start vector and
// returns every iterate. Always returns the same table.
TIterateTable RunJacobiSweeps();

} // namespace quenlith
