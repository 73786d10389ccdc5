#pragma once
// The analysis of kurvex-batch (--roots, --extrema, --solve, --at): the request from the options,
// the runs of the table between the points left out, and the results as lines or as JSON.
//
//   kind<TAB>x<TAB>y<TAB>x_low<TAB>x_high     one line per result, the values first
//   [{"kind": "root", "x": "2.09455148154233", ...}, ...]     with --json

#include "batch/batch_build.h"
#include "batch/batch_options.h"
#include "plot/graph_analysis.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <string>

// True when the options ask for any result.
bool AsksForAnalysis(const BatchOptions &options);

// The request for `formula` (Windows-1251): the numbers of --solve and --at read in the separator
// in effect. Throws ConvertError for a text that is no number.
AnalysisRequest AnalysisRequestOf(const BatchOptions &options, const std::string &formula);

// The runs of PointY: with gaps, the defined points between the runs left out, in the table as
// the build left it (`closed`: the defined points moved to its front; otherwise a left-out point
// holds a NaN); the whole table otherwise.
std::vector<TableRun> TableRuns(const std::optional<BuildOutcome> &built, bool closed);

// The results as standard output gets them: lines with the numbers in the separator in effect
// (FloatToGeneralText, or `digits` significant digits), or one JSON array.
QByteArray ResultsText(const AnalysisResult &result, bool json, std::optional<int> digits);

// The outputs of several jobs, each named, as one: the lines of each job in turn, each beginning
// with the job's name and a tab; or one JSON array with "out" added to each object.
QByteArray JoinedResults(const QList<std::pair<QString, QByteArray>> &jobs, bool json);
