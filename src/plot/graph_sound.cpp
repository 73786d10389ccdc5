#include "plot/graph_sound.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double ToneLevel = 0.5;  // of full scale
constexpr double ClickLevel = 0.4;
// A click is a raised-cosine pulse of one sign, 1.5 ms long: heard as a tick, and adding at most
// two zero crossings to the tone it rides on.
constexpr int ClickSamples = SoundRate * 3 / 2000;
// The tone fades in and out over 5 ms where it starts and stops, instead of a crack.
constexpr double FadeSamples = SoundRate * 0.005;

bool Sounding(const SoundPoint &p) { return p.defined && std::isfinite(p.y); }

}  // namespace

double SoundPitch(double y, double low, double high) {
    // Halves, so that a range up to the largest doubles does not overflow.
    const double range = high * 0.5 - low * 0.5;
    const double share = range > 0 ? std::clamp((y * 0.5 - low * 0.5) / range, 0.0, 1.0) : 0.5;
    return LowestPitch * std::pow(HighestPitch / LowestPitch, share);
}

std::vector<double> ZeroCrossings(const std::vector<SoundPoint> &points) {
    std::vector<double> crossings;
    // The last nonzero point of the current run of defined points, and the first zero after it.
    const SoundPoint *last = nullptr;
    const SoundPoint *zero = nullptr;
    for (const SoundPoint &p : points) {
        if (!Sounding(p)) {
            last = zero = nullptr;
            continue;
        }
        if (p.y == 0) {
            if (last && !zero)
                zero = &p;
            continue;
        }
        if (last && (last->y < 0) != (p.y < 0)) {
            crossings.push_back(zero ? zero->x
                                     : last->x + (p.x - last->x) * (last->y / (last->y - p.y)));
        }
        last = &p;
        zero = nullptr;
    }
    return crossings;
}

std::vector<std::int16_t> GraphSound(const std::vector<SoundPoint> &points) {
    const auto count = std::size_t(SoundRate * SoundSeconds);
    std::vector<double> wave(count, 0.0);
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const SoundPoint &p : points) {
        if (Sounding(p)) {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
    }
    if (points.empty() || low > high)
        return std::vector<std::int16_t>(count, 0);

    const double first = points.front().x;
    const double width = points.back().x - first;
    // The sample at which x arrives: x runs at an even pace, the first point at the first sample.
    const auto sampleAt = [&](double x) {
        return width > 0 ? (x - first) / width * double(count) : 0.0;
    };

    double phase = 0;
    double gain = 0;
    // While fading out, the tone keeps the last pitch it had.
    double pitch = LowestPitch;
    std::size_t segment = 0;  // the points segment, segment + 1 hold the sample's x
    for (std::size_t s = 0; s < count; ++s) {
        const double x = first + width * (double(s) + 0.5) / double(count);
        while (segment + 1 < points.size() && points[segment + 1].x <= x)
            ++segment;
        const SoundPoint &a = points[segment];
        const bool atEnd = segment + 1 == points.size();
        const SoundPoint &b = atEnd ? a : points[segment + 1];
        const bool sounding = Sounding(a) && Sounding(b);
        double y = a.y;
        if (sounding && b.x > a.x)
            y = a.y + (b.y - a.y) * std::clamp((x - a.x) / (b.x - a.x), 0.0, 1.0);
        gain = sounding ? std::min(gain + 1 / FadeSamples, 1.0)
                        : std::max(gain - 1 / FadeSamples, 0.0);
        if (sounding || gain > 0) {
            if (sounding)
                pitch = SoundPitch(y, low, high);
            phase += 2 * std::numbers::pi * pitch / SoundRate;
            if (phase > 2 * std::numbers::pi)
                phase -= 2 * std::numbers::pi;
            wave[s] = gain * ToneLevel * std::sin(phase);
        }
    }
    for (const double crossing : ZeroCrossings(points)) {
        const auto start = std::size_t(std::clamp(sampleAt(crossing), 0.0, double(count - 1)));
        for (int m = 0; m < ClickSamples && start + std::size_t(m) < count; ++m)
            wave[start + std::size_t(m)] +=
                ClickLevel * 0.5 * (1 - std::cos(2 * std::numbers::pi * m / ClickSamples));
    }

    std::vector<std::int16_t> samples(count);
    for (std::size_t s = 0; s < count; ++s)
        samples[s] = std::int16_t(std::lround(std::clamp(wave[s], -1.0, 1.0) * 32767));
    return samples;
}
