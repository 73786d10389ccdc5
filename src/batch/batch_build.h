#pragma once
// The window's build on several cores: the same points, the same failure at the same point. Each
// thread takes the next block of indices, computes x from the index as the window does and y with
// its own FormulaEvaluator straight into PointX and PointY; nothing is copied. With gaps, a point
// that cannot be computed is left out instead of ending the build.

#include "batch/batch_view.h"

#include <cstdint>
#include <exception>
#include <vector>

// The cores this process may run on (sched_getaffinity), at least 1.
int AvailableCores();

// A run of left-out points: the first index and how many.
struct PointGap {
    std::int32_t first;
    std::int32_t count;
};

struct BuildOutcome {
    // True when Ctrl+C stopped it.
    bool stopped = false;
    // Without gaps: the failure of the lowest index that failed, as the window's build throws it,
    // and the x of that point.
    std::exception_ptr failure;
    long double failedX = 0;
    // With gaps: the runs of left-out points in ascending order (where the points were streamed,
    // the first eleven), and how many points they hold in all.
    std::vector<PointGap> gaps;
    std::int64_t leftOut = 0;
    // Where the points were streamed: every run of left-out points, the count of points the build
    // had, and the extent of the defined points as the chart would hold them (none without any).
    std::int64_t gapRuns = 0;
    std::int32_t count = 0;
    bool haveExtent = false;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;
    // How many points were computed.
    std::size_t defined = 0;
};

// StartBuild (which throws as the window's build does), then the points on `threads` threads.
// With gaps the table keeps only the defined points and the chart gets a break at every run of
// left-out ones. With `fillChart` the points go into the chart instead of the table, which is left
// empty, unless `keepTable`: then it keeps every point, a left-out one as a NaN. Ctrl+C stops every
// thread within a point.
BuildOutcome BuildPoints(BatchView &view, int threads, bool gaps, bool fillChart,
                         bool keepTable = false);
