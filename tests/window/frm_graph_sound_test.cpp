// «Озвучить график» in the window, offscreen: its key and its enabled state, and the error box
// where there is no audio device. What is played is the audio graph's (tests/plot, tests/batch).

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/chart_widget.h"

#include <QAction>
#include <QAudioDevice>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Sound = ShownWindowTest<>;

TEST_F(Sound, NeedsPointsAndSaysWhenThereIsNoAudioDevice) {
    window->audioOutput = [] { return QAudioDevice(); };
    EXPECT_EQ(window->actPlaySound->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    Idle();
    EXPECT_FALSE(window->actPlaySound->isEnabled());
    window->edFunc->setFocus();
    QTest::keyClick(window->edFunc, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(errors.isEmpty());

    QTest::keyClick(window->edFunc, Qt::Key_F5);
    Idle();
    ASSERT_TRUE(window->actPlaySound->isEnabled());
    QTest::keyClick(window->edFunc, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.front(), u"Нет устройства вывода звука: график нельзя озвучить."_s);
    EXPECT_FALSE(window->soundPlaying());
    // Typing in the field is untouched by the key.
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
}

}  // namespace
