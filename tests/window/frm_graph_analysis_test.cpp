// «Исследовать график» in the window, offscreen and by keyboard alone: F6 after the default build
// lists the zeros 0 and 4 and the minimum at 3 and marks them, a row moves the readout, the dock's
// fields, Ctrl+Shift+T in the dock, Stop, and a new build or a clear taking the marks away.

#include "window/frm_graph.h"

#include "support/shown_window.h"
#include "window/analysis_dock.h"
#include "window/chart_widget.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

class WindowAnalysis : public KeyboardWindowTest {
protected:
    void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    // The analysis ends on its worker; its result arrives through the event loop.
    bool analysed() {
        return QTest::qWaitFor([this] { return !window->analysisRunning(); }, 20000);
    }
    QStringList column(int c) const {
        QStringList texts;
        FindingsTable *table = window->dckAnalysis->tblResults;
        for (int row = 0; row < table->rowCount(); ++row)
            texts << table->text(row, c);
        return texts;
    }
};

TEST_F(WindowAnalysis, F6ListsTheZerosAndTheMinimumAndMarksThem) {
    press(Qt::Key_F5);
    Idle();
    ASSERT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_TRUE(window->cGraphic->marks().empty());
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    ASSERT_TRUE(window->analysisShown());
    EXPECT_EQ(column(0), QStringList({u"Корень"_s, u"Минимум"_s, u"Корень"_s}));
    const QStringList xs = column(1);
    ASSERT_EQ(xs.size(), 3);
    EXPECT_EQ(xs[0], u"0"_s);
    EXPECT_TRUE(xs[1].startsWith(u"3,0000000"_s)) << xs[1].toStdString();
    EXPECT_EQ(xs[2], u"4"_s);
    EXPECT_TRUE(column(2)[1].startsWith(u"-27,00000000000"_s));
    // Each marked where it is.
    const std::vector<ChartMark> &marks = window->cGraphic->marks();
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].shape, ChartMark::Shape::Dot);
    EXPECT_EQ(marks[1].shape, ChartMark::Shape::Down);
    EXPECT_NEAR(marks[1].x, 3, 1e-6);
    EXPECT_NEAR(marks[1].y, -27, 1e-9);
    // The focus went to the table: the arrows choose a row, and the readout follows.
    ASSERT_EQ(QApplication::focusWidget(), window->dckAnalysis->tblResults);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(window->dckAnalysis->tblResults->currentRow(), 1);
    EXPECT_EQ(window->edPosCur->text(), u"3; -27"_s);
    EXPECT_EQ(window->cGraphic->chosenMark(), 1);
    // The chart's description counts them.
    window->desktopUpdate();
    EXPECT_TRUE(window->cGraphic->accessibleDescription().endsWith(u", 2 корня, 1 экстремум"_s))
        << window->cGraphic->accessibleDescription().toStdString();
    // Ctrl+Shift+T in the dock copies its table, not the points.
    press(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(u"Корень\t0\t0\t"_s)) << copied.toStdString();
    EXPECT_EQ(copied.count(u'\n'), 3);
    // Closed, the marks and the counts go; the chart is as before.
    window->closeAnalysis();
    EXPECT_FALSE(window->analysisShown());
    EXPECT_TRUE(window->cGraphic->marks().empty());
    window->desktopUpdate();
    EXPECT_FALSE(window->cGraphic->accessibleDescription().contains(u"корн"_s));
}

TEST_F(WindowAnalysis, EveryRowIsAsHighAsItsText) {
    press(Qt::Key_F5);
    Idle();
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    FindingsTable *table = window->dckAnalysis->tblResults;
    ASSERT_EQ(table->rowCount(), 3);
    for (int row = 0; row < table->rowCount(); ++row)
        for (int c = 0; c < table->columnCount(); ++c) {
            const int text = table->sizeHintForIndex(table->model()->index(row, c)).height();
            // As a row sized to its contents is: the text and the grid's line, at least the
            // header's least height.
            const int least = table->verticalHeader()->minimumSectionSize();
            EXPECT_EQ(table->rowHeight(row), std::max(text + 1, least)) << row << ' ' << c;
        }
}

TEST_F(WindowAnalysis, TheDocksFieldsSolveAndGiveTheValueInTheUsersSeparator) {
    press(Qt::Key_F5);
    Idle();
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    window->dckAnalysis->edLevel->setFocus();
    type(u"-16"_s);
    window->dckAnalysis->edValueAt->setFocus();
    type(u"2,5"_s);
    // Enter in the dock runs the analysis again; it starts no build.
    press(Qt::Key_Return);
    ASSERT_TRUE(analysed());
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QStringList kinds = column(0);
    ASSERT_FALSE(kinds.isEmpty());
    EXPECT_EQ(kinds[0], u"Значение"_s);
    EXPECT_EQ(column(1)[0], u"2,5"_s);
    EXPECT_EQ(column(2)[0], u"-23,4375"_s);
    EXPECT_EQ(kinds.filter(u"Решение (c = -16)"_s).size(), 2);
    // A full stop where the separator is a comma is no number: the error box says so.
    window->dckAnalysis->edValueAt->setText(u"2.5"_s);
    window->actAnalyseExecute();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(u"'2.5'"_s)) << errors[0].toStdString();
}

TEST_F(WindowAnalysis, ANewBuildOrAClearTakesTheResultsAway) {
    press(Qt::Key_F5);
    Idle();
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    ASSERT_FALSE(window->cGraphic->marks().empty());
    window->edFunc->setFocus();
    press(Qt::Key_F5);
    Idle();
    EXPECT_TRUE(window->cGraphic->marks().empty());
    EXPECT_EQ(window->dckAnalysis->tblResults->rowCount(), 0);
    EXPECT_FALSE(window->analysis());
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    ASSERT_FALSE(window->cGraphic->marks().empty());
    window->actClearExecute();
    EXPECT_TRUE(window->cGraphic->marks().empty());
    EXPECT_EQ(window->dckAnalysis->tblResults->rowCount(), 0);
}

TEST_F(WindowAnalysis, TheDockBreaksTheLineAtThePolesAndClosingItJoinsItAgain) {
    window->edFunc->setText(u"tan(x)"_s);
    press(Qt::Key_F5);
    Idle();
    const QSize size(725, 342);
    const QImage whole = window->cGraphic->chart().renderImage(size);
    press(Qt::Key_F6);
    ASSERT_TRUE(analysed());
    EXPECT_EQ(window->analysis()->count(FindingKind::Jump), 2u);
    const QImage broken = window->cGraphic->chart().renderImage(size);
    EXPECT_NE(broken, whole);
    // Only around the two poles: the pixels that differ lie within a step and a circle of them.
    const ChartLayout layout = window->cGraphic->chart().layout(QRectF(QPointF(0, 0), size), 1);
    const double poles[] = {layout.map({-M_PI / 2, 0}).x(), layout.map({M_PI / 2, 0}).x()};
    int differing = 0, elsewhere = 0;
    for (int x = 0; x < size.width(); ++x)
        for (int y = 0; y < size.height(); ++y)
            if (broken.pixel(x, y) != whole.pixel(x, y)) {
                ++differing;
                elsewhere += std::fabs(x - poles[0]) > 14 && std::fabs(x - poles[1]) > 14;
            }
    EXPECT_GT(differing, 100);
    EXPECT_EQ(elsewhere, 0);
    // The points stay as they are.
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    window->closeAnalysis();
    EXPECT_EQ(window->cGraphic->chart().renderImage(size), whole);
}

TEST_F(WindowAnalysis, StopEndsALongAnalysisWhileTheWindowGoesOn) {
    // Many sign changes of a formula that takes long at each point (as a file's formula, longer
    // than the field lets one type).
    std::string formula = "sin(40x)";
    for (int i = 0; i < 200; ++i)
        formula += "+0*sin(x)";
    window->setFieldText(Field::Func, formula);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"600"_s);
    window->edStep->setText(u"0,01"_s);
    window->actCreateGraphExecute();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    Idle();
    ASSERT_EQ(window->cGraphic->pointCount(), 60001);
    window->actAnalyseExecute();
    ASSERT_TRUE(window->analysisRunning()) << errors.join(u'\n').toStdString();
    // The window takes the click at once: the analysis runs on a worker.
    QTest::mouseClick(window->dckAnalysis->btnStop, Qt::LeftButton);
    ASSERT_TRUE(analysed());
    ASSERT_TRUE(window->analysis());
    EXPECT_TRUE(window->analysis()->partial);
    EXPECT_TRUE(window->dckAnalysis->lbSummary->text().contains(u"остановлено"_s));
}

// As cos(x) over 0..2000000 by 1 gives: 1,3 million results. The table is a view over them, its
// rows made when shown, so it holds them all at once, each one line high, and choosing the last
// one says so.
TEST(AnalysisDockRows, AMillionResultsAreRowsOfTheModelWithoutItems) {
    AnalysisResult result;
    const int count = 1'300'000;
    for (int k = 0; k < count; ++k) {
        Finding f;
        f.kind = k % 2 ? FindingKind::Root : FindingKind::Maximum;
        f.x = k;
        f.y = k % 2 ? 0 : 1;
        f.xLow = k;
        f.xHigh = k + 0.5L;
        f.yLow = -1;
        f.yHigh = 1;
        result.findings.push_back(f);
    }
    AnalysisDock dock;
    dock.resize(600, 400);
    dock.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dock));
    dock.showResults(result);
    FindingsTable *table = dock.tblResults;
    ASSERT_EQ(table->model(), table->findings());
    EXPECT_EQ(table->rowCount(), count);
    EXPECT_EQ(table->model()->rowCount(), count);
    const int last = count - 1;
    EXPECT_EQ(table->text(last, 0), u"Корень"_s);
    EXPECT_EQ(table->text(last, 1), u"1299999"_s);
    EXPECT_EQ(table->text(last, 3), u"[1299999; 1299999.5]"_s);
    EXPECT_EQ(table->model()->index(last, 3).data(Qt::ToolTipRole).toString(), u"f = -1 и 1"_s);
    EXPECT_EQ(table->rowHeight(last), table->rowHeight(0));

    int chosen = -1;
    QObject::connect(&dock, &AnalysisDock::rowChosen, [&](int row) { chosen = row; });
    table->setFocus();
    QTest::keyClick(table, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(table->currentRow(), last);
    EXPECT_EQ(chosen, last);
    dock.clearResults(u"Новое построение"_s);
    EXPECT_EQ(table->rowCount(), 0);
}

}  // namespace
