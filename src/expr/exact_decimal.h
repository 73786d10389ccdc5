#pragma once
// Exact decimal rounding of extended values and one-operation reading of short decimals, shared by
// the engine's number texts and the graph text file; not part of MyMath.h.
//
// Exactness. A finite value is m × 2^e with a 64-bit m (a subnormal too, with the smallest e).
// Rounding it to whole units of 10^k is integer arithmetic: for k <= 0 the product m × 10^-k (at most
// 192 bits) shifted right by -e, for k > 0 the quotient of m × 2^e by 10^k × 2^-e in 128 bits; the
// bits shifted out or the remainder decide the rounding, ties to even. Where those numbers do not
// fit (18 digits of magnitudes below about 1E-21 or from 2^128 on), std::to_chars with a precision
// does it, which expands the exact binary value whatever the locale. No inexact power of ten is
// ever multiplied in.
// Reading: at most 19 significant digits form a whole number below 2^64, which the 64-bit mantissa
// holds exactly, and 10^k for k <= 27 is exact as well (10^27 = 2^27 × 5^27, 5^27 < 2^64), so one
// multiplication or division rounds once, correctly.

#include <array>
#include <cstdint>
#include <string_view>

// 10^0 .. 10^27, each exact in the extended type (5^27 < 2^64).
inline constexpr std::array<long double, 28> ExactPowers = [] {
    std::array<long double, 28> powers{};
    long double power = 1;
    for (long double &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// |value| rounded to 18 significant digits: about count × 10^exponent, count in [10^17, 10^18).
struct Digits18 {
    std::uint64_t count;
    int exponent;
};

// For a finite value other than 0, subnormals and LDBL_MAX included.
Digits18 RoundTo18Digits(long double value);
// The same always through std::to_chars: slower.
Digits18 RoundTo18DigitsByToChars(long double value);

// round(|value| × 10^places), ties to even, for 0 <= places <= 38 and a finite |value| below
// 10^(19 - places), which keeps the count below 2^64; a larger count comes back as 2^64 - 1.
std::uint64_t RoundToDecimalPlaces(long double value, int places);

// The magnitude of the decimal integerDigits.fractionDigits × 10^exponent (runs of "0".."9" only,
// either may be empty), correctly rounded in one operation; a NaN when it has more than 19
// significant digits or, not being 0, a power of ten beyond 10^±27, which the caller reads itself.
// (The value comes back in a register: an 80-bit value passed through memory costs a stalled load.)
long double ShortDecimalValue(std::string_view integerDigits, std::string_view fractionDigits, long exponent);
