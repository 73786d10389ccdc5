// The analysis of a built table against a recording view: a table of formulas with known answers,
// every bracket checked on its own (neighbouring 15-digit decimals, y at the ends recomputed by
// FormulaValue), runs split by failures, stops, and several threads against one.

#include "plot/graph_analysis.h"

#include "expr/MyMath.h"
#include "plot/decimal_grid.h"
#include "plot/formula.h"
#include "plot/graph_build.h"
#include "recording_view.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Counts the steps and ends the analysis after `stopAfter` of them.
class FakeAnalysisView final : public AnalysisView {
public:
    std::size_t steps = 0;
    std::size_t lastTotal = 0;
    std::size_t stopAfter = 0;  // 0: never
    bool stepDone(std::size_t done, std::size_t total) override {
        ++steps;
        lastTotal = total;
        return stopAfter != 0 && done >= stopAfter;
    }
};

class GraphAnalysis : public testing::Test {
protected:
    void SetUp() override {
        SetDecimalSeparator(',');
        FillConstants();
    }
    void TearDown() override { SetDecimalSeparator('.'); }

    // Builds the formula as the window does and analyses its table.
    AnalysisResult analyse(const std::string &formula, const std::string &from,
                           const std::string &to, const std::string &step = "0,1",
                           std::vector<long double> levels = {}, int threads = 1) {
        RecordingView view;
        view.fields[Field::Func] = formula;
        view.fields[Field::XStart] = from;
        view.fields[Field::XEnd] = to;
        view.fields[Field::Step] = step;
        BuildGraph(view);
        AnalysisRequest request;
        request.formula = formula;
        request.levels = std::move(levels);
        return AnalyzeGraph(PointX, PointY, request, analysisView, threads);
    }

    FakeAnalysisView analysisView;
};

std::vector<Finding> OfKind(const AnalysisResult &result, FindingKind kind) {
    std::vector<Finding> found;
    for (const Finding &f : result.findings)
        if (f.kind == kind)
            found.push_back(f);
    return found;
}

// The 15 significant digits of an exact 15-digit decimal as sign, a whole number of 15 digits and
// the power of ten of its last digit, printed by the C library: independent of the engine's text.
struct Printed {
    int sign;
    long long digits;
    int exponent;
};
Printed Print(long double value) {
    if (value == 0)
        return {0, 0, 0};
    char text[64];
    std::snprintf(text, sizeof text, "%.14Le", std::fabs(value));
    std::string s(text);
    const std::size_t e = s.find('e');
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    return {value < 0 ? -1 : 1, std::stoll(digits), std::stoi(s.substr(e + 1)) - 14};
}

// True when `low` < `high` are neighbours among the 15-digit decimals (and both are such
// decimals).
::testing::AssertionResult Neighbours(long double low, long double high) {
    const Printed a = Print(low), b = Print(high);
    const auto exact = [](long double v, const Printed &p) {
        char text[64];
        std::snprintf(text, sizeof text, "%lldE%d", p.digits, p.exponent);
        return p.sign == 0 || std::strtold(text, nullptr) == std::fabs(v);
    };
    if (!exact(low, a) || !exact(high, b))
        return ::testing::AssertionFailure() << "not a 15-digit decimal";
    // Steps upwards in magnitude from `from` to `to`, both of one sign.
    const auto stepUp = [](const Printed &from, const Printed &to) {
        if (from.exponent == to.exponent)
            return to.digits == from.digits + 1;
        return from.digits == 999999999999999 && to.digits == 100000000000000 &&
               to.exponent == from.exponent + 1;
    };
    bool ok = false;
    if (a.sign > 0 && b.sign > 0)
        ok = stepUp(a, b);
    else if (a.sign < 0 && b.sign < 0)
        ok = stepUp(b, a);
    if (ok)
        return ::testing::AssertionSuccess();
    char text[128];
    std::snprintf(text, sizeof text, "%.17Lg and %.17Lg are not neighbours", low, high);
    return ::testing::AssertionFailure() << text;
}

// Every bracket of two neighbours: y at both ends, recomputed by the text engine's definition, is
// what the finding says, and its sign against c is opposite at the two ends for a sign change.
void CheckBrackets(const std::string &formula, const AnalysisResult &result) {
    for (const Finding &f : result.findings) {
        if (!f.xLow)
            continue;
        SCOPED_TRACE(testing::Message() << "finding at x = " << double(f.x));
        ASSERT_TRUE(f.xHigh);
        ASSERT_LE(*f.xLow, f.x);
        ASSERT_LE(f.x, *f.xHigh);
        const bool crossing = f.yLow && f.yHigh && *f.yLow != *f.yHigh;
        if (!crossing)
            continue;
        if (f.kind == FindingKind::Jump && f.x != *f.xLow && f.x != *f.xHigh) {
            // A run of failing decimals between the ends.
            EXPECT_THROW(FormulaValue(formula, f.x), MathError);
            continue;
        }
        EXPECT_TRUE(Neighbours(*f.xLow, *f.xHigh));
        const long double c = f.level.value_or(0);
        const long double low = FormulaValue(formula, *f.xLow);
        const long double high = FormulaValue(formula, *f.xHigh);
        EXPECT_EQ(low, *f.yLow);
        EXPECT_EQ(high, *f.yHigh);
        EXPECT_EQ((low < c) ? -1 : 1, (high < c) ? 1 : -1) << "no sign change at the ends";
        EXPECT_EQ(FormulaValue(formula, f.x), *f.y);
    }
}

struct Expected {
    FindingKind kind;
    double x;
    double y;
};

struct FormulaCase {
    const char *formula;
    const char *from;
    const char *to;
    std::vector<Expected> findings;  // in ascending x
};

void PrintTo(const FormulaCase &c, std::ostream *os) { *os << c.formula; }

class KnownAnswers : public GraphAnalysis, public testing::WithParamInterface<FormulaCase> {};

TEST_P(KnownAnswers, FindsEachAndOnlyThose) {
    const FormulaCase &c = GetParam();
    const AnalysisResult result = analyse(c.formula, c.from, c.to);
    EXPECT_FALSE(result.partial);
    ASSERT_EQ(result.findings.size(), c.findings.size());
    for (std::size_t k = 0; k < c.findings.size(); ++k) {
        const Finding &f = result.findings[k];
        SCOPED_TRACE(testing::Message() << "finding " << k);
        EXPECT_EQ(f.kind, c.findings[k].kind);
        EXPECT_NEAR(double(f.x), c.findings[k].x, 1e-7 * std::max(1.0, std::fabs(c.findings[k].x)));
        if (std::isnan(c.findings[k].y))
            EXPECT_FALSE(f.y);
        else
            EXPECT_NEAR(double(f.y.value_or(1e300)), c.findings[k].y,
                        1e-12 * std::max(1.0, std::fabs(c.findings[k].y)));
    }
    CheckBrackets(c.formula, result);
}

constexpr double NoY = std::nan("");
using K = FindingKind;

INSTANTIATE_TEST_SUITE_P(
    Formulas, KnownAnswers,
    testing::Values(
        FormulaCase{"x^3-2x-5",
                    "-2",
                    "4,5",
                    {{K::Maximum, -0.816496580927726, -3.91133789209636},
                     {K::Minimum, 0.816496580927726, -6.08866210790364},
                     {K::Root, 2.0945514815423265, 0}}},
        FormulaCase{"x^2-2",
                    "-2",
                    "4,5",
                    {{K::Root, -1.4142135623730951, 0},
                     {K::Minimum, 0, -2},
                     {K::Root, 1.4142135623730951, 0}}},
        // The default: zeros 0 and 4 at points of the table, the minimum at 3, where the engine's
        // rounding takes y a few units of its last digit below -27.
        FormulaCase{
            "x^4-4x^3", "-2", "4,5", {{K::Root, 0, 0}, {K::Minimum, 3, -27}, {K::Root, 4, 0}}},
        FormulaCase{"sin(x)",
                    "-10",
                    "10",
                    {{K::Root, -3 * M_PI, 0},
                     {K::Minimum, -2.5 * M_PI, -1},
                     {K::Root, -2 * M_PI, 0},
                     {K::Maximum, -1.5 * M_PI, 1},
                     {K::Root, -M_PI, 0},
                     {K::Minimum, -0.5 * M_PI, -1},
                     {K::Root, 0, 0},
                     {K::Maximum, 0.5 * M_PI, 1},
                     {K::Root, M_PI, 0},
                     {K::Minimum, 1.5 * M_PI, -1},
                     {K::Root, 2 * M_PI, 0},
                     {K::Maximum, 2.5 * M_PI, 1},
                     {K::Root, 3 * M_PI, 0}}},
        // y reaches 0 exactly at 0,333333333333333, between two points of the same sign.
        FormulaCase{"(x-1/3)^2", "-2", "4,5", {{K::Root, 1.0 / 3, 0}, {K::Minimum, 1.0 / 3, 0}}},
        // Within the last digit of the points around it, never 0.
        FormulaCase{"(x-1/3)^2+10^-20",
                    "-2",
                    "4,5",
                    {{K::Minimum, 1.0 / 3, 1e-20}, {K::Touch, 1.0 / 3, 1e-20}}},
        // A pole where the formula fails (1/0, and beyond the range next to 0): a jump, no zero and
        // no extremum beside it.
        FormulaCase{"1/x", "-1,05", "1", {{K::Jump, 0, NoY}}},
        // Poles the formula never hits (pi is 15 digits): jumps; the zeros between are roots.
        FormulaCase{"tan(x)",
                    "-2",
                    "4,5",
                    {{K::Jump, -M_PI / 2, -1.51074608328082e14},
                     {K::Root, 0, 0},
                     {K::Jump, M_PI / 2, 1.51074608328082e14},
                     {K::Root, M_PI, 0}}},
        // A step with 0/0 at its place.
        FormulaCase{"(x-1)/abs(x-1)", "0,05", "2", {{K::Jump, 1, NoY}}},
        FormulaCase{"5", "-2", "4,5", {}}, FormulaCase{"0", "-2", "4,5", {{K::Root, 1.2, 0}}}));

TEST_F(GraphAnalysis, PolesAreNeverZeros) {
    // tan's jumps have a growing |y| at their neighbouring ends.
    const AnalysisResult result = analyse("tan(x)", "-2", "4,5");
    for (const Finding &f : OfKind(result, FindingKind::Jump)) {
        ASSERT_TRUE(f.yLow && f.yHigh);
        EXPECT_GT(std::fabs(*f.yLow), 1e13);
        EXPECT_GT(std::fabs(*f.yHigh), 1e13);
        EXPECT_TRUE(Neighbours(*f.xLow, *f.xHigh));
    }
}

TEST_F(GraphAnalysis, ZeroOfTheTableIsTheRunOfExactZeros) {
    // x^4 - 4x^3 is exactly 0 at 0 and wherever both terms underflow; the run's ends are found
    // and y is 0 on them but not beyond.
    const AnalysisResult result = analyse("x^4-4x^3", "-2", "4,5");
    const std::vector<Finding> roots = OfKind(result, FindingKind::Root);
    ASSERT_EQ(roots.size(), 2u);
    ASSERT_TRUE(roots[0].xLow && roots[0].xHigh);
    EXPECT_EQ(roots[0].x, 0);
    EXPECT_LT(*roots[0].xLow, 0);
    EXPECT_GT(*roots[0].xHigh, 0);
    EXPECT_EQ(FormulaValue("x^4-4x^3", *roots[0].xLow), 0);
    EXPECT_EQ(FormulaValue("x^4-4x^3", *roots[0].xHigh), 0);
    EXPECT_NE(FormulaValue("x^4-4x^3", GridValue(GridRank(*roots[0].xLow) - 1)), 0);
    EXPECT_NE(FormulaValue("x^4-4x^3", GridValue(GridRank(*roots[0].xHigh) + 1)), 0);
    EXPECT_EQ(roots[1].x, 4);
    // The least value of the table is the point 3 itself.
    EXPECT_EQ(*result.leastY, -27);
    EXPECT_EQ(*result.leastX, 3);
    EXPECT_EQ(*result.greatestY, 48);
    EXPECT_EQ(*result.greatestX, -2);
}

TEST_F(GraphAnalysis, ExtremumIsTheBestValueTriedAndItsFlatRun) {
    // sin's maximum: y = 1 over a run of decimals around pi/2, the 15-digit rounding of sin; the
    // decimals just outside the run give less.
    const AnalysisResult result = analyse("sin(x)", "0", "3");
    const std::vector<Finding> maxima = OfKind(result, FindingKind::Maximum);
    ASSERT_EQ(maxima.size(), 1u);
    const Finding &top = maxima[0];
    ASSERT_TRUE(top.xLow && top.xHigh);
    EXPECT_EQ(*top.y, 1);
    EXPECT_LT(*top.xLow, *top.xHigh);
    EXPECT_EQ(FormulaValue("sin(x)", *top.xLow), 1);
    EXPECT_EQ(FormulaValue("sin(x)", *top.xHigh), 1);
    EXPECT_LT(FormulaValue("sin(x)", GridValue(GridRank(*top.xLow) - 1)), 1);
    EXPECT_LT(FormulaValue("sin(x)", GridValue(GridRank(*top.xHigh) + 1)), 1);
}

TEST_F(GraphAnalysis, SolvesForALevelOnTheEngineValues) {
    // sin(x) = 0,5 seven times from -10 to 10; at one of them, pi/6, y is 0,5 exactly.
    const AnalysisResult result = analyse("sin(x)", "-10", "10", "0,1", {0.5L});
    const std::vector<Finding> solutions = OfKind(result, FindingKind::Solution);
    ASSERT_EQ(solutions.size(), 7u);
    for (const Finding &f : solutions) {
        ASSERT_TRUE(f.level);
        EXPECT_EQ(*f.level, 0.5L);
        EXPECT_NEAR(double(std::sin(f.x)), 0.5, 1e-13);
    }
    EXPECT_EQ(OfKind(result, FindingKind::Root).size(), 7u);
    CheckBrackets("sin(x)", result);
    // A level that y never reaches: nothing, and no error.
    EXPECT_TRUE(
        OfKind(analyse("sin(x)", "-10", "10", "0,1", {2.0L}), FindingKind::Solution).empty());
}

TEST_F(GraphAnalysis, ValuesComeFirstAsABuildComputesThem) {
    RecordingView view;
    BuildGraph(view);
    AnalysisRequest request;
    request.formula = "1/(x-2)";
    request.roots = request.extrema = false;
    request.at = {3, 2, 0.1L};
    const AnalysisResult result = AnalyzeGraph(PointX, PointY, request, analysisView);
    ASSERT_EQ(result.findings.size(), 3u);
    EXPECT_EQ(result.findings[0].kind, FindingKind::Value);
    EXPECT_EQ(*result.findings[0].y, 1);
    EXPECT_FALSE(result.findings[1].y);
    EXPECT_EQ(result.findings[1].message, "Floating point division by zero");
    EXPECT_EQ(result.findings[2].x, 0.1L);
    EXPECT_EQ(*result.findings[2].y, FormulaValue("1/(x-2)", 0.1L));
}

TEST_F(GraphAnalysis, FormulaFailingEverywhereGivesOnlyItsMessages) {
    AnalysisRequest request;
    request.formula = "ln(0)";
    request.levels = {1};
    request.at = {1};
    const AnalysisResult result = AnalyzeGraph({}, {}, request, analysisView);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].message, "Floating point division by zero");
    EXPECT_FALSE(result.leastY);
}

TEST_F(GraphAnalysis, RunsAreAnalysedApart) {
    // x^2 - 2 changes sign between 1,4 and 1,5; split there, nothing is found across.
    analyse("x^2-2", "0", "3");
    AnalysisRequest request;
    request.formula = "x^2-2";
    const std::vector<TableRun> whole = {{0, PointX.size()}};
    const std::vector<TableRun> split = {{0, 15}, {15, PointX.size() - 15}};
    ASSERT_NEAR(double(PointX[14]), 1.4, 1e-12);
    EXPECT_EQ(AnalyzeGraph(PointX.data(), PointY.data(), whole, request, analysisView)
                  .count(FindingKind::Root),
              1u);
    EXPECT_EQ(AnalyzeGraph(PointX.data(), PointY.data(), split, request, analysisView)
                  .count(FindingKind::Root),
              0u);
}

TEST_F(GraphAnalysis, StopEndsWithWhatIsFound) {
    analysisView.stopAfter = 3;
    const AnalysisResult result = analyse("sin(x)", "-10", "10");
    EXPECT_TRUE(result.partial);
    EXPECT_EQ(analysisView.steps, 3u);
    EXPECT_EQ(result.findings.size(), 3u);
    CheckBrackets("sin(x)", result);
}

TEST_F(GraphAnalysis, ThreadsFindTheSameAsOne) {
    const AnalysisResult one = analyse("sin(x)+x/10", "-30", "30", "0,01", {0.5L}, 1);
    const AnalysisResult many = analyse("sin(x)+x/10", "-30", "30", "0,01", {0.5L}, 4);
    EXPECT_FALSE(many.partial);
    ASSERT_EQ(one.findings.size(), many.findings.size());
    for (std::size_t k = 0; k < one.findings.size(); ++k) {
        EXPECT_EQ(one.findings[k].kind, many.findings[k].kind);
        EXPECT_EQ(one.findings[k].x, many.findings[k].x);
        EXPECT_EQ(one.findings[k].xLow, many.findings[k].xLow);
    }
}

TEST_F(GraphAnalysis, HalvingSpansTheWholeExtendedRange) {
    // From near the lowest extended value to near the highest: about 64 halvings, across every
    // decade and across 0.
    AnalysisRequest request;
    request.formula = "x-1/3";
    request.extrema = false;
    const std::vector<long double> x = {-1e4900L, 1e4900L};
    const std::vector<long double> y = {FormulaValue("x-1/3", x[0]), FormulaValue("x-1/3", x[1])};
    const AnalysisResult result = AnalyzeGraph(x, y, request, analysisView);
    ASSERT_EQ(result.findings.size(), 1u);
    EXPECT_EQ(result.findings[0].kind, FindingKind::Root);
    EXPECT_EQ(result.findings[0].x, GridPoint(1.0L / 3));
    EXPECT_LT(result.evaluations, 140u);
}

// The ranks: neighbours across a decade, across 0, and the ends of the extended range.
TEST(DecimalGrid, RanksStepThroughNeighbours) {
    SetDecimalSeparator('.');
    const long double one = GridValue(GridRank(1));
    EXPECT_EQ(one, 1);
    EXPECT_EQ(GridValue(GridRank(1) - 1), 0.999999999999999L);
    EXPECT_EQ(GridValue(GridRank(1) + 1), 1.00000000000001L);
    EXPECT_EQ(GridValue(GridRank(-1) + 1), -0.999999999999999L);
    EXPECT_EQ(GridRank(0), 0);
    EXPECT_EQ(GridValue(GridRank(-1) - 1), -1.00000000000001L);
    // x as the engine writes it: 0.1 + 0.2 is the decimal 0.3.
    EXPECT_EQ(GridPoint(0.1L + 0.2L), 0.3L);
    EXPECT_EQ(GridValue(GridRank(LDBL_MAX)), ParseFloatText("1.18973149535723E4932"));
    EXPECT_EQ(GridValue(GridRank(LDBL_TRUE_MIN)), LDBL_TRUE_MIN);
    EXPECT_LT(GridMidpoint(GridRank(-LDBL_MAX), GridRank(LDBL_MAX)), 2);
    EXPECT_EQ(LastDigitUnit(-123.456L), 1e-12L);
    EXPECT_EQ(LastDigitUnit(0), 0);
}

}  // namespace
