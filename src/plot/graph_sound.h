#pragma once
// The audio graph: the curve heard as a tone. x runs from the first point to the last at an even
// pace over SoundSeconds; the tone's pitch follows y, from LowestPitch at the smallest y to
// HighestPitch at the largest, two octaves, evenly on a log scale (equal steps of y are equal
// musical intervals). Where the formula could not be computed it is silent, and a short click
// marks each place where y crosses 0. The window plays these samples, kurvex-batch writes them
// into a WAV file.

#include <cstdint>
#include <vector>

constexpr int SoundRate = 44100;  // samples per second
constexpr double SoundSeconds = 5;
constexpr double LowestPitch = 220;  // Hz
constexpr double HighestPitch = 880;

// A point of the line; `defined` is false where the formula failed (y is then not read).
struct SoundPoint {
    double x = 0;
    double y = 0;
    bool defined = true;
};

// The tone's frequency at y for the points' range of y, `low` to `high`; the middle of the two
// octaves where the range is a single value.
double SoundPitch(double y, double low, double high);

// Mono 16-bit samples at SoundRate, SoundSeconds long, of `points` in ascending x; silence for
// points without a defined finite y. A point with a non-finite y counts as undefined.
std::vector<std::int16_t> GraphSound(const std::vector<SoundPoint> &points);

// The x, in ascending order, where the clicks of GraphSound(points) mark a crossing of 0: between
// two defined points of opposite signs, or at a run of exact zeros between them.
std::vector<double> ZeroCrossings(const std::vector<SoundPoint> &points);
