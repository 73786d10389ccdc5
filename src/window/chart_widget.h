#pragma once
// The chart on screen, over the widget-free Chart: the backing image, the refresh timing and the
// mouse gestures. An added point draws only its own segment into the backing image (a build's
// points reduced per pixel column), through one
// painter kept open on it until the screen is next refreshed; the screen is refreshed from that
// image at most at the display's frame rate. A full redraw (redraw, clear,
// zoom, resize, a new title, font or locale) fits the automatic axes and draws everything into the
// image afresh.

#include "chart/chart.h"

#include <QPoint>

#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <memory>

class QPainter;

// A result marked over the chart: where, and in which shape.
struct ChartMark {
    enum class Shape { Dot, Ring, Down, Up, Bar, Diamond, Square };
    double x = 0;
    double y = 0;
    Shape shape = Shape::Dot;
};

class ChartWidget : public QWidget {
    Q_OBJECT
public:
    using AxisRange = Chart::AxisRange;

    explicit ChartWidget(QWidget *parent = nullptr);
    ~ChartWidget() override;

    void setTitle(const QString &title);
    QString title() const;

    // The one series.
    int pointCount() const;
    QPointF point(int index) const;
    // Inserted after every point whose x is less than or equal to its own; only the new segment is
    // drawn.
    void addPoint(double x, double y);
    // The same for a point of a build: the new points that fall into one pixel column are drawn
    // reduced to that column's first, lowest, highest and last point, which the redraw at the end
    // of the build draws as the full drawing does.
    void addPointReduced(double x, double y);
    // Many points, as addPoint would add them one after the other, drawn at the next redraw.
    void addPoints(std::vector<ChartPoint> points);
    // Room for `count` more points, asked for before they arrive.
    void reservePoints(std::size_t count);
    // Removes every point and redraws.
    void clearSeries();
    // Redraws everything, fitting the automatic axes to the points.
    void redraw();

    // Zooms every axis by a percentage (100 = no change, 115 in, 85 out); the new ranges are fixed
    // at once and shown after a short animation, which runs from a timer and which the next zoom
    // ends first. The first zoom or scroll saves the settings for undo.
    void zoomPercent(double percent);
    // Zooms every axis by a percentage about the value at a widget position, which stays where it
    // is, at once; the first zoom or scroll saves the settings for undo. One wheel notch is one
    // such zoom by the zoom command's percentage.
    void zoomAbout(const QPointF &position, double percent);
    // Back to the settings saved at the first zoom or scroll; nothing when there was none.
    void undoZoom();
    // Both axes automatic again, as at the start, with nothing left to undo.
    void resetAxes();
    // Moves the drawn ranges by fractions of their widths (positive: larger values come into
    // view) and fixes them; the first zoom or scroll saves the settings for undo.
    void pan(double xFraction, double yFraction);
    AxisRange bottomAxis() const;
    AxisRange leftAxis() const;

    // The keyboard trace: the index of the marked point in x order, or -1. The mark is drawn while
    // the chart has the keyboard focus; removing the points ends the trace.
    int traceIndex() const;
    // Marks the point at `index`, clamped to the points, and says so by traced(); nothing
    // without points.
    void setTraceIndex(int index);

    // The line broken across these x ranges (Chart::setBreaks), redrawn at once; removing the
    // points removes them.
    void setBreaks(std::vector<Span> breaks);

    // Marks drawn over the chart, not into it: pictures, copies and prints leave them out. The
    // chosen one is ringed. Removing the points removes them.
    void setMarks(std::vector<ChartMark> marks);
    const std::vector<ChartMark> &marks() const;
    void setChosenMark(int index);
    int chosenMark() const;
    // The marks a repaint draws, by index: those inside the widget, at most one of each shape per
    // pixel column, and the chosen one wherever it is inside.
    std::vector<std::size_t> drawnMarks() const;

    // The axis values at a widget pixel, linear also beyond the axes.
    double xValueAt(int pixelX) const;
    double yValueAt(int pixelY) const;
    // A value as the axis labels show it: "#,##0.###" in the widget's locale.
    QString labelText(double value) const;

    // The chart itself, for drawing it elsewhere (a picture file, a printer page).
    const Chart &chart() const;
    // The chart drawn as on screen, on white, at the widget's size.
    QImage renderImage() const;
    // The chart drawn into `target` on any paint device (a printer page).
    void render(QPainter &painter, const QRect &target, bool antialiased = false) const;

signals:
    // Every mouse move over the chart, with the position in widget pixels.
    void mouseMoved(const QPoint &position);
    // The trace moved to the point at `index`.
    void traced(int index);
    // The Menu key or Shift+F10 while the chart has the focus; `position` in widget pixels.
    void menuRequested(const QPoint &position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    // With the focus: Left, Right, Home, End, PageUp and PageDown move the trace, Shift with an
    // arrow pans by a tenth, plus and minus zoom as the zoom commands do.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // Only the keyboard's: the right button scrolls.
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
