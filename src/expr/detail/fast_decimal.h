#pragma once
// The engine's 15-digit rounding and the reading of a decimal of at most 19 digits, both in 128-bit
// integer arithmetic.

#include <cstdint>

// |value| rounded as the engine writes it: count × 10^exponent with count in [10^14, 10^15); count
// 0 for 0.
struct Digits15 {
    std::uint64_t count;
    int exponent;
};

// The engine's rounding of a finite value: 18 significant digits rounded to nearest, ties to even,
// then a 16th digit of 5 or more rounds the 15th up.
Digits15 RoundTo15Digits(long double value);
// The same, always through RoundTo18Digits: the definition, and slower.
Digits15 RoundTo15DigitsBy18Digits(long double value);

// The extended value nearest to count × 10^exponent (ties to even), where one exact operation or
// the table decides it and the value is 0 or normal; false otherwise, and the caller reads the
// decimal in full.
bool NearestExtended(std::uint64_t count, long exponent, long double &value);

// The value that the engine's operand text of `value` reads back as (RoundTo15Digits, then the
// nearest extended value; +0 for either 0), where both steps decide fast; false otherwise, and the
// caller takes the full route.
bool FastOperandValue(long double value, long double &rounded);
