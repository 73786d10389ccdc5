/*
 * Pins the engine's exact output with a comma as decimal separator: the text on success, the
 * exception's message on failure. Tables of whole expressions go through EvaluateExpression, and
 * the tests after them also call single stages such as ApplyOperator and EvaluateGroup. The
 * expected values follow from rewriting text: a reduced piece is written back as digits and read
 * again by the next step, so rounding and "~" marks carry over. Each test holds a SeparatorScope
 * before it evaluates anything.
 */
#include "expr/MyMath.h"

#include "outcome.h"
#include "separator_scope.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>

namespace {

struct Case {
    const char *input;
    const char *expected;  // the returned text, or the message of the failure
};

// GoogleTest finds this overload by argument-dependent lookup and shows the expression in its
// reports instead of the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class EvaluateWithComma : public testing::TestWithParam<Case> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(EvaluateWithComma, ReturnsTextOrFails) {
    EXPECT_EQ(Outcome(EvaluateExpression, GetParam().input), GetParam().expected);
}

// "*", "&" and "\\" bind tighter than "/", and "+" tighter than "-": 8/2*2 is 8/4 = 2, and 1-2+3
// is 1-5 = ~4. Equal operators go from left to right, so 2^3^2 is 8^2 = 64. "\\" divides without
// truncating: 5\\2 gives 2,5.
INSTANTIATE_TEST_SUITE_P(Precedence, EvaluateWithComma,
                         testing::Values(Case{"8/2*2", "2"}, Case{"8/2/2", "2"},
                                         Case{"1-2+3", "~4"}, Case{"2-3-4", "~5"},
                                         Case{"2^3^2", "64"}, Case{"6/2&3", "1"},
                                         Case{"8/4\\2", "4"}, Case{"5\\2", "2,5"},
                                         Case{"(2+3)*(4-1)", "15"}, Case{"2*3+4", "10"}));

// A "~" belongs to its operand and is applied before the power, so ~2^2 is (-2)^2 = 4. Pairs
// cancel when an operator reads the operand, as in 4-~~2 = 2. With no operator or function to read
// them the marks stay in the text, hence ~~3.
INSTANTIATE_TEST_SUITE_P(Marks, EvaluateWithComma,
                         testing::Values(Case{"~2^2", "4"}, Case{"~(3-1)^2", "4"},
                                         Case{"2-~3", "5"}, Case{"4-~~2", "2"},
                                         Case{"2^~2", "0,25"}, Case{"~2^3", "~8"}, Case{"~2", "~2"},
                                         Case{"~~3", "~~3"}, Case{"~~(3)", "~~3"},
                                         Case{"(~sin1)", "~0,841470984807897"}));

// Intermediate results pass through text with 15 decimal places: 1/3 becomes 0,333333333333333,
// and three times that is 0,999999999999999, not 1. 10^2000 lies beyond the range of double, so
// these cases also need the wider long double.
INSTANTIATE_TEST_SUITE_P(Rounding, EvaluateWithComma,
                         testing::Values(Case{"(1/3)*3", "0,999999999999999"},
                                         Case{"2/3", "0,666666666666667"}, Case{"0^0", "1"},
                                         Case{"10^2000/10^1999", "10"}, Case{"0,1^100000", "0"},
                                         Case{"1,5&10^20", "150000000000000000000"}));

// Text that no operator or function reads is returned without being checked as a number. Removing
// a group's parentheses joins its content to the neighbours: si(n)2 turns into sin2, and 2,(3)
// into 2,3.
INSTANTIATE_TEST_SUITE_P(Unreduced, EvaluateWithComma,
                         testing::Values(Case{"", ""}, Case{"5", "5"}, Case{"3,14,5", "3,14,5"},
                                         Case{"y", "y"}, Case{"(si(n)2)", "0,909297426825682"},
                                         Case{"2,(3)", "2,3"}));

// An operand that is missing, or stops at a letter, is reported as ''. For a negative exponent the
// positive power is computed first and then inverted: 2^~16445 overflows although its true value
// is representable, while 0,1^~100000 divides by a power that has shrunk to zero. An exponent of
// 10^10 behaves differently: 0,1^~10000000000 overflows instead, and a negative base is refused
// even though the exponent is whole.
INSTANTIATE_TEST_SUITE_P(
    Failures, EvaluateWithComma,
    testing::Values(Case{"2*", "'' is not a valid floating point value"},
                    Case{"(+5)", "'' is not a valid floating point value"},
                    Case{"y+1", "'' is not a valid floating point value"},
                    Case{"3,14,5+1", "'3,14,5' is not a valid floating point value"},
                    Case{"1+2~3", "'2~3' is not a valid floating point value"},
                    Case{"~~~+1", "'-' is not a valid floating point value"},
                    Case{"1/0", "Floating point division by zero"},
                    Case{"1\\0", "Floating point division by zero"},
                    Case{"0/0", "Invalid floating point operation"},
                    Case{"~8^(1/3)", "Invalid floating point operation"},
                    Case{"0^~1", "Floating point division by zero"},
                    Case{"0,1^~100000", "Floating point division by zero"},
                    Case{"10^5000", "Floating point overflow"},
                    Case{"10^~5000", "Floating point overflow"},
                    Case{"2^~16445", "Floating point overflow"},
                    Case{"2&()", "'' is not a valid floating point value"},
                    Case{"10^4000*10^1000", "Floating point overflow"},
                    Case{"~10^4000-10^4932*10", "Floating point overflow"},
                    Case{"0,1^10000000000", "0"},
                    Case{"0,1^~10000000000", "Floating point overflow"},
                    Case{"~2^10000000000", "Invalid floating point operation"}));

// Failures come in the order in which the rewriting meets them.
INSTANTIATE_TEST_SUITE_P(
    FirstFailure, EvaluateWithComma,
    testing::Values(
        Case{"(1/0)+(0/0)", "Invalid floating point operation"},  // the group on the right first
        Case{"1/0+0/0", "Floating point division by zero"},  // "/" before "+", the leftmost first
        Case{"y/0", "'' is not a valid floating point value"},  // the left operand first
        Case{"ln0*ln~1", "Floating point division by zero"},    // functions before operators
        Case{"ln~1+abs",
             "'' is not a valid floating point value"},  // "abs" comes first in the table
        Case{"))&((", "'())&(' is not a valid floating point value"}));

TEST(Evaluate, WorkedExampleStepByStep) {
    SeparatorScope separator(',');
    EXPECT_EQ(NormalizeExpression("~2^4-4&~2^3"), "~2^4-4&~2^3");
    EXPECT_EQ(ApplyFunctions("(~2^4-4&~2^3)"), "(~2^4-4&~2^3)");
    // The arguments are the text, the zero-based position of the operator and its number: 1 for
    // "^", 2 for "&", 7 for "-". Positions must be found again after each step, since the text
    // changes length: the second "^" moves from 10 to 8 when the four characters "~2^4" become
    // "16".
    std::string u = ApplyOperator("(~2^4-4&~2^3)", 3, 1);
    EXPECT_EQ(u, "(16-4&~2^3)");
    u = ApplyOperator(u, 8, 1);
    EXPECT_EQ(u, "(16-4&~8)");
    u = ApplyOperator(u, 5, 2);
    EXPECT_EQ(u, "(16-~32)");
    u = ApplyOperator(u, 3, 7);
    EXPECT_EQ(u, "(48)");
    EXPECT_EQ(EvaluateGroup("(~2^4-4&~2^3)"), "48");
    EXPECT_EQ(EvaluateExpression("~2^4-4&~2^3"), "48");
}

TEST(Evaluate, OperatorTakesTheOperandRunsAroundIt) {
    SeparatorScope separator(',');
    // The operands are the longest runs of number characters beside the operator, here 1,5 and ~2.
    // The letters a and b end the runs and stay in place.
    EXPECT_EQ(ApplyOperator("(a1,5*~2b)", 5, 4), "(a~3b)");
    EXPECT_EQ(ApplyOperator("1+2", 1, 6), "3");
    // Position 3 is the length of the text, one past its last character, and 8 lies beyond the
    // operator numbers.
    EXPECT_THROW(ApplyOperator("1+2", 3, 6), std::out_of_range);
    EXPECT_THROW(ApplyOperator("1+2", 1, 8), std::invalid_argument);
    EXPECT_EQ(EvaluateGroup("(2*3+1)"), "7");
    // An empty group yields an empty text, which is why 2&() reports '' as its operand.
    EXPECT_EQ(EvaluateGroup("()"), "");
}

TEST(Evaluate, TooSmallBecomesSubnormalOrZero) {
    SeparatorScope separator(',');
    EXPECT_EQ(EvaluateExpression("0,5^16445"),
              FloatToExprText(std::numeric_limits<long double>::denorm_min()));
    // 2^-16446 is half the smallest subnormal, a tie that rounds to the even neighbour, zero.
    // Unlike overflow, underflow is not a failure.
    EXPECT_EQ(EvaluateExpression("0,5^16446"), "0");
    EXPECT_EQ(EvaluateExpression("1/10^4000/10^4000"), "0");
}

TEST(Evaluate, PowerSquaresOnlyWhileBitsRemain) {
    SeparatorScope separator(',');
    // 10^2000 is reached without squaring 10^2048 once more.
    const std::string power = EvaluateExpression("10^2000");
    // 10^2000 has no exact long double, so the run of zeros also shows that digits beyond the
    // precision are rounded away in the text.
    EXPECT_EQ(power, "1" + std::string(2000, '0'));
    // 16383 is 14 one bits, the highest worth 8192. One squaring too many would form 2^16384,
    // which overflows, although the result itself fits.
    EXPECT_EQ(EvaluateExpression("2^16383"), FloatToExprText(0x1p16383L));
}

// Texts of the engine's full length must simply finish.
TEST(Evaluate, LongTextsFinish) {
    SeparatorScope separator(',');
    std::string sum = "1", product = "2", nested, functions, marks;
    // Both texts reach 1 + 2 * 32767 = 65535 characters. The product would be 2^32768, past the
    // long double range.
    for (int i = 0; i < 32767; ++i) {
        sum += "+1";
        product += "*2";
    }
    EXPECT_EQ(EvaluateExpression(sum), "32768");
    EXPECT_EQ(Outcome(EvaluateExpression, product), "Floating point overflow");

    // Deep nesting with nothing to compute: a solution that recursed for each parenthesis would
    // need 32767 levels here.
    nested = std::string(32767, '(') + "1" + std::string(32767, ')');
    EXPECT_EQ(EvaluateExpression(nested), "1");
    std::string alternating;
    for (int i = 0; i < 21845; ++i)
        alternating += "~(";
    // The marks collect in front of the 2 as the groups come off. No operator reads them, so none
    // cancel.
    alternating += "2" + std::string(21845, ')');
    EXPECT_EQ(EvaluateExpression(alternating), std::string(21845, '~') + "2");

    for (int i = 0; i < 16383; ++i)
        functions += "abs(";
    functions += "~1" + std::string(16383, ')');
    EXPECT_EQ(EvaluateExpression(functions), "1");

    std::string names;
    // An "abs" followed by the letters "sin" has no number to take, hence the empty operand in the
    // message.
    for (int i = 0; i < 10000; ++i)
        names += "sinabs";
    names += "1";
    EXPECT_EQ(Outcome(EvaluateExpression, names), "'' is not a valid floating point value");

    std::string letters =
        std::string(20000, '(') + std::string(20000, 'y') + std::string(20000, ')');
    EXPECT_EQ(EvaluateExpression(letters), std::string(20000, 'y'));

    // 65532 marks are an even number, so they cancel and the sum is 1+1.
    marks = std::string(65532, '~') + "1+1";
    EXPECT_EQ(EvaluateExpression(marks), "2");
}

TEST(Evaluate, MalformedTextsEndInAFailureOrText) {
    SeparatorScope separator(',');
    for (const char *text : {")))(((", "(((", ")))", "(()", "^^^", "~~~", ",,,", "sin", "sinh(",
                             "((1)", "&", "\\", "2^^2", "(1,2,3)*2"}) {
        try {
            const std::string result = EvaluateExpression(text);
            // Returned text is acceptable only if it is no number: a malformed input must not pass
            // for a result. Marks become minus signs first, because the parser is given "-" where
            // the engine writes "~".
            EXPECT_THROW(ParseFloatText(TildeToMinus(result)), ConvertError) << text;
        } catch (const MathError &) {
        }
    }
}

}  // namespace
