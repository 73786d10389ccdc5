#pragma once
// The vertices of the chart's line through a run of points, handed to a sink as segments. The full
// drawing and the drawing during a build both go through it, so that the two reduce alike.

#include "chart/layout.h"
#include "chart/series.h"

#include <QPointF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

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

// The points of a run through which the line of LineVertices passes, found block by block: per
// pixel column the first, lowest, highest and last point, by LineVertices's columns and
// comparisons, and a break where a point is not finite. Blocks of a run reduced apart and appended
// in order keep what one reduction of all their points keeps, so that threads may reduce a block
// each; drawn, reduced or not, the points kept give the line that all of them give. Without
// `reduce` every point is kept, as LineVertices then draws every one.
class ColumnReduction {
public:
    ColumnReduction(const ChartLayout &layout, bool reduce)
        : m_layout(&layout), m_reduce(reduce), m_leftColumn(std::floor(layout.area.left()) - 1),
          m_rightColumn(std::ceil(layout.area.right()) + 1) {}

    // Point `index` of the run; the indices ascend.
    void add(std::int64_t index, const ChartPoint &p) {
        if (!isFinitePoint(p)) {
            addBreak();
            return;
        }
        const QPointF q = m_layout->map(p);
        const Kept kept{index, p, q.y()};
        if (!m_reduce) {
            m_items.push_back({false, 0, kept, kept, kept, kept});
            return;
        }
        const double key = std::floor(std::clamp(q.x(), m_leftColumn, m_rightColumn));
        if (!m_items.empty() && !m_items.back().isBreak && m_items.back().key == key) {
            Item &column = m_items.back();
            // Screen y grows downwards: the lowest value has the largest y.
            if (q.y() > column.low.screenY)
                column.low = kept;
            if (q.y() < column.high.screenY)
                column.high = kept;
            column.last = kept;
            return;
        }
        m_items.push_back({false, key, kept, kept, kept, kept});
    }
    // A point that is missing, as a point that is not finite.
    void addBreak() {
        if (m_items.empty() || !m_items.back().isBreak)
            m_items.push_back({true, 0, {}, {}, {}, {}});
    }
    // The reduction of the points after this one's: a column that goes on across the two joins.
    void append(const ColumnReduction &later) {
        auto from = later.m_items.begin();
        if (from != later.m_items.end() && !m_items.empty()) {
            Item &back = m_items.back();
            if (back.isBreak && from->isBreak) {
                ++from;
            } else if (m_reduce && !back.isBreak && !from->isBreak && back.key == from->key) {
                if (from->low.screenY > back.low.screenY)
                    back.low = from->low;
                if (from->high.screenY < back.high.screenY)
                    back.high = from->high;
                back.last = from->last;
                ++from;
            }
        }
        m_items.insert(m_items.end(), from, later.m_items.end());
    }
    // The points kept, in the run's order, and a point without values at each break.
    std::vector<ChartPoint> points() const {
        constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
        std::vector<ChartPoint> result;
        for (const Item &item : m_items) {
            if (item.isBreak) {
                result.push_back({NaN, NaN});
                continue;
            }
            Kept kept[] = {item.first, item.low, item.high, item.last};
            std::sort(std::begin(kept), std::end(kept),
                      [](const Kept &a, const Kept &b) { return a.index < b.index; });
            for (std::size_t k = 0; k < 4; ++k)
                if (k == 0 || kept[k].index != kept[k - 1].index)
                    result.push_back(kept[k].point);
        }
        return result;
    }

private:
    struct Kept {
        std::int64_t index = 0;
        ChartPoint point{};
        double screenY = 0;
    };
    struct Item {
        bool isBreak;
        double key;
        Kept first, low, high, last;
    };

    const ChartLayout *m_layout;
    bool m_reduce;
    double m_leftColumn, m_rightColumn;
    std::vector<Item> m_items;
};
