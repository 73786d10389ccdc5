// The engine's cost per call: y of three formulas as the build computes it (FormulaEvaluator: the
// formula text compared with the last one, the compiled evaluation), on a short cycle of x and on x
// sweeping as in a build; the same through the text engine alone (FormulaValue: every step
// rewrites text); and the normalizer and the two number conversions alone. Every loop adds its
// results into a total that is checked afterwards, so that none of the calls can be dropped.

#include "expr/MyMath.h"
#include "plot/formula.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <string>

namespace {

// x = i * 0.1 - 2 for i = 0 .. 40, again and again.
class Cycle {
public:
    long double next() {
        const long double x = m_i * 0.1L - 2;
        m_i = (m_i + 1) % 41;
        return x;
    }

private:
    int m_i = 0;
};

// x = i * 0.000004 - 2 for i = 0 .. 999999, as a build of a million points over [-2, 2] makes them:
// every x new, so that no branch on the data can be learnt from the values repeating, as the 41 of
// the cycle above are.
class Sweep {
public:
    long double next() {
        const long double x = m_i * 0.000004L - 2;
        m_i = m_i + 1 == 1000000 ? 0 : m_i + 1;
        return x;
    }

private:
    int m_i = 0;
};

void Consume(benchmark::State &state, long double total) {
    benchmark::DoNotOptimize(total);
    if (!std::isfinite(total))
        state.SkipWithError("a result was not finite");
    state.counters["checksum"] = static_cast<double>(total);
}

// The build's path: the field's text handed over for every point, prepared, then evaluated.
template <class Xs>
void BuildPath(benchmark::State &state, const char *text) {
    FillConstants();
    const std::string formula = text;
    FormulaEvaluator evaluator(Constants);
    Xs xs;
    long double total = 0;
    for (auto _ : state) {
        evaluator.prepare(formula, xs.next());
        total += evaluator.evaluate();
    }
    Consume(state, total);
}
void BM_BuildPath(benchmark::State &state, const char *text) { BuildPath<Cycle>(state, text); }
BENCHMARK_CAPTURE(BM_BuildPath, polynomial, "x^4-4x^3");
BENCHMARK_CAPTURE(BM_BuildPath, trigonometric, "2sin(x)+cos(x)^2");
BENCHMARK_CAPTURE(BM_BuildPath, logarithm, "ln(abs(x)+1)/(x^2+1)");
void BM_BuildSweep(benchmark::State &state, const char *text) { BuildPath<Sweep>(state, text); }
BENCHMARK_CAPTURE(BM_BuildSweep, polynomial, "x^4-4x^3");
BENCHMARK_CAPTURE(BM_BuildSweep, trigonometric, "2sin(x)+cos(x)^2");
BENCHMARK_CAPTURE(BM_BuildSweep, logarithm, "ln(abs(x)+1)/(x^2+1)");

// The text engine alone, every step of every point on text.
void BM_FormulaValue(benchmark::State &state, const char *text) {
    FillConstants();
    const std::string formula = text;
    Cycle cycle;
    long double total = 0;
    for (auto _ : state)
        total += FormulaValue(formula, cycle.next());
    Consume(state, total);
}
BENCHMARK_CAPTURE(BM_FormulaValue, polynomial, "x^4-4x^3");
BENCHMARK_CAPTURE(BM_FormulaValue, trigonometric, "2sin(x)+cos(x)^2");
BENCHMARK_CAPTURE(BM_FormulaValue, logarithm, "ln(abs(x)+1)/(x^2+1)");

void BM_NormalizeExpression(benchmark::State &state) {
    const std::array<std::string, 3> formulas = {"x^4-4x^3", "2sin(x)+cos(x)^2",
                                                 "ln(abs(x)+1)/(x^2+1)"};
    std::size_t i = 0;
    long double total = 0;
    for (auto _ : state) {
        total += static_cast<long double>(NormalizeExpression(formulas[i]).size());
        i = (i + 1) % formulas.size();
    }
    Consume(state, total);
}
BENCHMARK(BM_NormalizeExpression);

void BM_FloatToExprText(benchmark::State &state) {
    Cycle cycle;
    long double total = 0;
    for (auto _ : state)
        total += static_cast<long double>(FloatToExprText(cycle.next() / 3).size());
    Consume(state, total);
}
BENCHMARK(BM_FloatToExprText);

void BM_ParseFloatText(benchmark::State &state) {
    const std::array<std::string, 4> texts = {"0.841470984807897", "-2", "123456.789",
                                              "1.1752011936438"};
    std::size_t i = 0;
    long double total = 0;
    for (auto _ : state) {
        total += ParseFloatText(texts[i]);
        i = (i + 1) % texts.size();
    }
    Consume(state, total);
}
BENCHMARK(BM_ParseFloatText);

}  // namespace

BENCHMARK_MAIN();
