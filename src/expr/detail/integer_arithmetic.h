#pragma once
// The processor's +, -, × and ÷ of extended values, rounded to nearest (ties to even) in 64 bits as
// it rounds them, computed on Unpacked values in integer registers. Each gives false where the
// result is no normal value or 0 (beyond the range, or where the processor would round it as a
// subnormal): the caller computes that one as the processor does. Each says next to its code why
// it rounds exactly; the code is here so that it inlines into the compiled loop.

#include "expr/detail/extended_bits.h"

#include <bit>
#include <cstdint>

namespace integer_arithmetic {

__extension__ typedef unsigned __int128 Uint128;

inline constexpr std::uint64_t Half = std::uint64_t{1} << 63;

inline bool InNormalRange(int exponent) {
    return exponent >= MinNormalExponent && exponent <= MaxNormalExponent;
}

// (high, low) × 2^exponent with high's top bit set, rounded at the binary point between the two
// words: low against half a unit, ties to even. low + 2^63 - 1 + (high & 1) carries exactly where
// low > 2^63, or low = 2^63 and high is odd; the carry is added without a branch, as the direction
// is data.
inline bool Rounded(std::uint64_t high, std::uint64_t low, int exponent, bool negative,
                    Unpacked &result) {
    std::uint64_t sum = 0;
    high += __builtin_add_overflow(low, Half - 1 + (high & 1), &sum);
    if (high == 0) {  // all ones rounded up
        high = Half;
        ++exponent;
    }
    result = {high, exponent, negative};
    return InNormalRange(exponent);
}

}  // namespace integer_arithmetic

// a × b. The product of two 64-bit significands is exact in 128 bits and lies in [2^126, 2^128).
inline bool MultiplyUnpacked(const Unpacked &a, const Unpacked &b, Unpacked &result) {
    using namespace integer_arithmetic;
    const bool negative = a.negative != b.negative;
    if (a.significand == 0 || b.significand == 0) {
        result = {0, 0, negative};
        return true;
    }
    const Uint128 product = Uint128(a.significand) * b.significand;
    // Its top bit at 127 or at 126; then it is shifted up by one, chosen by conditional moves (the
    // compiler would branch, and which one it is is data).
    auto high = static_cast<std::uint64_t>(product >> 64);
    auto low = static_cast<std::uint64_t>(product);
    const int exponent = a.exponent + b.exponent + 63 + static_cast<int>(high >> 63);
    const std::uint64_t shiftedHigh = (high << 1) | (low >> 63);
    const std::uint64_t shiftedLow = low << 1;
    __asm__("testq %[high], %[high]\n\t"
            "cmovnsq %[shiftedHigh], %[high]\n\t"
            "cmovnsq %[shiftedLow], %[low]"
            : [high] "+&r"(high), [low] "+r"(low)
            : [shiftedHigh] "r"(shiftedHigh), [shiftedLow] "r"(shiftedLow)
            : "cc");
    return Rounded(high, low, exponent, negative, result);
}

// a + b. The larger magnitude is placed with 62 bits below its significand, the smaller shifted to
// it, the bits shifted out kept as a sticky lowest bit. The exact sum or difference and the one
// with that bit lie strictly between the same two even integers, and every rounding boundary and
// power of two there is even, so both normalize and round alike. Where nothing is shifted out
// (exponents at most one apart) the difference is exact and may cancel to any length. Inline
// always, as the compiler would leave it out of line in the compiled loop, its operands in memory.
[[gnu::always_inline]] inline bool AddUnpacked(Unpacked a, Unpacked b, Unpacked &result) {
    using namespace integer_arithmetic;
    if (b.significand == 0) {
        // x + 0 is x, and -0 + -0 is -0; any other sum of zeros is +0.
        result = a.significand != 0 ? a : Unpacked{0, 0, a.negative && b.negative};
        return true;
    }
    if (a.significand == 0) {
        result = b;
        return true;
    }
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const Unpacked larger = b;
        b = a;
        a = larger;
    }
    const int distance = a.exponent - b.exponent;
    const Uint128 big = Uint128(a.significand) << 62;
    Uint128 small = 0;
    const Uint128 placed = Uint128(b.significand) << 62;
    if (distance < 128) {
        small = placed >> distance;
        if (distance > 0 && (placed & ((Uint128(1) << distance) - 1)) != 0)
            small |= 1;
    } else {
        small = 1;
    }
    Uint128 sum = a.negative == b.negative ? big + small : big - small;
    if (sum == 0) {
        result = {0, 0, false};  // exact cancellation gives +0
        return true;
    }
    const auto high = static_cast<std::uint64_t>(sum >> 64);
    const int leading =
        high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(sum));
    sum <<= leading;
    return Rounded(static_cast<std::uint64_t>(sum >> 64), static_cast<std::uint64_t>(sum),
                   a.exponent - 62 - leading + 64, a.negative, result);
}

inline bool SubtractUnpacked(const Unpacked &a, Unpacked b, Unpacked &result) {
    b.negative = !b.negative;
    return AddUnpacked(a, b, result);
}

// a / b for b other than 0. The 64-bit quotient of a's significand shifted left by 63 or 64 lies in
// [2^63, 2^64); the remainder against half the divisor rounds it, ties to even.
inline bool DivideUnpacked(const Unpacked &a, const Unpacked &b, Unpacked &result) {
    using namespace integer_arithmetic;
    const bool negative = a.negative != b.negative;
    if (a.significand == 0) {
        result = {0, 0, negative};
        return true;
    }
    const int shift = a.significand >= b.significand ? 63 : 64;
    const Uint128 dividend = Uint128(a.significand) << shift;
    std::uint64_t quotient = 0;
    std::uint64_t remainder = 0;
    __asm__("divq %[divisor]"
            : "=a"(quotient), "=d"(remainder)
            : [divisor] "r"(b.significand), "a"(static_cast<std::uint64_t>(dividend)),
              "d"(static_cast<std::uint64_t>(dividend >> 64))
            : "cc");
    const std::uint64_t rest = b.significand - remainder;
    const std::uint64_t low = remainder > rest    ? Half + 1
                              : remainder == rest ? Half
                              : remainder == 0    ? 0
                                                  : 1;
    return Rounded(quotient, low, a.exponent - b.exponent - shift, negative, result);
}
