#pragma once
// The x values that the engine tells apart. A formula sees x only as the text of its 15 significant
// digits, so y is a function on the 15-digit decimals: m × 10^q with 10^14 <= m < 10^15, their
// negatives, and 0. Each of them has a rank, an integer that grows with the decimal and that
// differs by one between neighbours, so that halving a range of ranks ends at two neighbours after
// at most 64 steps, also across decades and across 0.

#include <cstdint>

// The rank of the decimal that the engine writes for the finite value x.
std::int64_t GridRank(long double x);
// The extended value of the decimal of that rank, as the engine reads its text.
long double GridValue(std::int64_t rank);
// The value as the engine sees it: GridValue(GridRank(x)).
long double GridPoint(long double x);
// A rank strictly between lo and hi, about halfway (lo < hi - 1).
std::int64_t GridMidpoint(std::int64_t lo, std::int64_t hi);
// One unit in the 15th significant digit of |y| (0 for 0): the engine's last digit at that size.
long double LastDigitUnit(long double y);
