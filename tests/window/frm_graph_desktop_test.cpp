// The main window on the desktop, offscreen: a file named at start-up or dropped opens as the open
// command opens it, F1 shows the help page, the new picture types, and the wheel's zoom and undo.

#include "window/frm_graph.h"

#include "support/read_all.h"
#include "support/shown_window.h"

#include "expr/MyMath.h"
#include "plot/graph_build.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QScreen>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs each test against a shown window with an empty temporary folder of its own. Files get there
// by building a graph and calling the save handler directly, so no dialog appears; the tests then
// bring them back through openFile or synthetic drop events. The fields, the chart's point count
// and the collected errors tell whether an open took place.
class Desktop : public ShownWindowTest<> {
protected:
    void SetUp() override {
        // A fatal failure here returns before the window is made, and the test body is then
        // skipped.
        ASSERT_TRUE(dir.isValid());
        ShownWindowTest::SetUp();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // A graph file and a graph text file of y = 2x from 0 to 1, step 0,5.
    void writeGraphs() {
        window->edFunc->setText(u"2x"_s);
        window->edXStart->setText(u"0"_s);
        window->edXEnd->setText(u"1"_s);
        window->edStep->setText(u"0,5"_s);
        window->actCreateGraphExecute();
        save(path(u"g.grf"_s), 1);
        save(path(u"g.TXT"_s), 3);
        // Leaves other values in the fields and an empty chart, so that a later "2x" or a point
        // count above 0 can only come from opening a file.
        window->edFunc->setText(u"x"_s);
        window->edStep->setText(u"0,1"_s);
        window->actClearExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    // The filter index picks the format, not the name's ending: 1 graph file, 3 text, 4 PNG, 5
    // SVG, 6 PDF.
    void save(const QString &fileName, int filterIndex) {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
    }
    // Plays a whole drag as the widget sees it, the enter before the drop, then runs the event
    // loop so that work the drop has queued is done before the caller checks.
    void drop(QMimeData &data) {
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
};

TEST_F(Desktop, AFileNamedAtStartOpensByItsEndingAndAFailureLeavesTheWindowReady) {
    writeGraphs();
    for (const QString &name : {u"g.grf"_s, u"g.TXT"_s}) {
        // Put back for each file, or the second pass would find the "2x" left by the first.
        window->edFunc->setText(u"x"_s);
        window->openFile(path(name));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        EXPECT_EQ(window->edFunc->text(), u"2x"_s) << name.toStdString();
        // Opening adds to the chart without clearing it: 3 points after the first file, 6 after
        // the second.
        EXPECT_EQ(window->cGraphic->pointCount() % 3, 0);
        EXPECT_EQ(window->windowTitle(), u"Kurvex - Открытие завершено"_s);
    }
    window->openFile(path(u"none.grf"_s));
    EXPECT_EQ(errors, QStringList{u"File not found."_s});
    window->alMainUpdate();  // the idle update
    EXPECT_TRUE(window->actFileOpen->isEnabled());
    EXPECT_TRUE(window->actCreateGraph->isEnabled());
}

TEST_F(Desktop, OneDroppedFileOpensAndAnythingElseDoesNothing) {
    writeGraphs();
    // Text that happens to be the path of an existing graph file is still no file URL.
    QMimeData text;
    text.setText(path(u"g.grf"_s));
    drop(text);
    QMimeData two;
    two.setUrls({QUrl::fromLocalFile(path(u"g.grf"_s)), QUrl::fromLocalFile(path(u"g.TXT"_s))});
    drop(two);
    QMimeData remote;
    remote.setUrls({QUrl(u"https://example.org/g.grf"_s)});
    drop(remote);
    EXPECT_EQ(window->edFunc->text(), u"x"_s);
    EXPECT_EQ(window->cGraphic->pointCount(), 0);

    QMimeData one;
    one.setUrls({QUrl::fromLocalFile(path(u"g.grf"_s))});
    // The drop obeys the open command's state: the same data is refused while it is disabled and
    // taken once it is enabled.
    window->actFileOpen->setEnabled(false);  // as while a build runs
    drop(one);
    EXPECT_EQ(window->edFunc->text(), u"x"_s);
    window->actFileOpen->setEnabled(true);
    drop(one);
    EXPECT_EQ(window->edFunc->text(), u"2x"_s);
    EXPECT_EQ(window->cGraphic->pointCount(), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

TEST_F(Desktop, F1ShowsTheHelpPageOrSaysThereIsNone) {
    // No help page is set up yet, so F1 gives one notice and creates no browser.
    QTest::keyClick(window->edFunc, Qt::Key_F1);
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(window->helpBrowser, nullptr);

    QFile page(path(u"help.html"_s));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Справка</h1><p>Формула y = f(x)</p></body></html>");
    page.close();
    window->helpFile = page.fileName();
    // Draws the 66 points that the last check needs to find still there after Esc.
    window->actCreateGraphExecute();
    QTest::keyClick(window->edFunc, Qt::Key_F1);
    // Still the one notice from the first F1.
    EXPECT_EQ(notices.size(), 1);
    ASSERT_NE(window->helpBrowser, nullptr);
    EXPECT_TRUE(window->helpBrowser->isVisible());
    EXPECT_TRUE(window->helpBrowser->toPlainText().contains(u"Формула y = f(x)"_s));
    // Only the size is compared, as a rectangle at the origin, so the browser's position does not
    // matter.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(
        QRect(QPoint(0, 0), window->helpBrowser->size())));
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->helpBrowser));
    QTest::keyClick(window->helpBrowser, Qt::Key_Escape);
    EXPECT_FALSE(window->helpBrowser->isVisible());
    EXPECT_EQ(window->cGraphic->pointCount(), 66);  // the help's Esc is not the clear command
}

TEST_F(Desktop, PictureTypesFourToSixFollowTheSpecifiedThree) {
    window->actCreateGraphExecute();
    const QSize size = window->cGraphic->size();
    save(path(u"c.png"_s), 4);
    save(path(u"c.svg"_s), 5);
    save(path(u"c.pdf"_s), 6);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(QImage(path(u"c.png"_s)).size(), size);
    QSvgRenderer svg(path(u"c.svg"_s));
    ASSERT_TRUE(svg.isValid());
    // The SVG's view box has ten units to each chart pixel, while the PDF page below has one point
    // to a pixel.
    EXPECT_EQ(svg.viewBox().size(), size * 10);
    // The page size is read from the PDF's raw bytes; Latin-1 turns each byte into one character,
    // so binary parts do no harm to the search.
    const auto box = QRegularExpression(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s)
                         .match(QString::fromLatin1(ReadAll(path(u"c.pdf"_s))));
    ASSERT_TRUE(box.hasMatch());
    EXPECT_EQ(QSizeF(box.captured(1).toDouble(), box.captured(2).toDouble()), QSizeF(size));
    EXPECT_EQ(window->windowTitle(), u"Kurvex - Сохранение завершено"_s);
}

// The angle is in Qt's eighths of a degree, 120 to a usual notch; positive zooms in. The pixel
// delta stays null, so only the angle can count.
void Wheel(ChartWidget *chart, QPoint at, int angle) {
    QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart, &event);
}

TEST_F(Desktop, WheelZoomsAboutTheCursorByNotchesAndTheReverseDragUndoes) {
    window->actCreateGraphExecute();  // x^4-4x^3 from -2 to 4,5
    ChartWidget *chart = window->cGraphic;
    // A third of the way across, not the middle, so that a zoom about the chart's centre would
    // fail the checks below.
    const QPoint at(chart->width() / 3, chart->height() / 2);
    const double x = chart->xValueAt(at.x()), y = chart->yValueAt(at.y());
    const ChartWidget::AxisRange before = chart->bottomAxis();

    Wheel(chart, at, 60);  // half a notch: nothing yet
    EXPECT_TRUE(chart->bottomAxis().automatic);
    // The two halves add up to 60 + 60 = 120, one notch, which narrows the axis to 0.7 of its
    // width.
    Wheel(chart, at, 60);
    ChartWidget::AxisRange after = chart->bottomAxis();
    EXPECT_FALSE(after.automatic);
    EXPECT_NEAR(after.maximum - after.minimum, 0.7 * (before.maximum - before.minimum), 1e-9);
    // The distance from the left end to the cursor shrinks by the same 0.7, which is what keeps
    // the value under the cursor in place.
    EXPECT_NEAR(x - after.minimum, 0.7 * (x - before.minimum), 1e-9);
    EXPECT_NEAR(chart->xValueAt(at.x()), x, 0.02);
    EXPECT_NEAR(chart->yValueAt(at.y()), y, 0.5);

    Wheel(chart, at, -240);  // two notches out
    after = chart->bottomAxis();
    // Each notch out widens by 1.3, so the axis ends at 0.7 * 1.3 * 1.3 = 1.183 of its first
    // width: notches in and out do not cancel.
    EXPECT_NEAR(after.maximum - after.minimum, 0.7 * 1.3 * 1.3 * (before.maximum - before.minimum),
                1e-9);

    // Dragging up and to the left drops the zoom altogether, whatever the notches before it, and
    // the automatic range returns exactly.
    QTest::mousePress(chart, Qt::LeftButton, {}, QPoint(300, 250));
    QTest::mouseMove(chart, QPoint(200, 150));
    QTest::mouseMove(chart, QPoint(100, 50));
    QTest::mouseRelease(chart, Qt::LeftButton, {}, QPoint(100, 50));
    after = chart->bottomAxis();
    EXPECT_TRUE(after.automatic);
    EXPECT_EQ(after.minimum, before.minimum);
    EXPECT_EQ(after.maximum, before.maximum);
}

}  // namespace
