#include "files/graph_number.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

std::string Text(long double value) {
    std::string text;
    AppendGraphNumber(text, value);
    return text;
}

struct FormatCase {
    const char *name;
    long double value;
    const char *text;
};
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class GraphNumberText : public testing::TestWithParam<FormatCase> {};

TEST_P(GraphNumberText, IsWrittenAsTheFileHoldsIt) {
    EXPECT_EQ(Text(GetParam().value), GetParam().text);
}

const long double TwoTo120 = std::ldexp(1.0L, 120);

INSTANTIATE_TEST_SUITE_P(
    Fixed, GraphNumberText,
    testing::Values(
        FormatCase{"minus_two", -2.0L, "-2.00000"}, FormatCase{"four_and_a_half", 4.5L, "4.50000"},
        FormatCase{"tenth", 0.1L, "0.10000"}, FormatCase{"zero", 0.0L, "0.00000"},
        FormatCase{"minus_zero", -0.0L, "-0.00000"},
        FormatCase{"negative_rounding_to_zero", -1e-10L, "-0.00000"},
        // Cut after the fifth decimal, rounded up from a 5 in the sixth.
        FormatCase{"half_up", 0.015625L, "0.01563"},
        FormatCase{"negative_half_up", -0.015625L, "-0.01563"},
        FormatCase{"below_half", 0.000004999L, "0.00000"},
        FormatCase{"carry", 0.999995L, "1.00000"},
        FormatCase{"carry_into_new_digit", 99999.999995L, "100000.00000"},
        // 1 + 2^-63 at 17 decimal places is still 1.00000000000000000.
        FormatCase{"extended_only", 1.0L + std::ldexp(1.0L, -63), "1.00000"},
        // Thirteen digits before the point leave exactly five of the 18 after it.
        FormatCase{"thirteen_digits", 1234567890123.456789L, "1234567890123.45679"},
        // From fourteen on, the digits past the 18th are written as zeros, not rounded again.
        FormatCase{"fourteen_digits", 12345678901234.56789L, "12345678901234.56790"},
        FormatCase{"ten_to_20", 1e20L, "100000000000000000000.00000"},
        // 18 significant digits, ties to even, before anything is cut.
        FormatCase{"tie_to_even_down", 1000000000000000005.0L, "1000000000000000000.00000"},
        FormatCase{"tie_to_even_up", 1000000000000000015.0L, "1000000000000000020.00000"},
        FormatCase{"below_two_to_120", std::nextafter(TwoTo120, 0.0L),
                   "1329227995784915870000000000000000000.00000"}),
    [](const testing::TestParamInfo<FormatCase> &param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Exponent, GraphNumberText,
    testing::Values(FormatCase{"two_to_120", TwoTo120, " 1.3E+0036"},
                    FormatCase{"minus_two_to_120", -TwoTo120, "-1.3E+0036"},
                    FormatCase{"round_up", 1.35e40L, " 1.4E+0040"},
                    FormatCase{"round_up_carry", 9.96e40L, " 1.0E+0041"},
                    FormatCase{"largest", std::numeric_limits<long double>::max(), " 1.2E+4932"},
                    FormatCase{"infinity", std::numeric_limits<long double>::infinity(), "+Inf"},
                    FormatCase{"minus_infinity", -std::numeric_limits<long double>::infinity(),
                               "-Inf"},
                    FormatCase{"nan", std::numeric_limits<long double>::quiet_NaN(), "Nan"}),
    [](const testing::TestParamInfo<FormatCase> &param) { return std::string(param.param.name); });

struct ParseCase {
    const char *text;
    long double value;
};
void PrintTo(const ParseCase &c, std::ostream *os) { *os << '"' << c.text << '"'; }

class GraphNumberReading : public testing::TestWithParam<ParseCase> {};

TEST_P(GraphNumberReading, GivesTheCorrectlyRoundedValue) {
    long double value = -12345;
    ASSERT_TRUE(ParseGraphNumber(GetParam().text, value));
    EXPECT_EQ(value, GetParam().value);
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, GraphNumberReading,
    testing::Values(
        ParseCase{"4.50000", 4.5L}, ParseCase{"-2", -2.0L}, ParseCase{"+1", 1.0L},
        ParseCase{"5.", 5.0L}, ParseCase{"-.5", -0.5L}, ParseCase{"1e3", 1000.0L},
        ParseCase{"1E+3", 1000.0L}, ParseCase{"2.5e-1", 0.25L}, ParseCase{"1.3E+0036", 1.3e36L},
        ParseCase{"0.10000", 0.1L}, ParseCase{"-0.00000", -0.0L},
        ParseCase{"1234567890123.45679", 1234567890123.45679L},
        // The grammar allows a text without digits: its value is zero.
        ParseCase{".", 0.0L}, ParseCase{"-e5", -0.0L},
        // 1 + 2^-64 is halfway between 1 and the next value: ties to even gives 1.
        ParseCase{"1.0000000000000000000542101086242752217003726400434970855712890625", 1.0L},
        ParseCase{"1.0000000000000000000542101086242752217003726400434970855712890626",
                  1.0L + std::ldexp(1.0L, -63)},
        // Below the normal range the value is still correctly rounded, down to zero.
        ParseCase{"1e-4940", std::strtold("1e-4940", nullptr)}, ParseCase{"1e-5000", 0.0L},
        ParseCase{"1e4932", std::strtold("1e4932", nullptr)},
        ParseCase{"1.1E+4932", std::strtold("1.1e4932", nullptr)}));

const long double Largest = std::numeric_limits<long double>::max();

// The texts beyond the range up to the writer's largest, 1.2E+4932, stand for the largest value.
INSTANTIATE_TEST_SUITE_P(
    LargestWritten, GraphNumberReading,
    testing::Values(ParseCase{"1.2E+4932", Largest}, ParseCase{"-1.2E+4932", -Largest},
                    ParseCase{"+1.2e4932", Largest}, ParseCase{"1.19E4932", Largest},
                    ParseCase{"1.20000000000000000000000000000000000000000000E+4932", Largest},
                    ParseCase{"0.0012e4935", Largest}, ParseCase{"12000E4928", Largest},
                    ParseCase{"1.18973149535723176502E+4932", Largest}));

// Texts short enough for one exact operation read as from_chars reads them, and so do longer ones.
TEST(GraphNumberReadingAgreement, ShortAndLongTextsAgreeWithFromChars) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        std::string text = (random() & 1) ? "-" : "";
        const int integerDigits = static_cast<int>(random() % 22);
        const int fractionDigits = static_cast<int>(random() % 30);
        for (int d = 0; d < integerDigits; ++d)
            text += static_cast<char>('0' + random() % 10);
        text += '.';
        for (int d = 0; d < fractionDigits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 3 == 0)
            text += "e" + std::to_string(static_cast<int>(random() % 80) - 40);
        long double value = 0;
        ASSERT_TRUE(ParseGraphNumber(text, value)) << text;
        // from_chars wants a digit before the exponent: "-.e5" is zero anyway.
        const std::string reference = (integerDigits + fractionDigits == 0) ? "0" : text;
        long double expected = 0;
        std::from_chars(reference.data(), reference.data() + reference.size(), expected);
        ASSERT_EQ(value, expected) << text;
    }
}

class GraphNumberRefusal : public testing::TestWithParam<const char *> {};

TEST_P(GraphNumberRefusal, IsNoNumber) {
    long double value = 7;
    EXPECT_FALSE(ParseGraphNumber(GetParam(), value));
}

INSTANTIATE_TEST_SUITE_P(Texts, GraphNumberRefusal,
                         testing::Values("4,5", "+Inf", "-Inf", "Nan", "+", "-", "1e", "1e+", "e",
                                         "1.2.3", "--1", "0x10", "1d5", "12a", "1e5000",
                                         "-1e99999999999999999999",
                                         // Beyond the largest text the writer writes.
                                         "1.2000000001E+4932", "-1.21e4932", "1.3E+4932", "2e4932",
                                         "12000.1E4928", "1e99999999999999999999",
                                         // Exponents at the 64-bit limit.
                                         "1E+9223372036854775807", "10e9223372036854775807",
                                         "1E+000009223372036854775807"));

// From about 1.15E+4932 up, the writer writes 1.2E+4932, and that reads back as the largest value
// of its sign, which writes the same text again.
TEST(GraphNumberRoundTrip, LargestValuesReadBackAsTheLargest) {
    // Rounded to 18 digits first, 1.149999999999999996E+4932 is 1.15E+4932, which rounds up.
    const long double roundingUp = std::strtold("1.149999999999999996e4932", nullptr);
    for (const long double value :
         {Largest, -Largest, std::nextafter(Largest, 0.0L), roundingUp, -roundingUp}) {
        const std::string text = Text(value);
        EXPECT_EQ(text, value > 0 ? " 1.2E+4932" : "-1.2E+4932");
        long double back = 0;
        ASSERT_TRUE(ParseGraphNumber(text.substr(text[0] == ' ' ? 1 : 0), back)) << text;
        EXPECT_EQ(back, value > 0 ? Largest : -Largest);
        EXPECT_EQ(Text(back), text);
    }
    // Just below, the text is 1.1E+4932, inside the range.
    const std::string below = Text(std::strtold("1.149999999999999994e4932", nullptr));
    long double back = 0;
    EXPECT_EQ(below, " 1.1E+4932");
    ASSERT_TRUE(ParseGraphNumber(below.substr(1), back));
    EXPECT_EQ(back, std::strtold("1.1e4932", nullptr));
}

// Every fixed-point text the writer produces reads back as the value it shows.
TEST(GraphNumberRoundTrip, ReadsBackWhatIsWritten) {
    for (const long double value :
         {-2.0L, 0.1L, 1e20L, -0.015625L, 1234567890123.45678L, std::nextafter(TwoTo120, 0.0L)}) {
        const std::string text = Text(value);
        long double back = 0;
        ASSERT_TRUE(ParseGraphNumber(text, back)) << text;
        EXPECT_EQ(Text(back), text);
    }
}

}  // namespace
