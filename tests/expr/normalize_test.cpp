/*
 * Feeds texts to NormalizeExpression and compares each result with the exact canonical text. The
 * table tests use fixtures whose SeparatorScope member sets the decimal separator before the test
 * body runs and restores it afterwards, so one case cannot change the next. Two plain tests then
 * feed results back in and try very long inputs.
 */
#include "expr/MyMath.h"

#include "separator_scope.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Case {
    const char *input;
    const char *expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class NormalizeWithComma : public testing::TestWithParam<Case> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(NormalizeWithComma, GivesCanonicalText) {
    EXPECT_EQ(NormalizeExpression(GetParam().input), GetParam().expected);
}

// "*" goes in before a function call and "&" between a number and x. "2ln3" gives "2*ln3", but
// "2ln" with nothing after it gives "2&ln". A letter in front prevents the split, as in "xsin(x)".
INSTANTIATE_TEST_SUITE_P(
    ImplicitProducts, NormalizeWithComma,
    testing::Values(Case{"x^4-4x^3", "x^4-4&x^3"}, Case{"2 x", "2&x"}, Case{"2sin(x)", "2*sin(x)"},
                    Case{"2sinh(x)", "2*sinh(x)"}, Case{"sin(x)cos(x)", "sin(x)*cos(x)"},
                    Case{"(x+1)(x-1)", "(x+1)&(x-1)"}, Case{"xsin(x)", "xsin(x)"},
                    Case{"2sin(2)", "2*sin(2)"}, Case{"2x(x+1)", "2&x(x+1)"},
                    Case{"log10(x)", "log10&(x)"}, Case{"2ln3", "2*ln3"}, Case{"2ln", "2&ln"},
                    Case{"2cosh1", "2*cosh1"}, Case{"(x)abs(x)", "(x)*abs(x)"}));

// A minus at the start, after an operator or after "(" becomes "~", and the minus right after that
// "~" stays. So "1---2" is binary, marked, kept: "1-~-2".
INSTANTIATE_TEST_SUITE_P(UnaryMinus, NormalizeWithComma,
                         testing::Values(Case{"-(x-1)^2", "~(x-1)^2"}, Case{"2*-x", "2*~x"},
                                         Case{"x^-1", "x^~1"}, Case{"5--3", "5-~3"},
                                         Case{"--3", "~-3"}, Case{"2*--3", "2*~-3"},
                                         Case{"(--3)", "(~-3)"}, Case{"1---2", "1-~-2"}));

// Both "." and "," become the active separator. A zero is added when the character before is not a
// digit, but not at the very start: ".." gives ",0,".
INSTANTIATE_TEST_SUITE_P(Separators, NormalizeWithComma,
                         testing::Values(Case{"-.5", "~0,5"}, Case{".5x", ",5&x"},
                                         Case{"(.5)", "(0,5)"}, Case{"1.5", "1,5"},
                                         Case{"1,5", "1,5"}, Case{"3.14.5", "3,14,5"},
                                         Case{"a.b", "a0,b"}, Case{"..", ",0,"},
                                         Case{"1 . 5", "1,5"}));

// "(())" gives "()" and "()" gives "", so a text with nested empty pairs is not stable after one
// pass and would not fit the fixed-point test below.
INSTANTIATE_TEST_SUITE_P(Parentheses, NormalizeWithComma,
                         testing::Values(Case{"(x+1", "(x+1)"}, Case{"x+1)", "(x+1)"},
                                         Case{")(", ")&("}, Case{"2(", "2"}, Case{"()", ""},
                                         Case{"(())", "()"}, Case{"()()", "()"}, Case{"2*()", "2*"},
                                         Case{"2(())", "2&()"}, Case{"))((", "))&(("}));

INSTANTIATE_TEST_SUITE_P(Unchanged, NormalizeWithComma,
                         testing::Values(Case{"", ""}, Case{"   ", ""},
                                         Case{"~2^4-4&~2^3", "~2^4-4&~2^3"},
                                         Case{"X+\t1", "X+\t1"}));

class NormalizeWithPoint : public testing::TestWithParam<Case> {
protected:
    SeparatorScope m_separator{'.'};
};

TEST_P(NormalizeWithPoint, GivesCanonicalText) {
    EXPECT_EQ(NormalizeExpression(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Separators, NormalizeWithPoint,
                         testing::Values(Case{"-.5", "~0.5"}, Case{".5x", ".5&x"},
                                         Case{"1,5", "1.5"}, Case{"1.5", "1.5"},
                                         Case{"a,b", "a0.b"}, Case{"3.14,5", "3.14.5"}));

// The first result already holds "&", "~" and added zeros, which the second run must leave alone.
TEST(Normalize, OwnOutputIsAFixedPoint) {
    SeparatorScope separator(',');
    for (const char *text :
         {"x^4-4x^3", "2sin(x)cos(x)", "-(x-1)^2", "5--3", "(.5)", "2*--3", "a.b"}) {
        const std::string once = NormalizeExpression(text);
        EXPECT_EQ(NormalizeExpression(once), once) << text;
    }
}

TEST(Normalize, LongTextsNeedingAnInsertionEverywhere) {
    SeparatorScope separator(',');
    std::string products, productsOut, marks, marksOut, separators, separatorsOut, names, namesOut;
    for (int i = 0; i < 16000; ++i) {
        // Each unit forces its own edit. The marks text ends up as 32000 minus signs that
        // alternate between "~" and a kept "-".
        products += "2x";
        productsOut += "2&x";
        marks += "--";
        marksOut += "~-";
        separators += "+.5";
        separatorsOut += "+0,5";
        names += "2sin";
        namesOut += "2*sin";
    }
    EXPECT_EQ(NormalizeExpression(products), productsOut);
    EXPECT_EQ(NormalizeExpression(marks), marksOut);
    EXPECT_EQ(NormalizeExpression(separators), separatorsOut);
    EXPECT_EQ(NormalizeExpression(names), namesOut);
}

}  // namespace
