// The engine against the literal transcription of its rules, on many random short texts: the same
// returned text, or the same failure with the same message.

#include "expr/MyMath.h"

#include "literal_engine.h"
#include "separator_scope.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>

namespace {

using Operation = std::function<std::string(const std::string &)>;

// Folds both ways a call can end into one string, so two engines compare with a single ASSERT_EQ.
// The "text " prefix keeps a returned text from equalling a failure, and the dynamic type name
// separates two failures with the same message. An exception outside MathError passes through.
std::string Outcome(const Operation &operation, const std::string &text) {
    try {
        return "text " + operation(text);
    } catch (const MathError &error) {
        return std::string(typeid(error).name()) + " " + error.what();
    }
}

// Builds 0 to 16 characters, the empty text included. Remainders of mt19937, whose sequence the
// standard fixes, give the same texts with any standard library, which the standard distributions
// would not.
std::string CharText(std::mt19937 &random) {
    static constexpr std::string_view alphabet = "0123456789.,~^&\\*/+-()xsincoabtglhe ";
    std::string text;
    const std::size_t length = random() % 17;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[random() % alphabet.size()];
    return text;
}

std::string TokenText(std::mt19937 &random) {
    static constexpr std::string_view tokens[] = {
        "abs", "cos", "sin", "tan", "ctg", "log", "ln",    "sinh",  "cosh", "x", "y",
        "h",   "s",   "co",  "2",   "0,5", ".5",  "1.5",   "10",    "0",    "3", "1e",
        "~",   "~",   "-",   "-",   "+",   "*",   "/",     "\\",    "^",    "&", "(",
        "(",   ")",   ")",   ",",   ".",   " ",   "99999", "0,001", "1000"};
    std::string text;
    // Between 0 and 11 tokens. Doubled entries such as "~" and "(" are drawn twice as often, and
    // fragments can join across tokens: "sin" then "h" reads as "sinh", "co" then "s" as "cos".
    const std::size_t count = random() % 12;
    for (std::size_t i = 0; i < count; ++i)
        text += tokens[random() % std::size(tokens)];
    return text;
}

// Parentheses among letters, so that reduced groups join into names with their surroundings.
std::string NestedText(std::mt19937 &random) {
    static constexpr std::string_view alphabet = "sincoabhtglxy((()))12~+";
    std::string text;
    // 10 to 39 characters, 6 of the 23 alphabet entries being parentheses. They are drawn
    // independently, so unbalanced texts occur too.
    const std::size_t length = 10 + random() % 30;
    for (std::size_t i = 0; i < length; ++i)
        text += alphabet[random() % alphabet.size()];
    return text;
}

void Compare(const std::string &text) {
    ASSERT_EQ(NormalizeExpression(text), literal::NormalizeExpression(text)) << '"' << text << '"';
    const std::string canonical = NormalizeExpression(text);
    // The canonical form runs as well as the raw text, because the stages below are called
    // directly with whatever they are given.
    for (const std::string &input : {text, canonical}) {
        ASSERT_EQ(Outcome(EvaluateExpression, input), Outcome(literal::EvaluateExpression, input))
            << '"' << input << '"';
        // Wrapping can change the structure: ")+(" becomes "()+()". The bare text is therefore
        // tried separately below.
        ASSERT_EQ(Outcome(EvaluateGroup, "(" + input + ")"),
                  Outcome(literal::EvaluateGroup, "(" + input + ")"))
            << '"' << input << '"';
        ASSERT_EQ(Outcome(EvaluateGroup, input), Outcome(literal::EvaluateGroup, input))
            << '"' << input << '"';
        ASSERT_EQ(Outcome(ApplyFunctions, input), Outcome(literal::ApplyFunctions, input))
            << '"' << input << '"';
    }
}

class Differential : public testing::TestWithParam<char> {
protected:
    // The test parameter is set before the fixture is constructed, so GetParam() is valid in this
    // initializer.
    SeparatorScope m_separator{GetParam()};
};

TEST_P(Differential, RandomCharacters) {
    // The fixed seed repeats the same texts in each run and for both separators. A fatal assertion
    // leaves only Compare, so the wrapper in the loop is what stops the test at the first
    // mismatch.
    std::mt19937 random(1);
    for (int i = 0; i < 20000; ++i)
        ASSERT_NO_FATAL_FAILURE(Compare(CharText(random)));
}

TEST_P(Differential, RandomTokens) {
    std::mt19937 random(2);
    for (int i = 0; i < 20000; ++i)
        ASSERT_NO_FATAL_FAILURE(Compare(TokenText(random)));
}

TEST_P(Differential, RandomNesting) {
    std::mt19937 random(3);
    for (int i = 0; i < 10000; ++i)
        ASSERT_NO_FATAL_FAILURE(Compare(NestedText(random)));
}

INSTANTIATE_TEST_SUITE_P(Separators, Differential, testing::Values(',', '.'),
                         [](const testing::TestParamInfo<char> &param) {
                             // Test names may not contain punctuation such as ',' or '.', so the
                             // parameter needs a word.
                             return param.param == ',' ? std::string("Comma")
                                                       : std::string("Point");
                         });

}  // namespace
