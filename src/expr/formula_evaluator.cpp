#include "expr/formula_evaluator.h"

#include "expr/MyMath.h"

#include <bit>
#include <cstdint>
#include <cstring>

void ReplaceNameByValue(const std::string &name, std::string &text, double value) {
    if (name.empty())
        return;
    const std::string replacement = FloatToGeneralText(value);
    // When no character of the name is in the value text, an inserted text never takes part in a
    // later occurrence, so searching on after it finds what searching again from the start finds.
    // A value text that holds the name would be replaced without end; there each occurrence in the
    // text as it stands is replaced once.
    if (replacement.find_first_of(name) == std::string::npos ||
        replacement.find(name) != std::string::npos) {
        std::string result;
        std::size_t from = 0;
        for (std::size_t at = text.find(name); at != std::string::npos;
             at = text.find(name, from)) {
            result.append(text, from, at - from);
            result += replacement;
            from = at + name.size();
        }
        if (from == 0)
            return;
        result.append(text, from);
        text = std::move(result);
        return;
    }
    // The value text shares characters with the name, so an insertion may complete a new occurrence
    // with the characters before it; the search goes back only as far as such an occurrence can
    // start.
    std::size_t from = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, from)) {
        text.replace(at, name.size(), replacement);
        from = at >= name.size() - 1 ? at - (name.size() - 1) : 0;
    }
}

std::string CanonicalFormula(const std::string &formula, const std::vector<TConstStr> &constants) {
    std::string t = formula;
    for (const TConstStr &row : constants)
        ReplaceNameByValue(row.Name, t, row.Value);
    return NormalizeExpression(t);
}

std::string PrepareFormula(const std::string &formula, const std::vector<TConstStr> &constants,
                           long double x) {
    return PutInX(CanonicalFormula(formula, constants), x);
}

long double EvaluatePrepared(const std::string &prepared) {
    return ExpressionValue(NormalizeExpression(prepared));
}

namespace {

// a == b, inline: the texts compared for every point are short (a formula, the constants' names),
// and the library's comparison calls out to memcmp for every one of them.
[[gnu::always_inline]] inline bool SameText(const std::string &a, const std::string &b) {
    const std::size_t size = a.size();
    if (size != b.size())
        return false;
    const char *p = a.data();
    const char *q = b.data();
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i)
            if (p[i] != q[i])
                return false;
        return true;
    }
    const auto word = [](const char *at) {
        std::uint64_t value = 0;
        std::memcpy(&value, at, 8);
        return value;
    };
    // Whole words, then the last eight bytes (which may overlap the words before).
    for (std::size_t i = 0; i + 8 <= size; i += 8)
        if (word(p + i) != word(q + i))
            return false;
    return word(p + size - 8) == word(q + size - 8);
}

bool SameConstants(const std::vector<TConstStr> &a, const std::vector<TConstStr> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!SameText(a[i].Name, b[i].Name) ||
            std::bit_cast<std::uint64_t>(a[i].Value) != std::bit_cast<std::uint64_t>(b[i].Value))
            return false;
    return true;
}

}  // namespace

void FormulaEvaluator::prepare(const std::string &formula, long double x) {
    const char separator = DecimalSeparator();
    if (!m_ready || separator != m_separator || !SameText(formula, m_formula) ||
        !SameConstants(*m_constantsNow, m_constants))
        remake(formula, separator);
    m_x = FieldsOf(x);
}

// Out of line, so that the check for every point saves no registers for it.
void FormulaEvaluator::remake(const std::string &formula, char separator) {
    m_ready = false;
    m_formula = formula;
    m_separator = separator;
    m_constants = *m_constantsNow;
    m_canonical = CanonicalFormula(formula, m_constants);
#ifndef KURVEX_TEXT_ENGINE_ONLY
    m_compiled = CompiledFormula(m_canonical);
#endif
    m_ready = true;
}

long double FormulaEvaluator::evaluate() const {
    if (DecimalSeparator() == m_separator) {
        long double y = 0;
        if (m_compiled.evaluate(m_x, y))
            return y;
        return EvaluatePrepared(PutInX(m_canonical, ValueOfFields(m_x)));
    }
    // The separator changed after prepare() (the events between the two halves can bring a new
    // one): the prepared text was written with the old one, and the new one reads it.
    std::string xText = MinusToTilde(FloatToExprText(ValueOfFields(m_x)));
    for (char &c : xText)
        if (c == DecimalSeparator())
            c = m_separator;
    return EvaluatePrepared(PutInX(m_canonical, xText));
}
