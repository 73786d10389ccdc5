/*
 * Drives a chart widget through its public calls and synthetic mouse drags, then checks point
 * order, axis ranges, label texts, cursor readout and drawn pixels. Points go in with addPoint,
 * and redraw fits the axes while they are automatic; a zoom or scroll fixes them until an undo
 * drag brings the saved settings back. Tests that need pixel positions get them from Mapping,
 * which works them out from the readout, so no margin is hard-coded. Drawing is judged by counting
 * pure black pixels. ShownChart tests begin with an exposed window and eleven points, while the
 * plain tests build their own chart.
 */
#include "plot/chart_widget.h"

#include <QApplication>
#include <QLocale>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The widget's value-to-pixel mapping, recovered from its cursor readout (linear on each axis).
struct Mapping {
    // The order of declaration matters: members are initialised in this order, and each slope
    // reads the origin declared before it.
    double x0, xPerPixel, y0, yPerPixel;
    // Takes a snapshot, so a zoom, scroll or resize calls for a new Mapping. The slope spans 1000
    // pixels, more than the widgets here are wide, which works because the readout goes on
    // linearly beyond the axes.
    explicit Mapping(const ChartWidget &chart)
        : x0(chart.xValueAt(0)), xPerPixel((chart.xValueAt(1000) - x0) / 1000),
          y0(chart.yValueAt(0)), yPerPixel((chart.yValueAt(1000) - y0) / 1000) {}
    double px(double x) const { return (x - x0) / xPerPixel; }
    // yPerPixel is negative, since pixel rows grow downwards while values grow upwards; larger
    // values therefore give smaller rows.
    double py(double y) const { return (y - y0) / yPerPixel; }
};

// Compares the whole pixel including full alpha, so grey or partly blended pixels do not count as
// black.
bool isBlack(const QImage &image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }

int blackIn(const QImage &image, const QRect &area) {
    int count = 0;
    // Cutting the area to the image lets callers pass rectangles that run past it. With no overlap
    // the result is empty, its bottom lies above its top, and the count stays 0.
    const QRect r = area & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += isBlack(image, x, y);
    return count;
}

// Lists y in series order. Tests that give each point its own y can read the insertion order
// straight from it.
std::vector<double> ys(const ChartWidget &chart) {
    std::vector<double> out;
    for (int i = 0; i < chart.pointCount(); ++i)
        out.push_back(chart.point(i).y());
    return out;
}

// Sends a full gesture with a stop halfway, so the widget sees movement with the button down
// before the release at the end point.
void drag(ChartWidget &chart, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(&chart, button, {}, from);
    QTest::mouseMove(&chart, (from + to) / 2);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, button, {}, to);
}

void expectRange(const ChartWidget::AxisRange &axis, double minimum, double maximum, bool automatic) {
    // The tolerance is relative with an absolute floor: 1e-9 for an expected 0, and 1.1e-8 for an
    // expected 10.
    EXPECT_NEAR(axis.minimum, minimum, 1e-9 * (1 + std::fabs(minimum)));
    EXPECT_NEAR(axis.maximum, maximum, 1e-9 * (1 + std::fabs(maximum)));
    EXPECT_EQ(axis.automatic, automatic);
}

// A chart on screen with y = x from 0 to 10.
class ShownChart : public testing::Test {
protected:
    // The fixed size matters to tests that use literal pixel positions. A failed ASSERT here keeps
    // the test body from running on a window that never appeared.
    void SetUp() override {
        chart.resize(400, 300);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        for (int i = 0; i <= 10; ++i)
            chart.addPoint(i, i);
        // Fits the automatic axes to 0..10, the range that the zoom, scroll and undo tests start
        // from.
        chart.redraw();
    }
    ChartWidget chart;
};

TEST(ChartSeries, InsertsEachPointAfterEveryPointWithXNotAboveIt) {
    ChartWidget chart;
    // (x, y): y names the point; out-of-place points and equal x in both orders.
    const double inserts[][2] = {{1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5}, {0, 6}, {3, 7}, {2, 8}, {5, 9}, {3, 10}};
    for (const auto &p : inserts)
        chart.addPoint(p[0], p[1]);
    // Traced by y: 1; 1 2; 1 3 2; 1 4 3 2; 1 4 3 2 5; then 6 goes to the front, 7 after 5, 8 after
    // 3, 9 to the end, and 10 between 7 and 9.
    const std::vector<double> expected{6, 1, 4, 3, 8, 2, 5, 7, 10, 9};
    EXPECT_EQ(ys(chart), expected);
    // Redrawing must keep the order, including the order among points of equal x.
    chart.redraw();
    EXPECT_EQ(ys(chart), expected);
    // An insertion after a redraw follows the same rule: the new point with x = 2 lands behind 3
    // and 8, the earlier ones with that x.
    chart.addPoint(2, 11);
    EXPECT_EQ(ys(chart), (std::vector<double>{6, 1, 4, 3, 8, 11, 2, 5, 7, 10, 9}));
}

TEST(ChartSeries, SecondBuildOverTheSameRangeFollowsEachOldPoint) {
    ChartWidget chart;
    for (int build = 0; build < 3; ++build) {
        // The same x values come round in each build, so from the second build on, nearly all
        // points belong in the middle of the series.
        for (int i = 0; i < 1000; ++i)
            chart.addPoint(i * 0.5, build * 1000 + i);
        if (build == 1)
            chart.redraw();  // the third build meets a merged series
    }
    // Must stop the test on failure, because the loops below index up to 2999.
    ASSERT_EQ(chart.pointCount(), 3000);
    for (int i = 0; i < 1000; ++i)
        for (int build = 0; build < 3; ++build) {
            // The three builds interleave: for i = 2 and build = 1, index 7 must hold (1, 1002).
            ASSERT_EQ(chart.point(3 * i + build), QPointF(i * 0.5, build * 1000 + i)) << i << " " << build;
        }
}

TEST(ChartSeries, ClearEmptiesAndAxesFitAtRedraw) {
    ChartWidget chart;
    chart.addPoint(-2, 48);
    chart.addPoint(4.5, 45.5625);
    chart.addPoint(3, -27);
    // The fit is checked after this call; the points arrive with neither x nor y in sorted order.
    chart.redraw();
    expectRange(chart.bottomAxis(), -2, 4.5, true);
    expectRange(chart.leftAxis(), -27, 48, true);
    chart.clearSeries();
    EXPECT_EQ(chart.pointCount(), 0);
    // Clearing takes the automatic axis back to 0..0 at once, without another redraw.
    expectRange(chart.bottomAxis(), 0, 0, true);
}

TEST(ChartSeries, PointsThatAreNotFiniteNeitherCrashNorSpoilTheAxes) {
    ChartWidget chart;
    chart.resize(300, 200);
    const double points[][2] = {{0, 0}, {kNaN, 5}, {1, kInf}, {2, 2}, {kInf, 1}, {3, kNaN}, {-kInf, -kInf}, {4, -4}};
    for (const auto &p : points)
        chart.addPoint(p[0], p[1]);
    chart.redraw();
    EXPECT_EQ(chart.pointCount(), 8);
    expectRange(chart.bottomAxis(), 0, 4, true);
    // The 5 that comes with a NaN x must not count, or the maximum would be 5 instead of 2.
    expectRange(chart.leftAxis(), -4, 2, true);
    // -inf x sorts first; a NaN x sorts with +inf x, after everything else.
    EXPECT_EQ(chart.point(0).x(), -kInf);
    // Index 0 is -inf and 1 to 5 are the finite x values 0 to 4. NaN and +inf rank as equal, so
    // they keep their order of insertion at 6 and 7.
    EXPECT_TRUE(std::isnan(chart.point(6).x()));
    EXPECT_EQ(chart.point(7).x(), kInf);
    const QImage picture = chart.renderImage();
    EXPECT_GT(blackIn(picture, picture.rect()), 50);
    // Zooming works on the fitted ranges, so a non-finite limit that had slipped in would show up
    // in the readout.
    chart.zoomPercent(115);
    EXPECT_TRUE(std::isfinite(chart.xValueAt(10)));
}

struct LabelCase {
    double value;
    const char *expected;  // ' ' stands for the locale's group separator
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LabelCase. Ten digits show 1234567.25 in full, where the stream's default six would not.
void PrintTo(const LabelCase &c, std::ostream *os) { *os << std::setprecision(10) << c.value; }

class RussianLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(RussianLabels, FormatsHashCommaHashHashZeroDotHashHashHash) {
    ChartWidget chart;
    const QLocale russian(QLocale::Russian);
    chart.setLocale(russian);
    // Taking the separator from the locale keeps the table independent of which space character
    // the Qt in use supplies; the decimal comma is literal.
    const QString expected = QString::fromUtf8(GetParam().expected).replace(QLatin1Char(' '), russian.groupSeparator());
    EXPECT_EQ(chart.labelText(GetParam().value), expected);
}

// Labels round to at most three decimals and drop trailing zeros. 999.9996 carries over to 1000
// and so gains a separator, while -0.0004 rounds to zero and loses its sign.
INSTANTIATE_TEST_SUITE_P(Values, RussianLabels, testing::Values(
    LabelCase{1234.5678, "1 234,568"}, LabelCase{-0.5, "-0,5"}, LabelCase{0, "0"}, LabelCase{1000, "1 000"},
    LabelCase{-1234567.25, "-1 234 567,25"}, LabelCase{999.9996, "1 000"}, LabelCase{0.0006, "0,001"},
    LabelCase{-0.0004, "0"}, LabelCase{12, "12"}, LabelCase{0.1, "0,1"}, LabelCase{1e15, "1 000 000 000 000 000"}));

TEST(ChartLabels, GroupThousandsEvenWhereTheLocaleOmitsThemByDefault) {
    ChartWidget chart;
    // The C locale normally writes numbers without group separators, so they appear here only if
    // the widget asks for them.
    chart.setLocale(QLocale::c());
    EXPECT_EQ(chart.labelText(1234567.5), QStringLiteral("1,234,567.5"));
}

TEST_F(ShownChart, ZoomInThenOutLeaves91PercentAroundTheCentre) {
    chart.zoomPercent(115);
    // 115 takes 15 percent of the width off each side: 10 * 0.15 = 1.5, which leaves 1.5..8.5.
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    expectRange(chart.leftAxis(), 1.5, 8.5, false);
    chart.zoomPercent(85);
    const auto x = chart.bottomAxis();
    // 85 adds 15 percent of the present width to each side: 7 + 2 * 1.05 = 9.1, so the two steps
    // do not cancel out.
    EXPECT_NEAR(x.maximum - x.minimum, 9.1, 1e-12);
    EXPECT_NEAR((x.maximum + x.minimum) / 2, 5, 1e-12);
    EXPECT_FALSE(x.automatic);
}

TEST_F(ShownChart, ZoomOnAnEmptyChartFixesZeroWidthAroundZeroAndLaterPointsKeepIt) {
    chart.clearSeries();
    // Fifteen percent of a zero width is zero, so the limits stay 0; what changes is that the axes
    // are now fixed, and the redraw below must not fit them.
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
    // The expected limits are read before the drag, as the drag changes the mapping. The y pair is
    // swapped because the lower pixel row holds the smaller value.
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

TEST_F(ShownChart, DragsOfSixteenPixelsOrLessDoNothing) {
    // Zoomed first so that a drag wrongly taken as an undo would show up as 0..10.
    chart.zoomPercent(115);
    const QPoint start(200, 150);
    // Each move has at least one component of 16 pixels or less, which is enough to ignore it even
    // when the other is 100.
    for (const QPoint move : {QPoint(16, 100), QPoint(100, 16), QPoint(-16, -100), QPoint(-100, 16), QPoint(0, 0)}) {
        drag(chart, Qt::LeftButton, start, start + move);
        expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    }
}

TEST_F(ShownChart, AnyOtherDirectionUndoesAndWithoutZoomChangesNothing) {
    const QPoint start(200, 150);
    // Each pass drags once with nothing to undo and once after a zoom, ending on the automatic
    // axes that the next pass starts from.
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
    // dy is negative because yPerPixel is, so dragging down raises the y limits, while dragging
    // right lowers the x limits: the picture follows the mouse.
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
    // The readout at the pixel where an axis begins must give the limit itself, to within a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(chart.xValueAt(int(std::round(left))), 1.5);
    EXPECT_DOUBLE_EQ(chart.yValueAt(int(std::round(top))), 8.5);
    // Beyond the axes: left of the axis below the minimum, even outside the widget.
    EXPECT_LT(chart.xValueAt(0), 1.5);
    // The 7 is the axis width, 8.5 - 1.5, spread over the pixels between left and right; the same
    // slope must hold 100 pixels outside the widget.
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
    // The data run from 5 to 6, so 0 cannot be mistaken for a value between them.
    EXPECT_EQ(chart.xValueAt(5), 0);
    EXPECT_EQ(chart.yValueAt(5), 0);
}

TEST_F(ShownChart, MouseMovesAreReported) {
    std::vector<QPoint> seen;
    QObject::connect(&chart, &ChartWidget::mouseMoved, &chart, [&](const QPoint &p) { seen.push_back(p); });
    QTest::mouseMove(&chart, QPoint(10, 12));
    QTest::mouseMove(&chart, QPoint(200, 5));
    // Comparing the whole list also catches duplicate reports or a wrong order. No button is down,
    // so reporting must not depend on a drag.
    EXPECT_EQ(seen, (std::vector<QPoint>{QPoint(10, 12), QPoint(200, 5)}));
}

TEST_F(ShownChart, AddedPointsAreDrawnInTheFixedScalesAfterZoom) {
    chart.zoomPercent(115);
    chart.clearSeries();
    chart.addPoint(3, 5);
    chart.addPoint(7, 5);
    // The zoom fixed the axes, so neither clearing nor the new points may move them.
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    const Mapping m(chart);
    QApplication::processEvents();
    const QImage shown = chart.grab().toImage();
    // The line is level at y = 5. The loop accepts black one row either side, which absorbs
    // rounding, and skips the columns next to the two ends.
    const int row = int(std::floor(m.py(5)));
    int black = 0;
    for (int x = int(m.px(3)) + 2; x < int(m.px(7)) - 1; ++x)
        black += isBlack(shown, x, row) || isBlack(shown, x, row + 1) || isBlack(shown, x, row - 1);
    // The expected count is the number of columns visited, so one gap in the line fails the test.
    EXPECT_EQ(black, int(m.px(7)) - 1 - (int(m.px(3)) + 2));
}

TEST_F(ShownChart, WithoutClippingTheLineGoesOnBeyondTheAxes) {
    chart.zoomPercent(115);
    const Mapping m(chart);
    const QImage picture = chart.renderImage();
    // Below the bottom axis and left of the left one: the line from (0, 0) towards (1.5, 1.5).
    const QRect corner(0, int(m.py(1.5)) + 2, int(m.px(1.5)) - 2, 300);
    // The rectangle's height of 300 runs past the picture; blackIn cuts it off.
    EXPECT_GT(blackIn(picture, corner), 5);
}

TEST(ChartRender, ImageHasTheWidgetsSizeAndShowsTheLine) {
    ChartWidget chart;  // never shown
    chart.resize(320, 200);
    // 66 steps of 0.1 take x from -2 to 4.5.
    for (int i = 0; i <= 65; ++i) {
        const double x = -2 + i * 0.1;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
    }
    chart.redraw();
    const QImage picture = chart.renderImage();
    EXPECT_EQ(picture.size(), QSize(320, 200));
    // The top 30 rows are left out, so black pixels there cannot help to reach the count.
    EXPECT_GT(blackIn(picture, picture.rect().adjusted(0, 30, 0, 0)), 200);

    // Into part of a larger device: nothing is drawn outside the target.
    QImage page(1000, 700, QImage::Format_RGB32);
    // Red marks what the widget has not touched.
    page.fill(Qt::red);
    {
        // The inner scope ends the painter before the page's pixels are read.
        QPainter painter(&page);
        chart.render(painter, QRect(100, 50, 800, 600));
    }
    // The target covers columns 100 to 899 and rows 50 to 649; these four probes sit one pixel
    // outside each edge.
    EXPECT_EQ(page.pixel(99, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 49), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(900, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 650), qRgb(255, 0, 0));
    EXPECT_GT(blackIn(page, QRect(100, 120, 800, 530)), 400);
}

TEST(ChartRender, ManyPointsLookLikeThePlainLine) {
    ChartWidget chart;
    chart.resize(400, 300);
    // Far more points than the 400 columns, so many share a column and any thinning out of points
    // has to keep each column's extent.
    const int n = 50000;
    std::vector<QPointF> points;
    for (int i = 0; i < n; ++i) {
        const double x = i * 0.001;
        // A slow wave with fast ripple stays within about 1.3 of zero; the single point at x =
        // 31.234 stands 4 higher.
        const double y = std::sin(x * 3) + 0.3 * std::sin(i * 0.7) + (i == 31234 ? 4 : 0);
        points.emplace_back(x, y);
        chart.addPoint(x, y);
    }
    chart.redraw();
    const QImage reduced = chart.renderImage();
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const Mapping m(chart);

    // The plain polyline through every point, at the same scales, on the same picture without the line.
    QImage plain = reduced;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (isBlack(plain, x, y))
                plain.setPixel(x, y, qRgb(255, 255, 255));
    {
        QPainter painter(&plain);
        QPen pen(Qt::black, 1);
        // Keeps the pen one pixel wide whatever the painter's transformation.
        pen.setCosmetic(true);
        painter.setPen(pen);
        std::vector<QPointF> mapped;
        for (const QPointF &p : points)
            mapped.emplace_back(m.px(p.x()), m.py(p.y()));
        painter.drawPolyline(mapped.data(), int(mapped.size()));
    }
    // Compare inside the axes, where only the line is black.
    const QRect inside = QRect(QPoint(int(m.px(0)) + 1, int(m.py(chart.leftAxis().maximum)) + 1),
                               QPoint(int(m.px(chart.bottomAxis().maximum)) - 1, int(m.py(chart.leftAxis().minimum)) - 1));
    int differ = 0, black = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            black += isBlack(plain, x, y);
            // Counts mismatches both ways: pixels missing from the widget's line and pixels it has
            // in excess.
            differ += isBlack(plain, x, y) != isBlack(reduced, x, y);
        }
    EXPECT_GT(black, 2000);
    // Allows less than half a percent: with 10000 black pixels, at most 49 may differ. The check
    // above makes sure there is enough line for this to mean something.
    EXPECT_LT(differ, black / 200);
    // The one spike reaches the top of the axis in its column.
    const int spikeX = int(m.px(31.234));
    // A lost spike could hide within the allowance above, so it gets its own check in three
    // columns and the top ten rows.
    EXPECT_GT(blackIn(reduced, QRect(spikeX - 1, inside.top(), 3, 10)), 0);
}

}  // namespace
