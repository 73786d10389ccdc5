/*
 * Paints a finished ChartLayout with a QPainter, either the whole chart or a single new piece of
 * its line. paintChart lays down background, grid, frame, labels and title, then sends the points
 * through LineVertices into a PolylineSink, which clips segments and joins them into polylines.
 * The segment functions skip the sink: they map two points, clip them to the same box and draw one
 * line with the same kind of pen. prepareSegments has to run before paintPreparedSegment, since
 * the latter relies on the pen and hint already set on the painter.
 */
#include "chart/drawing.h"

#include "chart/line_vertices.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// A cosmetic pen ignores the painter's transform, so callers multiply the high-density ratio in
// themselves: unit 1 at ratio 2 gives a width of 2. The flat cap keeps a line from reaching past
// its end points.
QPen cosmeticPen(const QColor &colour, double width) {
    QPen pen(colour, width);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// With many more points than pixel columns, the points of each column are reduced
// (line_vertices.h).
void drawSeries(QPainter &painter, const ChartLayout &layout,
                const std::vector<ChartPoint> &points) {
    if (!layout.valid() || points.size() < 2)
        return;
    // Declared before the line that writes to it, so it is destroyed after it; its destructor
    // draws the last polyline.
    PolylineSink sink(painter, layout.clipBox());
    // Reduction starts above four points per unit of width: on an area 800 wide, from 3201 points.
    const bool reduce = double(points.size()) > 4.0 * std::max(1.0, layout.area.width());
    LineVertices<PolylineSink> line(layout, reduce, sink);
    for (const ChartPoint &p : points)
        line.add(p);
    line.closeColumn();
}

}  // namespace

// A character takes a pixel at least, so no more characters than the chart has pixels are measured
// at all: the formula in the title may be a megabyte long, which would take seconds to lay out.
QString fittedTitle(const QString &title, const QFontMetricsF &metrics, double width) {
    // The clamp keeps the cast in range for extreme widths; a width of 300.7 allows 301
    // characters.
    const auto most = static_cast<qsizetype>(std::clamp(width, 1.0, 1e6)) + 1;
    if (title.size() <= most)
        return metrics.elidedText(title, Qt::ElideRight, width);
    // The ellipsis is appended by hand so that a cut title still shows it was cut, even if the
    // remaining characters happen to fit.
    return metrics.elidedText(title.left(most) + QChar(0x2026), Qt::ElideRight, width);
}

// The painter is held by reference and must stay active until the sink is destroyed. The reserved
// room is enough for good, as add flushes at MaxVertices.
PolylineSink::PolylineSink(QPainter &painter, const QRectF &box, QRectF *touched)
    : m_painter(painter), m_box(box), m_touched(touched) {
    m_line.reserve(MaxVertices);
}

PolylineSink::~PolylineSink() { flush(); }

void PolylineSink::add(QPointF a, QPointF b) {
    if (!clipSegment(a, b, m_box))
        return;
    // A gap, or an end moved by clipping, starts a new polyline. A full one is drawn too, and the
    // next begins at the same vertex, so the line has no hole.
    if (m_line.empty() || m_line.back() != a || m_line.size() >= MaxVertices) {
        flush();
        m_line.push_back(a);
    }
    m_line.push_back(b);
}

void PolylineSink::flush() {
    if (m_line.size() >= 2) {
        m_painter.drawPolyline(m_line.data(), int(m_line.size()));
        if (m_touched)
            *m_touched |= boundingBox();
    }
    m_line.clear();
}

// The area the held polyline covers, with room for the pen.
QRectF PolylineSink::boundingBox() const {
    // Needs at least one vertex; flush calls it with two or more.
    double left = m_line.front().x(), right = left, top = m_line.front().y(), bottom = top;
    for (const QPointF &q : m_line) {
        left = std::min(left, q.x());
        right = std::max(right, q.x());
        top = std::min(top, q.y());
        bottom = std::max(bottom, q.y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-2, -2, 2, 2);
}

// Both ends are overwritten on success and left alone on false. For (-10,5) to (30,5) in a box
// 0..20 by 0..10, the left edge gives t0 = 10/40 = 0.25 and the right edge t1 = 30/40 = 0.75, so
// the result is (0,5) to (20,5).
bool clipSegment(QPointF &a, QPointF &b, const QRectF &box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                         box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: there is no crossing to divide for, and the segment is either
        // wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge, which can only raise t0; a
        // positive one means it leaves, which can only lower t1.
        if (p[i] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    // Kept because a is overwritten before b is computed from the original start.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// The title should be the one the layout was computed with, because titleBaseline is set only for
// a non-empty title.
void paintChart(QPainter &painter, const ChartLayout &l, const QString &title,
                const std::vector<ChartPoint> &points) {
    painter.save();
    painter.setClipRect(l.area);
    painter.fillRect(l.area, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, l.antialiased);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double unit = l.unit;
    // Lines are a pixel wide (times the unit) on a high-density screen too.
    const double pen = unit * l.pixelRatio;
    const QFontMetricsF fm(l.font);
    const double tick = 4 * unit;

    // A plot under a pixel wide or high gets no axes, while the title is still drawn.
    if (l.valid()) {
        const QRectF plot(l.plot);
        painter.setPen(cosmeticPen(QColor(228, 228, 228), pen));
        for (const ChartTick &t : l.xTicks) {
            const double px = l.map({t.value, 0}).x();
            painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
        }
        for (const ChartTick &t : l.yTicks) {
            const double py = l.map({0, t.value}).y();
            painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
        }
        painter.setPen(cosmeticPen(QColor(120, 120, 120), pen));
        painter.drawRect(plot);

        painter.setFont(l.font);
        const QColor labelColour(60, 60, 60);
        // A label of several lines: each centred under its tick, or right-aligned beside it.
        for (const ChartTick &t : l.xTicks) {
            const double px = l.map({t.value, 0}).x();
            painter.setPen(cosmeticPen(QColor(120, 120, 120), pen));
            painter.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + tick));
            painter.setPen(labelColour);
            // drawText takes a baseline, hence the ascent: with unit 1, plot bottom 200 and ascent
            // 9, the first line sits at 200 + 4 + 2 + 9 = 215.
            double baseline = plot.bottom() + tick + 2 * unit + fm.ascent();
            for (const QString &line : t.lines) {
                painter.drawText(QPointF(px - fm.horizontalAdvance(line) / 2, baseline), line);
                baseline += l.lineHeight;
            }
        }
        for (const ChartTick &t : l.yTicks) {
            const double py = l.map({0, t.value}).y();
            painter.setPen(cosmeticPen(QColor(120, 120, 120), pen));
            painter.drawLine(QPointF(plot.left() - tick, py), QPointF(plot.left(), py));
            painter.setPen(labelColour);
            // The label may be shifted from its tick mark to stay beside the plot. Two lines of
            // height 12 centred at 100 with ascent 9 get baselines 97 and 109.
            double baseline = l.yLabelCentre(t) - l.labelHeight(t) / 2 + fm.ascent();
            for (const QString &line : t.lines) {
                painter.drawText(
                    QPointF(plot.left() - tick - 2 * unit - fm.horizontalAdvance(line), baseline),
                    line);
                baseline += l.lineHeight;
            }
        }
    }

    if (!title.isEmpty()) {
        painter.setFont(l.titleFont);
        painter.setPen(Qt::black);
        const QFontMetricsF titleFm(l.titleFont);
        const QString shown = fittedTitle(title, titleFm, l.area.width());
        const double width = titleFm.horizontalAdvance(shown);
        painter.drawText(QPointF(l.area.left() + (l.area.width() - width) / 2, l.titleBaseline),
                         shown);
    }

    // Drawn last, so the line lies over the grid and labels.
    painter.setPen(cosmeticPen(Qt::black, pen));
    drawSeries(painter, l, points);
    painter.restore();
}

// The painter keeps these settings afterwards; nothing is saved or restored here.
void prepareSegments(QPainter &painter, const ChartLayout &layout) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(cosmeticPen(Qt::black, layout.unit * layout.pixelRatio));
}

std::optional<QRectF> paintPreparedSegment(QPainter &painter, const ChartLayout &layout,
                                           const ChartPoint &from, const ChartPoint &to) {
    if (!isFinitePoint(from) || !isFinitePoint(to) || !layout.valid())
        return std::nullopt;
    QPointF a = layout.map(from), b = layout.map(to);
    if (!clipSegment(a, b, layout.clipBox()))
        return std::nullopt;
    painter.drawLine(a, b);
    // Normalised because a segment running left or up would otherwise give a rectangle of negative
    // size.
    return QRectF(a, b).normalized().adjusted(-2, -2, 2, 2);
}

std::optional<QRectF> paintSegment(QPainter &painter, const ChartLayout &layout,
                                   const ChartPoint &from, const ChartPoint &to) {
    prepareSegments(painter, layout);
    return paintPreparedSegment(painter, layout, from, to);
}
