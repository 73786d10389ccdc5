// The About window: the fade and its close requests, the typing, the labels and links, the
// About command and the version line. The tests call the timers' tick handlers themselves.
#include "about/AboutUnit.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

// Outside the unnamed namespace, because GoogleTest finds PrintTo by the argument's namespace, and
// QColor's is the global one.
void PrintTo(const QColor &colour, std::ostream *os) { *os << colour.name().toStdString(); }

namespace {

// The links' colour at rest, and under the mouse.
const QColor Navy(0, 0, 128);
const QColor Blue(0, 0, 255);

const QStringList CommandComments = {u"Измененная версия программы"_s,
                                     u"Добавлены возможности перемещения по графику,"_s,
                                     u"масштабирования, сохранения рисунка"_s};

// The colour the label's text is drawn in: its darkest pixel, where a stroke covers it fully.
QColor textColour(QLabel *label) {
    // Smoothed edges of the letters are lighter than the full strokes, so the darkest pixel is the
    // pen's colour. By qGray, Navy is 20 and Blue 39, both far below the white the search starts
    // from.
    const QImage image = label->grab().toImage();
    QColor darkest = Qt::white;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(darkest.rgb()))
                darkest = image.pixelColor(x, y);
    return darkest;
}

// Gives each test a new window with its four properties and comments filled in. The fade and
// typing state that the tests read, such as FadingIn and TypedChars, lives outside the window
// object and is shared by the windows of the process.
class AboutWindow : public testing::Test {
protected:
    void SetUp() override {
        // Set after the member `about` is constructed: the offscreen platform has no translucency,
        // and without this the fade tests would have no fade to step through. It also undoes a
        // test that switched it off.
        AlphaSupported = true;
        about.VersionName = u"Кривулин"_s;
        about.Site = u"https://site.test/"_s;
        about.Mail = u"me@site.test"_s;
        about.VersionCopyRight = u"2024"_s;
        about.VersionComments() = CommandComments;
        // Takes the place of the system's opener: the address is recorded, and `openSucceeds` lets
        // a test play a failed launch.
        about.setUrlOpener([this](const QUrl &url) {
            opened.push_back(url);
            return openSucceeds;
        });
    }

    void fadeTicks(int count) {
        // Called directly, as a QTimer fires only while events are processed; so the number of
        // steps is exactly the test's.
        for (int i = 0; i < count; ++i)
            about.AlphaTimerTimer();
    }

    void typeTicks(int count) {
        for (int i = 0; i < count; ++i)
            about.TextTimerTimer();
    }

    // Shown and faded in completely: steady.
    void showSteady() {
        about.show();
        // 255 steps from 0 to 255, and one more tick that stops the timer. A failed ASSERT below
        // leaves only this helper, not the test that called it.
        fadeTicks(256);
        ASSERT_FALSE(about.AlphaTimer->isActive());
    }

    TfrmAbout about;
    std::vector<QUrl> opened;
    bool openSucceeds = true;
};

// Follows one whole life of the window: 255 steps up, a tick that ends the fade, a refused close,
// 255 steps down, and a tick that really closes it. The typing timer runs through all of it and
// stops only with the close.
TEST_F(AboutWindow, FadesInAfterShowingAndOutBeforeClosing) {
    about.show();
    EXPECT_EQ(about.AlphaBlendValue(), 0);
    EXPECT_EQ(about.windowOpacity(), 0.0);
    EXPECT_TRUE(about.AlphaTimer->isActive());
    EXPECT_TRUE(about.TextTimer->isActive());
    EXPECT_TRUE(FadingIn);

    fadeTicks(255);
    EXPECT_EQ(about.AlphaBlendValue(), 255);
    EXPECT_EQ(about.windowOpacity(), 1.0);
    EXPECT_TRUE(about.AlphaTimer->isActive()) << "the tick after the last step ends the fade";
    fadeTicks(1);
    EXPECT_FALSE(about.AlphaTimer->isActive());
    EXPECT_TRUE(about.TextTimer->isActive());

    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(about.close()) << "the first request starts the fade-out";
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(FadingIn);
    EXPECT_TRUE(about.AlphaTimer->isActive());
    EXPECT_TRUE(about.TextTimer->isActive());

    fadeTicks(100);
    // 255 less 100 steps; the second request must neither restart the fade nor jump to its end.
    EXPECT_EQ(about.AlphaBlendValue(), 155);
    EXPECT_FALSE(about.close()) << "a request during the fade-out changes nothing";
    EXPECT_EQ(about.AlphaBlendValue(), 155);
    EXPECT_TRUE(about.AlphaTimer->isActive());

    // The last 155 steps reach 0 with the window still open: closing takes a tick of its own, as
    // ending the fade-in did.
    fadeTicks(155);
    EXPECT_EQ(about.AlphaBlendValue(), 0);
    EXPECT_TRUE(about.isVisible());
    fadeTicks(1);
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.AlphaTimer->isActive());
    EXPECT_FALSE(about.TextTimer->isActive());
}

// At blend value 0 there is nothing to fade out, so the first request is accepted.
TEST_F(AboutWindow, ACloseBeforeTheFirstStepClosesAtOnce) {
    about.show();
    EXPECT_TRUE(about.close());
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.AlphaTimer->isActive());
    EXPECT_FALSE(about.TextTimer->isActive());
}

// The fade turns round at 120 and needs 120 steps down, not 255, before the closing tick.
TEST_F(AboutWindow, ACloseDuringTheFadeInFadesOutFromThere) {
    about.show();
    fadeTicks(120);
    EXPECT_FALSE(about.close());
    fadeTicks(120);
    EXPECT_EQ(about.AlphaBlendValue(), 0);
    EXPECT_TRUE(about.isVisible());
    fadeTicks(1);
    EXPECT_FALSE(about.isVisible());
}

// Started from the steady state, since a window still at 0 would close at once and hide the
// difference between asking and closing.
TEST_F(AboutWindow, EscapeAsksToCloseLikeTheCloseButton) {
    showSteady();
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(about.isVisible());
    EXPECT_FALSE(FadingIn);
    EXPECT_TRUE(about.AlphaTimer->isActive());
}

// The second show has to reset the fade to 0 and its direction to in; ten ticks then give exactly
// 10.
TEST_F(AboutWindow, ShowingAgainFadesInFromNothing) {
    about.show();
    EXPECT_TRUE(about.close());
    about.show();
    fadeTicks(10);
    EXPECT_EQ(about.AlphaBlendValue(), 10);
    EXPECT_TRUE(FadingIn);
}

// The typing does not depend on the fade: three ticks type three characters while the fade timer
// stands still. With no fade-out to wait for, one request closes the window.
TEST_F(AboutWindow, WithoutTranslucencyShowsOpaqueAndClosesAtOnce) {
    AlphaSupported = false;
    about.show();
    EXPECT_FALSE(about.AlphaBlend());
    EXPECT_EQ(about.AlphaBlendValue(), 255);
    EXPECT_EQ(about.windowOpacity(), 1.0);
    EXPECT_FALSE(about.AlphaTimer->isActive());
    EXPECT_TRUE(about.TextTimer->isActive());
    typeTicks(3);
    EXPECT_EQ(about.lbContOfCmts->text(), u"Изм"_s);
    EXPECT_TRUE(about.close());
    EXPECT_FALSE(about.isVisible());
    EXPECT_FALSE(about.TextTimer->isActive());
}

TEST_F(AboutWindow, TypesTheCommentsOneCharacterPerTickOverAndOver) {
    const QString text = CommandComments.join(u"\r\n"_s) + u"\r\n"_s;
    // Lines of 27, 45 and 35 characters make 107, and the three line breaks of two characters
    // each, the last one included, make 113.
    ASSERT_EQ(text.size(), 113);
    about.show();
    for (int tick = 1; tick <= 113; ++tick) {
        about.TextTimerTimer();
        // ASSERT stops at the first wrong tick, where EXPECT would report the rest of the cycle as
        // well.
        ASSERT_EQ(about.lbContOfCmts->text(), text.left(tick)) << "tick " << tick;
    }
    EXPECT_EQ(TypedChars, 113);
    about.TextTimerTimer();
    EXPECT_EQ(TypedChars, 0) << "tick 114 only starts the cycle again";
    EXPECT_EQ(about.lbContOfCmts->text(), text);
    about.TextTimerTimer();
    EXPECT_EQ(about.lbContOfCmts->text(), u"И"_s);

    // A new show starts from the first character, but the label keeps its text until the next tick.
    typeTicks(29);
    // One character from the tick above and these 29 make the 30 that the label still shows after
    // the new show.
    EXPECT_TRUE(about.close()) << "the fade has not begun";
    about.show();
    EXPECT_EQ(TypedChars, 0);
    EXPECT_EQ(about.lbContOfCmts->text(), text.left(30));
    about.TextTimerTimer();
    EXPECT_EQ(about.lbContOfCmts->text(), u"И"_s);
}

// The five ticks leave five characters in the label. With the list cleared under a running timer,
// the count goes back to 0 and stays there, and the label keeps what it had.
TEST_F(AboutWindow, AnEmptyCommentListTypesNothing) {
    about.show();
    typeTicks(5);
    about.VersionComments().clear();
    for (int tick = 0; tick < 3; ++tick) {
        about.TextTimerTimer();
        EXPECT_EQ(TypedChars, 0);
        EXPECT_EQ(about.lbContOfCmts->text(), u"Измен"_s);
    }
}

// The speeds given to the window and the timer intervals, in milliseconds, expected from them.
struct Speeds {
    std::uint32_t textSpeed, alphaSpeed;
    int textInterval, alphaInterval;
};
// Names a failing case by its speeds, "37/250" for one; without it GoogleTest would print the
// bytes of the struct.
void PrintTo(const Speeds &s, std::ostream *os) { *os << s.textSpeed << "/" << s.alphaSpeed; }

class TimerSpeeds : public AboutWindow, public testing::WithParamInterface<Speeds> {};

TEST_P(TimerSpeeds, SetTheIntervals) {
    // The speeds are set before show(), after which the timers' intervals are checked.
    about.TextSpeed = GetParam().textSpeed;
    about.AlphaSpeed = GetParam().alphaSpeed;
    about.show();
    EXPECT_EQ(about.TextTimer->interval(), GetParam().textInterval);
    EXPECT_EQ(about.AlphaTimer->interval(), GetParam().alphaInterval);
}

// A speed of 0 gives 100 ms for the typing and 1 ms for the fade; other values pass to the timers
// unchanged.
INSTANTIATE_TEST_SUITE_P(ZeroStandsForTheDefault, TimerSpeeds,
                         testing::Values(Speeds{0, 0, 100, 1}, Speeds{100, 10, 100, 10},
                                         Speeds{37, 250, 37, 250}));

TEST_F(AboutWindow, TheEndOfTheFadeInDoesNotRestartTheTyping) {
    // An interval long enough for the time remaining to show a restart.
    about.TextSpeed = 10000;
    about.show();
    fadeTicks(255);
    // About 9800 ms remain after the pause. A restart by the tick that ends the fade would bring
    // them back to about 10000, so the bound of 9900 lies between the two.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fadeTicks(1);
    ASSERT_TRUE(about.TextTimer->isActive());
    EXPECT_LT(about.TextTimer->remainingTime(), 9900);
}

// One case of filled and empty properties, with the labels expected to show in it. The name
// becomes part of the test's name, so it has to be unique and made of letters, digits or
// underscores.
struct Shown {
    const char *name;
    bool hasName, hasSite, hasMail, hasCopyRight;
};
void PrintTo(const Shown &s, std::ostream *os) { *os << s.name; }

class EmptyProperties : public AboutWindow, public testing::WithParamInterface<Shown> {};

TEST_P(EmptyProperties, HideTheirLabels) {
    const Shown &shown = GetParam();
    if (!shown.hasName)
        about.VersionName.clear();
    if (!shown.hasSite)
        about.Site.clear();
    if (!shown.hasMail)
        about.Mail.clear();
    if (!shown.hasCopyRight)
        about.VersionCopyRight.clear();
    // isVisible() is true only for a label whose window is shown too, so the labels are checked
    // after show().
    about.show();
    EXPECT_EQ(about.lbName->isVisible(), shown.hasName);
    EXPECT_EQ(about.lbSite->isVisible(), shown.hasSite);
    // The site and the mail each have a caption and an address label, which hide together; the
    // version and comment labels depend on none of the four properties.
    EXPECT_EQ(about.lbURL->isVisible(), shown.hasSite);
    EXPECT_EQ(about.lbMail->isVisible(), shown.hasMail);
    EXPECT_EQ(about.lbeMail->isVisible(), shown.hasMail);
    EXPECT_EQ(about.lbCopyRight->isVisible(), shown.hasCopyRight);
    EXPECT_TRUE(about.lbVersion->isVisible());
    EXPECT_TRUE(about.lbComments->isVisible());
    EXPECT_TRUE(about.lbContOfCmts->isVisible());
}

// Each property is emptied alone as well as with the others, so a label tied to the wrong property
// fails in some row.
INSTANTIATE_TEST_SUITE_P(Labels, EmptyProperties,
                         testing::Values(Shown{"all", true, true, true, true},
                                         Shown{"noName", false, true, true, true},
                                         Shown{"noSite", true, false, true, true},
                                         Shown{"noMail", true, true, false, true},
                                         Shown{"noCopyRight", true, true, true, false},
                                         Shown{"none", false, false, false, false}),
                         [](const testing::TestParamInfo<Shown> &param) {
                             return std::string(param.param.name);
                         });

TEST_F(AboutWindow, ShowsThePropertiesInTheLabels) {
    about.show();
    EXPECT_EQ(about.lbName->text(), u"Имя: Кривулин"_s);
    EXPECT_EQ(about.lbCopyRight->text(), u"CopyRight: 2024"_s);
    EXPECT_EQ(about.lbURL->text(), about.Site);
    EXPECT_EQ(about.lbeMail->text(), about.Mail);
    EXPECT_EQ(about.windowTitle(), u"О программе"_s);
    EXPECT_EQ(about.size(), QSize(417, 183));
    // Equal minimum and maximum sizes keep the user from resizing the window.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    EXPECT_FALSE(about.windowFlags() &
                 (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                  Qt::WindowContextHelpButtonHint));
    // Every label lies inside the window and the texts after their captions do not overlap them.
    for (const QLabel *label : about.findChildren<QLabel *>())
        EXPECT_TRUE(about.rect().contains(label->geometry())) << label->text().toStdString();
    // right() is the last column inside the caption, so a greater x means no shared pixel.
    EXPECT_GT(about.lbContOfCmts->x(), about.lbComments->geometry().right());
    EXPECT_GT(about.lbURL->x(), about.lbSite->geometry().right());
    EXPECT_GT(about.lbeMail->x(), about.lbMail->geometry().right());
}

// Enters one pair by its address and the other by its caption, so lighting is tested from both
// sides, and checks each time that the other pair stays dark.
TEST_F(AboutWindow, TheMouseOverALinkLightsUpItsPair) {
    about.show();
    for (QLabel *label : {about.lbSite, about.lbURL, about.lbMail, about.lbeMail}) {
        EXPECT_EQ(textColour(label), Navy);
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    }
    QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), about.lbURL->mapToGlobal(QPointF(2, 2)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the label, so the result does not depend on where the real pointer is.
    QCoreApplication::sendEvent(about.lbURL, &move);
    EXPECT_EQ(textColour(about.lbSite), Blue);
    EXPECT_EQ(textColour(about.lbURL), Blue);
    EXPECT_EQ(textColour(about.lbMail), Navy);
    EXPECT_EQ(textColour(about.lbeMail), Navy);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(about.lbURL, &leave);
    EXPECT_EQ(textColour(about.lbSite), Navy);
    EXPECT_EQ(textColour(about.lbURL), Navy);

    QMouseEvent moveMail(QEvent::MouseMove, QPointF(2, 2), about.lbMail->mapToGlobal(QPointF(2, 2)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(about.lbMail, &moveMail);
    EXPECT_EQ(textColour(about.lbMail), Blue);
    EXPECT_EQ(textColour(about.lbeMail), Blue);
    EXPECT_EQ(textColour(about.lbSite), Navy);
}

TEST_F(AboutWindow, AClickOnALinkOpensItsAddress) {
    about.show();
    QTest::mouseClick(about.lbSite, Qt::LeftButton);
    QTest::mouseClick(about.lbURL, Qt::LeftButton);
    QTest::mouseClick(about.lbMail, Qt::LeftButton);
    QTest::mouseClick(about.lbeMail, Qt::LeftButton);
    // The right button must add nothing: five clicks, four addresses.
    QTest::mouseClick(about.lbeMail, Qt::RightButton);
    const std::vector<QUrl> expected = {
        QUrl(u"https://site.test/"_s), QUrl(u"https://site.test/"_s),
        QUrl(u"mailto:me@site.test"_s), QUrl(u"mailto:me@site.test"_s)};
    EXPECT_EQ(opened, expected);
}

// The opener is asked once and reports failure. The window must stay as it was: opaque, its fade
// timer stopped and FadingIn still true, which means that no fade-out has begun.
TEST_F(AboutWindow, ALinkThatCannotBeOpenedChangesNothing) {
    openSucceeds = false;
    showSteady();
    QTest::mouseClick(about.lbURL, Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_TRUE(about.isVisible());
    EXPECT_EQ(about.AlphaBlendValue(), 255);
    EXPECT_FALSE(about.AlphaTimer->isActive());
    EXPECT_TRUE(FadingIn);
}

// Without the fixture, whose SetUp would set AlphaSupported to true.
TEST(AboutPlatform, OffscreenWindowsDoNotFade) {
    const TfrmAbout about;
    EXPECT_FALSE(PlatformSupportsOpacity());
    EXPECT_FALSE(AlphaSupported);
}

TEST(AboutCommand, FillsThePropertiesAndShowsTheWindowModallyEveryTime) {
    TfrmAbout about;
    // Without a fade the single close() below ends the modal run; with one it could only start the
    // fade-out.
    AlphaSupported = false;
    // An entry that the command has to replace. The second run likewise shows that the comments
    // are not appended to those of the first.
    about.VersionComments() = {u"old"_s};
    for (int run = 0; run < 2; ++run) {
        bool wasModal = false;
        // Queued before the command, as RunAboutCommand returns only after the window closes: the
        // timer fires inside the modal loop, notes the state there and closes the window.
        QTimer::singleShot(0, &about, [&] {
            wasModal = about.isVisible() && QApplication::activeModalWidget() == &about;
            about.close();
        });
        RunAboutCommand(about);
        EXPECT_TRUE(wasModal);
        EXPECT_FALSE(about.isVisible());
        EXPECT_EQ(about.VersionComments(), CommandComments);
        EXPECT_EQ(about.VersionName, u"Кривулин"_s);
        EXPECT_EQ(about.Site, QString::fromUtf8(KURVEX_SITE));
        EXPECT_EQ(about.Mail, QString::fromUtf8(KURVEX_MAIL));
        // The command sets both speeds itself, since this test leaves them alone.
        EXPECT_EQ(about.AlphaSpeed, 10u);
        EXPECT_EQ(about.TextSpeed, 100u);
        EXPECT_TRUE(about.VersionCopyRight.isEmpty());
    }
}

// The line that the About window of a program file builds, printed by that program.
QString versionLineOf(const QString &program) {
    QProcess process;
    process.start(program, {u"-platform"_s, u"offscreen"_s});
    // A program that does not start, runs longer than 30 seconds or ends with an error gives a
    // text that equals no version line, so the comparison fails and shows the reason.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return u"<probe failed>"_s;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Three outcomes: a stamped file shows its four numbers, a file of the zero probe the bare word,
// and a program without a stamp says that the version is unknown.
TEST(AboutVersion, TheLineShowsTheProgramFilesVersion) {
    EXPECT_EQ(versionLineOf(QStringLiteral(STAMPED_PROBE)), u"Версия 2.5.6.36"_s);
    EXPECT_EQ(versionLineOf(QStringLiteral(ZERO_PROBE)), u"Версия"_s);
    const TfrmAbout unstamped;  // this test program carries no stamp
    EXPECT_EQ(unstamped.lbVersion->text(), u"Версия неизвестна"_s);
}

TEST(AboutVersion, ReadFileVersionGivesTheNumbersOrMarksTheLine) {
    // ReadFileVersion is given no window, yet marks this one's label on failure, so the window has
    // to exist before the call.
    const TfrmAbout about;
    std::int32_t major = -1, minor = -1, release = -1, build = -1;
    // Construction has already marked the line in this unstamped program; the plain word is put
    // back so that a mark made by the call can be seen.
    about.lbVersion->setText(u"Версия"_s);
    ReadFileVersion(QStringLiteral(STAMPED_PROBE), major, minor, release, build);
    EXPECT_EQ(std::vector<std::int32_t>({major, minor, release, build}),
              std::vector<std::int32_t>({2, 5, 6, 36}));
    EXPECT_EQ(about.lbVersion->text(), u"Версия"_s);

    // Back to -1, so that the failed read can be seen to leave all four numbers untouched.
    major = minor = release = build = -1;
    ReadFileVersion(u"/nonexistent/kurvex"_s, major, minor, release, build);
    EXPECT_EQ(std::vector<std::int32_t>({major, minor, release, build}),
              std::vector<std::int32_t>({-1, -1, -1, -1}));
    EXPECT_EQ(about.lbVersion->text(), u"Версия неизвестна"_s);
}

}  // namespace
