#pragma once
// Exact decimal rounding of extended values and the one-operation reading of short decimals, shared
// by the engine's number texts and the graph text file.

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

// The significant digits of integerDigits then fractionDigits ("0".."9" only) as one whole number;
// false beyond 19 of them, which 64 bits may not hold.
bool WholeOfDigits(std::string_view integerDigits, std::string_view fractionDigits,
                   std::uint64_t &whole);

// The magnitude of the decimal integerDigits.fractionDigits × 10^exponent (runs of "0".."9" only,
// either may be empty), correctly rounded in one operation; a NaN when it has more than 19
// significant digits or, not being 0, a power of ten beyond 10^±27, which the caller reads itself.
// (The value comes back in a register: an 80-bit value passed through memory costs a stalled load.)
long double ShortDecimalValue(std::string_view integerDigits, std::string_view fractionDigits,
                              long exponent);
