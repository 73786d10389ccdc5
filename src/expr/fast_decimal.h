#pragma once
// The engine's 15-digit rounding and the reading of a decimal of at most 19 digits, both with 128-bit
// integer arithmetic; not part of MyMath.h. Written here because the rounding is the engine's own
// (18 digits, then the 16th digit), which no conversion library gives, and the libraries that
// convert fast (fast_float, double-conversion) do not know the extended type, whose C library
// conversions (to_chars, strtold) take a microsecond and more at the ends of its range.
//
// Exactness. A finite value is m × 2^e (m of 64 bits). A table holds every power of ten from 10^-4968
// to 10^4967 as a 128-bit mantissa rounded down (10^(27q) computed once in 256 bits, times 5^r for the
// rest), so a product with it is known to within a bound that the code carries along:
// - rounding: u = |value| / 10^(e - 14), e = floor(log10 |value|), is known with 64 fraction bits to
//   within 2 units of the last one (e comes from the binary exponent, exactly, or is one more). For
//   |value| from about 10^-13 to 10^15 the power is 5^j × 2^j with 5^j < 2^63, and u is one exact
//   64-bit product, shifted; elsewhere it comes from the table.
//   The engine rounds to 18 digits (ties to even) and then lets a 16th digit of 5 or more round up;
//   both together round u up exactly when its fraction is 0.4995 or more, which is adding 0.5005
//   and cutting the fraction off. Where the bound leaves that open (about one value in 2^62, and
//   the exact ties, which only whole numbers from 10^17 on can hit), RoundTo18Digits
//   (exact_decimal.h) decides.
// - reading: for |k| <= 27 the count and 10^|k| are exact in the extended type and one
//   multiplication or division rounds once, correctly; only such products can be exact ties. For
//   any other k, count × 10^k is known to within 8 × count units of the 192-bit product, far below
//   the half unit of the 64-bit mantissa that decides the rounding; where it could reach that half
//   unit, or where the result is subnormal or beyond the range, the caller reads the decimal
//   exactly.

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

// The extended value nearest to count × 10^exponent (ties to even), where one exact operation or the
// table decides it and the value is 0 or normal; false otherwise, and the caller reads the decimal
// in full.
bool NearestExtended(std::uint64_t count, long exponent, long double &value);

// The value that the engine's operand text of `value` reads back as (RoundTo15Digits, then the
// nearest extended value; +0 for either 0), where both steps decide fast; false otherwise, and the
// caller takes the full route.
bool FastOperandValue(long double value, long double &rounded);
