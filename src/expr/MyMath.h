#pragma once
// The expression engine. A formula travels through it as text only:
//
//   typed text --NormalizeExpression--> canonical text ("2x" -> "2&x", "-1" -> "~1", "." ->
//   separator) canonical text with x put in --EvaluateExpression--> the text of one number number
//   text --TildeToMinus, ParseFloatText--> long double
//
// EvaluateExpression reduces the innermost parenthesised group again and again; inside a group it
// applies the functions, then one binary operator at a time, and writes every intermediate value
// back as operand text of at most 15 significant digits (FloatToExprText, MinusToTilde). That
// rounding is part of the result: (1/3)*3 gives 0.999999999999999.
//
// Texts are single-byte Windows-1251 strings. Nothing here keeps state except the decimal
// separator. detail/compiled_formula.h computes the same values without the text, for the formulas
// where that is proven to give the same bits; this text engine stays the definition.

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the engine computes in the x87 80-bit extended format");

// The decimal separator of number texts and canonical formulas; "." until the application sets
// the user's one. A digit, letter, space, parenthesis, "~" or operator character cannot separate
// decimals; setting one gives ".".
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// The binary operators, highest precedence first; each character is a level of its own.
inline constexpr std::string_view Operators = "^&\\*/+-";

// The functions, in the order in which ApplyFunctions looks for them.
inline constexpr std::array<std::string_view, 9> FunctionNames = {
    "abs", "cos", "sin", "tan", "ctg", "log", "ln", "sinh", "cosh"};

// The engine's failures. Each message is exactly what the user reads.
class MathError : public std::runtime_error {
public:
    explicit MathError(const std::string &message)
        : std::runtime_error(message), m_message(std::make_shared<const std::string>(message)) {}
    // The whole message; what() ends at the first NUL byte, which a quoted operand may hold.
    const std::string &message() const { return *m_message; }

private:
    // Shared, so that copying the error cannot throw.
    std::shared_ptr<const std::string> m_message;
};
// "'%s' is not a valid floating point value"
class ConvertError : public MathError {
public:
    explicit ConvertError(const std::string &text);
};
// "Floating point division by zero"
class ZeroDivideError : public MathError {
public:
    ZeroDivideError();
};
// "Invalid floating point operation"
class InvalidOpError : public MathError {
public:
    InvalidOpError();
};
// "Floating point overflow"
class OverflowError : public MathError {
public:
    OverflowError();
};

// Rewrites free text into the canonical form; never fails.
std::string NormalizeExpression(const std::string &text);

// Reduces canonical text to the text of its value; the caller converts it with TildeToMinus and
// ParseFloatText. Malformed input may return any remaining text or throw a MathError.
std::string EvaluateExpression(const std::string &text);
// ParseFloatText(TildeToMinus(EvaluateExpression(text))): the value, or the failure of either.
long double ExpressionValue(const std::string &text);
// Takes "(...)" with no inner parenthesis and returns the text of its value without the
// parentheses.
std::string EvaluateGroup(const std::string &group);
// Applies the operator at index `position` (0-based) of `group`, of precedence 1..7, to its two
// operand runs and returns the group with the three replaced by the result text.
std::string ApplyOperator(const std::string &group, std::size_t position, int precedence);
// Replaces every function application in one group by the text of its value.
std::string ApplyFunctions(const std::string &group);

// The arithmetic behind ApplyOperator and ApplyFunctions, with the engine's failures: the operator
// of precedence 1..7 on a and b, and the function FunctionNames[index] of a.
long double OperatorValue(int precedence, long double a, long double b);
long double FunctionValue(std::size_t index, long double a);

// Leading "~" marks become one "-" when odd in number, nothing when even.
std::string TildeToMinus(const std::string &text);
// A leading "-" becomes "~".
std::string MinusToTilde(const std::string &text);

// The correctly rounded extended value of a number text in the current separator, or ConvertError.
long double ParseFloatText(const std::string &text);
// 15 significant digits, fixed form from 0.0001 to below 1E15, exponent form otherwise.
std::string FloatToGeneralText(long double value);
// The same with `separator` in place of the current one, for a thread other than the engine's.
std::string FloatToGeneralText(long double value, char separator);
// The same 15 digits, always positional: the only number form allowed inside expression text.
std::string FloatToExprText(long double value);
