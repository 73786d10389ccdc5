#pragma once
// What kurvex-batch says besides its output: the point table, the x of a failure, the points a
// build with gaps left out, and a hint for the names of functions the engine does not have.

#include "batch/batch_build.h"

#include <QString>

#include <cstdio>
#include <optional>
#include <string>

// What PrintTable and the copy of an output into its descriptor return when a stop request
// (Ctrl+C, SIGTERM) ended them; a stop that comes once the last byte is written ends nothing.
inline constexpr int OutputStopped = -1;

// One "x y" line per point of PointX and PointY: in the numbers of the graph text file, or with
// `digits` significant digits in the separator in effect. A stop request ends it between chunks.
// The errno of a failure of standard output, 0, or OutputStopped.
int PrintTable(std::optional<int> digits);

// The number text of a value with `digits` significant digits (21 read back as the same value),
// in the separator in effect.
std::string DigitsText(long double value, int digits);

// The sentence added to a failure at a point: where it happened, in the language of `message`.
QString FailedAtText(const QString &message, long double x);

// How many of the build's points were left out and where each run of them begins (ten at most).
QString GapsText(const BuildOutcome &outcome);

// A line saying what to write instead of the names in a Windows-1251 formula that users bring from
// other programs and that the engine does not have, or an empty text.
QString NameHints(const std::string &formula);
