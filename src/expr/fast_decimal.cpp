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

#include "expr/detail/fast_decimal.h"
#include "expr/detail/fast_operand.h"

#include "expr/detail/exact_decimal.h"
#include "expr/detail/extended_bits.h"

#include <array>
#include <bit>
#include <limits>

using namespace fast_decimal;

namespace {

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

}  // namespace

// 10^-27 .. 10^27 as PowerOfTen gives them, for the operands of compiled formulas.
constexpr std::array<Power, 55> fast_decimal::NearPowers = [] {
    std::array<Power, 55> table{};
    for (long k = -27; k <= 27; ++k)
        table[static_cast<std::size_t>(k + 27)] = PowerOfTen(k);
    return table;
}();

bool fast_decimal::FarScaled(std::uint64_t m, int e, long k, Uint128 &u) {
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

bool fast_decimal::FarNearestBits(std::uint64_t count, long exponent, std::uint64_t &mantissa,
                                  int &binaryExponent) {
    return exponent >= MinPower && exponent <= MaxPower &&
           NearestBits(count, PowerOfTen(exponent), mantissa, binaryExponent);
}

Digits15 RoundTo15Digits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    if (fields.significand == 0)
        return {0, 0};
    Digits15 digits{};
    if (IsFiniteField(fields) && FastDigits15(fields.significand, ScaleOf(fields), digits))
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
