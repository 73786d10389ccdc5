#pragma once
// A formula compiled into numeric operations that give, for every x, the bits that the text engine
// gives; where they cannot, the caller runs the text engine. Not part of MyMath.h.
//
// How the compiled steps reach the text engine's result exactly:
// - The text engine evaluates NormalizeExpression(PutInX(canonical, x)). The compiler reads
//   `canonical` (the first normalization's text; it checks that normalizing it again changes
//   nothing) and works out that second normalization once. The canonical text holds no space, no
//   "." or "," other than the separator, balanced counts of parentheses, no "-" that the rules
//   would mark, no digit or ")" before "(" or a letter, and no separator after anything but a
//   digit (except first); the number text of x brings no letter, parenthesis or "-" of its own,
//   starts with a digit or "~" and ends with a digit. So the only new neighbours are the last
//   digit of x and the character after it, and the second normalization puts a "*" there before
//   a function name (with the same bound on the length that remains, which x never shortens),
//   else a "&" before "(" or a letter. A formula in which a "()" would go away in the second pass
//   is left to the text engine, and so is any x next to an operand character or another x.
// - Evaluated text: the compiler accepts only formulas whose every run of operand characters holds
//   one value (a number, x, a group or a function) with nothing but "~" marks before it; every
//   letter run is exactly one function name followed by its argument; parentheses nest. Anything
//   else (digits joined to x, a group or a function result, a mark behind digits, a stray letter,
//   an empty operand, misordered parentheses) makes the text engine evaluate the formula. For the
//   accepted formulas the text engine's rewriting computes a fixed tree: inside a group the
//   functions on their argument runs, then each operator level from the left, and "~" marks
//   negate the value they stand before (even marks cancel, exactly, also on 0).
// - Values: every function or operator result goes back into the text as 15 significant digits;
//   OperandValue gives the value that text reads back as, without writing it. x enters as
//   OperandValue(x), the value of its number text. Numbers written in the formula are read once,
//   by the engine's own reading. The arithmetic is the engine's own code (arithmetic.h).
// - Failures: the same operations on the same values fail alike. A compiled evaluation that meets
//   any failure gives up for that x, and the text engine reports whatever the text engine meets
//   first, with its own message.

#include <cstdint>
#include <string>
#include <vector>

// The text that the engine evaluates for x: every "x" of `canonical` replaced by
// MinusToTilde(FloatToExprText(x)).
std::string PutInX(const std::string &canonical, long double x);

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
    enum class Code : std::uint8_t { Number, X, Negate, Function, Operator };
    struct Step {
        Code code;
        std::uint8_t index;  // the function's row, or the operator's precedence
        long double number;
    };
    bool compile(const std::string &canonical);

    std::vector<Step> m_program;  // postfix, on a stack of values
    std::size_t m_depth = 0;      // the most values on the stack at once
};
