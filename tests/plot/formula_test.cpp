/*
 * Checks what a formula typed as text gives at a point x: a value of y, or the message of a
 * MathError. The expected results are pinned down for FormulaValue, which works through prepared
 * text, and FormulaEvaluator is then held to the same results, whether through value or through
 * prepare followed by evaluate. Constants and the decimal separator are global state that both
 * routes depend on, so every suite sits on a fixture that sets them before the test body and puts
 * them back afterwards. Tables cover chosen formulas, and a seeded random run covers odd
 * combinations of tokens.
 */
#include "plot/formula.h"

#include "expr/MyMath.h"
#include "expr/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// A value or a failure, as the user would see it: the exact bits of y, or the message.
std::string Outcome(const std::function<long double()> &compute) {
    try {
        const long double y = compute();
        const ExtendedFields fields = FieldsOf(y);
        // Comparing bits rather than values tells 0 from -0 and lets a NaN equal a NaN with the
        // same bits, which == would not. The "y " prefix keeps a value apart from a message.
        return "y " + std::to_string(SignAndExponent(fields)) + ":" +
               std::to_string(fields.significand);
    } catch (const MathError &error) {
        return error.what();
    }
}

// The constants filled as at start-up and the separator set, both put back afterwards.
class FormulaFixture {
protected:
    // The initializers save both globals before the body overwrites them. Constants is moved from
    // here, so FillConstants must run before a test reads it.
    explicit FormulaFixture(char separator)
        : m_savedConstants(std::move(Constants)), m_savedSeparator(DecimalSeparator()) {
        FillConstants();
        SetDecimalSeparator(separator);
    }
    ~FormulaFixture() {
        Constants = std::move(m_savedConstants);
        SetDecimalSeparator(m_savedSeparator);
    }

private:
    std::vector<TConstStr> m_savedConstants;
    char m_savedSeparator;
};

// GoogleTest builds a new fixture object for each test, so a test may edit Constants or the
// separator without affecting the next one.
class Formula : public testing::Test, protected FormulaFixture {
protected:
    Formula() : FormulaFixture(',') {}
};

TEST_F(Formula, ConstantsHoldTheTwoRows) {
    ASSERT_EQ(Constants.size(), 2u);
    EXPECT_EQ(Constants[0].Name, "pi");
    // The bit patterns fix the exact doubles. The one for e is the double nearest 2.718281828, not
    // the one nearest the true e, which is why ln(e) in the tables below is 0.999999999831127 and
    // not 1.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Constants[0].Value), 0x400921FB54442D18u);
    EXPECT_EQ(Constants[1].Name, "e");
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Constants[1].Value), 0x4005BF0A8B04919Bu);
    // A second fill must leave two rows, not append two more.
    FillConstants();
    EXPECT_EQ(Constants.size(), 2u);
}

TEST_F(Formula, ReplaceNameByValueWritesTheGeneralText) {
    std::string text = "sin(pi)";
    ReplaceNameByValue("pi", text, Constants[0].Value);
    // The value is written with 15 significant digits and the current separator, here a comma.
    EXPECT_EQ(text, "sin(3,14159265358979)");
    text = "e+e^e";
    ReplaceNameByValue("e", text, Constants[1].Value);
    EXPECT_EQ(text, "2,718281828+2,718281828^2,718281828");
    text = "x+1";
    ReplaceNameByValue("pi", text, 1);
    EXPECT_EQ(text, "x+1");
    // An empty name matches nothing and leaves the text alone.
    ReplaceNameByValue("", text, 1);
    EXPECT_EQ(text, "x+1");
    text = "1e300";
    ReplaceNameByValue("e", text, 1e-20);
    // The name is replaced even inside a number: "1" + "1E-20" + "300". The capital E that comes
    // in does not match the name "e", so the replacing ends there.
    EXPECT_EQ(text, "11E-20300");
}

// Searching again from the start finds occurrences that an insertion completes with the text before
// it.
TEST_F(Formula, ReplaceNameByValueSearchesAgainFromTheStart) {
    // With "12" replaced by "1", the text goes 1222, 122, 12, 1. A single pass from left to right
    // would stop at 122.
    std::string text = "1222";
    ReplaceNameByValue("12", text, 1);
    EXPECT_EQ(text, "1");
    // A value text that holds the name would never end; each occurrence is replaced once.
    text = "a1b1";
    ReplaceNameByValue("1", text, 1);
    EXPECT_EQ(text, "a1b1");
    text = "2E";
    ReplaceNameByValue("E", text, 1e20);
    EXPECT_EQ(text, "21E20");
}

TEST_F(Formula, LongTextsFinish) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "pi+";
    text += "e";
    ReplaceNameByValue("pi", text, Constants[0].Value);
    // Each "pi+" grows from 3 to 17 characters, 16 for the number and one for the plus. The final
    // "e" stays, as only pi is replaced.
    EXPECT_EQ(text.size(), 20000u * 17 + 1);
    std::string sum;
    for (int i = 0; i < 16000; ++i)
        sum += "x+";
    sum += "x";
    // At x = 1 the sum has 16000 terms from the loop and one more after it.
    EXPECT_EQ(FormulaValue(sum, 1), 16001);
}

TEST_F(Formula, PrepareFormulaPutsInTheNumberTextOfX) {
    // In prepared text ~ marks a negative number and & the product implied by a digit before x.
    // The power binds tighter than &, so this reads 16 - 4 * (-8) = 48, the value in the table
    // below.
    EXPECT_EQ(PrepareFormula("x^4-4x^3", -2), "~2^4-4&~2^3");
    EXPECT_EQ(PrepareFormula("xsin(x)", 0.5L), "0,5sin(0,5)");
    // A large x is written out in plain digits, with no exponent.
    EXPECT_EQ(PrepareFormula("x", 1.5e20L), "150000000000000000000");
    // No & goes in between a digit and a constant, so the digits of 2 and pi run together into
    // 23,14...
    EXPECT_EQ(PrepareFormula("2pi", 0), "23,14159265358979");
    EXPECT_EQ(EvaluatePrepared("0,5sin(0,5)"), 0.239712769302102L);
}

// pi goes in with 15 digits, so sin(pi) is about pi - 3.14159265358979, not 0.
TEST_F(Formula, SineOfPiIsNotZero) {
    const long double y = FormulaValue("sin(pi)", 0);
    EXPECT_GT(y, 3.2e-15L);
    EXPECT_LT(y, 3.3e-15L);
}

// The y of each row is compared exactly, with no tolerance, so it has to be the 15-digit result
// and not the mathematically exact one.
struct Case {
    const char *formula;
    long double x;
    long double y;
};

// GoogleTest finds this overload through the namespace of Case and uses it to describe the
// parameter. Only the printed x is narrowed to double; the comparisons keep the long double.
void PrintTo(const Case &c, std::ostream *os) {
    *os << '"' << c.formula << "\" at " << static_cast<double>(c.x);
}

class FormulaValueWithComma : public testing::TestWithParam<Case>, protected FormulaFixture {
protected:
    FormulaValueWithComma() : FormulaFixture(',') {}
};

TEST_P(FormulaValueWithComma, GivesY) {
    EXPECT_EQ(FormulaValue(GetParam().formula, GetParam().x), GetParam().y);
}

TEST_P(FormulaValueWithComma, EvaluatorGivesTheSameY) {
    FormulaEvaluator evaluator(Constants);
    EXPECT_EQ(evaluator.value(GetParam().formula, GetParam().x), GetParam().y);
}

// Several rows follow from working on text. "x2" at -3 becomes ~32, so -32, and "1e5" becomes 1 +
// 2,718281828 + 5 joined, so 12.7182818285. "6/2x" at 3 is 6/(2*3) = 1, as the implied product
// binds tighter than the division. "-(x-1)^2" at 3 is (-2)^2 = 4, as the minus binds before the
// power. "(1/3)*3" shows that intermediate results are cut to 15 digits: 0.333333333333333 * 3 =
// 0.999999999999999.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaValueWithComma,
    testing::Values(Case{"x^4-4x^3", -2, 48}, Case{"2sin(x)", 1, 1.68294196961579L},
                    Case{"-(x-1)^2", 3, 4}, Case{"2pi", 0, 23.14159265358979L},
                    Case{"2*pi", 0, 6.28318530717958L}, Case{"ln(e)", 0, 0.999999999831127L},
                    Case{"x2", -3, -32}, Case{"xx", 3, 33}, Case{"log(100)", 0, 2},
                    Case{"sinh(x)", 1, 1.1752011936438L}, Case{"1e5", 0, 12.7182818285L},
                    Case{"2/3", 0, 0.666666666666667L}, Case{"(1/3)*3", 0, 0.999999999999999L},
                    Case{"xsin(x)", 2, 1.81859485365136L}, Case{"x(x+1)", 2, 6}, Case{"6/2x", 3, 1},
                    Case{"x", 1.5e20L, 1.5e20L}, Case{"x", 0.1L, 0.1L},
                    Case{"x^4-4x^3", 1e300L, 1e1200L}));

class FormulaValueWithPoint : public testing::TestWithParam<Case>, protected FormulaFixture {
protected:
    FormulaValueWithPoint() : FormulaFixture('.') {}
};

TEST_P(FormulaValueWithPoint, GivesY) {
    EXPECT_EQ(FormulaValue(GetParam().formula, GetParam().x), GetParam().y);
}

TEST_P(FormulaValueWithPoint, EvaluatorGivesTheSameY) {
    FormulaEvaluator evaluator(Constants);
    EXPECT_EQ(evaluator.value(GetParam().formula, GetParam().x), GetParam().y);
}

// "2,5x" gives 5 at x = 2, so a comma typed in the formula still counts as the decimal separator
// when the point is set.
INSTANTIATE_TEST_SUITE_P(Table, FormulaValueWithPoint,
                         testing::Values(Case{"2sin(x)", 1, 1.68294196961579L}, Case{"2,5x", 2, 5},
                                         Case{"x/4", 1, 0.25L},
                                         Case{"ln(e)", 0, 0.999999999831127L}));

struct FailureCase {
    const char *formula;
    long double x;
    const char *message;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << '"' << c.formula << "\" at " << static_cast<double>(c.x);
}

class FormulaFailsWithComma : public testing::TestWithParam<FailureCase>, protected FormulaFixture {
protected:
    FormulaFailsWithComma() : FormulaFixture(',') {}
};

TEST_P(FormulaFailsWithComma, WithTheEngineMessage) {
    try {
        // The returned value does not matter; reaching the next line means that nothing was
        // thrown.
        FormulaValue(GetParam().formula, GetParam().x);
        ADD_FAILURE() << "no failure";
    } catch (const MathError &error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

TEST_P(FormulaFailsWithComma, EvaluatorFailsWithTheSameMessage) {
    FormulaEvaluator evaluator(Constants);
    // This call stands outside the try block on purpose: even a malformed formula must pass
    // through prepare without an exception, and the failure must come from evaluate.
    evaluator.prepare(GetParam().formula, GetParam().x);
    try {
        evaluator.evaluate();
        ADD_FAILURE() << "no failure";
    } catch (const MathError &error) {
        EXPECT_STREQ(error.what(), GetParam().message);
    }
}

// The messages quote the text after substitution, not what was typed: "pie" shows the digits of pi
// followed by those of e, and "1.5e20" shows 1,5 then 2,718281828 then 20. Division by zero and an
// invalid operation are kept apart: ln(0) and 1/0 are the former, ln(-1) and 0/0 the latter. The
// overflow rows go past the long double range, for example 1e4000 squared.
INSTANTIATE_TEST_SUITE_P(
    Table, FormulaFailsWithComma,
    testing::Values(
        FailureCase{"pie", 0, "'3,141592653589792,718281828' is not a valid floating point value"},
        FailureCase{"", 0, "'' is not a valid floating point value"},
        FailureCase{"y", 0, "'y' is not a valid floating point value"},
        FailureCase{"1.5e20", 0, "'1,52,71828182820' is not a valid floating point value"},
        FailureCase{"3.14.5", 0, "'3,14,5' is not a valid floating point value"},
        FailureCase{"1/(x-1)", 1, "Floating point division by zero"},
        FailureCase{"ln(x)", -1, "Invalid floating point operation"},
        FailureCase{"10^x", 5000, "Floating point overflow"},
        FailureCase{"sin-x", 1, "'' is not a valid floating point value"},
        FailureCase{"))((", 0, "'())&(' is not a valid floating point value"},
        FailureCase{"x*x", 1e4000L, "Floating point overflow"},
        FailureCase{"ln(x)", 0, "Floating point division by zero"},
        FailureCase{"x^4-4x^3", 1e1300L, "Floating point overflow"},
        FailureCase{"ctg(x)", 0, "Floating point division by zero"},
        FailureCase{"(x-x)/(x-x)", 5, "Invalid floating point operation"}));

// One evaluator over a sequence of points whose formula changes now and then, as it does when the
// user types during a build: every point as FormulaValue gives it, failures included.
TEST_F(Formula, EvaluatorFollowsTheFormulaText) {
    struct Point {
        const char *formula;
        long double x;
    };
    // The order matters, as state left from one point could spoil the next. The same text comes
    // with a new x, a formula ends in a bare minus and is then completed, ln(x) fails at 0 and
    // must recover at 1, and x2 changes the sign of x. The last row returns to the first formula
    // after others have come between.
    const Point points[] = {{"x^4-4x^3", -2},
                            {"x^4-4x^3", -1.9L},
                            {"x^4-4x^3", 0},
                            {"x^4-4x^3-", 0.1L},
                            {"x^4-4x^3-1", 0.2L},
                            {"ln(x)", 0},
                            {"ln(x)", 1},
                            {"x2", -3},
                            {"x2", 3},
                            {"", 1},
                            {"2pi", 1},
                            {"2*pi+x", 1},
                            {"x^4-4x^3", 4.5L}};
    FormulaEvaluator evaluator(Constants);
    for (const Point &point : points) {
        evaluator.prepare(point.formula, point.x);
        EXPECT_EQ(Outcome([&] { return evaluator.evaluate(); }),
                  Outcome([&] { return FormulaValue(point.formula, point.x); }))
            << point.formula << " at " << static_cast<double>(point.x);
    }
}

// A change of Constants is seen at the next point although the formula text stays the same.
TEST_F(Formula, EvaluatorReadsConstantsAgainWhenTheyChange) {
    FormulaEvaluator evaluator(Constants);
    EXPECT_EQ(evaluator.value("2*pi", 0), 6.28318530717958L);
    // The value changes in place while the number of rows and the formula text stay the same, so
    // neither can serve as the sign that nothing has changed.
    Constants[0].Value = 3;
    EXPECT_EQ(evaluator.value("2*pi", 0), 6);
    // Adding a row may move the vector's storage, so the evaluator must not depend on old element
    // addresses. The new constant shares its name with the variable, and the expected result is
    // whatever FormulaValue makes of that.
    Constants.push_back({"x", 7});
    EXPECT_EQ(evaluator.value("2*pi+x", 1), FormulaValue("2*pi+x", 1));
}

struct SeparatorChange {
    const char *formula;
    long double x;
    char before;  // the separator when the point was prepared
    char after;   // the separator when it is evaluated
};

void PrintTo(const SeparatorChange &c, std::ostream *os) {
    *os << '"' << c.formula << "\" at " << static_cast<double>(c.x) << ", '" << c.before
        << "' then '" << c.after << "'";
}

class SeparatorChangedBetweenTheHalves : public testing::TestWithParam<SeparatorChange>,
                                         protected FormulaFixture {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam can be used
    // here.
    SeparatorChangedBetweenTheHalves() : FormulaFixture(GetParam().before) {}
};

// The events between the two halves may bring a new separator (a locale change): the prepared
// text, written with the old one, is read with the new one, as EvaluatePrepared would read it.
TEST_P(SeparatorChangedBetweenTheHalves, ReadsThePreparedTextWithTheNewOne) {
    FormulaEvaluator evaluator(Constants);
    evaluator.prepare(GetParam().formula, GetParam().x);
    // This has to come before the separator changes, because PrepareFormula writes numbers with
    // the separator in force at the time of the call.
    const std::string prepared = PrepareFormula(GetParam().formula, GetParam().x);
    SetDecimalSeparator(GetParam().after);
    EXPECT_EQ(Outcome([&] { return evaluator.evaluate(); }),
              Outcome([&] { return EvaluatePrepared(prepared); }));
    // The next point is prepared with the new separator.
    evaluator.prepare(GetParam().formula, GetParam().x);
    EXPECT_EQ(Outcome([&] { return evaluator.evaluate(); }),
              Outcome([&] { return FormulaValue(GetParam().formula, GetParam().x); }));
}

// The rows swap comma and point both ways and also use a semicolon. In the last one the prepared
// text is just 2, with no separator in it to misread.
INSTANTIATE_TEST_SUITE_P(Table, SeparatorChangedBetweenTheHalves,
                         testing::Values(SeparatorChange{"x^4-4x^3", 0.5L, ',', '.'},
                                         SeparatorChange{"x^4-4x^3", 0.5L, '.', ','},
                                         SeparatorChange{"2,5x", 1.5L, ',', '.'},
                                         SeparatorChange{"x+pi", -0.25L, '.', ';'},
                                         SeparatorChange{"x+pi", -0.25L, ';', ','},
                                         SeparatorChange{"x", 2, ',', '.'}));

// Random formulas of the tokens that a user types, the constants among them, at random x: the
// evaluator's outcome is FormulaValue's, value bits or message.
TEST_F(Formula, EvaluatorAgreesWithFormulaValueOnRandomFormulas) {
    static constexpr std::string_view tokens[] = {
        "x",   "x",   "x",   "pi",  "e",   "2",  "0,5",  ".5",   "10", "3", "1e", "abs",
        "sin", "cos", "tan", "ctg", "log", "ln", "sinh", "cosh", "(",  "(", ")",  ")",
        "-",   "-",   "+",   "*",   "/",   "^",  "\\",   "&",    " ",  "~", "y"};
    // The fixed seed gives the same formulas on each run of the same build, so a failure can be
    // repeated.
    std::mt19937_64 random(19);
    FormulaEvaluator evaluator(Constants);
    for (int i = 0; i < 4000; ++i) {
        std::string formula;
        for (std::size_t count = 1 + random() % 10; count > 0; --count)
            formula += tokens[random() % std::size(tokens)];
        // The formula stays the same for five values of x and then changes, so the single
        // evaluator meets both repeated and new text.
        for (int k = 0; k < 5; ++k) {
            // The five kinds of x are tenths from -6.5 to 6.4, positive and negative values of
            // widely varying size below 2^200, whole numbers from 0 to 6, which hit zeros and
            // poles, and magnitudes up to about 2^16063, near the ends of an extended long double.
            // In the last kind, | 1 keeps the factor from being zero.
            const long double x = k == 0   ? static_cast<long double>(random() % 130) * 0.1L - 6.5L
                                  : k == 1 ? std::ldexp(static_cast<long double>(random()),
                                                        static_cast<int>(random() % 400) - 263)
                                  : k == 2 ? -std::ldexp(static_cast<long double>(random()),
                                                         static_cast<int>(random() % 400) - 263)
                                  : k == 3 ? static_cast<long double>(random() % 7)
                                           : std::ldexp(static_cast<long double>(random() | 1),
                                                        static_cast<int>(random() % 32000) - 16000);
            evaluator.prepare(formula, x);
            // ASSERT stops at the first mismatch instead of reporting thousands. The message
            // prints x in hexadecimal, which loses no bits, so the exact point can be tried again.
            ASSERT_EQ(Outcome([&] { return evaluator.evaluate(); }),
                      Outcome([&] { return FormulaValue(formula, x); }))
                << '"' << formula << "\" at " << std::hexfloat << x;
        }
    }
}

}  // namespace
