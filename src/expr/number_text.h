#pragma once
// Number text helpers that the evaluator shares with the number conversions; not part of MyMath.h.

#include <string>

// An operand as the evaluator writes a computed value into a formula: the text
// MinusToTilde(FloatToExprText(v)) and the value that ParseFloatText(TildeToMinus(text)) gives back,
// known without reading the (possibly thousands of characters long) text again.
struct OperandText {
    std::string text;
    long double value;
};
OperandText MakeOperandText(long double value);

// ParseFloatText(TildeToMinus(run)): the value of an operand run cut out of a formula.
long double ParseOperandText(const std::string &run);
