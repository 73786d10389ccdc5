// kurvex-batch's audio graph, heard as a test hears it: the pitch of the WAV, counted from the
// zero crossings in windows of 100 ms, rises where y rises and falls where y falls, over two
// octaves; the points the formula fails at are silent with --gaps; --type wav and a ".wav" name
// write the same bytes, on a file and on standard output.

#include "batch_run.h"
#include "support/tone_pitch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr double Seconds = 5;
constexpr int Window = Rate / 10;

// The samples of a mono 16-bit PCM WAV file, checked against its header.
std::vector<std::int16_t> Samples(const QByteArray &bytes) {
    EXPECT_GE(bytes.size(), 44);
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt " ||
        bytes.mid(36, 4) != "data") {
        ADD_FAILURE() << "not a WAV file";
        return {};
    }
    const auto u16 = [&](int at) {
        return int(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
    };
    EXPECT_EQ(u16(22), 1);                     // mono
    EXPECT_EQ(u16(24) | u16(26) << 16, Rate);  // samples per second
    EXPECT_EQ(u16(34), 16);                    // bits per sample
    std::vector<std::int16_t> samples;
    for (int at = 44; at + 1 < bytes.size(); at += 2)
        samples.push_back(std::int16_t(u16(at)));
    EXPECT_EQ(samples.size(), std::size_t(Rate * Seconds));
    return samples;
}

struct PitchCase {
    const char *name;
    const char *formula;
    double from, to;
    std::function<double(double)> y;
    std::vector<double> zeros;  // where a click rides on the tone
};

void PrintTo(const PitchCase &c, std::ostream *os) { *os << c.name; }

class WavPitch : public testing::TestWithParam<PitchCase> {};

TEST_P(WavPitch, FollowsYOverTwoOctaves) {
    const PitchCase &c = GetParam();
    QTemporaryDir dir;
    const QString name = dir.filePath(u"sound.wav"_s);
    const Outcome run =
        RunBatch({u"--sep"_s, u"."_s, u"--from"_s, QString::number(c.from), u"--to"_s,
                  QString::number(c.to), u"--step"_s, u"0.001"_s, u"--formula"_s,
                  QString::fromLatin1(c.formula), u"--out"_s, name});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<std::int16_t> samples = Samples(ReadAll(name));
    ASSERT_FALSE(samples.empty());

    // y at the middle of each window, as x runs at an even pace.
    const auto xAt = [&](double second) { return c.from + (c.to - c.from) * second / Seconds; };
    double low = INFINITY, high = -INFINITY;
    for (int k = 0; k <= 10000; ++k) {
        low = std::min(low, c.y(c.from + (c.to - c.from) * k / 10000));
        high = std::max(high, c.y(c.from + (c.to - c.from) * k / 10000));
    }
    const auto windowHasClick = [&](std::size_t from) {
        for (const double zero : c.zeros) {
            const double at = (zero - c.from) / (c.to - c.from) * Seconds * Rate;
            if (at > double(from) - 100 && at < double(from + Window) + 100)
                return true;
        }
        return false;
    };
    std::vector<double> pitches, ys;
    std::vector<bool> clicked;
    for (std::size_t from = 0; from + Window <= samples.size(); from += Window) {
        pitches.push_back(Pitch(samples, from, Window, Rate));
        ys.push_back(c.y(xAt((double(from) + Window / 2.0) / Rate)));
        clicked.push_back(windowHasClick(from));
    }
    int compared = 0;
    for (std::size_t k = 0; k + 1 < pitches.size(); ++k) {
        if (clicked[k] || clicked[k + 1])
            continue;
        const double rise = (ys[k + 1] - ys[k]) / (high - low);
        if (std::abs(rise) < 0.02)
            continue;
        ++compared;
        if (rise > 0)
            EXPECT_GT(pitches[k + 1], pitches[k]) << "window " << k << ", y " << ys[k];
        else
            EXPECT_LT(pitches[k + 1], pitches[k]) << "window " << k << ", y " << ys[k];
    }
    EXPECT_GT(compared, 20);
    // Two octaves: from about 220 Hz at the lowest y to about 880 Hz at the highest (a window at an
    // end of the range, as the quartic's highest y is, hears the way down from it too).
    const auto [lowest, highest] = std::minmax_element(pitches.begin(), pitches.end());
    EXPECT_NEAR(*lowest, 220, 15);
    EXPECT_GT(*highest, 760);
    EXPECT_LT(*highest, 900);
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, WavPitch,
    testing::Values(PitchCase{"Quartic",
                              "x^4-4x^3",
                              -2,
                              4.5,
                              [](double x) { return std::pow(x, 4) - 4 * std::pow(x, 3); },
                              {0, 4}},
                    PitchCase{"Sine",
                              "sin(x)",
                              0,
                              10,
                              [](double x) { return std::sin(x); },
                              {M_PI, 2 * M_PI, 3 * M_PI}}),
    [](const testing::TestParamInfo<PitchCase> &param) { return std::string(param.param.name); });

// 1/x at x = 0 cannot be computed: with --gaps the sound is silent around it and sounds elsewhere;
// without, the build fails and no file is written.
TEST(WavGaps, FailingPointsAreSilent) {
    QTemporaryDir dir;
    const QString name = dir.filePath(u"gaps.wav"_s);
    const Outcome run =
        RunBatch({u"--sep"_s, u","_s, u"--from"_s, u"-1"_s, u"--to"_s, u"1"_s, u"--step"_s,
                  u"0,01"_s, u"--formula"_s, u"1/x"_s, u"--gaps"_s, u"--out"_s, name});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const std::vector<std::int16_t> samples = Samples(ReadAll(name));
    ASSERT_FALSE(samples.empty());
    // x from -0,01 to 0,01 is 50 ms around the middle; the tone fades over 5 ms at each side.
    const std::size_t middle = samples.size() / 2;
    for (std::size_t s = middle - Rate / 100 * 2; s < middle + Rate / 100 * 2; ++s)
        ASSERT_EQ(samples[s], 0) << s;
    EXPECT_GT(Pitch(samples, 0, Window, Rate), 200);
    EXPECT_GT(Pitch(samples, samples.size() - Window, Window, Rate), 200);

    const QString failed = dir.filePath(u"failed.wav"_s);
    const Outcome refused =
        RunBatch({u"--sep"_s, u","_s, u"--from"_s, u"-1"_s, u"--to"_s, u"1"_s, u"--step"_s,
                  u"0,01"_s, u"--formula"_s, u"1/x"_s, u"--out"_s, failed});
    EXPECT_NE(refused.status, 0);
    EXPECT_FALSE(QFile::exists(failed));
}

TEST(WavType, TypeAndEndingAndStandardOutputWriteTheSameBytes) {
    QTemporaryDir dir;
    const QStringList build = {u"--sep"_s, u","_s, u"--formula"_s, u"sin(x)"_s};
    ASSERT_EQ(RunBatch(build + QStringList{u"--out"_s, dir.filePath(u"a.wav"_s)}).status, 0);
    ASSERT_EQ(
        RunBatch(build + QStringList{u"--type"_s, u"wav"_s, u"--out"_s, dir.filePath(u"b.sound"_s)})
            .status,
        0);
    const Outcome piped = RunBatch(build + QStringList{u"--type"_s, u"wav"_s, u"--out"_s, u"-"_s});
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    const QByteArray a = ReadAll(dir.filePath(u"a.wav"_s));
    EXPECT_EQ(a.size(), 44 + 2 * Rate * Seconds);
    EXPECT_EQ(ReadAll(dir.filePath(u"b.sound"_s)), a);
    EXPECT_EQ(piped.out, a);
}

}  // namespace
