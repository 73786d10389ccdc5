/*
 * Checks the replacement of function names in the text of a group, and the arithmetic behind the
 * operators, from tables of input and expected result. The function cases run with a comma as the
 * decimal separator, which the fixture sets up, and go through Outcome, so that one column can
 * hold either the rewritten text or the message of a failure. The operator cases hand long double
 * values straight to OperatorValue, without any text, and the failing ones are told apart by the
 * type of the exception.
 */
#include "expr/MyMath.h"

#include "outcome.h"
#include "separator_scope.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    const char *input;
    const char *expected;  // the text, or the message of the failure
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Case;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class FunctionsWithComma : public testing::TestWithParam<Case> {
protected:
    // googletest builds a new fixture for each case, so the comma is in force before the test body
    // parses or writes a number.
    SeparatorScope m_separator{','};
};

TEST_P(FunctionsWithComma, ReplaceNameAndArgument) {
    EXPECT_EQ(Outcome(ApplyFunctions, GetParam().input), GetParam().expected);
}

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

// A name takes just the run of digits, separators and '~' after it. In "(sinsin2)" the first sin
// is followed by a letter and in "(sin-1)" by a real minus, so both hand an empty text to the
// conversion. The sign matters for sinh: 11357 overflows, while ~12000 is expected as a division
// by zero.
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
    // Selects the operation: 1 is the power, 2 and 4 multiply, 3 and 5 divide, 6 adds and 7
    // subtracts.
    int precedence;
    long double a;
    long double b;
    long double expected;
};

// The narrowing to double affects the printed label alone: 1e-3000 shows as 0 here, while the test
// computes with the full long double.
void PrintTo(const OperatorCase &c, std::ostream *os) {
    *os << c.precedence << ' ' << static_cast<double>(c.a) << ' ' << static_cast<double>(c.b);
}

class Operator : public testing::TestWithParam<OperatorCase> {};

TEST_P(Operator, Computes) {
    // The comparison is exact, so an expected value added to the table must be one the operation
    // reaches without a rounding difference.
    EXPECT_EQ(OperatorValue(GetParam().precedence, GetParam().a, GetParam().b),
              GetParam().expected);
}

// Underflow is a result and not a failure: 1e-3000 times itself would be 1e-6000, below the
// smallest long double, and gives 0.
INSTANTIATE_TEST_SUITE_P(Table, Operator,
                         testing::Values(OperatorCase{1, 2, 10, 1024}, OperatorCase{1, -2, 3, -8},
                                         OperatorCase{1, 2, -2, 0.25L}, OperatorCase{1, 0, 0, 1},
                                         OperatorCase{1, 0, 2.5L, 0}, OperatorCase{1, 4, 0.5L, 2},
                                         OperatorCase{1, 1e-3000L, 2, 0}, OperatorCase{2, 3, 4, 12},
                                         OperatorCase{3, 1, 4, 0.25L}, OperatorCase{4, 3, 4, 12},
                                         OperatorCase{5, 1, 4, 0.25L}, OperatorCase{6, 3, 4, 7},
                                         OperatorCase{7, 3, 4, -1},
                                         OperatorCase{4, 1e-3000L, 1e-3000L, 0}));

// A plain TEST can share the name of the fixture because the parameterized cases are registered as
// Table/Operator, a different suite.
TEST(Operator, FailsLikeTheProcessor) {
    EXPECT_THROW(OperatorValue(5, 1, 0), ZeroDivideError);
    EXPECT_THROW(OperatorValue(3, -1, 0), ZeroDivideError);
    // 0/0 is an invalid operation, unlike a nonzero value over 0 above.
    EXPECT_THROW(OperatorValue(5, 0, 0), InvalidOpError);
    EXPECT_THROW(OperatorValue(1, -8, 1.0L / 3), InvalidOpError);
    EXPECT_THROW(OperatorValue(1, 0, -1), ZeroDivideError);
    EXPECT_THROW(OperatorValue(1, 0, -0.5L), ZeroDivideError);
    EXPECT_THROW(OperatorValue(4, 1e3000L, 1e3000L), OverflowError);
    // The sum 2e4932 passes the largest long double, about 1.19e4932, though each operand fits.
    EXPECT_THROW(OperatorValue(6, 1e4932L, 1e4932L), OverflowError);
    EXPECT_THROW(OperatorValue(1, 10, -5000), OverflowError);
    EXPECT_THROW(OperatorValue(8, 1, 1), std::invalid_argument);
    EXPECT_THROW(FunctionValue(9, 1), std::invalid_argument);
}

}  // namespace
