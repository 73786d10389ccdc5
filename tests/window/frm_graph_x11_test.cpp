// The main window on a real X server (Xvfb, 1280×1024, at QT_SCALE_FACTOR=2 as the test's
// launcher sets it): the two copy commands read back through xclip as another program pastes them,
// and the first window fitting the screen.

#include "window/frm_graph.h"

#include "support/black_pixels.h"
#include "support/shown_window.h"

#include "window/chart_widget.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// What `xclip -o` reads of the clipboard as `target`. The event loop runs meanwhile, so that this
// process can hand the selection over.
QByteArray Pasted(const QString &target) {
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-selection"_s, u"clipboard"_s, u"-t"_s, target, u"-o"_s});
    if (!xclip.waitForStarted())
        return "<xclip did not start>";
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000))
        return "<xclip did not end>";
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput()
                                 : QByteArray("<nothing as ") + target.toUtf8() + '>';
}

class OnX11 : public ShownWindowTest<> {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        ShownWindowTest::SetUp();
        // Shortcuts reach the active window only, which no window manager makes it here.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QGuiApplication::clipboard()->setText(u"before"_s);
    }
    void copy(int key) {
        window->desktopUpdate();
        QTest::keyClick(window->edFunc, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
    }
    // The table's text is written on a worker thread: copies the table and waits until the
    // clipboard no longer holds `before`.
    void copyTable(const QString &before) {
        copy(Qt::Key_T);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() != before; }))
            << errors.join(u'\n').toStdString();
    }
};

TEST_F(OnX11, CopiesTheTableAsTabSeparatedLinesInTheFieldsNumberFormat) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    copyTable(u"before"_s);
    const QStringList lines = QString::fromUtf8(Pasted(u"text/plain"_s)).split(u'\n');
    ASSERT_EQ(lines.size(), 66 + 1);
    EXPECT_EQ(lines[0], u"-2\t48"_s);
    EXPECT_EQ(lines[1], u"-1,9\t40,4681"_s);
    EXPECT_EQ(lines[65], u"4,5\t45,5625"_s);
    EXPECT_EQ(lines[66], QString());
    // 15 significant digits, as an open shows them in the fields.
    window->edFunc->setText(u"x/3"_s);
    window->edXStart->setText(u"1"_s);
    window->edXEnd->setText(u"2"_s);
    window->edStep->setText(u"1"_s);
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ASSERT_EQ(PointX.size(), 2u);
    copyTable(QGuiApplication::clipboard()->text());
    EXPECT_EQ(Pasted(u"text/plain"_s), "1\t0,333333333333333\n2\t0,666666666666667\n");
}

TEST_F(OnX11, CopiesTheChartAsAPngAtTheScreensPixelRatioAndAsSvg) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    copy(Qt::Key_C);
    const QImage picture = QImage::fromData(Pasted(u"image/png"_s), "PNG");
    ASSERT_FALSE(picture.isNull());
    const qreal ratio = window->devicePixelRatioF();
    EXPECT_EQ(ratio, 2.0);
    EXPECT_EQ(picture.size(), window->cGraphic->size() * ratio);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(255, 255, 255));
    // Antialiased: the curve has shades between black and white.
    int grey = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            grey += qGray(picture.pixel(x, y)) > 40 && qGray(picture.pixel(x, y)) < 200;
    EXPECT_GT(grey, 100);
    EXPECT_GT(blackIn(picture, picture.rect()), 0);
    const QByteArray svg = Pasted(u"image/svg+xml"_s);
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("x^4-4x^3"));
}

// A table of 650 001 points is written while the window goes on: the command returns before the
// clipboard changes, a build started at once replaces the points, and the clipboard then takes the
// table as it was when the command ran.
TEST_F(OnX11, CopiesALargeTableWhileTheWindowGoesOn) {
    window->edStep->setText(u"0,00001"_s);
    window->actCreateGraphExecute();
    ASSERT_EQ(PointX.size(), 650001u);
    window->desktopUpdate();
    window->actCopyTableExecute();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s);
    window->edFunc->setText(u"x"_s);
    window->edStep->setText(u"0,5"_s);
    window->actCreateGraphExecute();
    ASSERT_EQ(PointX.size(), 14u);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QGuiApplication::clipboard()->text() != u"before"_s; }, 60000));
    const QString table = QGuiApplication::clipboard()->text();
    EXPECT_EQ(table.count(u'\n'), 650001);
    EXPECT_TRUE(table.startsWith(u"-2\t48\n-1,99999\t47,9992000048\n"_s))
        << table.left(60).toStdString();
    EXPECT_TRUE(table.endsWith(u"\n4,5\t45,5625\n"_s));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Of two copies asked for in a row, the later one's table stays on the clipboard, whichever of the
// two is written last.
TEST_F(OnX11, TheLatestTableCopyWins) {
    window->edStep->setText(u"0,00001"_s);
    window->actCreateGraphExecute();
    window->desktopUpdate();
    window->actCopyTableExecute();
    window->edFunc->setText(u"x"_s);
    window->edStep->setText(u"0,5"_s);
    window->actCreateGraphExecute();
    window->desktopUpdate();
    window->actCopyTableExecute();
    // Both texts written, then the window's events that hand them over.
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(u"-2\t-2\n-1,5\t-1,5\n"_s))
        << QGuiApplication::clipboard()->text().left(60).toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// Nothing to copy before a build, and nothing while one runs: the clipboard keeps its text.
TEST_F(OnX11, RefusesQuietlyWithNothingToCopyAndDuringABuild) {
    copy(Qt::Key_C);
    copy(Qt::Key_T);
    EXPECT_FALSE(window->actCopyChart->isEnabled());
    EXPECT_FALSE(window->actCopyTable->isEnabled());
    EXPECT_EQ(Pasted(u"text/plain"_s), "before");

    window->edStep->setText(u"0,00001"_s);
    bool enabledDuringBuild = true;
    QTimer::singleShot(50, window.get(), [&] {
        enabledDuringBuild = window->actCopyChart->isEnabled() || window->actCopyTable->isEnabled();
        QTest::keyClick(window->edFunc, Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(window->edFunc, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        window->actStopExecute();
    });
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_FALSE(enabledDuringBuild);
    EXPECT_EQ(Pasted(u"text/plain"_s), "before");
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// At twice the scale the design's 725 pixels are 1450 on a 1280-pixel screen: the first window of
// a run, as the program starts it, lies wholly inside the screen's free area.
TEST(FirstWindow, FitsTheScreenAtTwiceTheScale) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    QTemporaryDir dir;
    TfrmGraph first;
    first.restorePlaces(ReadSettingsFile(dir.filePath(u"none.conf"_s)));
    first.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
    const QRect area = first.screen()->availableGeometry();
    EXPECT_EQ(area.size(), QSize(640, 512));
    EXPECT_TRUE(area.contains(first.frameGeometry()))
        << first.frameGeometry().x() << "," << first.frameGeometry().y() << " "
        << first.frameGeometry().width() << "x" << first.frameGeometry().height();
    EXPECT_EQ(first.width(), 640);
}

}  // namespace
