#include "plot/formula.h"

#include "expr/MyMath.h"

#include <bit>
#include <cstdint>

std::vector<TConstStr> Constants;

void FillConstants()
{
    // The doubles nearest to 3.141592653589793 and to 2.718281828 (not the full e).
    Constants = {
        {"pi", std::bit_cast<double>(std::uint64_t{0x400921FB54442D18})},
        {"e", std::bit_cast<double>(std::uint64_t{0x4005BF0A8B04919B})},
    };
}

void ReplaceNameByValue(const std::string &name, std::string &text, double value)
{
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
        for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, from)) {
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
    // with the characters before it; the search goes back only as far as such an occurrence can start.
    std::size_t from = 0;
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, from)) {
        text.replace(at, name.size(), replacement);
        from = at >= name.size() - 1 ? at - (name.size() - 1) : 0;
    }
}

std::string PrepareFormula(const std::string &formula, long double x)
{
    std::string t = formula;
    for (const TConstStr &row : Constants)
        ReplaceNameByValue(row.Name, t, row.Value);
    t = NormalizeExpression(t);
    const std::string xText = MinusToTilde(FloatToExprText(x));
    std::string prepared;
    prepared.reserve(t.size() + xText.size() * 4);
    for (char c : t) {
        if (c == 'x')
            prepared += xText;
        else
            prepared += c;
    }
    return prepared;
}

long double EvaluatePrepared(const std::string &prepared)
{
    return ParseFloatText(TildeToMinus(EvaluateExpression(NormalizeExpression(prepared))));
}

long double FormulaValue(const std::string &formula, long double x)
{
    return EvaluatePrepared(PrepareFormula(formula, x));
}
