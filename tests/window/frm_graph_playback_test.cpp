// «Озвучить график» played for real, into a PulseAudio null sink of the test's own
// (with_pulseaudio.sh): the sound plays to its end while the window goes on, what reaches the sink
// (recorded from its monitor with parec) has the audio graph's pitch window by window, and the
// command again or Esc stops it at once.

#include "window/frm_graph.h"

#include "support/shown_window.h"
#include "support/tone_pitch.h"

#include "plot/graph_sound.h"
#include "window/chart_widget.h"

#include <QAction>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int Window = SoundRate / 10;

std::size_t FirstSound(const std::vector<std::int16_t> &samples) {
    for (std::size_t s = 0; s < samples.size(); ++s)
        if (std::abs(int(samples[s])) > 200)
            return s;
    return samples.size();
}

using Playback = ShownWindowTest<>;

TEST_F(Playback, PlaysTheAudioGraphToItsEnd) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_EQ(window->cGraphic->pointCount(), 66);
    Idle();
    QProcess recorder;
    recorder.start(u"parec"_s, {u"-d"_s, u"kurvex.monitor"_s, u"--format=s16le"_s,
                                u"--rate=44100"_s, u"--channels=1"_s, u"--latency-msec=20"_s});
    ASSERT_TRUE(recorder.waitForStarted());
    QTest::qWait(300);
    window->actPlaySound->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_TRUE(window->soundPlaying());
    // The window goes on meanwhile: a key typed is taken at once.
    QTest::keyClick(window->edFunc, Qt::Key_End);
    EXPECT_TRUE(window->soundPlaying());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->soundPlaying(); }, 15000));
    QTest::qWait(300);
    recorder.terminate();
    ASSERT_TRUE(recorder.waitForFinished(5000));
    const QByteArray raw = recorder.readAllStandardOutput();
    std::vector<std::int16_t> heard(std::size_t(raw.size() / 2));
    std::memcpy(heard.data(), raw.data(), heard.size() * 2);

    std::vector<SoundPoint> points;
    for (int k = 0; k < window->cGraphic->pointCount(); ++k)
        points.push_back({window->cGraphic->point(k).x(), window->cGraphic->point(k).y(), true});
    const std::vector<std::int16_t> played = GraphSound(points);
    const std::size_t heardFrom = FirstSound(heard), playedFrom = FirstSound(played);
    ASSERT_GE(heard.size(), heardFrom + std::size_t(SoundRate * 4.5)) << heard.size();
    int compared = 0;
    for (std::size_t w = 0; w < 44; ++w) {
        const double expected = Pitch(played, playedFrom + w * Window, Window, SoundRate);
        const double got = Pitch(heard, heardFrom + w * Window, Window, SoundRate);
        EXPECT_NEAR(got, expected, expected * 0.1 + 10) << "window " << w;
        ++compared;
    }
    EXPECT_EQ(compared, 44);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Playback, TheCommandAgainOrEscStopsIt) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    Idle();
    window->actPlaySound->trigger();
    ASSERT_TRUE(window->soundPlaying()) << errors.join(u'\n').toStdString();
    QTest::qWait(200);
    window->actPlaySound->trigger();
    EXPECT_FALSE(window->soundPlaying());
    window->actPlaySound->trigger();
    ASSERT_TRUE(window->soundPlaying());
    QTest::keyClick(window->edFunc, Qt::Key_Escape);
    EXPECT_FALSE(window->soundPlaying());
    EXPECT_EQ(window->cGraphic->pointCount(), 0);
    QTest::qWait(200);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
