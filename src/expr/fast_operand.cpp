// The engine's 15-digit rounding and the reading of a decimal of at most 19 digits, both with
// 128-bit integer arithmetic. Written here because the rounding is the engine's own (18 digits,
// then the 16th digit), which no conversion library gives, and the libraries that convert fast
// (fast_float, double-conversion) do not know the extended type, whose C library conversions
// (to_chars, strtold) take a microsecond and more at the ends of its range.
//
// Exactness. A finite value is m × 2^e (m of 64 bits). A table holds every power of ten from
// 10^-4968 to 10^4967 as a 128-bit mantissa rounded down (10^(27q) computed once in 256 bits, times
// 5^r for the rest), so a product with it is known to within a bound that the code carries along:
// - rounding: u = |value| / 10^(e - 14), e = floor(log10 |value|), is known with 64 fraction bits
// to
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

#include "expr/detail/fast_operand.h"

#include "expr/detail/extended_bits.h"
#include "expr/extended.h"

#include <array>
#include <bit>
#include <limits>

using namespace fast_decimal;

namespace {

// 10^k = mantissa × 2^exponent, the mantissa in [2^127, 2^128) and rounded down; `exact` when it
// is 10^k itself.
struct Power {
    Uint128 mantissa;
    int exponent;
    bool exact;
};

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

// 10^k for k = 27q + r is the table's 10^(27q) times 5^r × 2^r; 5^r < 2^63 for r < 27.
constexpr int CoarseStep = 27;
constexpr int MinCoarse = -184;
constexpr int MaxCoarse = 183;
constexpr long MinPower = static_cast<long>(MinCoarse) * CoarseStep;
constexpr long MaxPower = static_cast<long>(MaxCoarse) * CoarseStep + CoarseStep - 1;

// A 256-bit working number, least significant word first, with its top bit set.
struct Wide {
    std::uint64_t word[4];
};

constexpr Power EntryOf(const Wide &w, int exponent, bool exact) {
    return {(Uint128(w.word[3]) << 64) | w.word[2], exponent + 128,
            exact && w.word[1] == 0 && w.word[0] == 0};
}

// w × 2^exponent becomes w × factor × 2^exponent, rounded down to 256 bits.
constexpr void MultiplyBy(Wide &w, int &exponent, bool &exact, std::uint64_t factor) {
    std::uint64_t product[5] = {};
    std::uint64_t carry = 0;
    for (int i = 0; i < 4; ++i) {
        const Uint128 part = Uint128(w.word[i]) * factor + carry;
        product[i] = static_cast<std::uint64_t>(part);
        carry = static_cast<std::uint64_t>(part >> 64);
    }
    product[4] = carry;
    const int shift = std::countl_zero(product[4]);
    // Shift the five words left by `shift`, keep the upper four.
    for (int i = 4; i > 0; --i)
        product[i] =
            shift == 0 ? product[i] : (product[i] << shift) | (product[i - 1] >> (64 - shift));
    product[0] <<= shift;
    exact = exact && product[0] == 0;
    for (int i = 0; i < 4; ++i)
        w.word[i] = product[i + 1];
    exponent += 64 - shift;
}

// w × 2^exponent becomes w / divisor × 2^exponent, rounded down to 256 bits.
constexpr void DivideBy(Wide &w, int &exponent, std::uint64_t divisor) {
    // (w × 2^64) / divisor in five words: every bit of w takes part.
    std::uint64_t quotient[5] = {};
    Uint128 remainder = 0;
    const std::uint64_t dividend[5] = {0, w.word[0], w.word[1], w.word[2], w.word[3]};
    for (int i = 4; i >= 0; --i) {
        const Uint128 part = (remainder << 64) | dividend[i];
        quotient[i] = static_cast<std::uint64_t>(part / divisor);
        remainder = part % divisor;
    }
    // w >= 2^255 and divisor < 2^64 put the top bit in word 4 or word 3.
    int top = quotient[4] != 0 ? 4 : 3;
    const int shift = std::countl_zero(quotient[top]);
    std::uint64_t normalized[4] = {};
    for (int i = 0; i < 4; ++i) {
        const int from = top - 3 + i;
        const std::uint64_t high = quotient[from];
        const std::uint64_t low = from > 0 ? quotient[from - 1] : 0;
        normalized[i] = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    }
    for (int i = 0; i < 4; ++i)
        w.word[i] = normalized[i];
    exponent += -64 + 64 * (top - 3) - shift;
}

constexpr std::uint64_t E19 = 10000000000000000000u;
constexpr std::uint64_t E8 = 100000000u;

// 10^(27q) for q = MinCoarse .. MaxCoarse, each from its neighbour nearer to 1 in 256 bits: the
// error grows by at most 2^-255 relatively per step, so the 128 bits kept are short of 10^(27q) by
// less than one unit and a little.
constexpr std::array<Power, MaxCoarse - MinCoarse + 1> CoarsePowers = [] {
    std::array<Power, MaxCoarse - MinCoarse + 1> table{};
    const Wide one = {{0, 0, 0, std::uint64_t{1} << 63}};
    Wide w = one;
    int exponent = -255;
    bool exact = true;
    table[static_cast<std::size_t>(-MinCoarse)] = EntryOf(w, exponent, exact);
    for (int q = 1; q <= MaxCoarse; ++q) {
        MultiplyBy(w, exponent, exact, E19);
        MultiplyBy(w, exponent, exact, E8);
        table[static_cast<std::size_t>(q - MinCoarse)] = EntryOf(w, exponent, exact);
    }
    w = one;
    exponent = -255;
    for (int q = -1; q >= MinCoarse; --q) {
        DivideBy(w, exponent, E19);
        DivideBy(w, exponent, E8);
        table[static_cast<std::size_t>(q - MinCoarse)] = EntryOf(w, exponent, false);
    }
    return table;
}();

// 10^k for MinPower <= k <= MaxPower. The mantissa is short of 10^k by less than 5 units: the
// coarse entry's shortfall below 2 units grows by the factor 5^r / 2^shift < 2, and the product
// is rounded down once more.
constexpr Power PowerOfTen(long k) {
    long q = k / CoarseStep;
    long r = k % CoarseStep;
    if (r < 0) {
        r += CoarseStep;
        --q;
    }
    const Power &coarse = CoarsePowers[static_cast<std::size_t>(q - MinCoarse)];
    if (r == 0)
        return coarse;
    const Product p = Multiply(coarse.mantissa, FivePowers[static_cast<std::size_t>(r)]);
    // coarse >= 2^127 and 5^r >= 5: the top bit lies in the high word.
    const int shift = std::countl_zero(p.high);
    const std::uint64_t top = shift == 0 ? p.high : (p.high << shift) | (p.middle >> (64 - shift));
    const std::uint64_t next =
        shift == 0 ? p.middle : (p.middle << shift) | (p.low >> (64 - shift));
    const std::uint64_t dropped = p.low << shift;
    return {(Uint128(top) << 64) | next, coarse.exponent + static_cast<int>(r) + 64 - shift,
            coarse.exact && dropped == 0};
}

// whole × 10^exponent for |exponent| <= 27, where both are exact: one operation rounds once,
// correctly. (Composing a value from its bits, as the table does, costs a stalled load: it passes
// through memory.)
inline long double ExactlyScaled(long double whole, long exponent) {
    return exponent >= 0 ? whole * ExactPowers[static_cast<std::size_t>(exponent)]
                         : whole / ExactPowers[static_cast<std::size_t>(-exponent)];
}

// count × 10^exponent = mantissa × 2^binaryExponent rounded to nearest, for count >= 1 and the
// power from PowerOfTen; false where the shortfall of the power leaves the rounding open or the
// result is not normal.
[[gnu::always_inline]] inline bool NearestBits(std::uint64_t count, const Power &power,
                                               std::uint64_t &mantissa, int &binaryExponent) {
    const Product x = Multiply(power.mantissa, count);
    // x >= 2^127: its length is 128 to 192 bits, and `below` bits lie under the rounding bit.
    const int length = x.high != 0 ? 192 - std::countl_zero(x.high) : 128;
    const int below = length - 65;
    const Uint128 upper = (Uint128(x.high) << 64) | x.middle;
    bool half = false;
    Uint128 rest = 0;
    if (below >= 64) {
        const int s = below - 64;  // within upper
        mantissa = static_cast<std::uint64_t>(upper >> (s + 1));
        half = ((upper >> s) & 1) != 0;
        rest = ((upper & ((Uint128(1) << s) - 1)) << 64) | x.low;
    } else {  // below == 63: x.high == 0 and the mantissa is x.middle
        mantissa = x.middle;
        half = (x.low >> 63) != 0;
        rest = x.low & ((std::uint64_t{1} << 63) - 1);
    }
    bool up = false;
    if (power.exact) {
        up = half && (rest != 0 || (mantissa & 1) != 0);
    } else if (half) {
        up = true;  // x is short of the value, which is no tie: above the halfway point
    } else if (rest + Uint128(count) * 8 >= (Uint128(1) << below)) {
        return false;  // the shortfall could reach the halfway point
    }
    binaryExponent = power.exponent + below + 1;
    if (up && ++mantissa == 0) {
        mantissa = std::uint64_t{1} << 63;
        ++binaryExponent;
    }
    return binaryExponent >= MinNormalExponent && binaryExponent <= MaxNormalExponent;
}

// count × 10^exponent through the table, for count >= 1.
bool NearestByTable(std::uint64_t count, long exponent, long double &value) {
    if (exponent < MinPower || exponent > MaxPower)
        return false;
    std::uint64_t mantissa = 0;
    int binaryExponent = 0;
    if (!NearestBits(count, PowerOfTen(exponent), mantissa, binaryExponent))
        return false;
    value = Pack({mantissa, binaryExponent, false});
    return true;
}

// 10^-27 .. 10^27 as PowerOfTen gives them, for the operands of compiled formulas.
constexpr std::array<Power, 55> NearPowers = [] {
    std::array<Power, 55> table{};
    for (long k = -27; k <= 27; ++k)
        table[static_cast<std::size_t>(k + 27)] = PowerOfTen(k);
    return table;
}();

// u × 2^64 for |value| = m × 2^e and u = |value| / 10^k, short of it by less than 2, through the
// table: for k outside -27 .. 0. False where the table does not reach or the bound fails.
bool FarScaled(std::uint64_t m, int e, long k, Uint128 &u) {
    if (-k < MinPower || -k > MaxPower)
        return false;
    const Power power = PowerOfTen(-k);
    const Product q = Multiply(power.mantissa, m);
    // u × 2^64 = q × 2^-shift. With the power short by less than 5 units, q is short by less
    // than 5 × 2^64 units and u × 2^64 by less than 2 once shift >= 67.
    const int shift = -(e + power.exponent + 64);
    if (shift < 67 || shift >= 128)
        return false;
    u = ((Uint128(q.high) << 64) | q.middle) >> (shift - 64);
    return true;
}

// Digits15 of significand × 2^exponent (significand not 0), or false where the bound leaves it
// open.
inline bool FastDigits15(std::uint64_t significand, int exponent, Digits15 &digits) {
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

// The same as NearestBits for any count and exponent through the table.
bool FarNearestBits(std::uint64_t count, long exponent, std::uint64_t &mantissa,
                    int &binaryExponent) {
    return exponent >= MinPower && exponent <= MaxPower &&
           NearestBits(count, PowerOfTen(exponent), mantissa, binaryExponent);
}

// NearestBits for a count of 15 digits, 2^46 < count < 2^50, in 64-bit steps: the product of the
// count and the power's 128-bit mantissa has 174 to 178 bits, the top 14 to 18 bits of x.high are
// zero, and the rounding bit lies in x.middle. The shortfall (below 8 × count < 2^53 units of
// x.low) can reach the halfway point only where every bit of x.middle below the rounding bit is set
// and x.low + 8 × count carries.
inline bool NearestBitsOf15Digits(std::uint64_t count, const Power &power, std::uint64_t &mantissa,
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

}  // namespace

// The near binades. For |value| = m × 2^e in [2^top, 2^(top+1)), e = top - 63 and m >= 2^63, let
// d = floor(top × log10 2) (FastDigits15's formula): 10^d <= 2^top < 10^(d+1) < 10 × 2^top, so
// 10^(d+1) is the one power of ten that can lie inside the binade, and u = |value| / 10^k lies in
// [10^14, 10^15) for k = d - 14 below it and k = d - 13 from it on.
// - limit: m > limit exactly where m × 2^e >= 10^(d+1), as m is whole. (Exactness does not rest
//   on it: with the other part's k the count would leave [10^14, 10^15), and that is declined.)
// - scale: u × 2^77 = m × 5^-k × 2^(e - k + 77) = m × scale, scale = 5^-k × 2^(top - k + 14), a
//   whole number where 5^-k has 64 bits (-k <= 27) and top - k + 14 >= 0; it is below
//   10^15 × 2^77 / m <= 10^15 × 2^14 < 2^64 by the range of u. So m × scale is u × 2^77 exactly,
//   and floor(u + 0.5005), the engine's rounding (above), is floor((m × scale + NearHalf) / 2^77):
//   u × 2^77 is whole, so u has no fraction of 0.4995 exactly, and no 18-digit tie decides it.
//   Below top = -41 the scale is no whole number; from top = 49 on 10^(d+1) needs k = 1.
// - power, countShift: count × 10^k = count × power × 2^powerExponent (Power). With
//   countShift = 190 + powerExponent - top, count × 2^countShift × power lies in [2^190, 2^191)
//   exactly where count × 10^k lies in [2^top, 2^(top+1)), and then the nearest 64 bits have the
//   exponent of the value itself. There count × 2^countShift < 2^191 / power <= 2^64. The rounded
//   value exceeds |value| by at most 0.5005 × 10^k <= 5.005E-15 × |value|, so where it passes
//   2^(top+1), the shifted count passes 2^64 by at most that share of it: what is left in 64 bits
//   is below 2^17 and its product far below 2^190, which NearOperandUnpacked declines.
constexpr std::array<NearBinade, NearTopMax - NearTopMin + 1> fast_decimal::NearBinades = [] {
    std::array<NearBinade, NearTopMax - NearTopMin + 1> table{};
    for (int top = NearTopMin; top <= NearTopMax; ++top) {
        NearBinade &binade = table[static_cast<std::size_t>(top - NearTopMin)];
        const auto d = static_cast<int>((static_cast<std::int64_t>(top) * 1292913986) >> 32);
        const int e = top - 63;
        const int n = d + 1;
        // ceil(10^n / 2^e) - 1, 10^n / 2^e being whole for n >= 0 and not for n < 0.
        const Uint128 limit =
            n >= 0 ? (Uint128(FivePowers[static_cast<std::size_t>(n)]) << (n - e)) - 1
                   : ((Uint128(1) << (n - e)) - 1) / FivePowers[static_cast<std::size_t>(-n)];
        binade.limit = limit >> 64 != 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(limit);
        for (int from = 0; from < 2; ++from) {
            const int k = d - 14 + from;
            const int twos = top - k + 14;
            if (k > 0 || -k > 27 || twos < 0)
                continue;  // no scale: the count is 0
            const Uint128 scale = Uint128(FivePowers[static_cast<std::size_t>(-k)]) << twos;
            const Power power = PowerOfTen(k);
            const int countShift = 190 + power.exponent - top;
            if (scale >> 64 != 0 || countShift < 0 || countShift > 63)
                throw "the bounds above do not hold";
            binade.scale[from] = static_cast<std::uint64_t>(scale);
            binade.powerLow[from] = static_cast<std::uint64_t>(power.mantissa);
            binade.powerHigh[from] = static_cast<std::uint64_t>(power.mantissa >> 64);
            binade.countShift[from] = static_cast<std::uint8_t>(countShift);
            binade.countExponent[from] = static_cast<std::int8_t>(k);
        }
    }
    return table;
}();

Unpacked fast_decimal::FarOperandUnpacked(const Unpacked value) {
    Digits15 digits{};
    if (!FastDigits15(value.significand, value.exponent, digits))
        return NoValue;
    // The count has 15 digits, so for a power beyond 10^±27 the value is far from 1 and rare.
    const long k = digits.exponent;
    std::uint64_t mantissa = 0;
    int binaryExponent = 0;
    if (k >= -27 && k <= 27) {
        if (!NearestBitsOf15Digits(digits.count, NearPowers[static_cast<std::size_t>(k + 27)],
                                   mantissa, binaryExponent))
            return NoValue;
    } else if (!FarNearestBits(digits.count, k, mantissa, binaryExponent)) {
        return NoValue;
    }
    return {mantissa, binaryExponent, value.negative};
}

Digits15 RoundTo15Digits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    if (fields.significand == 0)
        return {0, 0};
    if (!IsFiniteField(fields))
        return RoundTo15DigitsBy18Digits(value);
    const NearBinade *binade = nullptr;
    std::size_t part = 0;
    const std::uint64_t count = NearCount(Unpack(fields), binade, part);
    if (count - E14 <= E15 - E14) {
        const int exponent = binade->countExponent[part];
        return count == E15 ? Digits15{E14, exponent + 1} : Digits15{count, exponent};
    }
    Digits15 digits{};
    if (FastDigits15(fields.significand, ScaleOf(fields), digits))
        return digits;
    return RoundTo15DigitsBy18Digits(value);
}

Digits15 RoundTo15DigitsBy18Digits(long double value) {
    if (value == 0)
        return {0, 0};
    const Digits18 digits18 = RoundTo18Digits(value);
    // A 16th digit of 5 or more rounds the 15th up.
    std::uint64_t count = digits18.count / 1000;
    if ((digits18.count / 100) % 10 >= 5)
        ++count;
    int exponent = digits18.exponent + 3;
    if (count == E15) {
        count = E14;
        ++exponent;
    }
    return {count, exponent};
}

bool NearestExtended(std::uint64_t count, long exponent, long double &value) {
    if (count == 0) {
        value = 0;
        return true;
    }
    if (exponent >= -27 && exponent <= 27) {
        value = ExactlyScaled(static_cast<long double>(count), exponent);
        return true;
    }
    return NearestByTable(count, exponent, value);
}

// The compiled formulas' rounding on the value's integer form, composed once.
bool FastOperandValue(long double value, long double &rounded) {
    const ExtendedFields fields = FieldsOf(value);
    Unpacked result{};
    if (!IsFiniteField(fields) || !FastOperandUnpacked(Unpack(value), result))
        return false;
    rounded = Pack(result);
    return true;
}
