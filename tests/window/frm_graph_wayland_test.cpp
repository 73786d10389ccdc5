// The main window on a Wayland compositor (a headless weston, started by with_weston.sh): a build,
// a PNG save and the About window with its fade work there, and the program names itself to the
// compositor by the desktop entry's id. The headless compositor has no keyboard, so the commands
// are run through their handlers.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "about/AboutUnit.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

class OnWayland : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), u"wayland"_s);
        ShownWindowTest::SetUp();
    }
};

TEST_F(OnWayland, BuildsAndSavesAPng) {
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_EQ(window->windowTitle(), u"Kurvex - Построение графика завершено"_s);

    QTemporaryDir dir;
    window->dlgFileSaveAs->FileName = dir.filePath(u"chart.png"_s);
    window->dlgFileSaveAs->FilterIndex = 4;
    window->actFileSaveAsAccpt();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QImage picture(dir.filePath(u"chart.png"_s), "PNG");
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), window->cGraphic->size());
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
}

// A Wayland compositor draws translucent windows, so the window fades in and out.
TEST_F(OnWayland, AboutWindowFadesInAndCloses) {
    EXPECT_TRUE(PlatformSupportsOpacity());
    TfrmAbout about(window.get());
    AlphaSupported = PlatformSupportsOpacity();
    bool shownModal = false;
    QTimer::singleShot(300, &about, [&] {
        shownModal = about.isVisible() && QApplication::activeModalWidget() == &about;
        about.close();
    });
    QTimer::singleShot(10000, &about, [&] { about.done(0); });
    RunAboutCommand(about);
    EXPECT_TRUE(shownModal);
    EXPECT_FALSE(about.isVisible());
}

// The compositor places the window: its size is kept between runs, its position is not.
TEST_F(OnWayland, RemembersTheSizeButNoPosition) {
    QTemporaryDir dir;
    window->resize(610, 400);
    WriteSettingsFile(dir.filePath(u"kurvex.conf"_s), window->places());
    const QSettings settings(dir.filePath(u"kurvex.conf"_s), QSettings::IniFormat);
    EXPECT_EQ(settings.value(u"window/size"_s).toSize(), QSize(610, 400));
    EXPECT_FALSE(settings.contains(u"window/position"_s));
}

// The toplevel's app id, as the compositor receives it from the real program.
TEST(WaylandProgram, NamesItselfByTheDesktopEntrysId) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"WAYLAND_DEBUG"_s, u"1"_s);
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KURVEX_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());
    QByteArray log;
    const QRegularExpression appId(uR"re(xdg_toplevel@\d+\.set_app_id\("([^"]*)"\))re"_s);
    QRegularExpressionMatch match;
    const bool found = QTest::qWaitFor(
        [&] {
            log += program.readAll();
            match = appId.match(QString::fromUtf8(log));
            return match.hasMatch() || program.state() == QProcess::NotRunning;
        },
        20000);
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(found && match.hasMatch()) << log.right(2000).toStdString();
    EXPECT_EQ(match.captured(1), QStringLiteral(APP_ID));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral(SOURCE_DATA_DIR "/" APP_ID ".desktop")));
}

}  // namespace
