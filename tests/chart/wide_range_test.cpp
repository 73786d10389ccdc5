// Ranges from 10^15 to the largest doubles: labels are the round numbers they stand for, ticks are
// the doubles nearest them, every such range is drawn with its axes, labels and line, no two
// labels overlap, and any number of zooms out ends at the widest range doubles hold.

#include "chart/chart.h"

#include "support/black_pixels.h"
#include "support/label_value.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QLocale Russian(QLocale::Russian);

// The digits, a group separator before every third from the right.
QString Grouped(const std::string &digits) {
    QString text;
    for (std::size_t i = 0; i < digits.size(); ++i)
        text += ((digits.size() - i) % 3 == 0 && i > 0 ? Russian.groupSeparator() : QString()) +
                QLatin1Char(digits[i]);
    return text;
}
QString OneAndZeros(int zeros) { return Grouped('1' + std::string(std::size_t(zeros), '0')); }

double ReadBack(const QString &label) { return LabelValue(label, Russian); }

struct LabelCase {
    double value;
    QString expected;
};
void PrintTo(const LabelCase &c, std::ostream *os) { *os << std::setprecision(17) << c.value; }

class ExactLabels : public testing::TestWithParam<LabelCase> {};

TEST_P(ExactLabels, AreTheShortestDigitsThenZeros) {
    EXPECT_EQ(labelText(Russian, GetParam().value).toStdString(),
              GetParam().expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Values, ExactLabels,
    testing::Values(
        LabelCase{1e30, OneAndZeros(30)}, LabelCase{-1e30, u'-' + OneAndZeros(30)},
        LabelCase{1e23, OneAndZeros(23)}, LabelCase{1e100, OneAndZeros(100)},
        LabelCase{1e308, OneAndZeros(308)}, LabelCase{-1e308, u'-' + OneAndZeros(308)},
        // The largest double's shortest digits are 17976931348623157.
        LabelCase{DBL_MAX, Grouped("17976931348623157" + std::string(292, '0'))},
        LabelCase{123456789012345678.0, u"123\u00a0456\u00a0789\u00a0012\u00a0345\u00a0680"_s},
        // Decimals are rounded from the shortest digits: 1.0005 reads 1,001, half away from zero.
        LabelCase{1.0005, u"1,001"_s}, LabelCase{-2.0005, u"-2,001"_s},
        LabelCase{0.0005, u"0,001"_s}, LabelCase{DBL_TRUE_MIN, u"0"_s},
        LabelCase{-DBL_TRUE_MIN, u"0"_s}, LabelCase{999999.9995, u"1\u00a0000\u00a0000"_s}));

// The ranges, positive and negative, from 10^15 to the largest doubles.
std::vector<Span> WideRanges() {
    std::vector<Span> ranges;
    for (const double top :
         {1e15, 1e18, 1e23, 1e30, 1e50, 1e63, 1e64, 1e100, 1e200, 1e300, 1e308, DBL_MAX}) {
        ranges.push_back({0, top});
        ranges.push_back({-top, 0});
        ranges.push_back({-top, top});
        ranges.push_back({top / 2, top});
    }
    return ranges;
}

std::string Named(const Span &s) {
    std::ostringstream name;
    name << std::setprecision(17) << s.min << " .. " << s.max;
    return name.str();
}

// Every tick is the double nearest a round number: its label has at most four significant digits
// and reads back as the tick.
TEST(WideRanges, TickLabelsAreRoundNumbersThatReadBackAsTheTicks) {
    const QRegularExpression round(u"^-?[1-9][0-9]{0,3}0*$"_s);
    for (const Span &span : WideRanges()) {
        for (const double length : {100.0, 400.0, 1900.0}) {
            for (const double tick : tickValues(span, length, 20)) {
                const QString label = labelText(Russian, tick);
                if (tick == 0)
                    continue;
                const QString digits = QString(label).remove(Russian.groupSeparator());
                EXPECT_TRUE(round.match(digits).hasMatch())
                    << Named(span) << ": " << label.toStdString();
                EXPECT_EQ(ReadBack(label), tick) << Named(span) << ": " << label.toStdString();
            }
        }
    }
}

// The label's box: lines centred under an x tick, or right-aligned beside a y tick.
QRectF XBox(const ChartLayout &l, const ChartTick &t) {
    const double centre = l.map({t.value, 0}).x();
    return {centre - t.width / 2, double(l.plot.bottom()), t.width, l.labelHeight(t)};
}
QRectF YBox(const ChartLayout &l, const ChartTick &t) {
    const double centre = l.yLabelCentre(t);
    return {l.plot.left() - t.width, centre - l.labelHeight(t) / 2, t.width, l.labelHeight(t)};
}

void ExpectApartAndInside(const ChartLayout &l, const std::vector<ChartTick> &ticks,
                          QRectF (*box)(const ChartLayout &, const ChartTick &),
                          const std::string &where) {
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const QRectF b = box(l, ticks[i]);
        EXPECT_TRUE(l.area.contains(b)) << where << ": " << ticks[i].text.toStdString();
        for (std::size_t j = i + 1; j < ticks.size(); ++j)
            EXPECT_FALSE(b.intersects(box(l, ticks[j])))
                << where << ": " << ticks[i].text.toStdString() << " and "
                << ticks[j].text.toStdString();
        for (const QString &line : ticks[i].lines)
            EXPECT_LE(QFontMetricsF(l.font).horizontalAdvance(line), ticks[i].width + 1e-9);
        EXPECT_EQ(ticks[i].lines.join(Russian.groupSeparator()), ticks[i].text);
    }
}

// The line y = x across the range, drawn at the window's chart size, a small one and a large one.
TEST(WideRanges, DrawAxesLabelsAndTheLineAndNoLabelsOverlap) {
    for (const Span &span : WideRanges()) {
        for (const QSize size : {QSize(725, 342), QSize(400, 300), QSize(1900, 1000)}) {
            Chart chart;
            chart.setFont(DesignFont());
            chart.setLocale(Russian);
            for (int i = 0; i <= 10; ++i) {
                const double v = span.min + (span.max * 0.1 - span.min * 0.1) * i;
                chart.addPoint(v, v);
            }
            chart.fitAutomatic();
            const std::string where = Named(span) + " at " + std::to_string(size.width());
            const ChartLayout l = chart.layout(QRectF(QPointF(0, 0), QSizeF(size)), 1);
            ASSERT_TRUE(l.valid()) << where;
            EXPECT_GE(l.plot.width(), size.width() / 4) << where;
            EXPECT_GE(l.plot.height(), size.height() / 4) << where;
            // Labels of three hundred digits take several lines: on the window's chart each axis
            // shows one at least, on a large chart two, on a small one the chart shows one.
            const std::size_t least = size.width() >= 1900 ? 2 : size.width() >= 725 ? 1 : 0;
            EXPECT_GE(l.xTicks.size(), least) << where;
            EXPECT_GE(l.yTicks.size(), least) << where;
            EXPECT_GE(l.xTicks.size() + l.yTicks.size(), 1u) << where;
            ExpectApartAndInside(l, l.xTicks, XBox, where + ", bottom axis");
            ExpectApartAndInside(l, l.yTicks, YBox, where + ", left axis");
            for (const auto *ticks : {&l.xTicks, &l.yTicks})
                for (const ChartTick &t : *ticks)
                    EXPECT_EQ(t.text, labelText(Russian, t.value));
            const QImage picture = chart.renderImage(size);
            EXPECT_GT(blackIn(picture, l.plot), l.plot.width() / 2) << where;
            // The frame of the plot in its grey.
            EXPECT_EQ(picture.pixel(l.plot.left(), l.plot.center().y()), qRgb(120, 120, 120))
                << where;
        }
    }
}

// Three thousand zooms out (1.3^2700 passes 10^308), from the initial graph: the range grows to
// the largest doubles and stays there, every layout on the way draws and reads round numbers, and
// the undo comes back.
TEST(WideRanges, AnyNumberOfZoomsOutEndsAtTheLargestDoubles) {
    Chart chart;
    chart.setFont(DesignFont());
    chart.setLocale(Russian);
    for (int i = 0; i <= 65; ++i) {
        const double x = -2 + i * 0.1;
        chart.addPoint(x, x * x * x * x - 4 * x * x * x);
    }
    chart.fitAutomatic();
    const QRectF area(0, 0, 725, 342);
    const ChartLayout start = chart.layout(area, 1);
    for (int i = 0; i < 3000; ++i) {
        const auto axes = chart.zoomedAxes(85, start.plot.width(), start.plot.height());
        chart.saveUndo();
        chart.setAxes(axes.first, axes.second);
        for (const Chart::AxisRange &axis : {chart.bottomAxis(), chart.leftAxis()}) {
            ASSERT_TRUE(std::isfinite(axis.minimum) && std::isfinite(axis.maximum)) << i;
            ASSERT_LT(axis.minimum, axis.maximum) << i;
        }
        if (i % 100 == 99 || i == 399) {
            const ChartLayout l = chart.layout(area, 1);
            ASSERT_TRUE(l.valid()) << i;
            EXPECT_FALSE(l.xTicks.empty()) << i;
            EXPECT_FALSE(l.yTicks.empty()) << i;
            for (const ChartTick &t : l.yTicks)
                EXPECT_EQ(ReadBack(t.text), t.value) << i << ": " << t.text.toStdString();
        }
    }
    EXPECT_EQ(chart.bottomAxis().maximum, DBL_MAX);
    EXPECT_EQ(chart.leftAxis().minimum, -DBL_MAX);
    EXPECT_TRUE(chart.undoZoom());
    EXPECT_TRUE(chart.bottomAxis().automatic);
}

// Spans that a zoom, a wheel notch or a scroll would carry past the largest doubles are held there.
TEST(WideRanges, ZoomWheelAndScrollHoldTheEndsAtTheLargestDoubles) {
    const Span widest{-DBL_MAX, DBL_MAX};
    EXPECT_EQ(zoomedSpan(widest, 85).min, -DBL_MAX);
    EXPECT_EQ(zoomedSpan(widest, 85).max, DBL_MAX);
    const Span near = zoomedSpan({-DBL_MAX / 2, DBL_MAX}, 85);
    EXPECT_EQ(near.max, DBL_MAX);
    EXPECT_LT(near.min, -DBL_MAX / 2);
    EXPECT_EQ(scaledSpan(widest, DBL_MAX / 2, 1.3).max, DBL_MAX);
    EXPECT_EQ(scaledSpan(widest, DBL_MAX / 2, 1.3).min, -DBL_MAX);
    EXPECT_EQ(shiftedSpan({0, DBL_MAX}, DBL_MAX / 2).max, DBL_MAX);
    EXPECT_EQ(shiftedSpan({0, DBL_MAX}, DBL_MAX / 2).min, DBL_MAX / 2);
    // Where doubles suffice, the zoom is the plain formula's.
    EXPECT_EQ(zoomedSpan({0, 10}, 115).min, 0 + (10.0 - 0) * 15 * 0.01);
    const Span one = drawnSpan(DBL_MAX, DBL_MAX);
    EXPECT_LT(one.min, DBL_MAX);
    EXPECT_EQ(one.max, DBL_MAX);
}

}  // namespace
