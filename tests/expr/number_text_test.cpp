/*
 * Checks the conversions between long double and text in both directions, along with the "~" and
 * "-" sign marks. Tables fix the format and the accepted grammar. After them, an exact big-integer
 * expansion, std::to_chars and strtold serve as independent references for digits and rounding
 * over random and boundary values. The reference helpers write a comma, so the tests that use them
 * first set that separator through SeparatorScope. The mantissa arithmetic relies on a long double
 * with a 64-bit mantissa.
 */
#include "expr/MyMath.h"

#include "separator_scope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct ValueCase {
    long double value;
    const char *expected;
};

// The cast to double is for the failure message alone, so it loses digits, and values beyond the
// range of double do not show their size.
void PrintTo(const ValueCase &c, std::ostream *os) { *os << static_cast<double>(c.value); }

class ExprTextWithComma : public testing::TestWithParam<ValueCase> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(ExprTextWithComma, SpellsOutFifteenDigits) {
    EXPECT_EQ(FloatToExprText(GetParam().value), GetParam().expected);
}

// At most 15 significant digits are kept and the rest of an integer is filled with zeros:
// 123456789012345678 ends in 346000. Negative zero loses its sign. 999999999999999.5 has a 16th
// digit of 5, and the carry runs through all the nines.
INSTANTIATE_TEST_SUITE_P(Table, ExprTextWithComma,
                         testing::Values(ValueCase{0, "0"}, ValueCase{-0.0L, "0"},
                                         ValueCase{-3.5L, "-3,5"}, ValueCase{0.00001L, "0,00001"},
                                         ValueCase{1.5e20L, "150000000000000000000"},
                                         ValueCase{1.0L / 3, "0,333333333333333"},
                                         ValueCase{2.0L / 3, "0,666666666666667"},
                                         ValueCase{123456789012345678.0L, "123456789012346000"},
                                         ValueCase{1e-20L, "0,00000000000000000001"},
                                         ValueCase{999999999999999.5L, "1000000000000000"},
                                         ValueCase{0.1L, "0,1"}, ValueCase{-2, "-2"}));

// The 18 digits come first: ...3454999|96 becomes ...345500, whose 16th digit rounds up.
INSTANTIATE_TEST_SUITE_P(EighteenThenFifteen, ExprTextWithComma,
                         testing::Values(ValueCase{0.12345678901234549996L, "0,123456789012346"},
                                         ValueCase{0.12345678901234549L, "0,123456789012345"},
                                         ValueCase{1000000000000004995.0L, "1000000000000010000"},
                                         ValueCase{1000000000000004985.0L, "1000000000000000000"}));

class GeneralTextWithComma : public testing::TestWithParam<ValueCase> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(GeneralTextWithComma, FixedOrExponentForm) {
    EXPECT_EQ(FloatToGeneralText(GetParam().value), GetParam().expected);
}

// Fixed form covers 0.0001 up to below 1e15, and the choice follows the rounded value, not the
// original: 999999999999999.5 rounds to 10^15 and so prints as "1E15", while
// 0.000099999999999999995 rounds up into fixed form as "0,0001". The exponent has no plus sign and
// no padding.
INSTANTIATE_TEST_SUITE_P(
    Table, GeneralTextWithComma,
    testing::Values(ValueCase{0.0001L, "0,0001"}, ValueCase{0.00001L, "1E-5"},
                    ValueCase{0.000015L, "1,5E-5"},
                    ValueCase{999999999999999.0L, "999999999999999"}, ValueCase{1e15L, "1E15"},
                    ValueCase{1.5e20L, "1,5E20"}, ValueCase{123456.789L, "123456,789"},
                    ValueCase{0, "0"}, ValueCase{-0.0L, "0"}, ValueCase{-2.5L, "-2,5"},
                    ValueCase{0.000099999999999999995L, "0,0001"},
                    ValueCase{999999999999999.5L, "1E15"}, ValueCase{1e100L, "1E100"},
                    ValueCase{-1.25e-100L, "-1,25E-100"},
                    ValueCase{3.141592653589793L, "3,14159265358979"},
                    ValueCase{LDBL_MAX, "1,18973149535723E4932"},
                    ValueCase{std::numeric_limits<long double>::infinity(), "INF"},
                    ValueCase{-std::numeric_limits<long double>::infinity(), "-INF"},
                    ValueCase{std::numeric_limits<long double>::quiet_NaN(), "NAN"}));

TEST(NumberText, PointSeparator) {
    SeparatorScope separator('.');
    EXPECT_EQ(FloatToExprText(-3.5L), "-3.5");
    EXPECT_EQ(FloatToGeneralText(0.000015L), "1.5E-5");
    EXPECT_EQ(FloatToGeneralText(123456.789L), "123456.789");
    EXPECT_EQ(ParseFloatText("1.5"), 1.5L);
    // Parsing accepts just the active separator, unlike NormalizeExpression, which converts either
    // one.
    EXPECT_THROW(ParseFloatText("1,5"), ConvertError);
}

TEST(NumberText, ExtremesSpelledOut) {
    SeparatorScope separator(',');
    // The largest value is about 1.19e4932, which has 4933 integer digits: 15 significant ones and
    // 4918 zeros.
    EXPECT_EQ(FloatToExprText(LDBL_MAX), "118973149535723" + std::string(4918, '0'));
    EXPECT_EQ(FloatToExprText(-LDBL_MAX), "-118973149535723" + std::string(4918, '0'));
    // The smallest subnormal is about 3.6e-4951, so 4950 zeros stand between the separator and the
    // first digit.
    EXPECT_EQ(FloatToExprText(std::numeric_limits<long double>::denorm_min()),
              "0," + std::string(4950, '0') + "364519953188247");
    // Read back, each is the value its 15 digits name.
    EXPECT_EQ(ParseFloatText(FloatToExprText(LDBL_MAX)), 1.18973149535723e4932L);
    EXPECT_EQ(ParseFloatText(FloatToExprText(std::numeric_limits<long double>::denorm_min())),
              std::numeric_limits<long double>::denorm_min());
}

// Leading tildes cancel in pairs, so "~~~2" keeps one minus and "~~" leaves nothing. Both
// conversions touch the front of the text alone: "2~3" and "3-5" come back unchanged.
TEST(NumberText, Marks) {
    EXPECT_EQ(TildeToMinus("~~3"), "3");
    EXPECT_EQ(TildeToMinus("~3"), "-3");
    EXPECT_EQ(TildeToMinus("~~~2"), "-2");
    EXPECT_EQ(TildeToMinus("~"), "-");
    EXPECT_EQ(TildeToMinus(""), "");
    EXPECT_EQ(TildeToMinus("~~"), "");
    EXPECT_EQ(TildeToMinus("2~3"), "2~3");
    EXPECT_EQ(MinusToTilde("-3,5"), "~3,5");
    EXPECT_EQ(MinusToTilde("3-5"), "3-5");
    EXPECT_EQ(MinusToTilde(FloatToExprText(-2)), "~2");
}

struct ParseCase {
    const char *text;
    long double value;
};

void PrintTo(const ParseCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class ParseWithComma : public testing::TestWithParam<ParseCase> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(ParseWithComma, ReadsTheValue) {
    const long double value = ParseFloatText(GetParam().text);
    EXPECT_EQ(value, GetParam().value);
    // Zero and negative zero compare equal, so the sign needs its own check for cases such as
    // "-,".
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
}

// A lone separator counts as zero, even before an exponent. Leading zeros in the exponent do not
// count towards its limit. In "0,001e4935" the first three exponent digits make 493, still below
// 500, so the fourth is taken, and the fraction brings the value back into range.
INSTANTIATE_TEST_SUITE_P(
    Grammar, ParseWithComma,
    testing::Values(ParseCase{"  -1,5e2 ", -150}, ParseCase{"+5", 5}, ParseCase{",", 0},
                    ParseCase{",5", 0.5L}, ParseCase{"5,", 5}, ParseCase{"-,", -0.0L},
                    ParseCase{" , ", 0}, ParseCase{",e5", 0}, ParseCase{"1e5", 1e5L},
                    ParseCase{"1E+5", 1e5L}, ParseCase{"25E-1", 2.5L},
                    ParseCase{"1e0000000000005", 1e5L}, ParseCase{"1e499", 1e499L},
                    ParseCase{"0,001e4935", 1e4932L}, ParseCase{"007", 7}));

// Underflow is not a failure: the result is a zero that keeps its sign. 1e-4940 and 1e-4946 lie
// below LDBL_MIN but are still representable as subnormals.
INSTANTIATE_TEST_SUITE_P(TooSmall, ParseWithComma,
                         testing::Values(ParseCase{"1e-4999", 0}, ParseCase{"-1e-4999", -0.0L},
                                         ParseCase{"1e-4940", 1e-4940L},
                                         ParseCase{"0,000001e-4940", 1e-4946L}));

class ParseFailsWithComma : public testing::TestWithParam<const char *> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(ParseFailsWithComma, QuotesTheText) {
    const std::string text = GetParam();
    // A try block is used instead of EXPECT_THROW because the message has to be compared too. It
    // quotes the text exactly as passed, blanks included.
    try {
        ParseFloatText(text);
        ADD_FAILURE() << "no failure for \"" << text << '"';
    } catch (const ConvertError &error) {
        EXPECT_EQ(error.what(), "'" + text + "' is not a valid floating point value");
    }
}

// Spaces are accepted around a number but not inside it, and tabs nowhere. An exponent needs at
// least one digit after it and a digit or separator before it, so "e5" fails although ",e5" reads
// as zero.
INSTANTIATE_TEST_SUITE_P(Grammar, ParseFailsWithComma,
                         testing::Values("", " ", "-", "+", "1,2,3", "2~3", "~5", "1.5", "1 2",
                                         "1e 5", "--1", "+-1", "0x10", "inf", "nan", "1e5,5", "\t1",
                                         "1\t", "e5", "1e5e5", "5 ,", "1e", "1e-", "1E+", ",e"));

// Digits of the exponent stop being taken at 500, so the rest of the text is left over.
INSTANTIATE_TEST_SUITE_P(ExponentDigits, ParseFailsWithComma,
                         testing::Values("1e5000", "1e-5000", "1e500000"));

// The last text is 1.1897314953572317651e4932. It exceeds LDBL_MAX by more than half a step, so it
// cannot round back down to it.
INSTANTIATE_TEST_SUITE_P(BeyondRange, ParseFailsWithComma,
                         testing::Values("2e4932", "1e4999", "-1,2e4932",
                                         "118973149535723176510000000000e4903"));

// The exact decimal expansion of m * 2^e, by schoolbook arithmetic in base 10^9; digits without
// leading zeros and the exponent d with value = 0.digits * 10^d.
struct Decimal {
    std::string digits;
    // The digits start right after the point: 1.5 is "15" with exponent 1, and 0.015 is "15" with
    // exponent -1.
    long exponent;
};

// With `half`, the value is (2m + 1) * 2^(e - 1): the point halfway to the next mantissa.
Decimal ExactDecimal(std::uint64_t mantissa, long binaryExponent, bool half = false) {
    // The mantissa must not be zero, since the limbs would then stay empty and limbs.back() below
    // would have nothing to read.
    std::vector<std::uint32_t> limbs;  // little-endian, base 10^9
    while (mantissa != 0) {
        limbs.push_back(static_cast<std::uint32_t>(mantissa % 1000000000u));
        mantissa /= 1000000000u;
    }
    // A limb is below 10^9 and the factor below 2^32, so product and carry fit in 64 bits.
    const auto multiply = [&limbs](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t &limb : limbs) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % 1000000000u);
            carry = product / 1000000000u;
        }
        // The carry can itself reach 10^9 when the factor is 5^13 = 1220703125, so one push is not
        // always enough.
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
            carry /= 1000000000u;
        }
    };
    // For m = 3 and e = 0 this gives 7 * 2^-1 = 3.5, halfway between 3 and 4.
    if (half) {
        multiply(2);
        ++limbs[0];  // even and below 10^9 - 1 after the doubling: no carry
        --binaryExponent;
    }
    long shift = 0;  // value = integer * 10^-shift
    for (long e = binaryExponent; e > 0; e -= std::min(e, 29L))
        multiply(std::uint32_t{1} << std::min(e, 29L));
    // Dividing by 2^k is done as multiplying by 5^k and moving the point k places: 3 * 2^-2
    // becomes 75 with shift 2, that is 0.75. Thirteen is the largest power of five that fits in 32
    // bits.
    for (long e = -binaryExponent; e > 0; e -= std::min(e, 13L)) {
        std::uint32_t power = 1;
        for (long k = 0; k < std::min(e, 13L); ++k)
            power *= 5;
        multiply(power);
    }
    if (binaryExponent < 0)
        shift = -binaryExponent;
    std::string digits = std::to_string(limbs.back());
    // Limbs below the top one are padded to nine digits, or their inner zeros would be lost: limbs
    // {5, 1} mean 1000000005.
    for (std::size_t i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    // The exponent has to be taken before trailing zeros are stripped, because it counts the full
    // length: 100 gives exponent 3 and then digits "1".
    const long exponent = static_cast<long>(digits.size()) - shift;
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return {digits, exponent};
}

Decimal ExactDecimal(long double value) {
    int binaryExponent = 0;
    // The fraction lies in [0.5, 1), so scaling by 2^64 gives an integer that fits the 64-bit
    // mantissa exactly. The value must be positive, as the result is cast to an unsigned type.
    const long double fraction = std::frexp(value, &binaryExponent);
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    return ExactDecimal(mantissa, binaryExponent - 64L);
}

// 18 digits rounded to nearest (ties to even), then 15 by the 16th digit; positional, ","
// separator.
std::string ReferenceExprText(const Decimal &exact) {
    std::string digits = exact.digits.substr(0, 18);
    digits.resize(18, '0');
    long exponent = exact.exponent;
    // Adds one to the last of `length` digits. Nines turn to zeros on the way left; if every digit
    // was a nine, "999" becomes "100" and the exponent grows by one, so the length stays the same.
    const auto roundUp = [&digits, &exponent](std::size_t length) {
        std::size_t i = length;
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0) {
            digits.insert(digits.begin(), '1');
            digits.resize(length);
            ++exponent;
        } else {
            ++digits[i - 1];
        }
    };
    if (exact.digits.size() > 18) {
        const char next = exact.digits[18];
        // Any nonzero digit after the 19th means the rest is above half, so a 5 there is not a
        // tie. On a true tie the 18th digit is raised only if it is odd.
        const bool more = exact.digits.find_first_not_of('0', 19) != std::string::npos;
        if (next > '5' || (next == '5' && (more || (digits[17] - '0') % 2 == 1)))
            roundUp(18);
    }
    // The 16th digit has to be read before the resize cuts it off.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up)
        roundUp(15);
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    const long count = static_cast<long>(digits.size());
    // The three layouts for digits "15": exponent -1 gives "0,015", exponent 1 gives "1,5" and
    // exponent 3 gives "150".
    if (exponent <= 0)
        return "0," + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
    if (exponent < count)
        return digits.substr(0, static_cast<std::size_t>(exponent)) + "," +
               digits.substr(static_cast<std::size_t>(exponent));
    return digits + std::string(static_cast<std::size_t>(exponent - count), '0');
}

// Random positive values: most of moderate size, some from the whole range.
std::vector<long double> SampleValues() {
    // The seed is fixed and the standard defines this generator's output, so a failing value comes
    // up again on the next run.
    std::mt19937_64 random(20240611);
    std::vector<long double> values;
    for (int i = 0; i < 3000; ++i) {
        // value in [2^exponent, 2^(exponent + 1))
        const int low = i < 2960 ? -200 : -16440;
        const int high = i < 2960 ? 200 : 16383;
        const int exponent =
            low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
        // Setting the top bit makes the mantissa full width, which places the value in the
        // intended power-of-two interval.
        const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
        values.push_back(std::ldexp(static_cast<long double>(mantissa), exponent - 63));
    }
    values.push_back(LDBL_MAX);
    values.push_back(LDBL_MIN);
    values.push_back(std::numeric_limits<long double>::denorm_min());
    return values;
}

TEST(NumberText, DigitsComeFromTheExactExpansion) {
    SeparatorScope separator(',');
    for (const long double value : SampleValues())
        ASSERT_EQ(FloatToExprText(value), ReferenceExprText(ExactDecimal(value)))
            << static_cast<double>(value);
}

// The 18 digits that std::to_chars gives (checked against the exact expansion above), as a Decimal.
Decimal PrintedDecimal(long double value) {
    char buffer[48];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 17);
    // The output has the form d.ddd...e+XX: the digit at 0, the point at 1, 17 digits from 2, "e"
    // at 19 and the exponent's sign at 20. These offsets hold for positive finite values only. One
    // is added to the exponent because Decimal puts the point before the first digit.
    std::string digits(1, buffer[0]);
    digits.append(buffer + 2, 17);
    const long exponent = std::stol(std::string(buffer + 20, result.ptr)) + 1;
    return {digits, exponent};
}

// Values around every power of ten in the range of the integer digit arithmetic and beyond it,
// random values across it, and values whose 18-digit rounding is a tie.
std::vector<long double> DigitValues() {
    std::vector<long double> values;
    for (int k = -25; k <= 42; ++k) {
        long double power = ParseFloatText("1e" + std::to_string(k));
        // Backing up four steps and then taking eight values covers four below the power, the
        // power itself and three above it.
        for (int step = 0; step < 4; ++step)
            power = std::nextafter(power, 0.0L);
        for (int step = 0; step < 8; ++step) {
            values.push_back(power);
            power = std::nextafter(power, LDBL_MAX);
        }
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        const int exponent = -80 + static_cast<int>(random() % 215);
        const std::uint64_t mantissa = random() | (std::uint64_t{1} << 63);
        values.push_back(std::ldexp(static_cast<long double>(mantissa), exponent - 63));
    }
    // These are exactly representable and have a 19th digit of 5 with nothing after it, with both
    // even and odd 18th digits. 999999999999999999.5 also carries through every digit.
    for (const long double tie :
         {123456789012345678.5L, 123456789012345677.5L, 1234567890123456785.0L,
          1234567890123456775.0L, 999999999999999999.5L, 100000000000000000.5L})
        values.push_back(tie);
    return values;
}

TEST(NumberText, DigitsAgreeWithToChars) {
    SeparatorScope separator(',');
    for (const long double value : DigitValues()) {
        ASSERT_EQ(FloatToExprText(value), ReferenceExprText(PrintedDecimal(value)))
            << static_cast<double>(value);
        ASSERT_EQ(FloatToExprText(-value), "-" + ReferenceExprText(PrintedDecimal(value)));
    }
}

// Short texts take the one-operation conversion: it must agree with glibc's correctly rounded one.
TEST(NumberText, ShortTextsAgreeWithStrtold) {
    SeparatorScope separator(',');
    std::mt19937_64 random(11);
    for (int i = 0; i < 200000; ++i) {
        // Nineteen digits always fit in 64 bits and twenty may not, so the lengths cross that
        // boundary.
        const int length = 1 + static_cast<int>(random() % 20);
        std::string digits;
        for (int k = 0; k < length; ++k)
            digits += static_cast<char>('0' + random() % 10);
        // The position may be 0 or the full length, which also produces texts such as ",5" and
        // "5,".
        const std::size_t point = random() % (digits.size() + 1);
        const int exponent = static_cast<int>(random() % 81) - 40;
        const std::string tail = "e" + std::to_string(exponent);
        const std::string text = digits.substr(0, point) + "," + digits.substr(point) + tail;
        const std::string plain = digits.substr(0, point) + "." + digits.substr(point) + tail;
        ASSERT_EQ(ParseFloatText(text), std::strtold(plain.c_str(), nullptr)) << text;
    }
    EXPECT_EQ(ParseFloatText("9999999999999999999"), 9999999999999999999.0L);
    // This is 2^64 - 1, the largest integer that fills a 64-bit mantissa.
    EXPECT_EQ(ParseFloatText("1,8446744073709551615e19"), 18446744073709551615.0L);
}

std::string DecimalText(const Decimal &d) {
    return "0," + d.digits + "e" + std::to_string(d.exponent);
}

// Each value read back from its full expansion, and the points halfway to its neighbour, exactly
// and a digit thousands of places on either side.
TEST(NumberText, ParseRoundsCorrectly) {
    SeparatorScope separator(',');
    for (const long double value : SampleValues()) {
        // LDBL_MAX has no finite neighbour above it to round to.
        if (value == LDBL_MAX)
            continue;
        ASSERT_EQ(ParseFloatText(DecimalText(ExactDecimal(value))), value);
        int binaryExponent = 0;
        const long double fraction = std::frexp(value, &binaryExponent);
        const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        const long double next = std::nextafter(value, LDBL_MAX);
        if (value < LDBL_MIN)
            continue;  // subnormal: the neighbours are not 2^-64 apart in the same scale
        const Decimal half = ExactDecimal(mantissa, binaryExponent - 64L, true);
        // The tie goes to the even mantissa: an odd one moves up to the next value, an even one
        // stays.
        const long double tie = (mantissa & 1) ? next : value;
        ASSERT_EQ(ParseFloatText(DecimalText(half)), tie);
        Decimal above = half;
        above.digits += std::string(3000, '0') + "1";
        ASSERT_EQ(ParseFloatText(DecimalText(above)), next);
        Decimal below = half;  // the expansion ends in 5 here: one less and nines after it
        // Halfway points that are large integers may end in another digit, and then this side is
        // not tried.
        if (below.digits.back() == '5') {
            below.digits.back() = '4';
            below.digits += std::string(3000, '9');
            ASSERT_EQ(ParseFloatText(DecimalText(below)), value);
        }
    }
}

TEST(NumberText, ParseLongTexts) {
    SeparatorScope separator(',');
    EXPECT_EQ(ParseFloatText(std::string(65000, '0') + "1,5"), 1.5L);
    // The 1 stands at the 4001st decimal place, so the exponent brings it back to exactly 1.
    // Neither the length of a text nor its zeros may decide overflow before the exponent is
    // applied.
    EXPECT_EQ(ParseFloatText("0," + std::string(4000, '0') + "1e4001"), 1);
    EXPECT_EQ(ParseFloatText("1" + std::string(4932, '0')), 1e4932L);
    EXPECT_THROW(ParseFloatText("1" + std::string(4933, '0')), ConvertError);
    // 1 + 2^-64 lies halfway between 1 and the next value: ties go to the even one, anything more
    // goes up however far away it is.
    const std::string half = "1,0000000000000000000542101086242752217003726400434970855712890625";
    EXPECT_EQ(ParseFloatText(half), 1);
    EXPECT_EQ(ParseFloatText(half + std::string(60000, '0') + "1"), 1 + 0x1p-63L);
}

}  // namespace
