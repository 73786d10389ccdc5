#include "chart/chart.h"

#include "chart/drawing.h"
#include "chart/line_vertices.h"

#include "support/black_pixels.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <set>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<double> ys(const Chart &chart) {
    std::vector<double> out;
    for (const ChartPoint &p : chart.points())
        out.push_back(p.y);
    return out;
}

void expectRange(const Chart::AxisRange &axis, double minimum, double maximum, bool automatic) {
    EXPECT_NEAR(axis.minimum, minimum, 1e-9 * (1 + std::fabs(minimum)));
    EXPECT_NEAR(axis.maximum, maximum, 1e-9 * (1 + std::fabs(maximum)));
    EXPECT_EQ(axis.automatic, automatic);
}

// A chart as the window shows it, with the window's font.
Chart designChart() {
    Chart chart;
    chart.setFont(DesignFont());
    chart.setLocale(QLocale(QLocale::Russian));
    return chart;
}

// The screen layout of a chart of `size`, and a zoom applied as the widget applies it.
ChartLayout screen(const Chart &chart, QSize size = QSize(400, 300)) {
    return chart.layout(QRectF(QPointF(0, 0), QSizeF(size)), 1);
}

void zoom(Chart &chart, double percent) {
    const ChartLayout l = screen(chart);
    const auto axes = chart.zoomedAxes(percent, l.plot.width(), l.plot.height());
    chart.saveUndo();
    chart.setAxes(axes.first, axes.second);
}

// The labels of an axis read differently from each other and lie inside the chart.
void expectLabelsDistinctAndInside(const ChartLayout &l) {
    const QFontMetricsF fm(l.font);
    std::set<QString> seen;
    for (const ChartTick &t : l.xTicks) {
        EXPECT_TRUE(seen.insert(t.text).second) << t.text.toStdString();
        const double centre = l.map({t.value, 0}).x();
        EXPECT_GE(centre - fm.horizontalAdvance(t.text) / 2, l.area.left()) << t.text.toStdString();
        EXPECT_LE(centre + fm.horizontalAdvance(t.text) / 2, l.area.right())
            << t.text.toStdString();
    }
    seen.clear();
    for (const ChartTick &t : l.yTicks)
        EXPECT_TRUE(seen.insert(t.text).second) << t.text.toStdString();
}

TEST(ChartSeries, InsertsEachPointAfterEveryPointWithXNotAboveIt) {
    Chart chart;
    // (x, y): y names the point; out-of-place points and equal x in both orders.
    const double inserts[][2] = {{1, 1}, {3, 2}, {2, 3}, {1, 4}, {3, 5},
                                 {0, 6}, {3, 7}, {2, 8}, {5, 9}, {3, 10}};
    for (const auto &p : inserts)
        chart.addPoint(p[0], p[1]);
    const std::vector<double> expected{6, 1, 4, 3, 8, 2, 5, 7, 10, 9};
    EXPECT_EQ(ys(chart), expected);
    EXPECT_EQ(ys(chart), expected);
    chart.addPoint(2, 11);
    EXPECT_EQ(ys(chart), (std::vector<double>{6, 1, 4, 3, 8, 11, 2, 5, 7, 10, 9}));
}

TEST(ChartSeries, EachNewPointIsJoinedToThePointBeforeItInTheMergedOrder) {
    Chart chart;
    EXPECT_FALSE(chart.addPoint(1, 1));
    EXPECT_EQ(chart.addPoint(3, 2)->y, 1);
    EXPECT_EQ(chart.addPoint(2, 3)->y, 1);  // between the two: after (1, 1)
    EXPECT_EQ(chart.addPoint(2, 4)->y, 3);  // equal x: after the point that came first
    EXPECT_FALSE(chart.addPoint(0, 5));     // before everything
    EXPECT_EQ(chart.addPoint(9, 6)->y, 2);
}

TEST(ChartSeries, SecondBuildOverTheSameRangeFollowsEachOldPoint) {
    Chart chart;
    for (int build = 0; build < 3; ++build) {
        for (int i = 0; i < 1000; ++i)
            chart.addPoint(i * 0.5, build * 1000 + i);
        if (build == 1)
            chart.points();  // the third build meets a merged series
    }
    ASSERT_EQ(chart.pointCount(), 3000u);
    const std::vector<ChartPoint> &points = chart.points();
    for (int i = 0; i < 1000; ++i)
        for (int build = 0; build < 3; ++build) {
            ASSERT_EQ(points[3 * i + build].x, i * 0.5) << i << " " << build;
            ASSERT_EQ(points[3 * i + build].y, build * 1000 + i) << i << " " << build;
        }
}

// Many points at once land where one insertion after another puts them: after every point whose x
// is not above their own, among the old points and among themselves, NaN x after every other x.
TEST(ChartSeries, ManyPointsAtOnceLandWhereOneAfterAnotherWould) {
    std::vector<ChartPoint> old, added;
    for (int i = 0; i < 40; ++i)
        old.push_back({double((i * 7) % 9), double(i)});
    for (int i = 0; i < 300; ++i) {
        const double x = i % 37 == 0 ? kNaN : i % 29 == 0 ? -kInf : double((i * 13) % 11) - 1;
        added.push_back({x, 1000.0 + i});
    }
    for (const bool merged : {false, true}) {
        ChartSeries oneByOne, atOnce;
        for (const ChartPoint &p : old) {
            oneByOne.insert(p);
            atOnce.insert(p);
        }
        if (merged)
            atOnce.merged();
        for (const ChartPoint &p : added)
            oneByOne.insert(p);
        atOnce.insertMany(added);
        const std::vector<ChartPoint> &a = oneByOne.merged(), &b = atOnce.merged();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i].y, b[i].y) << i;  // the y tell the points apart
        EXPECT_EQ(atOnce.xLow(), oneByOne.xLow());
        EXPECT_EQ(atOnce.yHigh(), oneByOne.yHigh());
    }
    // Sorted on several threads in parts: still stable across the parts' bounds.
    std::vector<ChartPoint> many;
    for (int i = 0; i < 1'500'000; ++i) {
        const double x = i % 1001 == 0 ? kNaN : i % 997 == 0 ? kInf : double((i * 7919LL) % 5003);
        many.push_back({x, double(i)});
    }
    std::vector<ChartPoint> expected = many;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ChartPoint &a, const ChartPoint &b) {
                         const auto key = [](double x) { return std::isnan(x) ? kInf : x; };
                         return key(a.x) < key(b.x);
                     });
    ChartSeries big;
    big.insertMany(many);
    ASSERT_EQ(big.merged().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(big.merged()[i].y, expected[i].y) << i;

    // Into an empty series, and after every old point.
    ChartSeries series;
    series.insertMany({{2, 0}, {1, 1}, {2, 2}});
    series.insertMany({{3, 3}, {2, 4}});
    series.insertMany({{5, 5}, {4, 6}});
    std::vector<double> order;
    for (const ChartPoint &p : series.merged())
        order.push_back(p.y);
    EXPECT_EQ(order, (std::vector<double>{1, 0, 2, 4, 3, 6, 5}));
}

// A build of a known count goes into room made for it, without the last doubling of its store,
// after the points already there.
TEST(ChartSeries, ReservedRoomHoldsABuildOfThatCountWithoutGrowing) {
    ChartSeries series;
    for (int i = 0; i < 10; ++i)
        series.insert({double(i), 0});
    series.reserve(1000);
    for (int i = 0; i < 1000; ++i)
        series.insert({10.0 + i, 1});
    EXPECT_EQ(series.merged().size(), 1010u);
    EXPECT_EQ(series.merged().capacity(), 1010u);
}

TEST(ChartSeries, ClearEmptiesAndAutomaticAxesFitThePoints) {
    Chart chart;
    chart.addPoint(-2, 48);
    chart.addPoint(4.5, 45.5625);
    chart.addPoint(3, -27);
    chart.fitAutomatic();
    expectRange(chart.bottomAxis(), -2, 4.5, true);
    expectRange(chart.leftAxis(), -27, 48, true);
    chart.clearPoints();
    chart.fitAutomatic();
    EXPECT_EQ(chart.pointCount(), 0u);
    expectRange(chart.bottomAxis(), 0, 0, true);
}

TEST(ChartSeries, PointsThatAreNotFiniteNeitherCrashNorSpoilTheAxes) {
    Chart chart = designChart();
    const double points[][2] = {{0, 0},    {kNaN, 5}, {1, kInf},      {2, 2},
                                {kInf, 1}, {3, kNaN}, {-kInf, -kInf}, {4, -4}};
    for (const auto &p : points)
        chart.addPoint(p[0], p[1]);
    chart.fitAutomatic();
    EXPECT_EQ(chart.pointCount(), 8u);
    expectRange(chart.bottomAxis(), 0, 4, true);
    expectRange(chart.leftAxis(), -4, 2, true);
    // -inf x sorts first; a NaN x sorts with +inf x, after everything else.
    EXPECT_EQ(chart.points()[0].x, -kInf);
    EXPECT_TRUE(std::isnan(chart.points()[6].x));
    EXPECT_EQ(chart.points()[7].x, kInf);
    const QImage picture = chart.renderImage(QSize(300, 200));
    EXPECT_GT(blackIn(picture, picture.rect()), 50);
    zoom(chart, 115);
    EXPECT_TRUE(std::isfinite(screen(chart).xValueAt(10)));
}

struct LabelCase {
    double value;
    const char *expected;  // ' ' stands for the locale's group separator
};
void PrintTo(const LabelCase &c, std::ostream *os) { *os << std::setprecision(10) << c.value; }

class RussianLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(RussianLabels, FormatsHashCommaHashHashZeroDotHashHashHash) {
    const QLocale russian(QLocale::Russian);
    const QString expected =
        QString::fromUtf8(GetParam().expected).replace(QLatin1Char(' '), russian.groupSeparator());
    EXPECT_EQ(labelText(russian, GetParam().value), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, RussianLabels,
                         testing::Values(LabelCase{1234.5678, "1 234,568"}, LabelCase{-0.5, "-0,5"},
                                         LabelCase{0, "0"}, LabelCase{1000, "1 000"},
                                         LabelCase{-1234567.25, "-1 234 567,25"},
                                         LabelCase{999.9996, "1 000"}, LabelCase{0.0006, "0,001"},
                                         LabelCase{-0.0004, "0"}, LabelCase{12, "12"},
                                         LabelCase{0.1, "0,1"},
                                         LabelCase{1e15, "1 000 000 000 000 000"}));

TEST(ChartLabels, GroupThousandsEvenWhereTheLocaleOmitsThemByDefault) {
    EXPECT_EQ(labelText(QLocale::c(), 1234567.5), QStringLiteral("1,234,567.5"));
}

// Ranges where the multiples of the tick step pass 2^53, or the step nears the ends of double.
struct TickCase {
    double min, max, lengthPx;
};
void PrintTo(const TickCase &c, std::ostream *os) {
    *os << std::setprecision(20) << c.min << " .. " << c.max;
}

class Ticks : public testing::TestWithParam<TickCase> {};

TEST_P(Ticks, AreFewAscendingAndInsideTheRange) {
    const TickCase c = GetParam();
    const std::vector<double> ticks = tickValues({c.min, c.max}, c.lengthPx, 20);
    EXPECT_LE(ticks.size(), 1000u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_GE(ticks[i], c.min);
        EXPECT_LE(ticks[i], c.max);
        if (i > 0) {
            EXPECT_LT(ticks[i - 1], ticks[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FarEnds, Ticks,
    testing::Values(TickCase{1e18, 1000000000000000512.0, 1900},
                    TickCase{9007199254740992.0, 9007199254741000.0, 1900},
                    TickCase{1e300, std::nextafter(std::nextafter(1e300, DBL_MAX), DBL_MAX), 800},
                    TickCase{-DBL_MAX, DBL_MAX, 800}, TickCase{-DBL_MAX, -DBL_MAX / 2, 800},
                    TickCase{0, 4 * DBL_TRUE_MIN, 800}, TickCase{-DBL_MIN, DBL_MIN, 800},
                    TickCase{1.5, 1.5000000000000002, 1e6}, TickCase{0, 10, 400}));

TEST(ChartTicks, ARoundRangeGetsRoundSteps) {
    EXPECT_EQ(tickValues({0, 10}, 400, 40),
              (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(tickValues({-2, 4.5}, 400, 60), (std::vector<double>{-2, 0, 2, 4}));
}

// The initial graph, y = x^4 - 4x^3 from -2 to 4.5 at a step of 0.1.
Chart initialGraph() {
    Chart chart = designChart();
    for (int i = 0; i <= 65; ++i) {
        const double x = -2 + i * 0.1;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
    }
    chart.fitAutomatic();
    return chart;
}

TEST(ChartZoom, InThenOutLeaves91PercentAroundTheCentreAndUndoReturnsToAutomatic) {
    Chart chart;
    for (int i = 0; i <= 10; ++i)
        chart.addPoint(i, i);
    chart.fitAutomatic();
    zoom(chart, 115);
    expectRange(chart.bottomAxis(), 1.5, 8.5, false);
    expectRange(chart.leftAxis(), 1.5, 8.5, false);
    zoom(chart, 85);
    const auto x = chart.bottomAxis();
    EXPECT_NEAR(x.maximum - x.minimum, 9.1, 1e-12);
    EXPECT_NEAR((x.maximum + x.minimum) / 2, 5, 1e-12);
    EXPECT_FALSE(x.automatic);
    EXPECT_TRUE(chart.undoZoom());
    expectRange(chart.bottomAxis(), 0, 10, true);
    EXPECT_FALSE(chart.undoZoom());
}

TEST(ChartZoom, TwoHundredZoomsInStopAtWhatDoublesResolveAndKeepDistinctLabels) {
    Chart chart = initialGraph();
    Chart::AxisRange before{};
    for (int i = 0; i < 200; ++i) {
        zoom(chart, 115);
        const ChartLayout l = screen(chart);
        expectLabelsDistinctAndInside(l);
        if (i == 199) {
            EXPECT_EQ(chart.bottomAxis().minimum,
                      before.minimum);  // the last zooms changed nothing
        }
        before = chart.bottomAxis();
    }
    const ChartLayout l = screen(chart);
    EXPECT_TRUE(resolvable(l.x, l.plot.width()));
    EXPECT_TRUE(resolvable(l.y, l.plot.height()));
    EXPECT_LT(l.xValueAt(l.plot.left()), l.xValueAt(l.plot.right()));
    // Out again, past where it started.
    for (int i = 0; i < 400; ++i)
        zoom(chart, 85);
    EXPECT_LT(chart.bottomAxis().minimum, -2);
    EXPECT_TRUE(chart.undoZoom());
    expectRange(chart.bottomAxis(), -2, 4.5, true);
}

TEST(ChartZoom, RepeatedSmallestRectangleZoomsEnd) {
    Chart chart = initialGraph();
    for (int i = 0; i < 200; ++i) {
        // The smallest rectangle a drag zooms to: 17 pixels from the plot's top left.
        const ChartLayout l = screen(chart);
        const int left = l.plot.left() + 5, top = l.plot.top() + 5;
        const auto axes = chart.zoomedAxes(Span{l.xValueAt(left), l.xValueAt(left + 17)},
                                           Span{l.yValueAt(top + 17), l.yValueAt(top)},
                                           l.plot.width(), l.plot.height());
        chart.setAxes(axes.first, axes.second);
        expectLabelsDistinctAndInside(screen(chart));
    }
    const ChartLayout l = screen(chart);
    EXPECT_TRUE(resolvable(l.x, l.plot.width()));
    EXPECT_LT(l.xValueAt(l.plot.left()), l.xValueAt(l.plot.right()));
}

TEST(ChartZoom, ZeroWidthRangesStayZeroWidth) {
    Chart chart;
    zoom(chart, 115);
    expectRange(chart.bottomAxis(), 0, 0, false);
    chart.addPoint(5, 5);
    chart.fitAutomatic();
    expectRange(chart.bottomAxis(), 0, 0, false);
}

TEST(ChartLayout, WideLabelsStayInsideTheChart) {
    for (const auto &range : {std::pair{0.0, 1e20}, std::pair{-1e20, 0.0}, std::pair{-1e18, 1e18},
                              std::pair{1e18, 1000000000000000512.0}}) {
        for (const int width : {200, 400, 1900}) {
            Chart chart = designChart();
            chart.addPoint(range.first, 0);
            chart.addPoint(range.second, 1);
            chart.fitAutomatic();
            expectLabelsDistinctAndInside(screen(chart, QSize(width, 300)));
        }
    }
}

TEST(ChartRender, ImageHasTheSizeAndShowsTheLineAndNothingOutsideItsTarget) {
    const Chart chart = initialGraph();
    const QImage picture = chart.renderImage(QSize(320, 200));
    EXPECT_EQ(picture.size(), QSize(320, 200));
    EXPECT_GT(blackIn(picture, picture.rect().adjusted(0, 30, 0, 0)), 200);

    QImage page(1000, 700, QImage::Format_RGB32);
    page.fill(Qt::red);
    {
        QPainter painter(&page);
        chart.render(painter, QRect(100, 50, 800, 600), QSize(320, 200));
    }
    EXPECT_EQ(page.pixel(99, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 49), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(900, 400), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(500, 650), qRgb(255, 0, 0));
    EXPECT_GT(blackIn(page, QRect(100, 120, 800, 530)), 400);
}

// A new segment drawn onto the chart's image is the segment of a full drawing with that point.
TEST(ChartRender, OneNewSegmentEqualsTheSameSegmentInAFullDrawing) {
    const ChartPoint start{2, 3};
    for (const ChartPoint end : {ChartPoint{8, 7}, ChartPoint{2.5, 9.9}, ChartPoint{9.9, 3.1},
                                 ChartPoint{40, -30}, ChartPoint{50, 60}}) {
        Chart chart = designChart();
        chart.setAxes({0, 10, false}, {0, 10, false});
        chart.addPoint(start.x, start.y);
        const QSize size(400, 300);
        const ChartLayout l = screen(chart, size);
        QImage incremental = chart.renderImage(size);
        ASSERT_TRUE(chart.addPoint(end.x, end.y));
        {
            QPainter painter(&incremental);
            paintSegment(painter, l, start, end);
        }
        EXPECT_EQ(incremental, chart.renderImage(size)) << end.x << " " << end.y;
    }
}

// On a screen image of twice the pixels, the line covers two device rows, as one pixel of a screen
// does.
TEST(ChartRender, OnAHighDensityImageTheLineIsOneScreenPixelWide) {
    for (const double ratio : {1.0, 2.0}) {
        Chart chart = designChart();
        chart.setTitle({});
        chart.setAxes({0, 10, false}, {0, 10, false});
        chart.addPoint(1, 5.1);
        chart.addPoint(9, 5.1);
        const QSize size(400, 300);
        QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        ChartLayout l = screen(chart, size);
        l.pixelRatio = ratio;
        {
            QPainter painter(&image);
            chart.paint(painter, l);
        }
        const int column = int(l.map({5.5, 5}).x() * ratio);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += isBlack(image, column, y);
        EXPECT_EQ(rows, int(ratio)) << ratio;
    }
}

TEST(ChartRender, ManyPointsLookLikeThePlainLine) {
    Chart chart = designChart();
    const QSize size(400, 300);
    const int n = 50000;
    std::vector<ChartPoint> points;
    for (int i = 0; i < n; ++i) {
        const double x = i * 0.001;
        const double y = std::sin(x * 3) + 0.3 * std::sin(i * 0.7) + (i == 31234 ? 4 : 0);
        points.push_back({x, y});
        chart.addPoint(x, y);
    }
    chart.fitAutomatic();
    const QImage reduced = chart.renderImage(size);
    const ChartLayout l = screen(chart, size);

    // The plain polyline through every point, at the same scales, on the same picture without the
    // line.
    QImage plain = reduced;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (isBlack(plain, x, y))
                plain.setPixel(x, y, qRgb(255, 255, 255));
    {
        QPainter painter(&plain);
        QPen pen(Qt::black, 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        std::vector<QPointF> mapped;
        for (const ChartPoint &p : points)
            mapped.push_back(l.map(p));
        painter.drawPolyline(mapped.data(), int(mapped.size()));
    }
    const QRect inside = QRect(l.plot).adjusted(1, 1, -1, -1);
    int differ = 0, black = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            black += isBlack(plain, x, y);
            differ += isBlack(plain, x, y) != isBlack(reduced, x, y);
        }
    EXPECT_GT(black, 2000);
    EXPECT_LT(differ, black / 200);
    // The one spike reaches the top of the axis in its column.
    const int spikeX = int(l.map({31.234, 0}).x());
    EXPECT_GT(blackIn(reduced, QRect(spikeX - 1, inside.top(), 3, 10)), 0);
}

// Records the segments that the line's vertices make, as the vertices in their order.
struct VertexRecorder {
    std::vector<QPointF> vertices;
    void add(const QPointF &a, const QPointF &b) {
        if (vertices.empty() || vertices.back() != a)
            vertices.push_back(a);
        vertices.push_back(b);
    }
};

struct ColumnCase {
    const char *name;
    std::vector<double> ys;         // the points' values, all in one pixel column
    std::vector<std::size_t> kept;  // the points that become vertices, in their order
};

void PrintTo(const ColumnCase &c, std::ostream *os) { *os << c.name; }

class ColumnOrder : public testing::TestWithParam<ColumnCase> {};

// The points of a pixel column go on as its first, lowest, highest and last point in the order in
// which they came; a tie keeps the earlier point; the next column joins the column's last vertex.
TEST_P(ColumnOrder, IsFirstLowestHighestLastAsTheyCame) {
    const ColumnCase &c = GetParam();
    Chart chart = designChart();
    chart.setAxes({0, 10, false}, {0, 10, false});
    const ChartLayout l = screen(chart);
    std::vector<ChartPoint> points;
    for (std::size_t i = 0; i < c.ys.size(); ++i)
        points.push_back({5 + double(i) * 1e-6, c.ys[i]});
    const ChartPoint next{6, 4};
    for (const ChartPoint &p : points)
        ASSERT_EQ(std::floor(l.map(p).x()), std::floor(l.map(points.front()).x()));
    ASSERT_NE(std::floor(l.map(next).x()), std::floor(l.map(points.front()).x()));

    VertexRecorder recorder;
    LineVertices<VertexRecorder> line(l, true, recorder);
    for (const ChartPoint &p : points)
        line.add(p);
    line.add(next);
    line.closeColumn();
    std::vector<QPointF> expected;
    for (const std::size_t k : c.kept)
        expected.push_back(l.map(points[k]));
    expected.push_back(l.map(next));
    EXPECT_EQ(recorder.vertices, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnOrder,
    testing::Values(ColumnCase{"LowestBeforeHighest", {5, 2, 8, 3}, {0, 1, 2, 3}},
                    ColumnCase{"HighestBeforeLowest", {5, 8, 2, 3}, {0, 1, 2, 3}},
                    ColumnCase{"ALaterLowestComesAfterTheHighest", {5, 2, 8, 1, 3}, {0, 2, 3, 4}},
                    ColumnCase{"ALaterHighestComesAfterTheLowest", {5, 8, 2, 9, 3}, {0, 2, 3, 4}},
                    ColumnCase{"FirstIsTheLowest", {1, 5, 3}, {0, 1, 2}},
                    ColumnCase{"LastIsTheHighest", {5, 2, 9}, {0, 1, 2}},
                    ColumnCase{"TiesKeepTheEarlierPoint", {5, 2, 8, 2, 8, 4}, {0, 1, 2, 5}},
                    ColumnCase{"OnePoint", {5}, {0}}),
    [](const testing::TestParamInfo<ColumnCase> &param) { return std::string(param.param.name); });

// A point that is not finite ends its column and breaks the line; columns beyond the chart's edges
// collapse into one each side.
TEST(ColumnOrder, BreaksAtPointsThatAreNotFiniteAndCollapsesBeyondTheEdges) {
    Chart chart = designChart();
    chart.setAxes({0, 10, false}, {0, 10, false});
    const ChartLayout l = screen(chart);
    const std::vector<ChartPoint> points = {{-50, 5}, {-40, 1},  {-30, 9}, {-20, 4},
                                            {5, 5},   {5, kNaN}, {5, 7},   {7, 3}};
    VertexRecorder recorder;
    LineVertices<VertexRecorder> line(l, true, recorder);
    for (const ChartPoint &p : points)
        line.add(p);
    line.closeColumn();
    const std::vector<QPointF> expected = {l.map(points[0]), l.map(points[1]), l.map(points[2]),
                                           l.map(points[3]), l.map(points[4])};
    const std::vector<QPointF> afterBreak = {l.map(points[6]), l.map(points[7])};
    ASSERT_EQ(recorder.vertices.size(), expected.size() + afterBreak.size());
    EXPECT_EQ(std::vector<QPointF>(recorder.vertices.begin(), recorder.vertices.begin() + 5),
              expected);
    EXPECT_EQ(std::vector<QPointF>(recorder.vertices.begin() + 5, recorder.vertices.end()),
              afterBreak);
}

// Many segments on one painter, set up once, draw the same pixels as each segment on a painter of
// its own: a wavy line with steep and flat pieces, pieces beyond the chart's edges (clipped) and a
// break at a point that is not finite.
TEST(ChartRender, SegmentsOnOnePainterEqualSegmentsEachOnItsOwn) {
    Chart chart = designChart();
    chart.setAxes({0, 10, false}, {-2, 2, false});
    const QSize size(400, 300);
    const ChartLayout l = screen(chart, size);
    std::vector<ChartPoint> points;
    for (int i = 0; i <= 2000; ++i) {
        const double x = -1 + i * 0.006;
        points.push_back({x, i == 700 ? kNaN : 2.5 * std::sin(x * 7) * std::cos(x * 0.9)});
    }
    const QImage base = chart.renderImage(size);
    QImage batched = base, separate = base;
    {
        QPainter painter(&batched);
        prepareSegments(painter, l);
        for (std::size_t i = 1; i < points.size(); ++i)
            paintPreparedSegment(painter, l, points[i - 1], points[i]);
    }
    for (std::size_t i = 1; i < points.size(); ++i) {
        QPainter painter(&separate);
        paintSegment(painter, l, points[i - 1], points[i]);
    }
    EXPECT_NE(batched, base);
    EXPECT_EQ(batched, separate);
}

// A title far wider than the chart (a formula of a megabyte) shows its start and ends in "…" at the
// chart's right edge; the chart draws it as it draws that shortened title.
TEST(ChartRender, ATitleWiderThanTheChartShowsItsStart) {
    const QSize size(400, 300);
    const QString prefix = QStringLiteral("График от f(x)=");
    Chart huge = designChart(), shortened = designChart();
    huge.setTitle(prefix + QString(1 << 20, u'7'));
    const ChartLayout l = screen(huge, size);
    const QFontMetricsF metrics(l.titleFont);
    const QString shown = fittedTitle(huge.title(), metrics, size.width());
    EXPECT_TRUE(shown.startsWith(prefix + u'7')) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_LE(metrics.horizontalAdvance(shown), size.width());
    EXPECT_GT(metrics.horizontalAdvance(shown + u'7'),
              size.width() - metrics.horizontalAdvance(u"77"_s));
    EXPECT_EQ(fittedTitle(prefix, metrics, size.width()), prefix);
    shortened.setTitle(shown);
    const QRect band(0, 0, size.width(), l.plot.top() - 1);
    EXPECT_EQ(huge.renderImage(size).copy(band), shortened.renderImage(size).copy(band));
}

}  // namespace
