#pragma once
// The chart drawn onto any QPainter: the whole chart in one layout, or one new segment of the line.

#include "chart/layout.h"
#include "chart/series.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QFontMetricsF;
class QPainter;
class QRectF;

// Takes clipped segments and draws them as polylines: joined segments are rasterised as one line
// (a polyline and separate segments differ at their joints).
class PolylineSink {
public:
    // `touched`, when given, gathers the area of every polyline drawn.
    PolylineSink(QPainter &painter, const QRectF &box, QRectF *touched = nullptr);
    ~PolylineSink();
    PolylineSink(const PolylineSink &) = delete;
    PolylineSink &operator=(const PolylineSink &) = delete;
    void add(QPointF a, QPointF b);
    // Draws the polyline held so far.
    void flush();

private:
    QRectF boundingBox() const;
    static constexpr std::size_t MaxVertices = 4096;
    QPainter &m_painter;
    QRectF m_box;
    std::vector<QPointF> m_line;
    QRectF *m_touched;
};

// Liang-Barsky: the part of a segment inside `box`; false when nothing of it is.
bool clipSegment(QPointF &a, QPointF &b, const QRectF &box);

// The title as the chart draws it across `width`: a wider one ends in "…" at the right edge, so
// that its start shows.
QString fittedTitle(const QString &title, const QFontMetricsF &metrics, double width);

// On white: the grid, the axes with their labels, the title and the line through the points in
// order, broken at points that are not finite. The line is not clipped to the axes.
void paintChart(QPainter &painter, const ChartLayout &layout, const QString &title,
                const std::vector<ChartPoint> &points);

// The segment from one point to the next as the full drawing draws it, on a painter whose target
// already shows the chart in `layout`; returns the area it touched, or nothing when it drew
// nothing.
std::optional<QRectF> paintSegment(QPainter &painter, const ChartLayout &layout,
                                   const ChartPoint &from, const ChartPoint &to);

// The same for many segments on one painter: prepareSegments sets the painter up once (the line's
// pen, no antialiasing), paintPreparedSegment then draws each segment exactly as paintSegment
// does, without touching the painter's state.
void prepareSegments(QPainter &painter, const ChartLayout &layout);
std::optional<QRectF> paintPreparedSegment(QPainter &painter, const ChartLayout &layout,
                                           const ChartPoint &from, const ChartPoint &to);
