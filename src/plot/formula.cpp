/*
 * Ties the engine's two halves, preparing a formula's text for one x and evaluating it, to one
 * shared constant table that FillConstants must fill first.
 */
#include "plot/formula.h"

#include "expr/MyMath.h"

#include <bit>
#include <cstdint>

std::vector<TConstStr> Constants;

// Assignment replaces the whole table, so a repeated call still leaves two rows.
void FillConstants() {
    // The doubles nearest to 3.141592653589793 and to 2.718281828 (not the full e).
    Constants = {
        {"pi", std::bit_cast<double>(std::uint64_t{0x400921FB54442D18})},
        {"e", std::bit_cast<double>(std::uint64_t{0x4005BF0A8B04919B})},
    };
}

std::string PrepareFormula(const std::string &formula, long double x) {
    return PrepareFormula(formula, Constants, x);
}

long double FormulaValue(const std::string &formula, long double x) {
    // The prepared text belongs to this x alone, so every call prepares again.
    return EvaluatePrepared(PrepareFormula(formula, x));
}
