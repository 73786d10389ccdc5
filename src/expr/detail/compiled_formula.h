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
    bool evaluate(long double x, long double &y) const { return evaluate(FieldsOf(x), y); }
    // The same for x given by its fields, as a caller that keeps x for a while holds it: taken
    // apart once, x is then read from integer registers and memory alone.
    bool evaluate(const ExtendedFields &x, long double &y) const;

private:
    // What a step does. The value being computed is in a register ("the top"); the values waiting
    // below it are in a buffer, each at a place fixed when compiling. A step that starts a new
    // value first moves the top to its place in the buffer.
    enum class Code : std::uint8_t {
        Number,          // a new value: a number of the formula
        X,               // a new value: x
        XDigits,         // a new value: x with `index` digits after it, their value in `number`
        XPower,          // a new value: x ^ `number`, a whole number `whole` in magnitude
        Negate,          // the top negated
        Abs,             // |top|, for a top that is already a value of 15 digits
        Function,        // function `index` of the top
        Trigonometric,   // cos, sin or ctg (`index`) of the top, from its sine and cosine together
        Power,           // top ^ `number`, as XPower
        Operator,        // the value at `place` operator `index` the top
        OperatorNumber,  // top operator `number`
        OperatorX,       // top operator x
        NumberOperator,  // `number` operator top
        XOperator,       // x operator top
    };
    struct Step {
        Code code;
        std::uint8_t index;   // the function's row, the operator's precedence, or the digit count
        std::uint16_t place;  // where the top goes (new values) or where the left operand waits
        std::uint32_t whole;  // a power's whole exponent |number|
        Unpacked number;
    };
    struct Compiler;    // the reading of the formula's tokens, in compiled_formula.cpp
    struct StepWriter;  // the steps of the postfix operations, in compiled_formula.cpp
    bool compile(const std::string &canonical);
    // Where a formula takes two of cos, sin and ctg, or a ctg (a cosine over a sine), its steps
    // take them from one call for both, which serves every later one on the same value.
    void pairTrigonometry();

    std::vector<Step> m_program;
    std::size_t m_places = 0;  // the buffer's size
};
