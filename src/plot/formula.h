#pragma once
// The named constants of the module and y for one x, in the order in which the build uses the
// engine (expr/formula_evaluator.h, where FormulaEvaluator computes a table of points).

#include "expr/formula_evaluator.h"

#include <string>
#include <vector>

// Filled with "pi" and "e" when the main window is created; read for every point, never changed.
extern std::vector<TConstStr> Constants;

// Puts the two rows into Constants (the main window does this at creation).
void FillConstants();

// Steps 1 to 4 for one x with the module's Constants.
std::string PrepareFormula(const std::string &formula, long double x);
// y of `formula` at `x`; the build runs the same two halves with its event processing between them.
long double FormulaValue(const std::string &formula, long double x);
