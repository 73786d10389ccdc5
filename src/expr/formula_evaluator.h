#pragma once
// The engine's call for one formula at many x, with the named constants of the formulas passed in.
//
// PrepareFormula and EvaluatePrepared are the definition: they run the text engine on every call.
// FormulaEvaluator gives the same values and failures for one formula at many x, with what does not
// depend on x done once per formula text and the evaluation compiled where that is exact
// (detail/compiled_formula.h); the build and any other program that computes a table of points use
// it.

#include "expr/detail/compiled_formula.h"

#include <string>
#include <vector>

// A name of the formulas that stands for a value.
struct TConstStr {
    std::string Name;
    double Value;
};

// Replaces every occurrence of `name` in `text` by FloatToGeneralText of `value`.
void ReplaceNameByValue(const std::string &name, std::string &text, double value);

// Steps 1 to 3: the constants substituted, normalized; nothing of it depends on x.
std::string CanonicalFormula(const std::string &formula, const std::vector<TConstStr> &constants);
// Steps 1 to 4 for one x: CanonicalFormula with every "x" replaced by the number text of x.
std::string PrepareFormula(const std::string &formula, const std::vector<TConstStr> &constants,
                           long double x);
// Steps 6 to 8: normalize the prepared text again, evaluate it and read y from the result.
long double EvaluatePrepared(const std::string &prepared);

// The two halves of FormulaValue for point after point. prepare() takes the formula text afresh
// each time, as the build reads it from its field; the constants substituted and the first
// normalization, and their compiled form, are kept while the text, the decimal separator and
// the constants stay as they were. One object serves one thread.
class FormulaEvaluator {
public:
    // The constants are read at every prepare(), as the build reads them; they outlive the object.
    explicit FormulaEvaluator(const std::vector<TConstStr> &constants)
        : m_constantsNow(&constants) {}

    // PrepareFormula(formula, x), kept in the object; never fails.
    void prepare(const std::string &formula, long double x);
    // EvaluatePrepared of what prepare() gave: the same y bit for bit, or the same failure with the
    // same message. The separator is read now, as EvaluatePrepared reads it.
    long double evaluate() const;
    // Both: FormulaValue(formula, x).
    long double value(const std::string &formula, long double x) {
        prepare(formula, x);
        return evaluate();
    }

private:
    // What does not depend on x, made anew for this text and separator.
    [[gnu::noinline]] void remake(const std::string &formula, char separator);

    const std::vector<TConstStr> *m_constantsNow;
    bool m_ready = false;
    std::string m_formula;               // the text the rest was made from
    char m_separator = '.';              // the separator then
    std::vector<TConstStr> m_constants;  // the constants then
    std::string m_canonical;             // constants substituted, normalized, x not yet put in
    CompiledFormula m_compiled;
    ExtendedFields m_x{};  // x taken apart, as the compiled evaluation reads it
};
