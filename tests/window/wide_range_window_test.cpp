// Ranges up to the largest doubles in the shown window: after a build and after 400 zooms out, the
// chart on screen shows its axes, round labels and the line, and the cursor readout reads back as
// the values at the mouse.

#include "chart/layout.h"
#include "window/chart_widget.h"

#include "support/black_pixels.h"
#include "support/label_value.h"
#include "support/shown_window.h"

#include <QLineEdit>
#include <QRegularExpression>

#include <string>

using namespace Qt::StringLiterals;

namespace {

using Window = ShownWindowTest<>;

// The chart as the screen shows it: its axes in grey, the line in black (where it is longer than
// a pixel), every label a round number that reads back as its tick.
void ExpectDrawn(const ChartWidget &chart, const std::string &where, bool line = true) {
    const ChartLayout l = chart.chart().layout(QRectF(QPointF(0, 0), QSizeF(chart.size())), 1);
    ASSERT_TRUE(l.valid()) << where;
    EXPECT_FALSE(l.xTicks.empty()) << where;
    EXPECT_FALSE(l.yTicks.empty()) << where;
    const QRegularExpression round(u"^-?[1-9][0-9]{0,3}0*$|^0$"_s);
    for (const auto *ticks : {&l.xTicks, &l.yTicks}) {
        for (const ChartTick &t : *ticks) {
            EXPECT_TRUE(
                round.match(QString(t.text).remove(chart.locale().groupSeparator())).hasMatch())
                << where << ": " << t.text.toStdString();
            EXPECT_EQ(LabelValue(t.text, chart.locale()), t.value) << where;
        }
    }
    const QImage screen =
        const_cast<ChartWidget &>(chart).grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (line) {
        EXPECT_GT(blackIn(screen, l.plot), l.plot.width() / 2) << where;
    }
    EXPECT_EQ(screen.pixel(l.plot.left(), l.plot.center().y()), qRgb(120, 120, 120)) << where;
}

struct RangeCase {
    const char16_t *fields[4];
};
void PrintTo(const RangeCase &c, std::ostream *os) {
    *os << QString::fromUtf16(c.fields[2]).toStdString();
}

class WideRange : public Window, public testing::WithParamInterface<RangeCase> {};

TEST_P(WideRange, DrawsAndTheReadoutReadsBack) {
    const RangeCase &c = GetParam();
    window->edFunc->setText(QString::fromUtf16(c.fields[0]));
    window->edXStart->setText(QString::fromUtf16(c.fields[1]));
    window->edXEnd->setText(QString::fromUtf16(c.fields[2]));
    window->edStep->setText(QString::fromUtf16(c.fields[3]));
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ChartWidget &chart = *window->cGraphic;
    ExpectDrawn(chart, "built");
    // The readout's two values are those at the mouse, in the labels' digits.
    const QPoint at(chart.width() / 2 + 13, chart.height() / 2 - 7);
    QTest::mouseMove(&chart, at + QPoint(1, 1));  // a move to where the mouse already is is no move
    QTest::mouseMove(&chart, at);
    const QStringList parts = window->edPosCur->text().split(u"; "_s);
    ASSERT_EQ(parts.size(), 2) << window->edPosCur->text().toStdString();
    EXPECT_EQ(parts[0], chart.labelText(chart.xValueAt(at.x())));
    EXPECT_EQ(parts[1], chart.labelText(chart.yValueAt(at.y())));
    const double x = chart.xValueAt(at.x());
    if (std::fabs(x) >= 1e4) {  // three decimals would round smaller values
        EXPECT_EQ(LabelValue(parts[0], chart.locale()), x);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, WideRange,
                         testing::Values(RangeCase{{u"x", u"1E15", u"2E15", u"1E14"}},
                                         RangeCase{{u"x", u"0", u"1E30", u"1E29"}},
                                         RangeCase{{u"x", u"0", u"1E64", u"1E63"}},
                                         RangeCase{{u"-x", u"-1E100", u"1E100", u"1E99"}},
                                         RangeCase{{u"x", u"0", u"1E300", u"1E299"}},
                                         RangeCase{{u"-x", u"-1E308", u"1E308", u"1E307"}}),
                         [](const testing::TestParamInfo<RangeCase> &param) {
                             const RangeCase &c = param.param;
                             return (c.fields[0][0] == u'-' ? "MinusXTo" : "XTo") +
                                    QString::fromUtf16(c.fields[2]).toStdString();
                         });

// The zoom-out key held on the initial graph: 400 presses and on to 3000, past the largest doubles.
// The line has shrunk to a point by then.
TEST_F(Window, ZoomsOutOnEndAtTheLargestDoublesAndStillDraw) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    ChartWidget &chart = *window->cGraphic;
    for (int i = 1; i <= 3000; ++i) {
        QTest::keyClick(window->edFunc, Qt::Key_Minus, Qt::ControlModifier);
        if (i == 400 || i == 3000) {
            QTest::qWait(200);
            ExpectDrawn(chart, std::to_string(i) + " zooms out", false);
        }
    }
    EXPECT_EQ(chart.leftAxis().maximum, DBL_MAX);
    EXPECT_EQ(chart.bottomAxis().minimum, -DBL_MAX);
}

}  // namespace
