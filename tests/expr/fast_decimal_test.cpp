// The fast rounding and reading against their definitions: RoundTo15Digits against the rounding
// through 18 digits, the number text writers against the ones they replaced, NearestExtended and
// OperandValue against the C library's correctly rounded reading, over the whole range of the type
// and at the points where the rounding turns.

#include "expr/detail/extended_bits.h"
#include "expr/detail/fast_operand.h"

#include "expr/MyMath.h"
#include "expr/detail/number_text.h"

#include "reference_number_text.h"
#include "separator_scope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

long double FromBits(std::uint64_t significand, unsigned biasedExponent, bool negative) {
    return ValueOfFields({negative, biasedExponent, significand});
}

// The C library's correctly rounded reading of a "C" notation decimal (the tests run in the "C"
// locale); false beyond the range. A subnormal or 0 from underflow counts as read.
bool Read(const std::string &text, long double &value) {
    char *end = nullptr;
    value = std::strtold(text.c_str(), &end);
    return end == text.c_str() + text.size() && !std::isinf(value);
}

std::string Bits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    return std::to_string(SignAndExponent(fields)) + ":" + std::to_string(fields.significand);
}

std::uint64_t FifteenDigits(std::mt19937_64 &random) {
    return 100000000000000u + random() % 900000000000000u;
}

// value and the two values on either side of it.
void WithNeighbours(std::vector<long double> &values, long double value) {
    long double below = value;
    long double above = value;
    values.push_back(value);
    for (int step = 0; step < 2; ++step) {
        below = std::nextafter(below, 0.0L);
        above = std::nextafter(above, LDBL_MAX);
        values.insert(values.end(), {below, above});
    }
}

// Values for the rounding: random bits over the whole range (subnormals too, but no
// pseudo-denormal, which no operation of the processor produces), the ends, powers of ten, and the
// points where the engine's rounding turns up (a fraction of 0.4995 after the 15th digit) with
// their neighbours; among them exact ties, which whole numbers from 10^17 on can be.
std::vector<long double> RoundingValues(std::mt19937_64 &random, int count) {
    std::vector<long double> values = {LDBL_MAX,
                                       LDBL_MIN,
                                       std::numeric_limits<long double>::denorm_min(),
                                       std::nextafter(LDBL_MIN, 0.0L),
                                       1,
                                       0.1L,
                                       1e15L,
                                       1e14L};
    for (int k = -4950; k <= 4932; k += 7) {
        long double power = 0;
        if (Read("1e" + std::to_string(k), power))
            values.insert(values.end(),
                          {power, std::nextafter(power, 0.0L), std::nextafter(power, LDBL_MAX)});
    }
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            values.push_back(
                FromBits(random() | std::uint64_t{1} << 63, 1 + random() % 0x7ffe, false));
            break;
        case 1:
            // Mostly moderate sizes, where formulas live, and some subnormals.
            values.push_back(i % 64 == 1 ? FromBits(random() >> (1 + random() % 63), 0, false)
                                         : FromBits(random() | std::uint64_t{1} << 63,
                                                    16383 - 200 + random() % 400, false));
            break;
        case 2: {
            const long exponent = static_cast<long>(random() % 9870) - 4950;
            long double turn = 0;
            if (!Read(std::to_string(FifteenDigits(random)) + "4995e" +
                          std::to_string(exponent - 4),
                      turn))
                break;
            WithNeighbours(values, turn);
            break;
        }
        default: {
            // ...4995 after the 15th digit, exactly: 0.4995 of a unit of 1000 or of 10000.
            const long double tie = static_cast<long double>(FifteenDigits(random)) *
                                        (i % 8 == 3 ? 1000.0L : 10000.0L) +
                                    (i % 8 == 3 ? 499.5L : 4995.0L);
            values.insert(values.end(),
                          {tie, std::nextafter(tie, 0.0L), std::nextafter(tie, LDBL_MAX)});
            break;
        }
        }
    }
    return values;
}

TEST(FastRounding, AgreesWithTheRoundingThroughEighteenDigits) {
    std::mt19937_64 random(15);
    for (const long double value : RoundingValues(random, 60000)) {
        for (const long double signedValue : {value, -value}) {
            const Digits15 fast = RoundTo15Digits(signedValue);
            const Digits15 exact = RoundTo15DigitsBy18Digits(signedValue);
            ASSERT_EQ(fast.count, exact.count) << std::hexfloat << signedValue;
            ASSERT_EQ(fast.exponent, exact.exponent) << std::hexfloat << signedValue;
        }
    }
    EXPECT_EQ(RoundTo15Digits(0).count, 0u);
    EXPECT_EQ(RoundTo15Digits(-0.0L).count, 0u);
}

// The engine's operand rounding by its definition: the 15 digits through 18, read back by the C
// library; +0 for either 0. False where the reading leaves the range.
bool OperandByDefinition(long double value, long double &rounded) {
    const Digits15 digits = RoundTo15DigitsBy18Digits(value);
    if (!Read(std::to_string(digits.count) + "e" + std::to_string(digits.exponent), rounded))
        return false;
    if (value < 0 && digits.count != 0)
        rounded = -rounded;
    return true;
}

// The values of one binade [2^top, 2^(top+1)) where a step of the near rounding turns: its ends,
// the powers of ten about it and the significands at the table's limit, the counts that turn up (a
// fraction of 0.4995) and the one that carries to 10^15 for either power of the count, each with
// its neighbours; then random significands.
std::vector<long double> BinadeEdges(int top, std::mt19937_64 &random) {
    std::vector<long double> values;
    WithNeighbours(values, std::ldexp(1.0L, top));
    WithNeighbours(values, std::ldexp(1.0L, top + 1));
    const auto d = static_cast<int>(std::floor(top * std::log10(2.0L)));
    for (int n = d; n <= d + 2; ++n) {
        long double power = 0;
        if (Read("1e" + std::to_string(n), power))
            WithNeighbours(values, power);
    }
    const int index = top - fast_decimal::NearTopMin;
    if (index >= 0 && index < static_cast<int>(fast_decimal::NearBinades.size())) {
        const std::uint64_t limit =
            fast_decimal::NearBinades[static_cast<std::size_t>(index)].limit;
        for (const std::uint64_t significand : {limit - 1, limit, limit + 1, limit + 2})
            if (significand >= IntegerBit)
                values.push_back(Pack({significand, top - 63, false}));
    }
    for (int k = d - 14; k <= d - 13; ++k) {
        const std::string exponent = "e" + std::to_string(k - 4);
        long double turn = 0;
        for (int i = 0; i < 12; ++i)
            if (Read(std::to_string(FifteenDigits(random)) + "4995" + exponent, turn))
                WithNeighbours(values, turn);
        for (const char *carry :
             {"9999999999999994995", "9999999999999995000", "1000000000000004995"})
            if (Read(carry + exponent, turn))
                WithNeighbours(values, turn);
    }
    for (int i = 0; i < 200; ++i)
        values.push_back(Pack({random() | IntegerBit, top - 63, false}));
    return values;
}

// The near binades' rounding, and with it the whole operand rounding and the 15 digits alone, is
// the definition wherever it decides, and it decides nearly everywhere in the binades of the
// table. Where the operand rounding declines, the definition's reading leaves the normal range.
TEST(FastRounding, NearBinadesRoundAsTheDefinition) {
    std::mt19937_64 random(19);
    int inTable = 0;
    int decided = 0;
    std::vector<long double> values = {0, std::numeric_limits<long double>::denorm_min(), LDBL_MIN,
                                       std::nextafter(LDBL_MIN, 0.0L), LDBL_MAX};
    for (int top = fast_decimal::NearTopMin - 2; top <= fast_decimal::NearTopMax + 2; ++top) {
        for (const long double value : BinadeEdges(top, random)) {
            values.push_back(value);
            if (top >= fast_decimal::NearTopMin && top < fast_decimal::NearTopMax &&
                FieldsOf(value).biasedExponent == static_cast<unsigned>(top) + ExponentBias) {
                ++inTable;
                Unpacked rounded{};
                decided += fast_decimal::NearOperandUnpacked(Unpack(value), rounded) ? 1 : 0;
            }
        }
    }
    for (const long double value : values) {
        for (const long double signedValue : {value, -value}) {
            const Digits15 fast = RoundTo15Digits(signedValue);
            const Digits15 exact = RoundTo15DigitsBy18Digits(signedValue);
            ASSERT_EQ(fast.count, exact.count) << std::hexfloat << signedValue;
            ASSERT_EQ(fast.exponent, exact.exponent) << std::hexfloat << signedValue;
            long double expected = 0;
            const bool normal = OperandByDefinition(signedValue, expected) &&
                                (expected == 0 || FieldsOf(expected).biasedExponent != 0);
            Unpacked rounded{};
            if (fast_decimal::NearOperandUnpacked(Unpack(signedValue), rounded)) {
                ASSERT_TRUE(normal) << std::hexfloat << signedValue;
                ASSERT_EQ(Bits(Pack(rounded)), Bits(expected)) << std::hexfloat << signedValue;
            }
            if (FastOperandUnpacked(Unpack(signedValue), rounded)) {
                ASSERT_TRUE(normal) << std::hexfloat << signedValue;
                ASSERT_EQ(Bits(Pack(rounded)), Bits(expected)) << std::hexfloat << signedValue;
            } else {
                ASSERT_FALSE(normal) << std::hexfloat << signedValue;
            }
        }
    }
    // It declines at the carry to 10^15, at the ends of a binade and where the power's shortfall
    // leaves the rounding open.
    EXPECT_GT(decided, inTable * 95 / 100);
}

class FastWriters : public testing::TestWithParam<char> {
protected:
    SeparatorScope m_separator{GetParam()};
};

TEST_P(FastWriters, WriteWhatTheReplacedWritersWrote) {
    std::mt19937_64 random(16);
    std::vector<long double> values = RoundingValues(random, 20000);
    values.insert(values.end(), {0, -0.0L, std::numeric_limits<long double>::infinity(),
                                 -std::numeric_limits<long double>::infinity(),
                                 std::numeric_limits<long double>::quiet_NaN()});
    for (const long double value : values) {
        for (const long double signedValue : {value, -value}) {
            ASSERT_EQ(FloatToExprText(signedValue), reference::FloatToExprText(signedValue))
                << std::hexfloat << signedValue;
            ASSERT_EQ(FloatToGeneralText(signedValue), reference::FloatToGeneralText(signedValue))
                << std::hexfloat << signedValue;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, FastWriters, testing::Values(',', '.'),
                         [](const testing::TestParamInfo<char> &param) {
                             return param.param == ',' ? std::string("Comma")
                                                       : std::string("Point");
                         });

// The engine writes a value as operand text and reads it back: OperandValue must be that value.
TEST(FastRounding, OperandValueIsWhatTheOperandTextReadsBack) {
    SeparatorScope separator('.');
    std::mt19937_64 random(17);
    for (const long double value : RoundingValues(random, 15000)) {
        for (const long double signedValue : {value, -value}) {
            const std::string text = FloatToExprText(signedValue);
            long double expected = 0;
            ASSERT_TRUE(Read(text, expected)) << text;
            ASSERT_EQ(Bits(OperandValue(signedValue)), Bits(expected)) << text;
            ASSERT_EQ(Bits(MakeOperandText(signedValue).value), Bits(expected)) << text;
        }
    }
    // The sign of 0 does not survive the text "0".
    EXPECT_FALSE(std::signbit(OperandValue(-0.0L)));
}

struct ReadCase {
    std::uint64_t count;
    long exponent;
    const char *text;  // the same decimal, for the C library
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.text; }

class FastReading : public testing::TestWithParam<ReadCase> {};

TEST_P(FastReading, DecidesNormalValuesCorrectly) {
    long double value = 0;
    long double expected = 0;
    ASSERT_TRUE(NearestExtended(GetParam().count, GetParam().exponent, value));
    ASSERT_TRUE(Read(GetParam().text, expected));
    EXPECT_EQ(Bits(value), Bits(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FastReading,
    testing::Values(
        ReadCase{0, 99999, "0"}, ReadCase{1, 0, "1"}, ReadCase{1, -4000, "1e-4000"},
        ReadCase{1, 4932, "1e4932"}, ReadCase{118973149535723, 4918, "118973149535723e4918"},
        ReadCase{18446744073709551615u, -4950, "18446744073709551615e-4950"},
        // A tie between two neighbours (an odd count times 5 has 65 bits): the even one.
        ReadCase{3689348814741910325u, 1, "36893488147419103250"},
        // 10^28 .. 10^55 are exact in the table; the products are no ties.
        ReadCase{3, 40, "3e40"}, ReadCase{999999999999999, 55, "999999999999999e55"},
        ReadCase{123456789012345, -28, "123456789012345e-28"}));

TEST(FastReading, AgreesWithTheCLibraryWhereItDecides) {
    std::mt19937_64 random(18);
    for (int i = 0; i < 300000; ++i) {
        // Counts of every length, exponents over the whole range and beyond it.
        const std::uint64_t count = random() >> (random() % 64);
        const long exponent = static_cast<long>(random() % 9990) - 4990;
        const std::string text = std::to_string(count) + "e" + std::to_string(exponent);
        long double value = 0;
        long double expected = 0;
        const bool inRange = Read(text, expected);
        // Where it does not decide (beyond the range, subnormal, too near a halfway point) the
        // caller reads the text in full.
        if (!NearestExtended(count, exponent, value))
            continue;
        ASSERT_TRUE(inRange) << text;
        ASSERT_EQ(Bits(value), Bits(expected)) << text;
    }
    // Every tie that a power up to 27 can make: the x87 operation rounds it to even.
    for (int k = 1; k <= 27; ++k) {
        std::uint64_t five = 1;
        for (int j = 0; j < k; ++j)
            five *= 5;
        const std::uint64_t count = (std::numeric_limits<std::uint64_t>::max() / five + 1) | 1;
        long double value = 0;
        long double expected = 0;
        const std::string text = std::to_string(count) + "e" + std::to_string(k);
        ASSERT_TRUE(NearestExtended(count, k, value));
        ASSERT_TRUE(Read(text, expected));
        ASSERT_EQ(Bits(value), Bits(expected)) << text;
    }
}

}  // namespace
