#pragma once
// The named constants and y for one x, in the order in which the build uses the engine.

#include <string>
#include <vector>

struct TConstStr {
    std::string Name;
    double Value;
};

// Filled with "pi" and "e" when the main window is created; read for every point, never changed.
extern std::vector<TConstStr> Constants;

// Puts the two rows into Constants (the main window does this at creation).
void FillConstants();

// Replaces every occurrence of `name` in `text` by FloatToGeneralText of `value`.
void ReplaceNameByValue(const std::string &name, std::string &text, double value);

// Steps 1 to 4 for one x: constants substituted, normalized, every "x" replaced by the number text of x.
std::string PrepareFormula(const std::string &formula, long double x);
// Steps 6 to 8: normalize the prepared text again, evaluate it and read y from the result.
long double EvaluatePrepared(const std::string &prepared);
// y of `formula` at `x`; the build runs the same two halves with its event processing between them.
long double FormulaValue(const std::string &formula, long double x);
