#pragma once
// Number text helpers that the evaluator and the compiled formulas share with the number
// conversions.

#include <string>
#include <string_view>

// An operand as the evaluator writes a computed value into a formula: the text
// MinusToTilde(FloatToExprText(v)) and the value that ParseFloatText(TildeToMinus(text)) gives
// back, known without reading the (possibly thousands of characters long) text again.
struct OperandText {
    std::string text;
    long double value;
};
OperandText MakeOperandText(long double value);
// The same into `text`, whose buffer is reused; returns the value.
long double WriteOperandText(long double value, std::string &text);
// The value alone: what the operand text of a finite value reads back as. This is the rounding of
// every intermediate value, 15 significant digits, without writing any text.
long double OperandValue(long double value);

// ParseFloatText(TildeToMinus(run)): the value of an operand run cut out of a formula.
long double ParseOperandText(std::string_view run);
// The same without a failure: false where the run is no number.
bool TryParseOperandText(std::string_view run, long double &value);
