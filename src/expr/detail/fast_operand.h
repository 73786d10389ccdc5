#pragma once
// The engine's 15-digit rounding and the reading of a decimal of at most 19 digits, both in 128-bit
// integer arithmetic, and the operand rounding on the integer form of a value, inline for the
// compiled loop; the table and the proofs are in fast_operand.cpp.

#include "expr/detail/extended_bits.h"

#include <array>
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

namespace fast_decimal {

__extension__ typedef unsigned __int128 Uint128;

inline constexpr std::uint64_t E14 = 100000000000000u;
inline constexpr std::uint64_t E15 = 1000000000000000u;

struct Product {  // 192 bits
    std::uint64_t low;
    std::uint64_t middle;
    std::uint64_t high;
};

constexpr Product Multiply(Uint128 a, std::uint64_t b) {
    const Uint128 low = Uint128(static_cast<std::uint64_t>(a)) * b;
    const Uint128 high = Uint128(static_cast<std::uint64_t>(a >> 64)) * b + (low >> 64);
    return {static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(high),
            static_cast<std::uint64_t>(high >> 64)};
}

// The binades that NearOperandUnpacked rounds, [2^top, 2^(top+1)) for top from NearTopMin to
// NearTopMax (about 4.5E-13 to 1.1E15), each split at the power of ten 10^n that may lie inside it:
// from it on k = n - 14, below it k = n - 15, so that u = |value| / 10^k lies in [10^14, 10^15).
// The proofs are beside the table in fast_operand.cpp.
inline constexpr int NearTopMin = -41;
inline constexpr int NearTopMax = 49;

// One binade in one cache line, its two parts side by side: [0] below the power of ten, [1] from
// it on.
struct alignas(64) NearBinade {
    std::uint64_t limit;  // the largest significand below the power of ten, or 2^64 - 1
    // 5^-k × 2^(top - k + 14), whole and below 2^64, so that m × scale is u × 2^77 exactly; 0
    // where no such whole number exists.
    std::uint64_t scale[2];
    // 10^k as the table gives it (Power), in two words.
    std::uint64_t powerLow[2];
    std::uint64_t powerHigh[2];
    // count × 2^countShift times the power has its top bit at 190 where the rounded value lies in
    // the binade.
    std::uint8_t countShift[2];
    std::int8_t countExponent[2];  // k
};

extern const std::array<NearBinade, NearTopMax - NearTopMin + 1> NearBinades;

// floor(0.5005 × 2^77), which is no whole number itself: for a whole u × 2^77, floor(u + 0.5005)
// is floor((u × 2^77 + NearHalf) / 2^77).
inline constexpr Uint128 NearHalf = (Uint128(1001) << 73) / 125;

// FastOperandUnpacked for a finite value other than 0 where NearOperandUnpacked declines, out of
// line: in 128-bit steps that hold for any binade, through the full table; NoValue where they
// decline.
Unpacked FarOperandUnpacked(Unpacked value);

// floor(u + 0.5005) exactly, the count of 15 digits or 10^15 where it carries, for a value in the
// near binades, with the binade and the part of the count; 0 elsewhere and where the part has no
// scale.
[[gnu::always_inline]] inline std::uint64_t
NearCount(const Unpacked &value, const NearBinade *&binade, std::size_t &part) {
    const auto index = static_cast<unsigned>(value.exponent + 63 - NearTopMin);
    if (index >= NearBinades.size())
        return 0;
    binade = &NearBinades[index];
    // The part by a conditional move: which part a value falls in is data, and a mispredicted
    // branch costs more than the whole rounding.
    std::uint64_t scale = binade->scale[0];
    part = 0;
    __asm__("cmpq %[limit], %[m]\n\t"
            "cmovaq %[above], %[scale]\n\t"
            "cmovaq %[one], %[part]"
            : [scale] "+r"(scale), [part] "+r"(part)
            : [m] "r"(value.significand), [limit] "m"(binade->limit), [above] "m"(binade->scale[1]),
              [one] "r"(std::size_t{1})
            : "cc");
    return static_cast<std::uint64_t>((Uint128(value.significand) * scale + NearHalf) >> 77);
}

// FastOperandUnpacked for a value in the near binades where the table decides; false otherwise.
[[gnu::always_inline]] inline bool NearOperandUnpacked(const Unpacked &value, Unpacked &rounded) {
    const NearBinade *binade = nullptr;
    std::size_t part = 0;
    const std::uint64_t count = NearCount(value, binade, part);
    if (count - E14 >= E15 - E14)
        return false;  // 0 or the carry to 10^15
    // count × 10^k: with the power short by less than 5 units, y = x / 2^64 is short of the true
    // product by less than 5 + 1 units of its last bit. Within the binade, [2^126, 2^127) for y,
    // the nearest 64 bits are floor((y + 2^62) / 2^63) with no tie (count × 10^k has at most 50
    // significant bits or no binary end: for k < 0 it ends only where 5^-k divides count), and
    // the shortfall can change them only where the low 63 bits of y + 2^62 are 2^63 - 6 or more.
    // Where y + 2^62 reaches 2^127, the value rounds to 2^(top+1), which is left to the caller.
    const Product x = Multiply((Uint128(binade->powerHigh[part]) << 64) | binade->powerLow[part],
                               count << binade->countShift[part]);
    if ((x.high >> 62) != 1) {
        // Below the binade. From y = 2^126 - 2^61 + 6 on, the true product, just below the
        // binade or at its start, rounds to 2^126: powers of two of 15 digits or fewer, such as
        // 1, 2 or 0.5, land here, short by the power's shortfall.
        if (x.high != (std::uint64_t{1} << 62) - 1 || x.middle < -(std::uint64_t{1} << 61) + 6)
            return false;
        rounded = {IntegerBit, value.exponent, value.negative};
        return true;
    }
    const Uint128 z = ((Uint128(x.high) << 64) | x.middle) + (Uint128(1) << 62);
    const auto mantissa = static_cast<std::uint64_t>(z >> 63);  // 0 where z reaches 2^127
    if (mantissa == 0 || (static_cast<std::uint64_t>(z) << 1) >= ~std::uint64_t{11})
        return false;
    rounded = {mantissa, value.exponent, value.negative};
    return true;
}

}  // namespace fast_decimal

// The engine's operand rounding of a finite value (RoundTo15Digits, then the nearest extended
// value; +0 for either 0), or false where it needs the text.
[[gnu::always_inline]] inline bool FastOperandUnpacked(const Unpacked &value, Unpacked &rounded) {
    if (fast_decimal::NearOperandUnpacked(value, rounded))
        return true;
    if (value.significand == 0) {  // a count of 0 there
        rounded = {0, 0, false};
        return true;
    }
    const Unpacked far = fast_decimal::FarOperandUnpacked(value);
    if (!IsValue(far))
        return false;
    rounded = far;
    return true;
}
