#pragma once
// The build on several cores with its points handed on as they come instead of kept: each thread
// takes the next block of indices, computes its points as BuildPoints does and encodes them into
// the block's bytes; the calling thread hands the blocks on in the order of their points. A few
// blocks a thread are held at once, whatever the number of points.

#include "batch/batch_build.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A point's bytes appended to its block's; called on the computing threads, several at once.
using PointEncoder = std::function<void(std::string &bytes, long double x, long double y)>;
// The blocks' bytes in the order of their points, on the calling thread.
using BlockWriter = std::function<void(std::string_view bytes)>;

struct ChartLayout;
struct ChartPoint;

// What a streamed build holds at most besides the threads themselves, in the usual case of points
// whose bytes take no more than a table line of 21 digits.
std::uint64_t StreamedBytes(int threads);

// StartStreamedBuild, then the points on `threads` threads, each block encoded by `encode` and
// handed to `write` in order. The outcome is BuildPoints's for the same fields: the same failure at
// the same point, and with gaps the same points left out (of whose runs `gaps` keeps the first
// eleven; `leftOut` counts them all). No block at or after a failure is written. Ctrl+C stops every
// thread within a point. Throws as StartBuild does, and whatever `write` throws, once every thread
// has ended.
// `pointBytes`: what a point's bytes usually take, for which each block has room ahead.
// Either may be empty, for a build whose points only the extent is wanted of.
BuildOutcome StreamPoints(BatchView &view, int threads, bool gaps, const PointEncoder &encode,
                          const BlockWriter &write, std::size_t pointBytes);

// A streamed build's line, for a picture: its points are computed again, as StreamPoints computed
// them, once the layout of the drawing is known, block by block on `threads` threads, each block
// reduced by pixel column (ColumnReduction) by the thread that computed it, and the blocks joined
// in order; where the chart would draw every point, all of them are kept. The chart's drawing of
// the result is its drawing of all the points. `formula` is Windows-1251.
struct StreamedLine {
    std::string formula;
    std::int32_t count = 0;
    bool gaps = false;
    // The points the chart would hold: the defined ones and a break at each run of left-out ones.
    std::uint64_t chartPoints = 0;
    int threads = 1;
};
std::vector<ChartPoint> StreamedLinePoints(const ChartLayout &layout, const StreamedLine &line);
