#pragma once
// The engine's operand rounding on the integer form of a value, inline for the compiled loop; the
// table and the proofs are in fast_decimal.cpp.

#include "expr/detail/extended_bits.h"
#include "expr/detail/fast_decimal.h"

#include <array>
#include <bit>
#include <cstdint>

namespace fast_decimal {

__extension__ typedef unsigned __int128 Uint128;

inline constexpr std::uint64_t E14 = 100000000000000u;
inline constexpr std::uint64_t E15 = 1000000000000000u;

// 10^k = mantissa × 2^exponent, the mantissa in [2^127, 2^128) and rounded down; `exact` when it
// is 10^k itself.
struct Power {
    Uint128 mantissa;
    int exponent;
    bool exact;
};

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

// 5^0 .. 5^27, all below 2^63.
inline constexpr std::array<std::uint64_t, 28> FivePowers = [] {
    std::array<std::uint64_t, 28> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t &p : powers) {
        p = power;
        power *= 5;
    }
    return powers;
}();

// The engine rounds u up from a fraction of 0.4995 on, so it adds 0.5005 and cuts the fraction off;
// for u of 16 digits it does so with a tenth of u. S × 0.5005 × 2^64 for S = 1 and 10 lies between
// these whole numbers (it is none itself).
inline constexpr Uint128 HalfBelow15 = 9232595408891630583u;
inline constexpr Uint128 HalfAbove15 = 9232595408891630584u;
inline constexpr Uint128 HalfBelow16 = Uint128(9232595408891630583u) * 10 + 8;
inline constexpr Uint128 HalfAbove16 = HalfBelow16 + 1;
static_assert(HalfBelow16 == (Uint128(92325954088916305u) * 1000 + 838));

inline constexpr Uint128 Upper15 = Uint128(E15) << 64;

// u × 2^64 for |value| = m × 2^e and u = |value| / 10^k, short of it by less than 2, through the
// table: for k outside -27 .. 0. False where the table does not reach or the bound fails.
bool FarScaled(std::uint64_t m, int e, long k, Uint128 &u);

// Digits15 of significand × 2^exponent (significand not 0), or false where the bound leaves it
// open.
[[gnu::always_inline]] inline bool FastDigits15(std::uint64_t significand, int exponent,
                                                Digits15 &digits) {
    const int leading = std::countl_zero(significand);
    const std::uint64_t m = significand << leading;
    const int e = exponent - leading;
    // |value| lies in [2^top, 2^(top+1)). 1292913986 / 2^32 is log10 2 to within 1.2E-10, and no
    // top × log10 2 of the type's range comes nearer to a whole number than 2.9E-5 (top = 13301),
    // so this is floor(top × log10 2) exactly, and floor(log10 |value|) is it or one more.
    const int top = e + 63;
    const auto decimal = static_cast<long>((static_cast<std::int64_t>(top) * 1292913986) >> 32);
    long k = decimal - 14;
    // u = |value| / 10^k lies in [10^14, 10^16); we want u × 2^64, short of it by less than 2.
    Uint128 u = 0;
    if (k <= 0 && k >= -27) {
        // 10^-k = 5^-k × 2^-k with 5^-k below 2^63: one exact 64-bit product, one shift.
        const Uint128 p = Uint128(m) * FivePowers[static_cast<std::size_t>(-k)];
        const int shift = e - static_cast<int>(k) + 64;
        if (shift >= 0)
            u = shift < 64 ? p << shift : 0;
        else
            u = shift > -128 ? p >> -shift : 0;
    } else if (!FarScaled(m, e, k, u)) {
        return false;
    }
    if (u < (Upper15 / 10 - (Uint128(1) << 64)) || u >= Upper15 * 10)
        return false;  // not where the exponent says: never, but nothing below may rely on it
    const bool sixteen = u >= Upper15;
    // The count is floor((u + S × 0.5005) / S) for the true u in [u, u + 2 units): decided where
    // both ends give the same.
    std::uint64_t low =
        static_cast<std::uint64_t>((u + (sixteen ? HalfBelow16 : HalfBelow15)) >> 64);
    std::uint64_t high =
        static_cast<std::uint64_t>((u + (sixteen ? HalfAbove16 : HalfAbove15) + 2) >> 64);
    if (sixteen) {
        low /= 10;
        high /= 10;
        ++k;
    }
    if (low != high)
        return false;
    if (low == E15) {
        low = E14;
        ++k;
    }
    digits = {low, static_cast<int>(k)};
    return true;
}

// 10^-27 .. 10^27 as the table gives them.
extern const std::array<Power, 55> NearPowers;

// NearestBits for a count of 15 digits, 2^46 < count < 2^50, in 64-bit steps: the product of the
// count and the power's 128-bit mantissa has 174 to 178 bits, the top 14 to 18 bits of x.high are
// zero, and the rounding bit lies in x.middle. The shortfall (below 8 × count < 2^53 units of
// x.low) can reach the halfway point only where every bit of x.middle below the rounding bit is set
// and x.low + 8 × count carries.
[[gnu::always_inline]] inline bool NearestBitsOf15Digits(std::uint64_t count, const Power &power,
                                                         std::uint64_t &mantissa,
                                                         int &binaryExponent) {
    const Product x = Multiply(power.mantissa, count);
    const int lead = std::countl_zero(x.high);  // 14 .. 18
    mantissa = (x.high << lead) | (x.middle >> (64 - lead));
    const int roundingBit = 63 - lead;
    const bool half = ((x.middle >> roundingBit) & 1) != 0;
    const std::uint64_t restMask = (std::uint64_t{1} << roundingBit) - 1;
    const std::uint64_t restHigh = x.middle & restMask;
    bool up = false;
    if (power.exact)
        up = half && (restHigh != 0 || x.low != 0 || (mantissa & 1) != 0);
    else if (half)
        up = true;
    else if (restHigh == restMask && x.low + count * 8 < x.low)
        return false;
    binaryExponent = power.exponent + 128 - lead;
    if (up && ++mantissa == 0) {
        mantissa = std::uint64_t{1} << 63;
        ++binaryExponent;
    }
    return binaryExponent >= MinNormalExponent && binaryExponent <= MaxNormalExponent;
}

// The same as NearestBits for any count and exponent through the table, out of line.
bool FarNearestBits(std::uint64_t count, long exponent, std::uint64_t &mantissa,
                    int &binaryExponent);

}  // namespace fast_decimal

[[gnu::always_inline]] inline bool FastOperandUnpacked(const Unpacked &value, Unpacked &rounded) {
    if (value.significand == 0) {
        rounded = {0, 0, false};
        return true;
    }
    Digits15 digits{};
    if (!fast_decimal::FastDigits15(value.significand, value.exponent, digits))
        return false;
    // The count has 15 digits, so for a power beyond 10^±27 the value is far from 1 and rare.
    const long k = digits.exponent;
    std::uint64_t mantissa = 0;
    int binaryExponent = 0;
    if (k >= -27 && k <= 27) {
        if (!fast_decimal::NearestBitsOf15Digits(
                digits.count, fast_decimal::NearPowers[static_cast<std::size_t>(k + 27)], mantissa,
                binaryExponent))
            return false;
    } else if (!fast_decimal::FarNearestBits(digits.count, k, mantissa, binaryExponent)) {
        return false;
    }
    rounded = {mantissa, binaryExponent, value.negative};
    return true;
}
