#pragma once
// The vertices of the chart's line through a run of points, handed to a sink as segments. The full
// drawing and the drawing during a build both go through it, so that the two reduce alike.

#include "chart/layout.h"
#include "chart/series.h"

#include <QPointF>

#include <algorithm>
#include <cmath>

// Feeds each point in turn; `sink.add(a, b)` receives every segment between two vertices. A point
// that is not finite breaks the line. With `reduce`, the points that fall into one pixel column go
// on as that column's first, lowest, highest and last point, in the order in which they came: the
// line through them covers the column's span as the line through all of them does. Columns beyond
// the chart's edges collapse into one column each side.
template <typename Sink>
class LineVertices {
public:
    LineVertices(const ChartLayout &layout, bool reduce, Sink &sink)
        : m_layout(layout), m_sink(sink), m_reduce(reduce),
          m_leftColumn(std::floor(layout.area.left()) - 1),
          m_rightColumn(std::ceil(layout.area.right()) + 1) {}

    void add(const ChartPoint &p) {
        if (!isFinitePoint(p)) {
            closeColumn();
            m_havePrevious = false;
            return;
        }
        const QPointF q = m_layout.map(p);
        if (!m_reduce) {
            vertex(q);
            return;
        }
        const double key = std::floor(std::clamp(q.x(), m_leftColumn, m_rightColumn));
        if (m_column.open && key == m_column.key) {
            // Screen y grows downwards: the lowest value has the largest y.
            if (q.y() > m_column.low.y()) {
                m_column.low = q;
                m_column.lowFirst = false;
            }
            if (q.y() < m_column.high.y()) {
                m_column.high = q;
                m_column.lowFirst = true;
            }
            m_column.last = q;
            return;
        }
        closeColumn();
        m_column = {true, key, q, q, q, q, true};
    }

    // Hands on the open column's vertices; the next point joins its last one.
    void closeColumn() {
        if (!m_column.open)
            return;
        vertex(m_column.first);
        if (m_column.lowFirst) {
            vertex(m_column.low);
            vertex(m_column.high);
        } else {
            vertex(m_column.high);
            vertex(m_column.low);
        }
        vertex(m_column.last);
        m_column.open = false;
    }

private:
    void vertex(const QPointF &q) {
        if (m_havePrevious && q != m_previous)
            m_sink.add(m_previous, q);
        m_previous = q;
        m_havePrevious = true;
    }

    struct Column {
        bool open = false;
        double key = 0;
        QPointF first, low, high, last;
        bool lowFirst = true;  // the lowest came before the highest
    };

    const ChartLayout &m_layout;
    Sink &m_sink;
    bool m_reduce;
    double m_leftColumn, m_rightColumn;
    Column m_column;
    bool m_havePrevious = false;
    QPointF m_previous;
};
