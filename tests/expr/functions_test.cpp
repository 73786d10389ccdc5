/*
 * Checks three things: function names in an expression text being replaced by their values, the
 * results and failures of the operators, and the joint sine and cosine against the separate
 * functions. The first two run mostly from tables, where a parameterised test passes each row to
 * ApplyFunctions or OperatorValue and compares the outcome with the row's expected text or number.
 * The last draws its arguments from a generator with a fixed seed and compares raw bits. In the
 * text tables the decimal separator is a comma and ~ is the sign of a negative number.
 */
#include "expr/MyMath.h"
#include "expr/detail/arithmetic.h"

#include "outcome.h"
#include "separator_scope.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <ostream>
#include <random>
#include <string>

namespace {

struct Case {
    const char *input;
    const char *expected;  // the text, or the message of the failure
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class FunctionsWithComma : public testing::TestWithParam<Case> {
protected:
    // GoogleTest builds a new fixture for every row, so the scope is set up before the test body
    // and ends with that row.
    SeparatorScope m_separator{','};
};

TEST_P(FunctionsWithComma, ReplaceNameAndArgument) {
    EXPECT_EQ(Outcome(ApplyFunctions, GetParam().input), GetParam().expected);
}

// Results carry up to 15 significant digits without trailing zeros: cos 1 = 0.5403023058681398
// rounds to 0.540302305868140 and is written 0,54030230586814. From 2^63 = 9223372036854775808 on,
// sine and cosine are expected to be 0, not a failure.
INSTANTIATE_TEST_SUITE_P(
    Values, FunctionsWithComma,
    testing::Values(Case{"(sin1)", "(0,841470984807897)"}, Case{"(cos1)", "(0,54030230586814)"},
                    Case{"(sinh1)", "(1,1752011936438)"}, Case{"(cosh1)", "(1,54308063481524)"},
                    Case{"(2*abs~2,5)", "(2*2,5)"}, Case{"(tan1)", "(1,5574077246549)"},
                    Case{"(ctg1)", "(0,642092615934331)"}, Case{"(log100)", "(2)"},
                    Case{"(ln1)", "(0)"}, Case{"(abs~~3)", "(3)"},
                    Case{"(sin9223372036854775808)", "(0)"},
                    Case{"(cos~15000000000000000000)", "(0)"},
                    Case{"(sin,5)", "(0,479425538604203)"}));

// Names are applied in table order, each at its leftmost place, and take only the run after them.
INSTANTIATE_TEST_SUITE_P(Order, FunctionsWithComma,
                         testing::Values(Case{"(sinabs~2)", "(0,909297426825682)"},
                                         Case{"(sin2^2)", "(0,909297426825682^2)"},
                                         Case{"(sin2&3)", "(0,909297426825682&3)"},
                                         Case{"(~sin1)", "(~0,841470984807897)"},
                                         Case{"(sinhsin1)", "(0,944350437035131)"},
                                         Case{"(2sin1)", "(20,841470984807897)"},
                                         Case{"(sin2abs3)", "(~0,846220404175171)"},
                                         Case{"(xsin1)", "(x0,841470984807897)"}));

// ctg 0 divides 1 by 0, while at 2^63 both cosine and sine count as 0, and 0/0 is invalid. The
// hyperbolic rows fit a reciprocal of e^x: e^-12000 underflows to 0, giving a division by zero,
// but e^-11357 is still a subnormal whose reciprocal overflows. In sinsin2 the leftmost name comes
// first and finds no number after it, hence the empty text in the message.
INSTANTIATE_TEST_SUITE_P(
    Failures, FunctionsWithComma,
    testing::Values(Case{"(ln~1)", "Invalid floating point operation"},
                    Case{"(log~1)", "Invalid floating point operation"},
                    Case{"(ln0)", "Floating point division by zero"},
                    Case{"(log0)", "Floating point division by zero"},
                    Case{"(ctg0)", "Floating point division by zero"},
                    Case{"(ctg9223372036854775808)", "Invalid floating point operation"},
                    Case{"(sinh11357)", "Floating point overflow"},
                    Case{"(cosh~11357)", "Floating point overflow"},
                    Case{"(sinh~12000)", "Floating point division by zero"},
                    Case{"(sinsin2)", "'' is not a valid floating point value"},
                    Case{"(abssin2)", "'' is not a valid floating point value"},
                    Case{"(sin-1)", "'' is not a valid floating point value"},
                    Case{"(sin1,2,3)", "'1,2,3' is not a valid floating point value"},
                    Case{"(ln~~~)", "'-' is not a valid floating point value"}));

struct OperatorCase {
    // Also selects the operation: 1 is the power, 2 and 4 multiply, 3 and 5 divide, 6 adds and 7
    // subtracts.
    int precedence;
    long double a;
    long double b;
    long double expected;
};

// The casts to double affect only the printed label; 1e-3000L shows as 0 there, though the test
// uses the full value.
void PrintTo(const OperatorCase &c, std::ostream *os) {
    *os << c.precedence << ' ' << static_cast<double>(c.a) << ' ' << static_cast<double>(c.b);
}

// The plain TEST further down shares this name but not the fixture; the rows here are registered
// under Table/Operator, so the two do not clash.
class Operator : public testing::TestWithParam<OperatorCase> {};

TEST_P(Operator, Computes) {
    // Compared without a tolerance, which works because the expected values in the table are
    // exactly representable.
    EXPECT_EQ(OperatorValue(GetParam().precedence, GetParam().a, GetParam().b),
              GetParam().expected);
}

// Underflow is a result, not a failure: 1e-3000 times itself would be 1e-6000, below the range of
// the type, and gives 0.
INSTANTIATE_TEST_SUITE_P(Table, Operator,
                         testing::Values(OperatorCase{1, 2, 10, 1024}, OperatorCase{1, -2, 3, -8},
                                         OperatorCase{1, 2, -2, 0.25L}, OperatorCase{1, 0, 0, 1},
                                         OperatorCase{1, 0, 2.5L, 0}, OperatorCase{1, 4, 0.5L, 2},
                                         OperatorCase{1, 1e-3000L, 2, 0}, OperatorCase{2, 3, 4, 12},
                                         OperatorCase{3, 1, 4, 0.25L}, OperatorCase{4, 3, 4, 12},
                                         OperatorCase{5, 1, 4, 0.25L}, OperatorCase{6, 3, 4, 7},
                                         OperatorCase{7, 3, 4, -1},
                                         OperatorCase{4, 1e-3000L, 1e-3000L, 0}));

// A nonzero number over 0 is a zero divide, but 0/0 is invalid, as is a negative base with a
// fractional exponent. The sum 2e4932 passes the largest value, about 1.19e4932. 10^-5000 must
// report overflow rather than give 0.
TEST(Operator, FailsLikeTheProcessor) {
    EXPECT_THROW(OperatorValue(5, 1, 0), ZeroDivideError);
    EXPECT_THROW(OperatorValue(3, -1, 0), ZeroDivideError);
    EXPECT_THROW(OperatorValue(5, 0, 0), InvalidOpError);
    EXPECT_THROW(OperatorValue(1, -8, 1.0L / 3), InvalidOpError);
    EXPECT_THROW(OperatorValue(1, 0, -1), ZeroDivideError);
    EXPECT_THROW(OperatorValue(1, 0, -0.5L), ZeroDivideError);
    EXPECT_THROW(OperatorValue(4, 1e3000L, 1e3000L), OverflowError);
    EXPECT_THROW(OperatorValue(6, 1e4932L, 1e4932L), OverflowError);
    EXPECT_THROW(OperatorValue(1, 10, -5000), OverflowError);
    EXPECT_THROW(OperatorValue(8, 1, 1), std::invalid_argument);
    EXPECT_THROW(FunctionValue(9, 1), std::invalid_argument);
}

}  // namespace

namespace {

// The 80 bits of an extended value.
std::array<unsigned char, 10> ExtendedBits(long double value) {
    std::array<unsigned char, 10> bits{};
    // Copies only the 10 bytes that hold the value, since the padding after them is indeterminate.
    // Comparing bytes also tells -0 from 0, which == does not.
    std::memcpy(bits.data(), &value, bits.size());
    return bits;
}

// An argument of one of the kinds where the joint and the separate instructions might part: any
// finite bit pattern below 2^64, a value of 15 digits as the engine's operands are, one near a
// multiple of pi/2 (where the reduction matters most), one next to 2^63 (where the processor stops
// reducing), one of the usual range, and a tiny or subnormal one.
long double TrigonometricArgument(std::mt19937_64 &random, std::uint64_t k) {
    const long double sign = random() % 2 ? -1.0L : 1.0L;
    switch (k % 6) {
    case 0: {
        long double value = 0;
        // The type stores its leading bit explicitly; with it clear and a nonzero exponent, the
        // processor would treat the pattern as an invalid operand. The exponents run from -80 to
        // 63, which keeps the magnitude below 2^64.
        const std::uint64_t significand = random() | (std::uint64_t(1) << 63);
        const auto exponent = static_cast<std::uint16_t>(16383 - 80 + random() % 144);
        std::memcpy(&value, &significand, 8);
        std::memcpy(reinterpret_cast<char *>(&value) + 8, &exponent, 2);
        return sign * value;
    }
    case 1: {
        char text[40];
        // The decimal exponent runs from -34 to 5, so magnitudes go from 1e-20 to just under 1e20,
        // on both sides of 2^63.
        std::snprintf(
            text, sizeof text, "%llue%d",
            static_cast<unsigned long long>(100000000000000u + random() % 900000000000000u),
            static_cast<int>(random() % 40) - 34);
        return sign * std::strtold(text, nullptr);
    }
    case 2: {
        long double value = static_cast<long double>(random() % 2000000) * 1.57079632679489661923L;
        // Up to 63 steps, each up or down at random, spread the arguments over the close
        // neighbours of the rounded multiple.
        for (int steps = static_cast<int>(random() % 64); steps > 0; --steps)
            value = std::nextafter(value, random() % 2 ? 1e30L : -1e30L);
        return sign * value;
    }
    case 3: {
        // Values just below 2^63 are 0.5 apart and those above it 1 apart, so this covers 2^63 -
        // 3.5 to 2^63 + 1.
        long double value = 0x1p63L;
        for (int steps = static_cast<int>(random() % 8); steps > 0; --steps)
            value = std::nextafter(value, 0.0L);
        return sign * (random() % 2 ? value : std::nextafter(value, 1e30L));
    }
    case 4:
        return sign * std::ldexp(static_cast<long double>(random()), -60);
    default:
        // 2^-16445 is the smallest subnormal, so the integer counts such units and the scaling is
        // exact. Counts of 2^63 or more reach the normal range.
        return sign * std::ldexp(static_cast<long double>(random() >> (random() % 64)), -16445);
    }
}

// The joint sine and cosine give the bits of the two separate functions, and the cotangent of both
// the bits and the failure of the engine's own. KURVEX_TRIGONOMETRY_CASES sets the count (the
// pairing was admitted after 10^8).
TEST(SineAndCosine, GiveTheBitsOfTheSeparateFunctions) {
    const char *given = std::getenv("KURVEX_TRIGONOMETRY_CASES");
    const std::uint64_t cases =
        given != nullptr && *given != '\0' ? std::strtoull(given, nullptr, 10) : 1000000;
    // The fixed seed makes a failure repeatable, and a longer run begins with the same arguments
    // as a shorter one.
    std::mt19937_64 random(27);
    std::uint64_t differing = 0;
    for (std::uint64_t k = 0; k < cases; ++k) {
        // Both zeros and both signs of 2^63 come first, so even a short run meets them.
        const long double a = k < 4 ? std::array{0.0L, -0.0L, 0x1p63L, -0x1p63L}[k]
                                    : TrigonometricArgument(random, k);
        const SineCosine both = SineAndCosine(a);
        MathFault fault = MathFault::None;
        const long double sine = FunctionResult(2, a, fault);
        const long double cosine = FunctionResult(1, a, fault);
        // Each way of forming the cotangent has its own fault, so that the kinds of failure can be
        // compared too.
        MathFault separateFault = MathFault::None, jointFault = MathFault::None;
        const long double cotangent = FunctionResult(4, a, separateFault);
        const long double joint = QuotientResult(both.cosine, both.sine, jointFault);
        // After a fault the cotangent's value is not compared: at 0 both ways must report the same
        // fault, whatever they return.
        const bool same =
            ExtendedBits(both.sine) == ExtendedBits(sine) &&
            ExtendedBits(both.cosine) == ExtendedBits(cosine) && jointFault == separateFault &&
            (separateFault != MathFault::None || ExtendedBits(joint) == ExtendedBits(cotangent));
        // Every difference is counted, but only the first five are described, which keeps the
        // output short when many arguments differ.
        if (!same && ++differing <= 5)
            ADD_FAILURE() << std::hexfloat << "at " << a << ": sin " << sine << " / " << both.sine
                          << ", cos " << cosine << " / " << both.cosine;
    }
    EXPECT_EQ(differing, 0u);
    std::cout << cases << " arguments, " << differing << " differing\n";
}

}  // namespace
