#include "window/chart_widget.h"

#include "support/black_pixels.h"

#include "chart/drawing.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

namespace {

// The widget's value-to-pixel mapping, recovered from its cursor readout (linear on each axis).
struct Mapping {
    double x0, xPerPixel, y0, yPerPixel;
    explicit Mapping(const ChartWidget &chart)
        : x0(chart.xValueAt(0)), xPerPixel((chart.xValueAt(1000) - x0) / 1000),
          y0(chart.yValueAt(0)), yPerPixel((chart.yValueAt(1000) - y0) / 1000) {}
    double px(double x) const { return (x - x0) / xPerPixel; }
    double py(double y) const { return (y - y0) / yPerPixel; }
};

void drag(ChartWidget &chart, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(&chart, button, {}, from);
    QTest::mouseMove(&chart, (from + to) / 2);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, button, {}, to);
}

void expectRange(const ChartWidget::AxisRange &axis, double minimum, double maximum,
                 bool automatic) {
    EXPECT_NEAR(axis.minimum, minimum, 1e-9 * (1 + std::fabs(minimum)));
    EXPECT_NEAR(axis.maximum, maximum, 1e-9 * (1 + std::fabs(maximum)));
    EXPECT_EQ(axis.automatic, automatic);
}

// A chart on screen with y = x from 0 to 10.
class ShownChart : public testing::Test {
protected:
    void SetUp() override {
        chart.resize(400, 300);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        for (int i = 0; i <= 10; ++i)
            chart.addPoint(i, i);
        chart.redraw();
    }
    ChartWidget chart;
};

TEST_F(ShownChart, ZoomInThenOutLeaves91PercentAroundTheCentre) {
    chart.zoomPercent(115);
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    expectRange(chart.leftAxis(), 1.5, 8.5, false);
    chart.zoomPercent(85);
    const auto x = chart.bottomAxis();
    EXPECT_NEAR(x.maximum - x.minimum, 9.1, 1e-12);
    EXPECT_NEAR((x.maximum + x.minimum) / 2, 5, 1e-12);
    EXPECT_FALSE(x.automatic);
}

TEST_F(ShownChart, ZoomOnAnEmptyChartFixesZeroWidthAroundZeroAndLaterPointsKeepIt) {
    chart.clearSeries();
    chart.zoomPercent(115);
    expectRange(chart.bottomAxis(), 0, 0, false);
    expectRange(chart.leftAxis(), 0, 0, false);
    for (int i = -5; i <= 5; ++i)
        chart.addPoint(i * 0.1, i * 0.1);
    chart.redraw();
    expectRange(chart.bottomAxis(), 0, 0, false);
    // Drawn widened around 0, so the readout still spans the axis.
    EXPECT_LT(chart.xValueAt(0), 0);
    EXPECT_GT(chart.xValueAt(399), 0);
}

TEST_F(ShownChart, RectangleDragZoomsAndUpLeftDragUndoes) {
    const QPoint from(100, 80), to(250, 200);
    const double x0 = chart.xValueAt(from.x()), x1 = chart.xValueAt(to.x());
    const double y0 = chart.yValueAt(to.y()), y1 = chart.yValueAt(from.y());
    drag(chart, Qt::LeftButton, from, to);
    expectRange(chart.bottomAxis(), x0, x1, false);
    expectRange(chart.leftAxis(), y0, y1, false);
    // A second zoom keeps the first saved settings for the undo.
    chart.zoomPercent(115);
    drag(chart, Qt::LeftButton, to, from);
    expectRange(chart.bottomAxis(), 0, 10, true);
    expectRange(chart.leftAxis(), 0, 10, true);
}

// Counts the paint events of a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget *target) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// The same zooms applied to the widget-free chart, as the widget applies them, at its size.
std::pair<ChartWidget::AxisRange, ChartWidget::AxisRange>
zoomedWithoutWidget(Chart chart, QSize size, int times, double percent) {
    for (int i = 0; i < times; ++i) {
        const ChartLayout l = chart.layout(QRectF(QPointF(0, 0), QSizeF(size)), 1);
        const auto axes = chart.zoomedAxes(percent, l.plot.width(), l.plot.height());
        chart.saveUndo();
        chart.setAxes(axes.first, axes.second);
    }
    return {chart.bottomAxis(), chart.leftAxis()};
}

// A zoom's ranges are set at once and its frames follow from a timer: nothing is painted while
// the call runs, five frames and the final drawing come from the event loop, and a zoom that moves
// nothing draws no frames.
TEST_F(ShownChart, ZoomIsAnimatedWithoutHoldingTheEventLoop) {
    PaintCounter paints(&chart);
    chart.zoomPercent(115);
    EXPECT_EQ(paints.count, 0);
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    QTest::qWait(300);
    EXPECT_GE(paints.count, 5);
    // At the end the screen is the chart in its new ranges.
    EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), chart.renderImage());
    paints.count = 0;
    chart.zoomPercent(100);
    QTest::qWait(100);
    EXPECT_LE(paints.count, 1);
}

// A chart of more than a million points shows the picture it had through a zoom's frames, its plot
// area moved towards the new ranges and everything around it as it was, until the chart in the
// new ranges has been drawn whole; then the screen is that chart.
TEST(ManyPointsChart, ZoomShowsTheOldPictureUntilTheNewOneIsReady) {
    ChartWidget chart;
    chart.resize(400, 300);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    std::vector<ChartPoint> points;
    for (int i = 0; i <= 1'200'000; ++i)
        points.push_back({i * 1e-6, std::sin(i * 1e-5)});
    chart.addPoints(points);
    chart.redraw();
    QTest::qWait(50);
    const QImage before = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRectF plot = chart.chart().layout(QRectF(QPointF(0, 0), QSizeF(chart.size())), 1).plot;
    ASSERT_FALSE(plot.isEmpty());
    const QRect inner = plot.toAlignedRect();

    chart.zoomPercent(115);
    int frames = 0;
    for (int wait = 0; wait < 4; ++wait) {
        QTest::qWait(20);
        const QImage shown = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (shown == chart.renderImage())
            break;
        ++frames;
        int differing = 0, black = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                if (inner.adjusted(-1, -1, 1, 1).contains(x, y)) {
                    black += qGray(shown.pixel(x, y)) < 40;
                    continue;
                }
                differing += shown.pixel(x, y) != before.pixel(x, y);
            }
        EXPECT_EQ(differing, 0) << "frame " << frames;
        EXPECT_GT(black, 100) << "frame " << frames;  // the line, moved
        EXPECT_LT(black, inner.width() * inner.height() / 4) << "frame " << frames;
    }
    EXPECT_GE(frames, 1);
    QTest::qWait(300);
    EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), chart.renderImage());
}

// A zoom asked for during another's frames ends those at their final ranges first: the ranges,
// the undo and the picture come out as from the same zooms one after the other.
TEST_F(ShownChart, AZoomDuringTheFramesEndsThemAtTheirRangesFirst) {
    const Chart before = chart.chart();
    chart.zoomPercent(115);
    QTest::qWait(30);  // two frames in
    chart.zoomPercent(85);
    QTest::qWait(10);
    chart.zoomPercent(115);
    Chart stepByStep = before;
    for (const double percent : {115.0, 85.0, 115.0}) {
        const auto axes = zoomedWithoutWidget(stepByStep, chart.size(), 1, percent);
        stepByStep.saveUndo();
        stepByStep.setAxes(axes.first, axes.second);
    }
    EXPECT_EQ(chart.bottomAxis().minimum, stepByStep.bottomAxis().minimum);
    EXPECT_EQ(chart.bottomAxis().maximum, stepByStep.bottomAxis().maximum);
    EXPECT_EQ(chart.leftAxis().minimum, stepByStep.leftAxis().minimum);
    EXPECT_EQ(chart.leftAxis().maximum, stepByStep.leftAxis().maximum);
    QTest::qWait(300);
    EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), chart.renderImage());
    chart.undoZoom();
    expectRange(chart.bottomAxis(), 0, 10, true);
}

// A held zoom key: two hundred zooms, some arriving in the middle of the last one's frames, some
// after them, end exactly where the same two hundred zooms end one after the other.
TEST_F(ShownChart, TwoHundredHeldKeyZoomsEndWhereTheSamePressesEnd) {
    for (const double percent : {115.0, 85.0}) {
        chart.undoZoom();
        const Chart start = chart.chart();
        for (int i = 0; i < 200; ++i) {
            chart.zoomPercent(percent);
            if (i % 3 == 0)
                QTest::qWait(i % 2 ? 30 : 5);
            else
                QCoreApplication::processEvents();
        }
        const auto expected = zoomedWithoutWidget(start, chart.size(), 200, percent);
        EXPECT_EQ(chart.bottomAxis().minimum, expected.first.minimum) << percent;
        EXPECT_EQ(chart.bottomAxis().maximum, expected.first.maximum) << percent;
        EXPECT_EQ(chart.leftAxis().minimum, expected.second.minimum) << percent;
        EXPECT_EQ(chart.leftAxis().maximum, expected.second.maximum) << percent;
        QTest::qWait(300);
        EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), chart.renderImage())
            << percent;
    }
}

TEST_F(ShownChart, DragsOfSixteenPixelsOrLessDoNothing) {
    chart.zoomPercent(115);
    const QPoint start(200, 150);
    for (const QPoint move :
         {QPoint(16, 100), QPoint(100, 16), QPoint(-16, -100), QPoint(-100, 16), QPoint(0, 0)}) {
        drag(chart, Qt::LeftButton, start, start + move);
        expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    }
}

TEST_F(ShownChart, AnyOtherDirectionUndoesAndWithoutZoomChangesNothing) {
    const QPoint start(200, 150);
    for (const QPoint move : {QPoint(-50, -50), QPoint(50, -50), QPoint(-50, 50)}) {
        drag(chart, Qt::LeftButton, start, start + move);
        expectRange(chart.bottomAxis(), 0, 10, true);
        chart.zoomPercent(115);
        drag(chart, Qt::LeftButton, start, start + move);
        expectRange(chart.bottomAxis(), 0, 10, true);
    }
}

TEST_F(ShownChart, RightDragScrollsWithTheMouseAndUndoRestoresAutomatic) {
    const Mapping before(chart);
    drag(chart, Qt::RightButton, QPoint(200, 150), QPoint(250, 170));
    const double dx = 50 * before.xPerPixel, dy = 20 * before.yPerPixel;
    expectRange(chart.bottomAxis(), 0 - dx, 10 - dx, false);
    expectRange(chart.leftAxis(), 0 - dy, 10 - dy, false);
    drag(chart, Qt::LeftButton, QPoint(300, 250), QPoint(100, 100));
    expectRange(chart.bottomAxis(), 0, 10, true);
    expectRange(chart.leftAxis(), 0, 10, true);
}

TEST_F(ShownChart, CursorValuesAreLinearAlsoBeyondTheAxes) {
    chart.zoomPercent(115);  // 1.5 .. 8.5 on both axes
    const Mapping m(chart);
    // The axes start and end on whole pixels inside the widget.
    const double left = m.px(1.5), right = m.px(8.5), top = m.py(8.5), bottom = m.py(1.5);
    EXPECT_NEAR(left, std::round(left), 1e-6);
    EXPECT_NEAR(top, std::round(top), 1e-6);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, 400);
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, 300);
    EXPECT_DOUBLE_EQ(chart.xValueAt(int(std::round(left))), 1.5);
    EXPECT_DOUBLE_EQ(chart.yValueAt(int(std::round(top))), 8.5);
    // Beyond the axes: left of the axis below the minimum, even outside the widget.
    EXPECT_LT(chart.xValueAt(0), 1.5);
    EXPECT_NEAR(chart.xValueAt(-100), 1.5 + (-100 - left) * 7 / (right - left), 1e-9);
    EXPECT_NEAR(chart.yValueAt(299), 8.5 - (299 - top) * 7 / (bottom - top), 1e-9);
    EXPECT_GT(chart.yValueAt(0), 8.5);
}

TEST(ChartCursor, AnAxisShorterThanOnePixelGivesZero) {
    ChartWidget chart;
    chart.addPoint(5, 5);
    chart.addPoint(6, 6);
    chart.resize(12, 12);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    EXPECT_EQ(chart.xValueAt(5), 0);
    EXPECT_EQ(chart.yValueAt(5), 0);
}

TEST_F(ShownChart, MouseMovesAreReported) {
    std::vector<QPoint> seen;
    QObject::connect(&chart, &ChartWidget::mouseMoved, &chart,
                     [&](const QPoint &p) { seen.push_back(p); });
    QTest::mouseMove(&chart, QPoint(10, 12));
    QTest::mouseMove(&chart, QPoint(200, 5));
    EXPECT_EQ(seen, (std::vector<QPoint>{QPoint(10, 12), QPoint(200, 5)}));
}

TEST_F(ShownChart, AddedPointsAreDrawnInTheFixedScalesAfterZoom) {
    chart.zoomPercent(115);
    chart.clearSeries();
    chart.addPoint(3, 5);
    chart.addPoint(7, 5);
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    const Mapping m(chart);
    QApplication::processEvents();
    const QImage shown = chart.grab().toImage();
    const int row = int(std::floor(m.py(5)));
    int black = 0;
    for (int x = int(m.px(3)) + 2; x < int(m.px(7)) - 1; ++x)
        black += isBlack(shown, x, row) || isBlack(shown, x, row + 1) || isBlack(shown, x, row - 1);
    EXPECT_EQ(black, int(m.px(7)) - 1 - (int(m.px(3)) + 2));
}

// Points that arrive between two refreshes go into the backing image through one painter; what
// the screen then shows is the chart as it was with each new segment drawn on a painter of its
// own. The points run over the old ones (each joined to the point before it in x) and beyond the
// axes, with a break at a point that is not finite.
TEST_F(ShownChart, SegmentsAddedBetweenRefreshesAreDrawnAsEachOnItsOwn) {
    QApplication::processEvents();
    QImage expected = chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const ChartLayout layout = chart.chart().layout(QRectF(QPointF(0, 0), QSizeF(chart.size())), 1);
    Chart model;  // where each point goes, and so which point its segment starts from
    for (int i = 0; i <= 10; ++i)
        model.addPoint(i, i);
    for (int i = 0; i < 3000; ++i) {
        const double x = -0.5 + i * 0.0037;
        const double y =
            i == 1500 ? std::numeric_limits<double>::quiet_NaN() : 5 + 6 * std::sin(x * 3);
        if (const auto before = model.addPoint(x, y)) {
            QPainter painter(&expected);
            paintSegment(painter, layout, *before, {x, y});
        }
        chart.addPoint(x, y);
    }
    QTest::qWait(50);  // the frame timer refreshes the screen
    EXPECT_EQ(chart.grab().toImage().convertToFormat(QImage::Format_RGB32), expected);
}

// A build's points, drawn reduced per pixel column while they arrive, show every column's span at
// the next refresh; after the redraw that ends the build the screen is the full drawing, pixel for
// pixel, as when each point was drawn on its own.
TEST_F(ShownChart, PointsAddedReducedEndAsTheFullDrawing) {
    ChartWidget plain;
    plain.resize(chart.size());
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    for (int i = 0; i <= 10; ++i)
        plain.addPoint(i, i);
    plain.redraw();
    const Mapping m(chart);
    const int n = 20000;
    const auto y = [](int i) {
        return i == 9000 ? std::numeric_limits<double>::quiet_NaN() : 5 + 4 * std::sin(i * 0.05);
    };
    for (int i = 0; i < n; ++i) {
        chart.addPointReduced(2 + i * 3e-4, y(i));
        plain.addPoint(2 + i * 3e-4, y(i));
    }
    QTest::qWait(50);  // the frame timer refreshes the screen
    const QImage during = chart.grab().toImage();
    // In a column where the curve sweeps from 1 to 9, the line covers that span.
    const int column = int(m.px(2 + 5000 * 3e-4));
    EXPECT_GT(blackIn(during, QRect(column, int(m.py(8.5)), 1, int(m.py(1.5) - m.py(8.5)))),
              int(m.py(1.5) - m.py(8.5)) - 2);
    chart.redraw();
    plain.redraw();
    QApplication::processEvents();
    EXPECT_EQ(chart.grab().toImage(), plain.grab().toImage());
}

TEST_F(ShownChart, WithoutClippingTheLineGoesOnBeyondTheAxes) {
    chart.zoomPercent(115);
    const Mapping m(chart);
    const QImage picture = chart.renderImage();
    // Below the bottom axis and left of the left one: the line from (0, 0) towards (1.5, 1.5).
    const QRect corner(0, int(m.py(1.5)) + 2, int(m.px(1.5)) - 2, 300);
    EXPECT_GT(blackIn(picture, corner), 5);
}

TEST(ChartRender, ImageHasTheWidgetsSizeAndShowsTheLine) {
    ChartWidget chart;  // never shown
    chart.resize(320, 200);
    for (int i = 0; i <= 65; ++i) {
        const double x = -2 + i * 0.1;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
    }
    chart.redraw();
    const QImage picture = chart.renderImage();
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_GT(blackIn(picture, picture.rect().adjusted(0, 30, 0, 0)), 200);

    // Into part of a larger device: nothing is drawn outside the target.
    QImage page(1000, 700, QImage::Format_RGB32);
    page.fill(Qt::red);
    {
        QPainter painter(&page);
        chart.render(painter, QRect(100, 50, 800, 600));
    }
    EXPECT_EQ(page.pixel(99, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 49), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(900, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 650), qRgb(255, 0, 0));
    EXPECT_GT(blackIn(page, QRect(100, 120, 800, 530)), 400);
}

// Hidden, so that the zooms are not animated: the gestures that used to freeze the chart end.
TEST(ChartZoomLimit, TwoHundredZoomsInAndRepeatedSmallRectanglesEnd) {
    ChartWidget chart;
    chart.resize(725, 300);
    for (int i = 0; i <= 65; ++i) {
        const double x = -2 + i * 0.1;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
    }
    chart.redraw();
    for (int i = 0; i < 200; ++i)
        chart.zoomPercent(115);
    const QPoint from(200, 100);
    for (int i = 0; i < 40; ++i)
        drag(chart, Qt::LeftButton, from, from + QPoint(20, 20));
    const ChartWidget::AxisRange x = chart.bottomAxis();
    EXPECT_LT(x.minimum, x.maximum);
    EXPECT_LT(chart.xValueAt(100), chart.xValueAt(600));
    EXPECT_FALSE(chart.renderImage().isNull());
}

}  // namespace

TEST_F(ShownChart, AMillionMarksAreDrawnAtMostOneOfEachShapePerPixelColumn) {
    // As cos(x) over 0..2000000 by 1 gives: over a million roots, minima and maxima.
    const ChartMark::Shape shapes[] = {ChartMark::Shape::Dot, ChartMark::Shape::Down,
                                       ChartMark::Shape::Up};
    std::vector<ChartMark> marks;
    const int count = 1'200'000;
    for (int k = 0; k < count; ++k)
        marks.push_back({k * 10.0 / count, k * 10.0 / count, shapes[k % 3]});
    chart.setMarks(std::move(marks));
    const int chosen = 600'001;
    chart.setChosenMark(chosen);

    const std::vector<std::size_t> drawn = chart.drawnMarks();
    const QRectF plot = chart.chart().layout(QRectF(QPointF(0, 0), QSizeF(chart.size())), 1).plot;
    ASSERT_FALSE(plot.isEmpty());
    // Bounded by the width, not the count; yet every column of the line has each shape.
    EXPECT_LE(drawn.size(), 3 * std::size_t(chart.width()) + 1);
    EXPECT_GE(drawn.size(), 3 * std::size_t(plot.width() - 2));
    // The chosen row's mark is drawn, at its own place.
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::size_t(chosen)), drawn.end());
    // Drawing them works the same way (a repaint goes through the same choice).
    EXPECT_FALSE(chart.grab().isNull());

    // Zoomed in, the marks in the new ranges are chosen anew: again about one per column, all
    // inside the narrower x range.
    chart.zoomPercent(115);
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    const std::vector<std::size_t> zoomed = chart.drawnMarks();
    EXPECT_LE(zoomed.size(), 3 * std::size_t(chart.width()) + 1);
    EXPECT_GE(zoomed.size(), 3 * std::size_t(plot.width() - 2));
    // Only what the widget shows is drawn: the marks left and right of it are skipped.
    for (const std::size_t k : zoomed) {
        EXPECT_GE(chart.marks()[k].x, chart.xValueAt(-1)) << k;
        EXPECT_LE(chart.marks()[k].x, chart.xValueAt(chart.width() + 1)) << k;
    }
}
