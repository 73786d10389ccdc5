// The main window by keyboard alone, offscreen: the order Tab goes in, the chart's menu with every
// command and its key, the chart's own keys (trace, pan, zoom), the new command keys, the toolbar
// walked by F10, Ctrl+Tab and the arrows, and what the trace tells a screen reader.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/chart_widget.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace Qt::StringLiterals;

void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

namespace {

class Keyboard : public KeyboardWindowTest {
protected:
    QWidget *focused() const { return QApplication::focusWidget(); }
    void build() {
        press(Qt::Key_F5);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        ASSERT_EQ(window->cGraphic->pointCount(), 66);
        Idle();
    }
    void focusChart() {
        // A popup that closed offscreen leaves no window active.
        window->activateWindow();
        QApplication::processEvents();
        window->cGraphic->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focused(), window->cGraphic);
    }
    // The chart's menu opened by `key`, its entries' texts, closed again.
    QStringList menuTexts(int key, Qt::KeyboardModifiers modifiers) {
        press(key, modifiers);
        QMenu *menu = openMenu();
        if (!menu)
            return {};
        QStringList texts;
        for (const QAction *entry : menu->actions())
            texts << (entry->isSeparator() ? u"-"_s : entry->text());
        menu->close();
        QApplication::processEvents();
        return texts;
    }
    QMenu *openMenu() const {
        for (QMenu *menu : window->findChildren<QMenu *>(u"chartMenu"_s))
            if (menu->isVisible())
                return menu;
        return nullptr;
    }
    QString position() const { return window->edPosCur->text(); }
};

TEST_F(Keyboard, TabGoesThroughTheFieldsTheChartAndTheEnabledButtons) {
    std::vector<QWidget *> expected = {window->edXStart, window->edXEnd, window->edStep,
                                       window->edPosCur, window->cGraphic};
    for (QToolButton *button : window->toolButtons())
        if (button != window->tbtnStop)  // disabled while idle
            expected.push_back(button);
    expected.push_back(window->edFunc);
    for (QWidget *next : expected) {
        press(Qt::Key_Tab);
        ASSERT_EQ(focused(), next) << (focused() ? focused()->objectName().toStdString() : "none");
    }
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), window->tbtnAnalyse) << focused()->objectName().toStdString();
    // The position field stays an ordinary field, and the dividers never take the focus.
    EXPECT_FALSE(window->edPosCur->isReadOnly());
    for (QWidget *divider :
         {window->tbtnSep1, window->tbtnSep2, window->tbtnSep3, window->tbtnSep4, window->tbtnSep5})
        EXPECT_EQ(divider->focusPolicy(), Qt::NoFocus);
}

// Every command of the window is in the menu, with the key that runs it, enabled as the command.
TEST_F(Keyboard, ChartMenuListsEveryCommandWithItsKey) {
    std::set<const QAction *> listed;
    QStringList expected;
    for (const QAction *command : window->commandList()) {
        listed.insert(command);
        if (!command) {
            expected << u"-"_s;
            continue;
        }
        const QKeySequence key = CommandKey(*command);
        EXPECT_FALSE(key.isEmpty()) << command->text().toStdString();
        const QString caption =
            command == window->actClear ? u"Очистить область вывода графика"_s : command->text();
        expected << caption + u'\t' + key.toString(QKeySequence::NativeText);
    }
    for (const QAction *action : window->actions())
        EXPECT_TRUE(listed.count(action)) << action->text().toStdString() << " is not in the menu";
    focusChart();
    EXPECT_EQ(menuTexts(Qt::Key_F10, Qt::ShiftModifier), expected);
    focusChart();
    EXPECT_EQ(menuTexts(Qt::Key_Menu, Qt::NoModifier), expected);
    // The zoom keys are shown as the main keyboard's.
    EXPECT_TRUE(expected.contains(u"Увеличить\tCtrl+="_s)) << expected.join(u'|').toStdString();
    EXPECT_TRUE(expected.contains(u"Вернуть масштаб\tAlt+Backspace"_s));
}

TEST_F(Keyboard, ChartMenuRunsTheChosenCommandAndFollowsTheStates) {
    focusChart();
    press(Qt::Key_F10, Qt::ShiftModifier);
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    // Idle: Stop is disabled in the menu as on the toolbar.
    for (const QAction *entry : menu->actions()) {
        if (entry->text().startsWith(u"Остановить"_s)) {
            EXPECT_FALSE(entry->isEnabled());
        }
    }
    // The first entry is the build.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    Idle();
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

// The right button scrolls, as before: it opens no menu.
TEST_F(Keyboard, RightButtonOpensNoMenu) {
    const QPoint at(100, 100);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, window->cGraphic->mapToGlobal(at));
    QApplication::sendEvent(window->cGraphic, &event);
    EXPECT_FALSE(openMenu());
}

TEST_F(Keyboard, TraceGoesAlongThePointsInXOrder) {
    build();
    focusChart();
    const ChartWidget &chart = *window->cGraphic;
    EXPECT_EQ(chart.traceIndex(), -1);
    press(Qt::Key_Right);
    EXPECT_EQ(chart.traceIndex(), 0);
    EXPECT_EQ(position(), u"-2; 48"_s);
    EXPECT_EQ(chart.accessibleDescription(), u"x = -2; y = 48"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(position(), u"-1,9; 40,468"_s);
    EXPECT_EQ(chart.accessibleDescription(), u"x = -1,9; y = 40,468"_s);
    press(Qt::Key_PageDown);
    EXPECT_EQ(chart.traceIndex(), 7);
    press(Qt::Key_End);
    EXPECT_EQ(chart.traceIndex(), 65);
    EXPECT_EQ(position(), u"4,5; 45,563"_s);
    press(Qt::Key_Right);  // stays at the last point
    EXPECT_EQ(chart.traceIndex(), 65);
    press(Qt::Key_PageUp);
    EXPECT_EQ(chart.traceIndex(), 59);
    press(Qt::Key_Home);
    EXPECT_EQ(chart.traceIndex(), 0);
    press(Qt::Key_Left);
    EXPECT_EQ(chart.traceIndex(), 0);
    // A second build over the same range puts its points between the first ones, in x order.
    window->edXStart->setText(u"-1,95"_s);
    ASSERT_TRUE(window->actCreateGraph->isEnabled());
    press(Qt::Key_F5);
    ASSERT_EQ(chart.pointCount(), 66 + 65) << errors.join(u'\n').toStdString();
    Idle();
    focusChart();
    press(Qt::Key_Home);
    press(Qt::Key_Right);
    EXPECT_EQ(position(), u"-1,95; 44,119"_s);
    // Leaving the chart gives the description back to the chart's summary; clearing ends the trace.
    window->edFunc->setFocus();
    window->desktopUpdate();
    EXPECT_TRUE(chart.accessibleDescription().startsWith(u"График f(x)=x^4-4x^3"_s));
    press(Qt::Key_Escape);
    EXPECT_EQ(chart.traceIndex(), -1);
    // Without points there is nothing to trace.
    focusChart();
    press(Qt::Key_Right);
    EXPECT_EQ(chart.traceIndex(), -1);
}

// The mouse readout is the same as before the trace and after it.
TEST_F(Keyboard, MouseReadoutIsUnchanged) {
    build();
    focusChart();
    press(Qt::Key_End);
    const QPoint at(300, 150);
    QTest::mouseMove(window->cGraphic, at);
    EXPECT_EQ(position(), window->cGraphic->labelText(window->cGraphic->xValueAt(at.x())) +
                              u"; "_s +
                              window->cGraphic->labelText(window->cGraphic->yValueAt(at.y())));
}

TEST_F(Keyboard, ChartKeysPanZoomAndTheCommandsUndoAndReset) {
    build();
    const ChartWidget &chart = *window->cGraphic;
    const auto x0 = chart.bottomAxis();
    const auto y0 = chart.leftAxis();
    ASSERT_TRUE(x0.automatic);
    focusChart();
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_FALSE(chart.bottomAxis().automatic);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().minimum, x0.minimum + 0.65);
    EXPECT_DOUBLE_EQ(chart.bottomAxis().maximum, x0.maximum + 0.65);
    press(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(chart.leftAxis().minimum, y0.minimum - 7.5);
    press(Qt::Key_Plus, Qt::ShiftModifier);
    EXPECT_NEAR(chart.bottomAxis().maximum - chart.bottomAxis().minimum, 6.5 * 0.7, 1e-12);
    press(Qt::Key_Minus);
    EXPECT_NEAR(chart.bottomAxis().maximum - chart.bottomAxis().minimum, 6.5 * 0.91, 1e-12);
    // Alt+Backspace: back to before the first of them, automatic as then.
    press(Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_TRUE(chart.bottomAxis().automatic);
    EXPECT_EQ(chart.bottomAxis().minimum, x0.minimum);
    EXPECT_EQ(chart.leftAxis().maximum, y0.maximum);
    // Ctrl+0 from a field: automatic again, nothing left to undo.
    window->edFunc->setFocus();
    press(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_FALSE(chart.bottomAxis().automatic);
    QTest::qWait(150);
    press(Qt::Key_0, Qt::ControlModifier);
    EXPECT_TRUE(chart.bottomAxis().automatic);
    EXPECT_EQ(chart.bottomAxis().maximum, x0.maximum);
    // In a field, Alt+Backspace leaves the text alone.
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
}

TEST_F(Keyboard, StopAndAboutHaveKeys) {
    EXPECT_EQ(window->actStop->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F5));
    EXPECT_EQ(window->actAbout->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F1));
    EXPECT_EQ(window->actClear->shortcut(), QKeySequence(Qt::Key_Escape));
}

TEST_F(Keyboard, ToolbarByF10AndCtrlTabWalkedWithTheArrows) {
    press(Qt::Key_F10);
    EXPECT_EQ(focused(), window->tbtnFileOpen);
    press(Qt::Key_Right);
    EXPECT_EQ(focused(), window->tbtnFileSave);
    press(Qt::Key_End);
    EXPECT_EQ(focused(), window->tbtnAnalyse);
    press(Qt::Key_Left);
    EXPECT_EQ(focused(), window->tbtnZoomOut);
    press(Qt::Key_Home);
    EXPECT_EQ(focused(), window->tbtnFileOpen);
    press(Qt::Key_Left);  // stays at the first
    EXPECT_EQ(focused(), window->tbtnFileOpen);
    // Right from Exit skips the disabled Stop button.
    window->tbtnFileExit->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(focused(), window->tbtnCreateGraph);
    press(Qt::Key_Space);
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    Idle();
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), window->edFunc);
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(focused(), window->tbtnFileOpen);
}

// A screen reader presses a button and reads its key from the button's interface.
TEST_F(Keyboard, ButtonsTellTheirKeysToScreenReaders) {
    const std::pair<QToolButton *, QString> buttons[] = {
        {window->tbtnFileOpen, u"Ctrl+O"_s}, {window->tbtnCreateGraph, u"F5"_s},
        {window->tbtnStop, u"Shift+F5"_s},   {window->tbtnClear, u"Esc"_s},
        {window->tbtnAbout, u"Shift+F1"_s},  {window->tbtnZoomIn, u"Ctrl+="_s},
        {window->tbtnZoomOut, u"Ctrl+-"_s}};
    for (const auto &[button, key] : buttons) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(button);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->role(), QAccessible::Button);
        EXPECT_TRUE(face->state().focusable) << button->objectName().toStdString();
        QAccessibleActionInterface *actions = face->actionInterface();
        ASSERT_TRUE(actions);
        ASSERT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
                  QStringList{key});
    }
    for (QWidget *divider :
         {window->tbtnSep1, window->tbtnSep2, window->tbtnSep3, window->tbtnSep4, window->tbtnSep5})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(divider)->role(), QAccessible::Separator);
    // The build pressed through the interface.
    QAccessible::queryAccessibleInterface(window->tbtnCreateGraph)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QTest::qWait(300);
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
}

}  // namespace

namespace {

// After «Исследовать график» the trace tells the kind of what was found at a point.
TEST_F(Keyboard, TraceTellsWhatTheAnalysisFoundThere) {
    build();
    window->actAnalyse->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->analysisRunning(); }, 20000));
    ASSERT_TRUE(window->analysis());
    focusChart();
    press(Qt::Key_Home);
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"x = -2; y = 48"_s);
    for (int k = 0; k < 20; ++k)
        press(Qt::Key_Right);
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"x = 0; y = 0; корень"_s);
    for (int k = 0; k < 30; ++k)
        press(Qt::Key_Right);
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"x = 3; y = -27; минимум"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"x = 3,1; y = -26,812"_s);
    for (int k = 0; k < 9; ++k)
        press(Qt::Key_Right);
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"x = 4; y = 0; корень"_s);
    EXPECT_EQ(window->edPosCur->text(), u"4; 0"_s);
}

}  // namespace
