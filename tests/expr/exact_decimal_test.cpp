/*
 * Tests the conversions between the 80-bit long double and decimal digits, in both directions.
 * Tables pin down the 18-digit rounding and the rounding to a number of decimal places at ties, at
 * the ends of the type and where a count outgrows 64 bits. A run over fixed and random values then
 * holds both roundings against std::to_chars, which serves as the reference. The last tables take
 * the opposite way, from digit texts to a value, and separate the inputs that one exact operation
 * can convert from those answered with NaN.
 */
#include "expr/extended.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// A power of two takes a single mantissa bit, so this is exactly 2^128 and its lower neighbour is
// exactly one step below.
const long double TwoTo128 = std::ldexp(1.0L, 128);

// The expected result reads as count × 10^exponent with a count of exactly 18 digits, so the
// exponent belongs to the last digit, not the first: 1 is 100000000000000000 × 10^-17.
struct Digits18Case {
    const char *name;
    long double value;
    std::uint64_t count;
    int exponent;
};
// GoogleTest finds this overload by argument lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Digits18Case &c, std::ostream *os) { *os << c.name; }

class RoundTo18 : public testing::TestWithParam<Digits18Case> {};

// Each value runs with both signs and must give the same count and exponent: the digits are those
// of the magnitude, and a caller has to keep the sign itself.
TEST_P(RoundTo18, GivesTheDigitsAndTheirPower) {
    for (const long double value : {GetParam().value, -GetParam().value}) {
        const Digits18 digits = RoundTo18Digits(value);
        EXPECT_EQ(digits.count, GetParam().count);
        EXPECT_EQ(digits.exponent, GetParam().exponent);
    }
}

// The ties are real ones because the inputs are exact in a 64-bit mantissa. For example,
// 99999999999999999.75 has 17 digits before the point, so 18 digits means counting tenths:
// 999999999999999997.5 goes to the even ...998 with exponent -1.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTo18,
    testing::Values(
        Digits18Case{"one", 1, 100000000000000000u, -17},
        Digits18Case{"ten_to_17", 1e17L, 100000000000000000u, 0},
        Digits18Case{"ten_to_18", 1e18L, 100000000000000000u, 1},
        Digits18Case{"tenth", 0.1L, 100000000000000000u, -18},
        // Halfway cases go to the even count.
        Digits18Case{"tie_down", 123456789012345678.5L, 123456789012345678u, 0},
        Digits18Case{"tie_up", 123456789012345677.5L, 123456789012345678u, 0},
        Digits18Case{"tie_down_by_ten", 1000000000000000005.0L, 100000000000000000u, 1},
        Digits18Case{"tie_up_by_ten", 1000000000000000015.0L, 100000000000000002u, 1},
        Digits18Case{"tie_in_fraction", 99999999999999999.75L, 999999999999999998u, -1},
        // 18 nines and a half round up to the next power of ten, which takes one digit less.
        Digits18Case{"tie_to_next_power", 999999999999999999.5L, 100000000000000000u, 1},
        // Both sides of the reach of the integer arithmetic: 10^-21 needs 10^38, 10^-22 already
        // 10^39; below 2^128 the value shifted to a whole number still fits 128 bits.
        Digits18Case{"ten_to_minus_21", 1e-21L, 100000000000000000u, -38},
        Digits18Case{"ten_to_minus_22", 1e-22L, 100000000000000000u, -39},
        Digits18Case{"below_two_to_128", std::nextafter(TwoTo128, 0.0L), 340282366920938463u, 21},
        Digits18Case{"two_to_128", TwoTo128, 340282366920938463u, 21},
        Digits18Case{"ten_to_39", 1e39L, 100000000000000000u, 22},
        Digits18Case{"smallest_subnormal", std::numeric_limits<long double>::denorm_min(),
                     364519953188247460u, -4968},
        Digits18Case{"largest_subnormal", std::nextafter(LDBL_MIN, 0.0L), 336210314311209351u,
                     -4949},
        Digits18Case{"smallest_normal", LDBL_MIN, 336210314311209351u, -4949},
        Digits18Case{"largest", LDBL_MAX, 118973149535723177u, 4915}),
    [](const testing::TestParamInfo<Digits18Case> &param) {
        // The name becomes part of the test's name, so it must be unique within the table and hold
        // only letters, digits and underscores.
        return std::string(param.param.name);
    });

// The count is the magnitude of value × 10^places, rounded to a whole number: 0.015625 to 5 places
// is 1562.5, a tie that goes to the even 1562.
struct PlacesCase {
    const char *name;
    long double value;
    int places;
    std::uint64_t count;
};
void PrintTo(const PlacesCase &c, std::ostream *os) { *os << c.name; }

class DecimalPlaces : public testing::TestWithParam<PlacesCase> {};

TEST_P(DecimalPlaces, RoundToNearestEven) {
    EXPECT_EQ(RoundToDecimalPlaces(GetParam().value, GetParam().places), GetParam().count);
}

// A count that does not fit 64 bits comes back as the largest 64-bit number, as 2^64 does here;
// 2^64 - 2 is still counted exactly. The sign is dropped, so -2.5 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalPlaces,
    testing::Values(
        PlacesCase{"zero", 0, 17, 0}, PlacesCase{"minus_zero", -0.0L, 17, 0},
        PlacesCase{"tie_down", 0.015625L, 5, 1562}, PlacesCase{"tie_up", 0.046875L, 5, 4688},
        PlacesCase{"half_to_zero", 0.5L, 0, 0}, PlacesCase{"one_and_a_half", 1.5L, 0, 2},
        PlacesCase{"two_and_a_half", -2.5L, 0, 2},
        PlacesCase{"exact_below_ten", 0.015625L, 17, 1562500000000000u},
        PlacesCase{"below_ten_rounds_to_ten", 9.999999999999999999L, 17, 1000000000000000000u},
        PlacesCase{"extended_only", 1.0L + std::ldexp(1.0L, -63), 17, 100000000000000000u},
        PlacesCase{"whole_number", 1e18L, 0, 1000000000000000000u},
        // 2^63 - 1/2 is a tie between two whole numbers; the even one is 2^63.
        PlacesCase{"tie_at_two_to_63", std::ldexp(1.0L, 63) - 0.5L, 0, std::uint64_t{1} << 63},
        PlacesCase{"large_count", std::ldexp(1.0L, 64) - 2, 0,
                   std::numeric_limits<std::uint64_t>::max() - 1},
        PlacesCase{"count_beyond_64_bits", std::ldexp(1.0L, 64), 0,
                   std::numeric_limits<std::uint64_t>::max()},
        PlacesCase{"thirty_eight_places", 1e-21L, 38, 100000000000000000u},
        PlacesCase{"smallest_subnormal", std::numeric_limits<long double>::denorm_min(), 17, 0},
        PlacesCase{"largest_subnormal", std::nextafter(LDBL_MIN, 0.0L), 38, 0}),
    [](const testing::TestParamInfo<PlacesCase> &param) { return std::string(param.param.name); });

// The 18 digits through to_chars, and the 17 decimal places below 10 as to_chars writes them.
std::string PrintedDigits(long double value, int &integerDigits) {
    // Large enough for both forms: fixed is used only below 10, and scientific needs 18 digits, a
    // point and an exponent of at most four digits with its sign.
    char buffer[64];
    std::string digits;
    const auto fixed = value < 10;
    // The precision 17 counts places after the point, so the scientific form has 18 significant
    // digits, one before the point and 17 after.
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value,
                      fixed ? std::chars_format::fixed : std::chars_format::scientific, 17);
    const char *c = buffer;
    // to_chars writes no terminating zero, so result.ptr is the only end of the text. The point is
    // left out of the digits, but its position is kept as the number of integer digits.
    for (; c != result.ptr && *c != 'e'; ++c) {
        if (*c == '.')
            integerDigits = static_cast<int>(digits.size());
        else
            digits += *c;
    }
    if (!fixed) {
        int exponent = 0;
        // from_chars accepts a minus but no plus, so a plus is skipped together with the 'e'. For
        // 1e17 the text ends in "e+17", which makes 18 integer digits.
        std::from_chars(c + (c[1] == '+' ? 2 : 1), result.ptr, exponent);
        integerDigits = exponent + 1;
    }
    return digits;
}

// The exact integer rounding agrees digit for digit with to_chars, near ties and powers of ten
// too: below 10 to 17 decimal places, from 10 on to 18 significant digits.
TEST(ExactDecimal, AgreesWithToChars) {
    std::vector<long double> values = {0,
                                       std::numeric_limits<long double>::denorm_min(),
                                       0.015625L,
                                       std::ldexp(1.0L, -18),
                                       9.999999999999999999L,
                                       10,
                                       1000000000000000005.0L,
                                       1000000000000000015.0L,
                                       std::nextafter(std::ldexp(1.0L, 120), 0.0L),
                                       std::nextafter(TwoTo128, 0.0L),
                                       TwoTo128,
                                       LDBL_MAX};
    // Each power comes with both its neighbours, since the number of integer digits changes there,
    // and at 10 the form of the comparison too.
    for (int k = -30; k <= 45; ++k) {
        const long double power = std::pow(10.0L, k);
        values.insert(values.end(),
                      {power, std::nextafter(power, 0.0L), std::nextafter(power, LDBL_MAX)});
    }
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 200000; ++i) {
        // Setting the top bit fills all 64 mantissa bits, so the conversion is exact and the
        // fraction lies in [0.5, 1). The scaling below spreads it from 2^-141 to just under 2^119.
        const long double fraction =
            std::ldexp(static_cast<long double>(random() | 1ull << 63), -64);
        // Whole numbers with a tie in the 19th digit, and values spread over both sides of 10.
        if (i % 4 == 0)
            values.push_back(
                static_cast<long double>(random() % 9000000000000000000ull / 10 * 10 + 5));
        else
            values.push_back(std::ldexp(fraction, static_cast<int>(random() % 260) - 140));
    }
    for (const long double value : values) {
        int integerDigits = 0;
        const std::string reference = PrintedDigits(value, integerDigits);
        std::string digits;
        int exactIntegerDigits = 0;
        // This limit must be the one in PrintedDigits, or the two digit strings would mean
        // different places.
        if (value < 10) {
            digits = std::to_string(RoundToDecimalPlaces(value, 17));
            // The count has lost its leading zeros, which the fixed text keeps: 0.015625 gives 16
            // digits and needs two zeros in front. The min keeps the unsigned difference from
            // wrapping when a value just below 10 rounds up to a count of 19 digits.
            digits.insert(0, 18 - std::min<std::size_t>(18, digits.size()), '0');
            exactIntegerDigits = static_cast<int>(digits.size()) - 17;
        } else {
            const Digits18 exact = RoundTo18Digits(value);
            digits = std::to_string(exact.count);
            // With 18 digits in the count, 10 has the exponent -16 and so 2 integer digits.
            exactIntegerDigits = exact.exponent + 18;
            // The route through to_chars must give the same pair as the main function for every
            // value from 10 on.
            const Digits18 printed = RoundTo18DigitsByToChars(value);
            ASSERT_EQ(printed.count, exact.count) << std::hexfloat << value;
            ASSERT_EQ(printed.exponent, exact.exponent) << std::hexfloat << value;
        }
        ASSERT_EQ(digits, reference) << std::hexfloat << value;
        ASSERT_EQ(exactIntegerDigits, integerDigits) << std::hexfloat << value;
    }
}

// The digits on both sides of the point and a power of ten that applies to the whole number: "25",
// "" and -1 stand for 2.5.
struct ShortCase {
    const char *integerDigits;
    const char *fractionDigits;
    long exponent;
    long double value;
};
void PrintTo(const ShortCase &c, std::ostream *os) {
    *os << '"' << c.integerDigits << '.' << c.fractionDigits << "e" << c.exponent << '"';
}

class ShortDecimal : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortDecimal, TakesOneExactOperation) {
    const long double value =
        ShortDecimalValue(GetParam().integerDigits, GetParam().fractionDigits, GetParam().exponent);
    EXPECT_EQ(value, GetParam().value);
    // -0 compares equal to 0, so the comparison above would not notice a wrong sign of zero.
    EXPECT_FALSE(std::signbit(value));
}

// Nineteen digits always fit a 64-bit mantissa, and 10^27 does as well, since 5^27 is below 2^63.
// Both operands are then exact and a single product or quotient rounds only once. The power that
// counts is the exponent less the number of fraction digits: 31 of them with exponent 4 make
// 10^-27.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortDecimal,
    testing::Values(
        ShortCase{"", "", 0, 0}, ShortCase{"000", "000", 99999, 0}, ShortCase{"0", "5", 0, 0.5L},
        ShortCase{"0", "1", 0, 0.1L}, ShortCase{"25", "", -1, 2.5L},
        ShortCase{"9999999999999999999", "", 0, 9999999999999999999.0L},
        // Leading zeros are no significant digits; trailing ones are.
        ShortCase{"00000000000000000000001", "5", 0, 1.5L},
        ShortCase{"0", "9999999999999999999", 0, 0.9999999999999999999L},
        // The powers of ten at the ends of the exact table.
        ShortCase{"1", "", 27, 1e27L}, ShortCase{"1", "", -27, 1e-27L},
        ShortCase{"", "0000000000000000000000000000007", 4, 7e-27L},
        // 40000000000000000010 lies halfway between neighbours 4 apart: the even mantissa wins.
        ShortCase{"4000000000000000001", "", 1, 40000000000000000008.0L}));

class LongDecimal : public testing::TestWithParam<ShortCase> {};

// NaN is the sign that the text is not short, so a caller must test for it before using the value.
// The value in these cases is not read.
TEST_P(LongDecimal, IsLeftToTheCaller) {
    EXPECT_TRUE(std::isnan(ShortDecimalValue(GetParam().integerDigits, GetParam().fractionDigits,
                                             GetParam().exponent)));
}

// The limit is the number of digits, not their size: 12345678901234567890 would fit 64 bits but
// has 20 digits. "1" after the point with exponent -27 is refused because its fraction digit makes
// the power -28.
INSTANTIATE_TEST_SUITE_P(Table, LongDecimal,
                         testing::Values(ShortCase{"12345678901234567890", "", 0, 0},
                                         ShortCase{"1", "2345678901234567890", 0, 0},
                                         ShortCase{"1", "", 28, 0}, ShortCase{"1", "", -28, 0},
                                         ShortCase{"", "1", -27, 0},
                                         ShortCase{"1", "", 100000, 0}));

}  // namespace
