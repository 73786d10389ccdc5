// Exact decimal rounding of extended values and the one-operation reading of short decimals.
//
// Exactness. A finite value is m × 2^e with a 64-bit m (a subnormal too, with the smallest e).
// Rounding it to whole units of 10^k is integer arithmetic: for k <= 0 the product m × 10^-k (at
// most 192 bits) shifted right by -e, for k > 0 the quotient of m × 2^e by 10^k × 2^-e in 128 bits;
// the bits shifted out or the remainder decide the rounding, ties to even. Where those numbers do
// not fit (18 digits of magnitudes below about 1E-21 or from 2^128 on), std::to_chars with a
// precision does it, which expands the exact binary value whatever the locale. No inexact power of
// ten is ever multiplied in. Reading: at most 19 significant digits form a whole number below 2^64,
// which the 64-bit mantissa holds exactly, and 10^k for k <= 27 is exact as well (10^27 = 2^27 ×
// 5^27, 5^27 < 2^64), so one multiplication or division rounds once, correctly.

#include "expr/extended.h"

#include "expr/detail/extended_bits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

__extension__ typedef unsigned __int128 Uint128;

// 10^0 .. 10^38, the largest that 128 bits hold.
constexpr std::array<Uint128, 39> IntegerPowers = [] {
    std::array<Uint128, 39> powers{};
    Uint128 power = 1;
    for (Uint128 &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

constexpr std::uint64_t E17 = 100000000000000000u;
constexpr std::uint64_t E18 = 1000000000000000000u;

// The whole part of significand × 2^binaryExponent / 10^scale and whether rounding it to nearest,
// ties to even, adds one. False where the numbers do not fit: the whole part must stay below 2^64.
bool DivideExactly(std::uint64_t significand, int binaryExponent, int scale,
                   std::uint64_t &truncated, bool &roundUp) {
    if (scale <= 0) {
        if (scale < -38)
            return false;
        // w = significand × 10^-scale in three 64-bit words, least significant first.
        const Uint128 power = IntegerPowers[static_cast<std::size_t>(-scale)];
        const Uint128 low = Uint128(significand) * static_cast<std::uint64_t>(power);
        const Uint128 high = Uint128(significand) * static_cast<std::uint64_t>(power >> 64);
        const Uint128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
        const std::uint64_t w[3] = {static_cast<std::uint64_t>(low),
                                    static_cast<std::uint64_t>(middle),
                                    static_cast<std::uint64_t>((high >> 64) + (middle >> 64))};
        if (binaryExponent >= 0) {
            // A whole number already: it must fit 64 bits once shifted left.
            if (w[1] != 0 || w[2] != 0 || binaryExponent >= 64 ||
                (binaryExponent > 0 && (w[0] >> (64 - binaryExponent)) != 0))
                return false;
            truncated = w[0] << binaryExponent;
            roundUp = false;
            return true;
        }
        const int shift = -binaryExponent;
        if (shift > 192) {
            // w < 2^192 < 2^(shift - 1): less than half a unit.
            truncated = 0;
            roundUp = false;
            return true;
        }
        const auto word = [&w](int i) { return i < 3 ? w[i] : std::uint64_t{0}; };
        const int first = shift / 64;
        const int offset = shift % 64;
        const auto shifted = [&word, first, offset](int i) {
            return offset == 0
                       ? word(first + i)
                       : (word(first + i) >> offset) | (word(first + i + 1) << (64 - offset));
        };
        if (shifted(1) != 0 || shifted(2) != 0)
            return false;
        truncated = shifted(0);
        // The bit worth half a unit, and whether any bit below it is set.
        const int halfBit = shift - 1;
        const bool half = ((word(halfBit / 64) >> (halfBit % 64)) & 1) != 0;
        bool sticky = (word(halfBit / 64) & ((std::uint64_t{1} << (halfBit % 64)) - 1)) != 0;
        for (int i = 0; i < halfBit / 64 && !sticky; ++i)
            sticky = w[i] != 0;
        roundUp = half && (sticky || (truncated & 1) != 0);
        return true;
    }
    // significand × 2^binaryExponent / 10^scale, numerator and denominator in 128 bits.
    if (scale > 38)
        return false;
    const Uint128 power = IntegerPowers[static_cast<std::size_t>(scale)];
    Uint128 numerator = significand;
    Uint128 denominator = power;
    if (binaryExponent >= 0) {
        if (binaryExponent > 64)
            return false;
        numerator <<= binaryExponent;
    } else {
        const int shift = -binaryExponent;
        if (shift >= 128 || (power >> (128 - shift)) != 0)
            return false;
        denominator <<= shift;
    }
    const Uint128 quotient = numerator / denominator;
    if ((quotient >> 64) != 0)
        return false;
    truncated = static_cast<std::uint64_t>(quotient);
    const Uint128 remainder = numerator - quotient * denominator;
    const Uint128 rest = denominator - remainder;
    roundUp = remainder > rest || (remainder == rest && (truncated & 1) != 0);
    return true;
}

}  // namespace

Digits18 RoundTo18Digits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    if (IsFiniteField(fields) && fields.significand != 0) {
        // |value| lies in [2^top, 2^(top + 1)). 78913 / 2^18 is log10 2 to within 3.1E-6, so this
        // estimate of floor(log10 |value|) is off by two at the most; the loop corrects it.
        const int binaryExponent = ScaleOf(fields);
        const int top = binaryExponent + 63 - std::countl_zero(fields.significand);
        int decimalExponent = (top * 78913) >> 18;
        for (int attempt = 0; attempt < 4; ++attempt) {
            const int scale = decimalExponent - 17;
            std::uint64_t truncated = 0;
            bool roundUp = false;
            if (!DivideExactly(fields.significand, binaryExponent, scale, truncated, roundUp))
                break;
            if (truncated >= E18) {
                ++decimalExponent;
            } else if (truncated < E17) {
                --decimalExponent;
            } else {
                if (truncated + roundUp == E18)  // 999...9.5 or more rounds up to the next power
                    return {E17, scale + 1};
                return {truncated + roundUp, scale};
            }
        }
    }
    return RoundTo18DigitsByToChars(value);
}

Digits18 RoundTo18DigitsByToChars(long double value) {
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, 17);
    // "d.ddddddddddddddddde+x": 18 digits, never rounded up to 10.000...
    std::uint64_t count = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int i = 2; i < 19; ++i)
        count = count * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    int printed = 0;
    std::from_chars(buffer + (buffer[20] == '+' ? 21 : 20), result.ptr, printed);
    return {count, printed - 17};
}

std::uint64_t RoundToDecimalPlaces(long double value, int places) {
    const ExtendedFields fields = FieldsOf(value);
    std::uint64_t truncated = 0;
    bool roundUp = false;
    if (!IsFiniteField(fields) || places < 0 ||
        !DivideExactly(fields.significand, ScaleOf(fields), -places, truncated, roundUp) ||
        (roundUp && truncated == std::numeric_limits<std::uint64_t>::max()))
        return std::numeric_limits<std::uint64_t>::max();
    return truncated + roundUp;
}

bool WholeOfDigits(std::string_view integerDigits, std::string_view fractionDigits,
                   std::uint64_t &whole) {
    whole = 0;
    int significantDigits = 0;
    for (const std::string_view run : {integerDigits, fractionDigits}) {
        for (const char c : run) {
            if (whole == 0 && c == '0')
                continue;
            if (++significantDigits > 19)
                return false;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    return true;
}

long double ShortDecimalValue(std::string_view integerDigits, std::string_view fractionDigits,
                              long exponent) {
    constexpr long double NotShort = std::numeric_limits<long double>::quiet_NaN();
    std::uint64_t whole = 0;
    if (!WholeOfDigits(integerDigits, fractionDigits, whole))
        return NotShort;
    if (whole == 0)
        return 0;  // zero digits under any exponent
    const long scale = exponent - static_cast<long>(fractionDigits.size());
    if (scale > 27 || scale < -27)
        return NotShort;
    const auto digits = static_cast<long double>(whole);
    return scale >= 0 ? digits * ExactPowers[static_cast<std::size_t>(scale)]
                      : digits / ExactPowers[static_cast<std::size_t>(-scale)];
}
