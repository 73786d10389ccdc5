#pragma once
// What a point table says about its formula: zeros, solutions of f(x) = c, extrema, jumps and
// poles, touching zeros and the value at a given x, each exact on the decimals that the engine
// tells apart (decimal_grid.h) and computed by the build's own FormulaEvaluator, so that every y
// given is what a build at that x gives.
//
//   table --scan (linear)--> candidates: sign changes of y - c, points where y = c, turns of y
//   each candidate --refinement on the ranks (about 50 evaluations)--> findings
//
// A zero is two neighbouring decimals with y - c of opposite signs at them, or a run of decimals
// where y = c exactly. The refinements are independent and may run on several threads; the caller
// sees each one done and may end the analysis there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class FindingKind { Value, Root, Solution, Minimum, Maximum, Jump, Touch };

struct Finding {
    FindingKind kind = FindingKind::Root;
    long double x = 0;
    // y at x; none where the formula fails there (a Value, or a Jump at a failing point).
    std::optional<long double> y;
    // The bracket: two neighbouring decimals for a sign change, the first and last decimal of a
    // run of equal values otherwise; none for a single decimal and for a Value.
    std::optional<long double> xLow, xHigh;
    // y at the bracket's ends; none where it fails there.
    std::optional<long double> yLow, yHigh;
    // c of a Solution, and of a Touch of the line y = c (none for a touch of 0).
    std::optional<long double> level;
    // Why the formula fails at x: the engine's message (Windows-1251).
    std::string message;
};

// What to look for. `levels` are the c of f(x) = c; `at` the x of the values asked for, which
// come first in the order given.
struct AnalysisRequest {
    std::string formula;
    bool roots = true;
    bool extrema = true;
    std::vector<long double> levels;
    std::vector<long double> at;
};

// A run of consecutive defined points of the table: the points between two runs failed or were
// left out, and nothing is looked for across them.
struct TableRun {
    std::size_t first = 0;
    std::size_t count = 0;
};

struct AnalysisResult {
    // The values asked for, then every other finding in ascending x (the bracket's low end for a
    // Jump at a failing point).
    std::vector<Finding> findings;
    // True when the caller ended it early: the findings are those of the refinements done.
    bool partial = false;
    // The least and greatest y of the table, at the first x where each occurs; none for an empty
    // table.
    std::optional<long double> leastX, leastY, greatestX, greatestY;
    // The refinements done and the evaluations of the formula they took.
    std::size_t refinements = 0;
    std::size_t evaluations = 0;

    std::size_t count(FindingKind kind) const;
};

// What the analysis needs of its caller: to hear of each step and to be able to end it.
class AnalysisView {
public:
    virtual ~AnalysisView() = default;
    // `done` of `total` refinements are finished; true ends the analysis with what it has.
    // Called on the analysing thread, after each refinement with one thread and about every 20 ms
    // with more.
    virtual bool stepDone(std::size_t done, std::size_t total) = 0;
};

// Analyses the points x[i], y[i] of each run. One thread refines on the caller's; more run beside
// it (each with its own FormulaEvaluator), the caller waiting and calling stepDone.
AnalysisResult AnalyzeGraph(const long double *x, const long double *y,
                            const std::vector<TableRun> &runs, const AnalysisRequest &request,
                            AnalysisView &view, int threads = 1);
// The same for one run of the whole of two arrays of the same length.
AnalysisResult AnalyzeGraph(const std::vector<long double> &x, const std::vector<long double> &y,
                            const AnalysisRequest &request, AnalysisView &view, int threads = 1);

// An x inside the bracket of each jump, the middle: it lies between the two points of the table
// around the jump, where a drawing that breaks its line at jumps breaks it.
std::vector<long double> JumpPlaces(const AnalysisResult &result);
