#include "chart/drawing.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

QPen cosmeticPen(const QColor &colour, double width) {
    QPen pen(colour, width);
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Collects clipped segments and draws them as polylines: joined segments are rasterised as one
// line (a polyline and separate segments differ at their joints).
class SegmentSink {
public:
    SegmentSink(QPainter &painter, const QRectF &box) : m_painter(painter), m_box(box) { m_line.reserve(4096); }
    ~SegmentSink() { flush(); }
    void add(QPointF a, QPointF b) {
        if (!clipSegment(a, b, m_box))
            return;
        if (m_line.empty() || m_line.back() != a) {
            flush();
            m_line.push_back(a);
        } else if (m_line.size() >= 4096) {
            flush();
            m_line.push_back(a);
        }
        m_line.push_back(b);
    }
    void flush() {
        if (m_line.size() >= 2)
            m_painter.drawPolyline(m_line.data(), int(m_line.size()));
        m_line.clear();
    }

private:
    QPainter &m_painter;
    QRectF m_box;
    std::vector<QPointF> m_line;
};

// With many more points than pixel columns, the points of each column are reduced to the first,
// the lowest, the highest and the last, in their order: the line drawn through them covers the
// same pixels as the line through all of them. Columns beyond the chart's edges collapse into one
// column each side.
void drawSeries(QPainter &painter, const ChartLayout &layout, const std::vector<ChartPoint> &points) {
    if (!layout.valid() || points.size() < 2)
        return;
    SegmentSink sink(painter, layout.clipBox());
    bool havePrevious = false;
    QPointF previous;
    auto vertex = [&](const QPointF &q) {
        if (havePrevious && q != previous)
            sink.add(previous, q);
        previous = q;
        havePrevious = true;
    };

    const bool reduce = double(points.size()) > 4.0 * std::max(1.0, layout.area.width());
    if (!reduce) {
        for (const ChartPoint &p : points) {
            if (isFinitePoint(p))
                vertex(layout.map(p));
            else
                havePrevious = false;
        }
        return;
    }

    const double leftColumn = std::floor(layout.area.left()) - 1;
    const double rightColumn = std::ceil(layout.area.right()) + 1;
    struct Column {
        bool open = false;
        double key = 0;
        QPointF first, low, high, last;
        bool lowFirst = true;  // the lowest came before the highest
    } column;
    auto closeColumn = [&] {
        if (!column.open)
            return;
        vertex(column.first);
        if (column.lowFirst) {
            vertex(column.low);
            vertex(column.high);
        } else {
            vertex(column.high);
            vertex(column.low);
        }
        vertex(column.last);
        column.open = false;
    };
    for (const ChartPoint &p : points) {
        if (!isFinitePoint(p)) {
            closeColumn();
            havePrevious = false;
            continue;
        }
        const QPointF q = layout.map(p);
        const double key = std::floor(std::clamp(q.x(), leftColumn, rightColumn));
        if (column.open && key == column.key) {
            // Screen y grows downwards: the lowest value has the largest y.
            if (q.y() > column.low.y()) {
                column.low = q;
                column.lowFirst = false;
            }
            if (q.y() < column.high.y()) {
                column.high = q;
                column.lowFirst = true;
            }
            column.last = q;
            continue;
        }
        closeColumn();
        column.open = true;
        column.key = key;
        column.first = column.low = column.high = column.last = q;
        column.lowFirst = true;
    }
    closeColumn();
}

}  // namespace

// A character takes a pixel at least, so no more characters than the chart has pixels are measured
// at all: the formula in the title may be a megabyte long, which would take seconds to lay out.
QString fittedTitle(const QString &title, const QFontMetricsF &metrics, double width) {
    const auto most = static_cast<qsizetype>(std::clamp(width, 1.0, 1e6)) + 1;
    if (title.size() <= most)
        return metrics.elidedText(title, Qt::ElideRight, width);
    return metrics.elidedText(title.left(most) + QChar(0x2026), Qt::ElideRight, width);
}

bool clipSegment(QPointF &a, QPointF &b, const QRectF &box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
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
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

void paintChart(QPainter &painter, const ChartLayout &l, const QString &title, const std::vector<ChartPoint> &points) {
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
            double baseline = l.yLabelCentre(t) - l.labelHeight(t) / 2 + fm.ascent();
            for (const QString &line : t.lines) {
                painter.drawText(QPointF(plot.left() - tick - 2 * unit - fm.horizontalAdvance(line), baseline), line);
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
        painter.drawText(QPointF(l.area.left() + (l.area.width() - width) / 2, l.titleBaseline), shown);
    }

    painter.setPen(cosmeticPen(Qt::black, pen));
    drawSeries(painter, l, points);
    painter.restore();
}

void prepareSegments(QPainter &painter, const ChartLayout &layout) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(cosmeticPen(Qt::black, layout.unit * layout.pixelRatio));
}

std::optional<QRectF> paintPreparedSegment(QPainter &painter, const ChartLayout &layout, const ChartPoint &from,
                                           const ChartPoint &to) {
    if (!isFinitePoint(from) || !isFinitePoint(to) || !layout.valid())
        return std::nullopt;
    QPointF a = layout.map(from), b = layout.map(to);
    if (!clipSegment(a, b, layout.clipBox()))
        return std::nullopt;
    painter.drawLine(a, b);
    return QRectF(a, b).normalized().adjusted(-2, -2, 2, 2);
}

std::optional<QRectF> paintSegment(QPainter &painter, const ChartLayout &layout, const ChartPoint &from, const ChartPoint &to) {
    prepareSegments(painter, layout);
    return paintPreparedSegment(painter, layout, from, to);
}
