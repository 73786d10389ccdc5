// The main window, offscreen: keys into the real window, the enabled states around a build, the
// error box, stop and close during a build, the zoom keys, the cursor readout and edFunc's rules.

#include "window/frm_graph.h"

#include "chart/layout.h"
#include "expr/MyMath.h"
#include "plot/graph_build.h"
#include "support/idle.h"
#include "support/probed_graph.h"
#include "window/chart_widget.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Counts the key presses of one key that reach a control.
class KeyCounter final : public QObject {
public:
    KeyCounter(QObject *target, int key) : m_key(key) { target->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key)
            ++count;
        return false;
    }

private:
    int m_key;
};

class Window : public testing::Test {
protected:
    void SetUp() override {
        Stopped = true;
        PointX.clear();
        PointY.clear();
        window = std::make_unique<ProbedGraph>();
        // A locale that writes a comma for decimals and a space between thousands.
        window->applyLocale(QLocale(QLocale::Russian, QLocale::Russia));
        window->showError = [this](const QString &text) { errors.append(text); };
        window->showNotice = [this](const QString &text) { notices.append(text); };
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        // Keys go to the focused control, as typed keys do.
        window->edFunc->setFocus();
    }
    void TearDown() override {
        window.reset();
        SetDecimalSeparator('.');
    }

    void setFields(const QString &func, const QString &start, const QString &end,
                   const QString &step) {
        window->edFunc->setText(func);
        window->edXStart->setText(start);
        window->edXEnd->setText(end);
        window->edStep->setText(step);
    }
    // The five commands disabled and Stop enabled, or the other way round.
    void expectComputingStates(bool computing) const {
        for (QAction *action : {window->actFileOpen, window->actFilePrintSetup,
                                window->actFileSaveAs, window->actCreateGraph, window->actClear})
            EXPECT_EQ(action->isEnabled(), !computing) << action->text().toStdString();
        EXPECT_EQ(window->actStop->isEnabled(), computing);
        for (QToolButton *button :
             {window->tbtnFileOpen, window->tbtnFileSave, window->tbtnFilePrint,
              window->tbtnCreateGraph, window->tbtnClear})
            EXPECT_EQ(button->isEnabled(), !computing) << button->objectName().toStdString();
        EXPECT_EQ(window->tbtnStop->isEnabled(), computing);
    }
    QString caption() const { return window->windowTitle(); }

    std::unique_ptr<ProbedGraph> window;
    QStringList errors;
    QStringList notices;
};

TEST_F(Window, F5BuildsTheDefaultGraphAndIdleBringsTheCommandsBack) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_EQ(caption(), u"Kurvex - Построение графика завершено"_s);
    EXPECT_EQ(window->cGraphic->title(), u"График от f(x)=x^4-4x^3"_s);
    EXPECT_EQ(window->gProgress->value(), 65);
    EXPECT_EQ(window->gProgress->maximum(), 65);
    EXPECT_EQ(window->gProgress->text(), u"100%"_s);
    // No idle moment has come yet: the states are still those the build set.
    expectComputingStates(true);
    Idle();
    expectComputingStates(false);
}

TEST_F(Window, StatesWhileBuildingAndNoIdleUpdateInsideTheBuild) {
    setFields(u"x"_s, u"0"_s, u"100"_s, u"1"_s);
    int idleSignals = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     window.get(), [&] { ++idleSignals; });
    KeyCounter f5(window->edFunc, Qt::Key_F5);
    window->probe = [&](ProbedGraph &w) {
        if (w.rounds != 3)
            return;
        expectComputingStates(true);
        // F5 belongs to the disabled build command: the key goes on to the field, no build starts.
        QTest::keyClick(w.edFunc, Qt::Key_F5);
        EXPECT_EQ(f5.count, 1);
        EXPECT_EQ(caption(), u"Kurvex - Расчет точек"_s);
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(idleSignals, 0);
    EXPECT_EQ(window->cGraphic->pointCount(), 101);
    EXPECT_EQ(window->rounds, 101);
    EXPECT_TRUE(errors.isEmpty());
}

struct EnterCase {
    const char *field;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const EnterCase &c, std::ostream *os) {
    *os << c.field << (c.key == Qt::Key_Enter ? " keypad Enter" : " Return");
}

class EnterKey : public Window, public testing::WithParamInterface<EnterCase> {};

TEST_P(EnterKey, BuildsFromAnyFieldAndReachesTheField) {
    auto *field = window->findChild<QLineEdit *>(QString::fromLatin1(GetParam().field));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    KeyCounter reached(field, GetParam().key);
    QTest::keyClick(field, GetParam().key, GetParam().modifiers);
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_EQ(reached.count, 1);
}

INSTANTIATE_TEST_SUITE_P(Fields, EnterKey,
                         testing::Values(EnterCase{"edFunc", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edXStart", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edXEnd", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edStep", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edPosCur", Qt::Key_Return, Qt::NoModifier},
                                         EnterCase{"edStep", Qt::Key_Enter, Qt::KeypadModifier}));

TEST_F(Window, FailureLeavesStopEnabledUntilStopIsChosen) {
    setFields(u"x"_s, u"0"_s, u"1"_s, u"0"_s);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_EQ(errors, QStringList{u"Неверный шаг."_s});
    Idle();
    expectComputingStates(true);
    EXPECT_EQ(caption(), u"Kurvex - Расчет точек"_s);

    // F5 does nothing now; Enter starts a new build at once.
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(errors.size(), 1);
    window->edStep->setText(u"0,5"_s);
    window->edStep->setFocus();
    QTest::keyClick(window->edStep, Qt::Key_Return);
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(window->cGraphic->pointCount(), 3);

    setFields(u"x"_s, u"0"_s, u"1"_s, u"2"_s);
    window->edFunc->setFocus();
    QTest::keyClick(window->edFunc, Qt::Key_Return);
    EXPECT_EQ(errors.size(), 2);
    Idle();
    expectComputingStates(true);
    QTest::mouseClick(window->tbtnStop, Qt::LeftButton);
    Idle();
    expectComputingStates(false);
}

// The gauge stands at the last point before the failure when the error box opens.
TEST_F(Window, FailureShowsTheGaugeAtTheLastPointBeforeIt) {
    setFields(u"1/(x-500)"_s, u"0"_s, u"1000"_s, u"1"_s);
    QString gaugeAtError;
    window->showError = [&](const QString &text) {
        errors.append(text);
        gaugeAtError =
            QString::number(window->gProgress->value()) + u' ' + window->gProgress->text();
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(gaugeAtError, u"499 49%"_s);
    // The stop after a failure only gives the commands back: the gauge still shows where it failed.
    Idle();
    QTest::mouseClick(window->tbtnStop, Qt::LeftButton);
    Idle();
    expectComputingStates(false);
    EXPECT_EQ(window->gProgress->value(), 499);
    EXPECT_EQ(window->gProgress->text(), u"49%"_s);
}

TEST_F(Window, FullStopLocaleRejectsTheDefaultFields) {
    window->applyLocale(QLocale::c());
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(errors, QStringList{u"'4,5' is not a valid floating point value."_s});
    EXPECT_EQ(window->cGraphic->title(), u"График от f(x)=x^4-4x^3"_s);
}

TEST_F(Window, EscClearsOnceThroughTheCommandOrThroughTheKeyPreview) {
    setFields(u"x"_s, u"0"_s, u"2"_s, u"1"_s);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    Idle();
    ASSERT_TRUE(window->actClear->isEnabled());
    KeyCounter escapes(window->edFunc, Qt::Key_Escape);
    QTest::keyClick(window->edFunc, Qt::Key_Escape);
    EXPECT_EQ(window->cGraphic->pointCount(), 0);
    EXPECT_EQ(escapes.count, 0);  // taken by the command's key

    QTest::keyClick(window->edFunc, Qt::Key_F5);
    window->edStep->setText(u"0"_s);
    QTest::keyClick(window->edFunc, Qt::Key_Return);  // fails: the clear command stays disabled
    Idle();
    ASSERT_FALSE(window->actClear->isEnabled());
    ASSERT_EQ(window->cGraphic->pointCount(), 3);
    QTest::keyClick(window->edFunc, Qt::Key_Escape);
    EXPECT_EQ(window->cGraphic->pointCount(), 0);
    EXPECT_EQ(escapes.count, 1);  // reaches the field as an ordinary key
    // The arrays keep the last computed points for a later save.
    EXPECT_EQ(PointX.size(), 3u);
}

TEST_F(Window, EscDuringABuildEmptiesTheLineAndTheBuildGoesOn) {
    setFields(u"x"_s, u"0"_s, u"9"_s, u"1"_s);
    window->probe = [](ProbedGraph &w) {
        if (w.rounds == 5)
            QTest::keyClick(w.edFunc, Qt::Key_Escape);
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(window->cGraphic->pointCount(), 6);
    EXPECT_EQ(caption(), u"Kurvex - Построение графика завершено"_s);
}

TEST_F(Window, StopButtonEndsTheBuildAtTheNextPoint) {
    setFields(u"x"_s, u"0"_s, u"1000000"_s, u"1"_s);
    window->probe = [](ProbedGraph &w) {
        if (w.rounds == 8)
            QTest::mouseClick(w.tbtnStop, Qt::LeftButton);
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(window->rounds, 8);
    EXPECT_EQ(window->cGraphic->pointCount(), 7);
    EXPECT_EQ(window->gProgress->value(), 0);
    EXPECT_EQ(caption(), u"Kurvex - Расчет точек"_s);
    // The table holds the seven points computed, not the x of the eighth or a million zeros.
    EXPECT_EQ(PointX, (std::vector<long double>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(PointY, PointX);
    Idle();
    expectComputingStates(false);
}

// At every point of a build the gauge comes to show the whole percentage of the last point's
// position within a frame or so, and at the end 100 % at once. The window is narrow, so that the
// gauge's filled width changes more rarely than its percentage.
TEST_F(Window, GaugeShowsThePercentageOfEveryPoint) {
    window->resize(60, 400);
    Idle();
    ASSERT_LT(window->gProgress->width(), 100);
    setFields(u"x"_s, u"0"_s, u"999"_s, u"1"_s);
    int wrong = 0;
    window->probe = [&](ProbedGraph &w) {
        // The build has shown positions up to that of the point before the one it prepares.
        const int position = std::max(w.rounds - 2, 0);
        const QString expected = QString::number(position * 100 / 999) + u'%';
        QElapsedTimer waited;
        waited.start();
        while (w.gProgress->text() != expected && waited.elapsed() < 500)
            QTest::qWait(1);
        if (w.gProgress->text() != expected && ++wrong <= 3)
            ADD_FAILURE() << "at position " << position << " the gauge shows "
                          << w.gProgress->text().toStdString() << " for " << expected.toStdString();
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(window->rounds, 1000);
    EXPECT_EQ(window->gProgress->value(), 999);
    EXPECT_EQ(window->gProgress->text(), u"100%"_s);
}

// Events that Qt delivers while a build runs (queued here, as the window system's are) take
// effect at the first point after their delivery: a stop ends the build there, a new formula is
// read from the next point on. Qt's event processing runs only every few milliseconds, so the
// point of delivery is recorded rather than assumed.
struct DeliveredCase {
    const char *name;
    std::function<void(ProbedGraph &)> deliver;
    std::function<void(ProbedGraph &, int deliveredAt)> expect;
};

void PrintTo(const DeliveredCase &c, std::ostream *os) { *os << c.name; }

class DeliveredDuringABuild : public Window, public testing::WithParamInterface<DeliveredCase> {};

TEST_P(DeliveredDuringABuild, TakesEffectAtTheNextPoint) {
    setFields(u"x"_s, u"0"_s, u"200000"_s, u"1"_s);
    int deliveredAt = 0;
    window->probe = [&](ProbedGraph &w) {
        if (w.rounds != 1000)
            return;
        QTimer::singleShot(0, &w, [&] {
            deliveredAt = w.rounds;
            GetParam().deliver(w);
        });
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_GE(deliveredAt, 1000);
    GetParam().expect(*window, deliveredAt);
}

INSTANTIATE_TEST_SUITE_P(
    Events, DeliveredDuringABuild,
    testing::Values(DeliveredCase{"Stop", [](ProbedGraph &w) { w.tbtnStop->click(); },
                                  [](ProbedGraph &w, int deliveredAt) {
                                      EXPECT_EQ(w.rounds, deliveredAt);
                                      EXPECT_EQ(w.cGraphic->pointCount(), deliveredAt - 1);
                                  }},
                    DeliveredCase{"Close", [](ProbedGraph &w) { w.close(); },
                                  [](ProbedGraph &w, int deliveredAt) {
                                      EXPECT_EQ(w.rounds, deliveredAt);
                                      EXPECT_FALSE(w.isVisible());
                                  }},
                    DeliveredCase{"NewFormula", [](ProbedGraph &w) { w.edFunc->setText(u"x*2"_s); },
                                  [](ProbedGraph &, int deliveredAt) {
                                      // The point of the delivering round was prepared before it;
                                      // the next uses x*2.
                                      ASSERT_EQ(PointY.size(), 200001u);
                                      EXPECT_EQ(PointY[deliveredAt - 1], PointX[deliveredAt - 1]);
                                      EXPECT_EQ(PointY[deliveredAt], 2 * PointX[deliveredAt]);
                                      EXPECT_EQ(PointY.back(), 400000);
                                  }}),
    [](const testing::TestParamInfo<DeliveredCase> &param) {
        return std::string(param.param.name);
    });

TEST_F(Window, EnterDuringABuildDoesNotStartASecondOne) {
    setFields(u"x"_s, u"0"_s, u"9"_s, u"1"_s);
    window->probe = [](ProbedGraph &w) {
        if (w.rounds == 3) {
            w.edStep->setText(u"0,001"_s);
            w.edStep->setFocus();
            QTest::keyClick(w.edStep, Qt::Key_Return);
        }
    };
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    EXPECT_EQ(window->rounds, 10);
    EXPECT_EQ(PointX.size(), 10u);
    EXPECT_EQ(window->cGraphic->pointCount(), 10);
}

TEST_F(Window, ClosingDuringABuildStopsItAndEndsTheEventLoop) {
    setFields(u"x"_s, u"0"_s, u"1000000"_s, u"1"_s);
    window->probe = [](ProbedGraph &w) {
        if (w.rounds == 5)
            w.close();
    };
    QTimer::singleShot(0, window.get(), [this] { QTest::keyClick(window->edFunc, Qt::Key_F5); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&watchdog, &QTimer::timeout, qApp, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(20000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(Stopped);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->rounds, 5);
    EXPECT_EQ(window->cGraphic->pointCount(), 4);
}

TEST_F(Window, ZoomKeysAreTheMainKeyboardsOnly) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    const ChartWidget::AxisRange before = window->cGraphic->bottomAxis();
    ASSERT_TRUE(before.automatic);
    const double width = before.maximum - before.minimum;

    QTest::keyClick(window->edFunc, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(window->edFunc, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(window->cGraphic->bottomAxis().automatic);

    QTest::keyClick(window->edFunc, Qt::Key_Equal, Qt::ControlModifier);
    ChartWidget::AxisRange after = window->cGraphic->bottomAxis();
    EXPECT_FALSE(after.automatic);
    EXPECT_NEAR(after.maximum - after.minimum, 0.7 * width, 1e-9);

    QTest::keyClick(window->edFunc, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
    after = window->cGraphic->bottomAxis();
    EXPECT_NEAR(after.maximum - after.minimum, 0.7 * 0.7 * width, 1e-9);

    QTest::keyClick(window->edFunc, Qt::Key_Minus, Qt::ControlModifier);
    after = window->cGraphic->bottomAxis();
    EXPECT_NEAR(after.maximum - after.minimum, 1.3 * 0.7 * 0.7 * width, 1e-9);
}

// What used to freeze the window for good, in the shown window with its zoom animation: the zoom
// key pressed 200 times on the initial graph, forty 20×20-pixel rectangle zooms, and a build of
// y = x over a span of 512 at 1E18 in a window 1900 pixels wide. Each ends, with distinct labels.
struct FreezeCase {
    const char *name;
    int width;
    const char16_t *fields[4];
    std::function<void(TfrmGraph &)> gesture;
};

void PrintTo(const FreezeCase &c, std::ostream *os) { *os << c.name; }

class ZoomFarIn : public Window, public testing::WithParamInterface<FreezeCase> {};

TEST_P(ZoomFarIn, Ends) {
    const FreezeCase &c = GetParam();
    window->resize(c.width, 441);
    QApplication::processEvents();
    setFields(QString::fromUtf16(c.fields[0]), QString::fromUtf16(c.fields[1]),
              QString::fromUtf16(c.fields[2]), QString::fromUtf16(c.fields[3]));
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    c.gesture(*window);
    const ChartWidget &chart = *window->cGraphic;
    EXPECT_LT(chart.bottomAxis().minimum, chart.bottomAxis().maximum);
    EXPECT_LT(chart.xValueAt(100), chart.xValueAt(chart.width() - 100));
    const ChartLayout layout = chart.chart().layout(QRectF(QPointF(0, 0), QSizeF(chart.size())), 1);
    for (const auto *ticks : {&layout.xTicks, &layout.yTicks}) {
        for (std::size_t i = 1; i < ticks->size(); ++i)
            EXPECT_NE((*ticks)[i - 1].text, (*ticks)[i].text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, ZoomFarIn,
    testing::Values(FreezeCase{"TwoHundredZoomKeys",
                               725,
                               {u"x^4-4x^3", u"-2", u"4,5", u"0,1"},
                               [](TfrmGraph &w) {
                                   for (int i = 0; i < 200; ++i)
                                       QTest::keyClick(w.edFunc, Qt::Key_Equal,
                                                       Qt::ControlModifier);
                                   EXPECT_FALSE(w.cGraphic->bottomAxis().automatic);
                               }},
                    FreezeCase{"FortySmallRectangles",
                               725,
                               {u"x^4-4x^3", u"-2", u"4,5", u"0,1"},
                               [](TfrmGraph &w) {
                                   const QPoint from(200, 100), to = from + QPoint(20, 20);
                                   for (int i = 0; i < 40; ++i) {
                                       QTest::mousePress(w.cGraphic, Qt::LeftButton, {}, from);
                                       QTest::mouseMove(w.cGraphic, to);
                                       QTest::mouseRelease(w.cGraphic, Qt::LeftButton, {}, to);
                                   }
                                   EXPECT_FALSE(w.cGraphic->bottomAxis().automatic);
                               }},
                    FreezeCase{"SpanOf512At1E18",
                               1900,
                               {u"x", u"1E18", u"1000000000000000512", u"128"},
                               [](TfrmGraph &w) {
                                   EXPECT_EQ(w.cGraphic->pointCount(), 5);
                                   for (int i = 0; i < 3; ++i)
                                       QTest::keyClick(w.edFunc, Qt::Key_Equal,
                                                       Qt::ControlModifier);
                               }}),
    [](const testing::TestParamInfo<FreezeCase> &param) { return std::string(param.param.name); });

TEST_F(Window, ZoomInThenOutLeavesNinetyOnePercentAroundTheCentre) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    const ChartWidget::AxisRange before = window->cGraphic->bottomAxis();
    window->tbtnZoomIn->click();
    window->tbtnZoomOut->click();
    const ChartWidget::AxisRange after = window->cGraphic->bottomAxis();
    EXPECT_NEAR(after.maximum - after.minimum, 0.91 * (before.maximum - before.minimum), 1e-9);
    EXPECT_NEAR(after.maximum + after.minimum, before.maximum + before.minimum, 1e-9);
}

// "#,##0.###" written out digit by digit: thousands apart by `group`, at most three decimals after
// `point`, trailing zeros dropped.
QString Formatted(double value, QChar group, QChar point) {
    char digits[64];
    std::snprintf(digits, sizeof digits, "%.3f", std::fabs(value));
    std::string text = digits;
    const std::size_t dot = text.find('.');
    std::string whole = text.substr(0, dot), decimals = text.substr(dot + 1);
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    QString result;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            result += group;
        result += QLatin1Char(whole[i]);
    }
    if (!decimals.empty())
        result += point + QString::fromStdString(decimals);
    return value < 0 && result != u"0"_s ? u'-' + result : result;
}

// y = x/1000 from 1000 to 3000: the axes run from 1000 to 3000 and from 1 to 3. The readout at a
// pixel is worked out here from the chart's layout at the widget's size and those ranges.
TEST_F(Window, CursorReadoutUsesTheLocalesSeparators) {
    setFields(u"x/1000"_s, u"1000"_s, u"3000"_s, u"100"_s);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ChartWidget &chart = *window->cGraphic;
    const ChartText text{chart.title(), chart.font(), chart.locale()};
    const ChartLayout layout = computeLayout(text, QRectF(QPointF(0, 0), QSizeF(chart.size())), 1,
                                             Span{1000, 3000}, Span{1, 3});
    const QRect plot = layout.plot;
    ASSERT_GT(plot.width(), 100);
    const QChar group = QLocale(QLocale::Russian, QLocale::Russia).groupSeparator().front();
    auto expected = [&](QPoint p) {
        const double x = 1000 + (p.x() - plot.left()) * 2000.0 / plot.width();
        const double y = 3 - (p.y() - plot.top()) * 2.0 / plot.height();
        return Formatted(x, group, u',') + u"; "_s + Formatted(y, group, u',');
    };
    const QPoint corner = plot.topLeft();
    QTest::mouseMove(&chart, corner);
    EXPECT_EQ(window->edPosCur->text(), u"1\u00a0000; 3"_s);
    QTest::mouseMove(&chart, corner + QPoint(plot.width(), plot.height()));
    EXPECT_EQ(window->edPosCur->text(), u"3\u00a0000; 1"_s);
    for (const QPoint p : {plot.center(), plot.topLeft() + QPoint(7, 3), QPoint(1, 1),
                           plot.bottomRight() + QPoint(5, 9)}) {
        QTest::mouseMove(&chart, p);
        EXPECT_EQ(window->edPosCur->text(), expected(p)) << p.x() << ", " << p.y();
    }
    // x near 2000 with a space between thousands, y near 2 with a decimal comma.
    QTest::mouseMove(&chart, plot.center());
    EXPECT_TRUE(QRegularExpression(u"^\\d[\\x{a0} ]\\d{3}(,\\d{1,3})?; \\d(,\\d{1,3})?$"_s)
                    .match(window->edPosCur->text())
                    .hasMatch())
        << window->edPosCur->text().toStdString();
}

// True when the field shows its text from the first character: the cursor stands there, at the
// field's left edge, and QLineEdit scrolls only so far as to keep the cursor in view.
bool ShownFromStart(QLineEdit *field) {
    const QRect cursor = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return field->cursorPosition() == 0 && cursor.left() < 8;
}

// Wider than the field: the readout after a mouse move, and a step set by an open.
TEST_F(Window, TextsSetByTheProgramAreShownFromTheirStart) {
    setFields(u"x*6045"_s, u"-1300"_s, u"1300"_s, u"100"_s);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    QTest::mouseMove(window->cGraphic, QPoint(30, window->cGraphic->height() - 40));
    QLineEdit *readout = window->edPosCur;
    ASSERT_TRUE(readout->text().startsWith(u'-')) << readout->text().toStdString();
    ASSERT_GT(readout->fontMetrics().horizontalAdvance(readout->text()), readout->width());
    EXPECT_TRUE(ShownFromStart(readout)) << readout->text().toStdString();

    window->setFieldText(Field::Step, "0,0000001234567");
    window->setFieldText(Field::XStart, "-1239,13000000001");
    for (QLineEdit *field : {window->edStep, window->edXStart}) {
        // Wider than the field inside its frame and margins.
        ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width() - 8);
        EXPECT_TRUE(ShownFromStart(field)) << field->text().toStdString();
    }
}

TEST_F(Window, FormulaIsHeldInLowerCaseAndLimitedTo256Characters) {
    window->edFunc->clear();
    QTest::keyClicks(window->edFunc, u"SIN(X)"_s);
    EXPECT_EQ(window->edFunc->text(), u"sin(x)"_s);
    window->edFunc->setCursorPosition(0);
    QTest::keyClicks(window->edFunc, u"2"_s);
    QTest::keyClick(window->edFunc, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(window->edFunc->text(), u"2asin(x)"_s);
    EXPECT_EQ(window->edFunc->cursorPosition(), 2);

    window->edFunc->clear();
    QTest::keyClicks(window->edFunc, QString(256, u'x'));
    QTest::keyClick(window->edFunc, Qt::Key_1);
    EXPECT_EQ(window->edFunc->text(), QString(256, u'x'));
}

// A formula longer than the typing limit, as an open puts it there: deleting in its middle keeps
// the cursor and the undo history; it can be shortened but not lengthened.
TEST_F(Window, DeletingInALongFormulaKeepsTheCursorAndTheUndoHistory) {
    std::string formula;
    for (int i = 0; i < 300; ++i)
        formula.push_back(static_cast<char>('0' + i % 10));
    window->setFieldText(Field::Func, formula);
    QLineEdit *field = window->edFunc;
    ASSERT_EQ(field->text().size(), 300);
    field->setCursorPosition(150);
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->cursorPosition(), 149);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->cursorPosition(), 149);
    std::string shortened = formula;
    shortened.erase(149, 2);
    EXPECT_EQ(field->text().toStdString(), shortened);

    // Typing into it is refused while it is longer than 256 characters: the text, the cursor and
    // the undo history stay.
    QTest::keyClick(field, Qt::Key_7);
    EXPECT_EQ(field->text().toStdString(), shortened);
    EXPECT_EQ(field->cursorPosition(), 149);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text().toStdString(), formula);

    // Cut to the limit, it takes characters again up to the limit.
    field->setSelection(0, 300 - 250);
    QTest::keyClick(field, Qt::Key_Delete);
    ASSERT_EQ(field->text().size(), 250);
    QTest::keyClicks(field, u"abcdefgh"_s);
    EXPECT_EQ(field->text().size(), 256);
    EXPECT_TRUE(field->text().startsWith(u"abcdef"_s));
}

// A letter typed in upper case is held in lower case without emptying the undo history.
TEST_F(Window, UpperCaseTypingKeepsTheUndoHistory) {
    QLineEdit *field = window->edFunc;
    field->setCursorPosition(field->text().size());
    QTest::keyClicks(field, u"+SIN"_s);
    EXPECT_EQ(field->text(), u"x^4-4x^3+sin"_s);
    EXPECT_TRUE(field->isUndoAvailable());
    field->undo();
    EXPECT_TRUE(field->text().startsWith(u"x^4-4x^3"_s));
    EXPECT_LT(field->text().size(), 12);
}

struct KeypadCase {
    const char *field;
    Qt::Key key;
};

void PrintTo(const KeypadCase &c, std::ostream *os) {
    *os << c.field << (c.key == Qt::Key_Plus ? " +" : " -");
}

class KeypadWithControl : public Window, public testing::WithParamInterface<KeypadCase> {};

// Ctrl with the keypad's plus or minus neither zooms nor types; without Ctrl the key types.
TEST_P(KeypadWithControl, TypesNothingAndDoesNotZoom) {
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    auto *field = window->findChild<QLineEdit *>(QString::fromLatin1(GetParam().field));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    const QString before = field->text();
    QTest::keyClick(field, GetParam().key, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(field->text(), before);
    EXPECT_TRUE(window->cGraphic->bottomAxis().automatic);
    EXPECT_TRUE(window->cGraphic->leftAxis().automatic);
    QTest::keyClick(field, GetParam().key, Qt::KeypadModifier);
    EXPECT_EQ(field->text().size(), before.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Fields, KeypadWithControl,
                         testing::Values(KeypadCase{"edFunc", Qt::Key_Plus},
                                         KeypadCase{"edFunc", Qt::Key_Minus},
                                         KeypadCase{"edXStart", Qt::Key_Plus},
                                         KeypadCase{"edStep", Qt::Key_Minus},
                                         KeypadCase{"edPosCur", Qt::Key_Plus}));

// An operand of a megabyte in the engine's message: the message stays whole, the box shows both
// ends of the quoted text around "…", a NUL byte among them as "␀", in plain text.
struct QuotedCase {
    const char *name;
    std::string operand;
    QString shown;
};

void PrintTo(const QuotedCase &c, std::ostream *os) { *os << c.name; }

class QuotedOperand : public Window, public testing::WithParamInterface<QuotedCase> {};

TEST_P(QuotedOperand, ErrorBoxShowsBothEndsOfIt) {
    const std::string &operand = GetParam().operand;
    window->setFieldText(Field::Func, operand);
    setFields(window->edFunc->text(), u"0"_s, u"1"_s, u"1"_s);
    const std::string message = "'" + operand + "' is not a valid floating point value";
    try {
        BuildGraph(*window);
        ADD_FAILURE() << "the build did not fail";
    } catch (const MathError &error) {
        EXPECT_EQ(error.message(), message);
    }
    StopGraph();

    // The real box, read while it is shown.
    window->showError = [this](const QString &text) {
        window->showMessageBox(QMessageBox::Critical, text);
    };
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            format = box->textFormat();
            box->accept();
        }
    });
    poll.start(10);
    // Enter: after the failure the build command stays disabled.
    QTest::keyClick(window->edFunc, Qt::Key_Return);
    // The box may wrap a long run of characters at the zero-width spaces it puts into it.
    QString withoutBreaks = shown;
    withoutBreaks.remove(QChar(0x200B));
    EXPECT_EQ(withoutBreaks.toStdString(), GetParam().shown.toStdString());
    EXPECT_EQ(format, Qt::PlainText);
    for (const QString &run : shown.split(QRegularExpression(u"[\\s\\x{200b}]"_s)))
        EXPECT_LE(run.size(), 50) << run.toStdString();
}

std::string Repeated(char c, std::size_t count) { return std::string(count, c); }

QString Shown(const QString &quoted) {
    return u"'"_s + quoted + u"' is not a valid floating point value."_s;
}

INSTANTIATE_TEST_SUITE_P(
    Operands, QuotedOperand,
    testing::Values(QuotedCase{"ShortWithNul",
                               std::string("12\0"
                                           "34",
                                           5),
                               Shown(u"12\u240034"_s)},
                    QuotedCase{"MegabyteWithNulNearItsEnd",
                               Repeated('7', 1048570) + std::string("\0"
                                                                    "1<b>",
                                                                    5),
                               Shown(QString(120, u'7') + u"\u2026"_s + QString(115, u'7') +
                                     u"\u24001<b>"_s)},
                    QuotedCase{"MegabyteOfDigits", Repeated('9', 1048576),
                               Shown(QString(120, u'9') + u"\u2026"_s + QString(120, u'9'))}),
    [](const testing::TestParamInfo<QuotedCase> &param) { return std::string(param.param.name); });

struct HintCase {
    const char *formula;
    const char16_t *hint;  // the box's informative text
};

void PrintTo(const HintCase &c, std::ostream *os) { *os << c.formula; }

class NameHint : public Window, public testing::WithParamInterface<HintCase> {};

// The box's message is what it is without the hint; the hint comes as its informative text.
TEST_P(NameHint, IsTheErrorBoxsInformativeText) {
    setFields(QString::fromLatin1(GetParam().formula), u"-1"_s, u"1"_s, u"1"_s);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(window->errorHint().isEmpty());
    StopGraph();
    Idle();

    window->showError = [this](const QString &text) {
        window->showMessageBox(QMessageBox::Critical, text, window->errorHint());
    };
    QString shown;
    QString informative = u"not shown"_s;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            informative = box->informativeText();
            box->accept();
        }
    });
    poll.start(10);
    QTest::keyClick(window->edFunc, Qt::Key_F5);
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown.toStdString(), errors.front().toStdString());
    EXPECT_EQ(informative.toStdString(), QString::fromUtf16(GetParam().hint).toStdString());
    EXPECT_TRUE(window->errorHint().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Formulas, NameHint,
    testing::Values(
        HintCase{"sqrt(x)", u"Подсказка: вместо sqrt(…) пишите (…)^0,5."},
        HintCase{"TG(x)+arcsin(x)+tg(x)",
                 u"Подсказка: вместо tg(…) пишите tan(…); в Kurvex нет функции arcsin."},
        HintCase{"lg(x)*exp(x)", u"Подсказка: вместо lg(…) пишите log(…), десятичный логарифм; "
                                 u"вместо exp(…) пишите e^(…), где e = 2,718281828."},
        // A failure without such a name has no hint.
        HintCase{"1/x", u""}, HintCase{"sqr(x)", u""}));

TEST_F(Window, LocaleChangeReadsTheSystemSeparatorAgain) {
    ASSERT_EQ(DecimalSeparator(), ',');
    QEvent change(QEvent::LocaleChange);
    QApplication::sendEvent(window.get(), &change);
    EXPECT_EQ(DecimalSeparator(), EngineDecimalSeparator(QLocale::system()));
    EXPECT_EQ(window->cGraphic->locale(), QLocale::system());
}

TEST_F(Window, HelpKeySaysThatThereIsNoHelpFile) {
    QTest::keyClick(window->edFunc, Qt::Key_F1);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front().contains(u"help.hlp"_s));
}

TEST_F(Window, TwelvePicturesDrawnAtEveryPixelRatio) {
    ASSERT_EQ(window->ilMain.size(), 12);
    for (const QIcon &icon : window->ilMain) {
        for (const qreal scale : {1.0, 1.5, 2.0, 3.0}) {
            const QImage image = icon.pixmap(QSize(16, 16), scale).toImage();
            ASSERT_EQ(image.size(), QSize(16, 16) * scale);
            int painted = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    painted += qAlpha(image.pixel(x, y)) > 0;
            EXPECT_GT(painted, image.width() * image.height() / 8);
        }
    }
}

TEST_F(Window, ChartFillsTheSpaceBetweenGroupBoxAndGauge) {
    window->resize(900, 600);
    QApplication::processEvents();
    EXPECT_EQ(window->gbxGraphic->width(), 900);
    EXPECT_EQ(window->cGraphic->geometry().top(), window->gbxGraphic->geometry().bottom() + 1);
    EXPECT_EQ(window->cGraphic->geometry().bottom() + 1, window->gProgress->geometry().top());
    EXPECT_EQ(window->gProgress->geometry().bottom(), 599);
    EXPECT_EQ(window->gProgress->width(), 900);
}

struct BoxCase {
    const char *message;  // Windows-1251
    const char16_t *shown;
};

void PrintTo(const BoxCase &c, std::ostream *os) { *os << '"' << c.message << '"'; }

class ErrorBox : public testing::TestWithParam<BoxCase> {};

TEST_P(ErrorBox, AddsAFullStopAfterCharactersSortingAfterIt) {
    EXPECT_EQ(ErrorBoxText(GetParam().message), QString::fromUtf16(GetParam().shown));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBox,
    testing::Values(BoxCase{"\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xf8\xe0\xe3", u"Неверный шаг."},
                    BoxCase{"Floating point overflow", u"Floating point overflow."},
                    BoxCase{"'4,5' is not a valid floating point value",
                            u"'4,5' is not a valid floating point value."},
                    BoxCase{"ends.", u"ends."}, BoxCase{"a-", u"a-"}, BoxCase{"a/", u"a/."},
                    BoxCase{"(a)", u"(a)"}, BoxCase{"", u""}));

TEST(DecimalSeparator, ComesFromTheLocaleOrFallsBackToAFullStop) {
    EXPECT_EQ(EngineDecimalSeparator(QLocale::c()), '.');
    EXPECT_EQ(EngineDecimalSeparator(QLocale(QLocale::Russian, QLocale::Russia)), ',');
    EXPECT_EQ(EngineDecimalSeparator(QLocale(QLocale::German, QLocale::Germany)), ',');
    // The Arabic decimal separator has no place in Windows-1251.
    const QLocale arabic(QLocale::Arabic, QLocale::Egypt);
    ASSERT_EQ(arabic.decimalPoint(), QString(QChar(0x066B)));
    EXPECT_EQ(EngineDecimalSeparator(arabic), '.');
}

}  // namespace
