// The audio graph's samples without Qt: the pitch over two octaves, silence where the formula
// failed, the clicks where y crosses 0, and the WAV file's header.

#include "files/wav_file.h"
#include "plot/graph_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(SoundPitch, TwoOctavesOnALogScale) {
    EXPECT_DOUBLE_EQ(SoundPitch(-27, -27, 48), 220);
    EXPECT_DOUBLE_EQ(SoundPitch(48, -27, 48), 880);
    // Halfway up y is one octave up; a quarter is half an octave.
    EXPECT_NEAR(SoundPitch(10.5, -27, 48), 440, 1e-9);
    EXPECT_NEAR(SoundPitch(-8.25, -27, 48), 220 * std::sqrt(2.0), 1e-9);
    // One value: the middle; the largest doubles do not overflow.
    EXPECT_NEAR(SoundPitch(3, 3, 3), 440, 1e-9);
    const double most = std::numeric_limits<double>::max();
    EXPECT_NEAR(SoundPitch(0, -most, most), 440, 1e-9);
    EXPECT_NEAR(SoundPitch(most, -most, most), 880, 1e-9);
}

struct CrossingCase {
    const char *name;
    std::vector<SoundPoint> points;
    std::vector<double> crossings;
};

void PrintTo(const CrossingCase &c, std::ostream *os) { *os << c.name; }

class Crossings : public testing::TestWithParam<CrossingCase> {};

TEST_P(Crossings, AreWhereYChangesSign) {
    EXPECT_EQ(ZeroCrossings(GetParam().points), GetParam().crossings);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, Crossings,
    testing::Values(CrossingCase{"Between", {{0, -1}, {1, 3}}, {0.25}},
                    CrossingCase{"AtAZero", {{0, 2}, {1, 0}, {2, -2}}, {1}},
                    CrossingCase{"AtARunOfZeros", {{0, 2}, {1, 0}, {2, 0}, {3, -2}}, {1}},
                    // Touching 0 from one side is no crossing.
                    CrossingCase{"Touching", {{0, 2}, {1, 0}, {2, 2}}, {}},
                    // A failed point between two signs: no click, the sound is silent there.
                    CrossingCase{"AcrossAFailure", {{0, -1}, {1, 0, false}, {2, 1}}, {}},
                    CrossingCase{"NotFinite",
                                 {{0, -1}, {1, std::numeric_limits<double>::infinity()}, {2, 1}},
                                 {}},
                    CrossingCase{"Twice", {{0, 1}, {1, -1}, {2, 1}}, {0.5, 1.5}}),
    [](const testing::TestParamInfo<CrossingCase> &param) {
        return std::string(param.param.name);
    });

TEST(GraphSound, IsFiveSecondsSilentWhereTheFormulaFailed) {
    const std::vector<SoundPoint> points = {{0, 1}, {1, 2}, {2, 0, false}, {3, 0, false}, {4, 3}};
    const std::vector<std::int16_t> samples = GraphSound(points);
    ASSERT_EQ(samples.size(), std::size_t(SoundRate * SoundSeconds));
    // x from 1 to 4 is silent: between 1 and 2 the next point failed, from 3 to 4 the last one;
    // the tone fades out over 5 ms after x = 1.
    const auto at = [&](double x) { return std::size_t(x / 4 * double(samples.size())); };
    for (std::size_t s = at(1) + SoundRate / 100; s < at(3.9); ++s)
        ASSERT_EQ(samples[s], 0) << s;
    int loud = 0;
    for (std::size_t s = 0; s < at(1); ++s)
        loud = std::max(loud, std::abs(int(samples[s])));
    EXPECT_GT(loud, 15000);
    EXPECT_LT(loud, 17000);
    // Without a defined point the sound is silence.
    for (const std::int16_t s : GraphSound({{0, 0, false}, {1, 0, false}}))
        ASSERT_EQ(s, 0);
}

// A click rides on the tone as a pulse of one sign, 1.5 ms, at the crossing: the two lines below
// have the same pitch all along, and differ by the click alone.
TEST(GraphSound, ClicksWhereYCrossesZero) {
    const std::vector<std::int16_t> plain = GraphSound({{0, 1}, {1, 2}});
    const std::vector<std::int16_t> crossing = GraphSound({{0, -1}, {1, 1}});
    ASSERT_EQ(plain.size(), crossing.size());
    const std::size_t middle = crossing.size() / 2;
    const std::size_t length = SoundRate * 3 / 2000;
    double pulse = 0;
    for (std::size_t s = 0; s < crossing.size(); ++s) {
        const int difference = crossing[s] - plain[s];
        if (s > middle && s < middle + length - 1) {
            ASSERT_GT(difference, 0) << s;
            pulse += difference;
        } else if (s < middle || s >= middle + length) {
            ASSERT_LE(std::abs(difference), 1) << s;
        }
    }
    EXPECT_NEAR(pulse, 0.4 * 32767 * 0.5 * double(length), 0.02 * pulse);
}

TEST(WavBytes, HeaderOfMonoSixteenBitPcm) {
    const std::string bytes = WavBytes({1, -2, 0x1234}, 44100);
    ASSERT_EQ(bytes.size(), 44u + 6u);
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int k = 3; k >= 0; --k)
            v = v << 8 | std::uint8_t(bytes[at + std::size_t(k)]);
        return v;
    };
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32(4), 36u + 6u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);  // PCM
    EXPECT_EQ(u16(22), 1u);  // mono
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 88200u);
    EXPECT_EQ(u16(32), 2u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32(40), 6u);
    EXPECT_EQ(u16(44), 1u);
    EXPECT_EQ(u16(46), 0xfffeu);
    EXPECT_EQ(u16(48), 0x1234u);
}

}  // namespace
