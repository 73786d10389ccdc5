#pragma once
// The frequency of the tone in `window` samples from `from`, at `rate` samples a second: half the
// number of its sign changes per second.

#include <cstddef>
#include <cstdint>
#include <vector>

inline double Pitch(const std::vector<std::int16_t> &samples, std::size_t from, int window,
                    int rate) {
    int changes = 0, sign = 0;
    for (std::size_t s = from; s < from + window && s < samples.size(); ++s) {
        const int now = samples[s] > 0 ? 1 : samples[s] < 0 ? -1 : 0;
        if (now != 0 && sign != 0 && now != sign)
            ++changes;
        if (now != 0)
            sign = now;
    }
    return changes / 2.0 / (double(window) / rate);
}
