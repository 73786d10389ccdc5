#pragma once
// A formula compiled into numeric operations that give, for every x, the bits that the text engine
// gives; where they cannot, the caller runs the text engine.

#include "expr/detail/extended_bits.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The text that the engine evaluates for x: every "x" of `canonical` replaced by
// MinusToTilde(FloatToExprText(x)).
std::string PutInX(const std::string &canonical, long double x);
// The same with the number text of x given.
std::string PutInX(const std::string &canonical, std::string_view xText);

class CompiledFormula {
public:
    // Compiles nothing: evaluate() always declines.
    CompiledFormula() = default;
    // `canonical`: NormalizeExpression of the formula, x not yet put in. The current decimal
    // separator is the formula's; the result holds for that separator only.
    explicit CompiledFormula(const std::string &canonical);

    // False where every x is left to the text engine.
    bool compiled() const { return !m_program.empty(); }
    // y = ExpressionValue(NormalizeExpression(PutInX(canonical, x))), where it can say so; false
    // where only the text engine can tell (not compiled, x not finite, or an operation that fails).
    bool evaluate(long double x, long double &y) const;

private:
    enum class Code : std::uint8_t { Number, X, XDigits, Negate, Function, Operator };
    struct Step {
        Code code;
        std::uint8_t
            index;  // the function's row, the operator's precedence, or how many digits follow x
        Unpacked number;  // a number; for XDigits the value of those digits as the significand
    };
    struct Compiler;  // the reading of the formula's tokens, in compiled_formula.cpp
    bool compile(const std::string &canonical);

    std::vector<Step> m_program;  // postfix, on a stack of values
    std::size_t m_depth = 0;      // the most values on the stack at once
};
