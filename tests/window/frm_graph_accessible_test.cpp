// What the main window tells a screen reader, offscreen: the fields by their labels, every toolbar
// button by its command, and the chart's description after a build, a zoom, a clear and an open.

#include "window/frm_graph.h"

#include "support/shown_window.h"

#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Accessible = ShownWindowTest<>;

TEST_F(Accessible, FieldsAndButtonsAreNamedInRussian) {
    EXPECT_EQ(window->edFunc->accessibleName(), u"Функция y="_s);
    EXPECT_EQ(window->edXStart->accessibleName(), u"X от"_s);
    EXPECT_EQ(window->edXEnd->accessibleName(), u"X до"_s);
    EXPECT_EQ(window->edStep->accessibleName(), u"Шаг"_s);
    EXPECT_EQ(window->edPosCur->accessibleName(), u"Позиция курсора"_s);
    EXPECT_EQ(window->tbtnClear->accessibleName(), u"Очистить область вывода графика"_s);
    EXPECT_EQ(window->tbtnFileOpen->accessibleName(), u"Открыть"_s);
    EXPECT_EQ(window->gProgress->accessibleName(), u"Ход расчёта"_s);
    // findChildren searches at every depth below the toolbar, so a button added later is checked
    // too; on failure the message names the button by its object name.
    for (const QToolButton *button : window->tbMain->findChildren<QToolButton *>())
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
}

TEST_F(Accessible, ChartDescriptionFollowsBuildZoomClearAndOpen) {
    EXPECT_EQ(window->cGraphic->accessibleName(), u"График"_s);
    // Before the first build the description holds neither a formula nor ranges, just the count of
    // points.
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"График, 0 точек"_s);
    window->actCreateGraphExecute();
    window->desktopUpdate();
    // The default fields run x from -2 to 4,5 in steps of 0,1: 65 steps, so 66 points. The lowest
    // y is at x = 3 (81 - 108 = -27), the highest at x = -2 (16 + 32 = 48).
    EXPECT_EQ(window->cGraphic->accessibleDescription(),
              u"График f(x)=x^4-4x^3, 66 точек, x от -2 до 4,5, y от -27 до 48"_s);

    window->actZoomInExecute();
    QTest::qWait(600);
    window->desktopUpdate();
    const QString zoomed = window->cGraphic->accessibleDescription();
    // Zooming in moves the left end from -2 to somewhere past it, of which only "-1," is compared.
    // The count stays at 66, since a zoom changes the visible range and not the points.
    EXPECT_TRUE(zoomed.startsWith(u"График f(x)=x^4-4x^3, 66 точек, x от -1,"_s))
        << zoomed.toStdString();

    QTemporaryDir dir;
    // The start field still holds -2, so up to 1 in steps of 0,5 the curve has 7 points, a count
    // that cannot be confused with the 66 from before.
    window->edXEnd->setText(u"1"_s);
    window->edStep->setText(u"0,5"_s);
    window->actClearExecute();
    window->actCreateGraphExecute();
    window->dlgFileSaveAs->FileName = dir.filePath(u"g.grf"_s);
    window->dlgFileSaveAs->FilterIndex = 1;
    window->actFileSaveAsAccpt();
    window->actClearExecute();
    window->desktopUpdate();
    // A clear takes the points and the ranges out of the description but leaves the formula.
    EXPECT_EQ(window->cGraphic->accessibleDescription(), u"График f(x)=x^4-4x^3, 0 точек"_s);

    window->dlgFileOpen->FileName = dir.filePath(u"g.grf"_s);
    window->dlgFileOpen->FilterIndex = 1;
    window->actFileOpenAccept();
    window->desktopUpdate();
    // Opening adds to what the chart holds; the clear above is why 7 is expected here and not 14.
    EXPECT_TRUE(window->cGraphic->accessibleDescription().startsWith(
        u"График f(x)=x^4-4x^3, 7 точек, x от "_s))
        << window->cGraphic->accessibleDescription().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

}  // namespace
