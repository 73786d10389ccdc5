#pragma once
// Where the pieces of the chart go in one target rectangle, and the scales of the two axes there.

#include "chart/axis.h"
#include "chart/series.h"

#include <QFont>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

struct ChartTick {
    double value;
    QString text;
    // The label as drawn: the text in one line, or broken between digit groups where it would be
    // wider than its axis leaves room for.
    QStringList lines;
    double width = 0;  // of the widest line
};

struct ChartLayout {
    QRectF area;      // the whole chart
    double unit = 1;  // device pixels per screen pixel
    QRect plot;       // the area inside the axes
    Span x, y;        // the drawn ranges
    std::vector<ChartTick> xTicks, yTicks;
    QFont font, titleFont;
    double lineHeight = 0;  // of one line of a label
    double titleBaseline = 0;
    double xScale = 0, yScale = 0;  // pixels per half unit
    bool antialiased = false;       // pictures and paper; the screen keeps hard pixels
    double pixelRatio = 1;          // device pixels per pixel of a high-density screen image

    bool valid() const { return plot.width() >= 1 && plot.height() >= 1; }
    QPointF map(const ChartPoint &p) const {
        return {plot.left() + (p.x * 0.5 - x.min * 0.5) * xScale,
                plot.top() + (y.max * 0.5 - p.y * 0.5) * yScale};
    }
    // Segments are cut to a little beyond the chart, so the raster never sees huge coordinates.
    QRectF clipBox() const { return area.adjusted(-2, -2, 2, 2); }
    // The axis values at a pixel, linear also beyond the axes; 0 on an axis shorter than a pixel.
    double xValueAt(double pixel) const;
    double yValueAt(double pixel) const;
    // The height of a label's lines, and the centre of a left-axis label: at its tick, moved only
    // as far as keeps a label of several lines between the chart's top and the bottom axis.
    double labelHeight(const ChartTick &t) const { return double(t.lines.size()) * lineHeight; }
    double yLabelCentre(const ChartTick &t) const;
};

// What the layout needs besides the ranges: the title, the base font (its pixel size is scaled by
// the unit) and the labels' locale.
struct ChartText {
    QString title;
    QFont font;
    QLocale locale;
};

ChartLayout computeLayout(const ChartText &text, const QRectF &area, double unit, Span xSpan,
                          Span ySpan);
