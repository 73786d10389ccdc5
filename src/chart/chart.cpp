/*
 * Keeps the axis ranges of a chart and draws its line through a layout computed from them. Points
 * or a line source supply the extent, fitAutomatic copies it into the automatic axes, layout turns
 * the current ranges into a ChartLayout, and paint draws with that layout. Adding points changes
 * no range, so fitAutomatic has to run before the next layout for the axes to follow them. The
 * zoom calculations are const and only return ranges; a caller puts them in force with setAxes,
 * after saveUndo if the zoom is to be undoable.
 */
#include "chart/chart.h"

#include "chart/drawing.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

QFont DesignFont() {
    // Where the design's font is missing, a narrow cut of the fallback keeps the labels inside the
    // gaps the design leaves them.
    QFont font(u"MS Sans Serif"_s, 8);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

Chart::Chart() { m_text.title = u"График"_s; }

void Chart::setAxes(const AxisRange &bottom, const AxisRange &left) {
    m_bottom = bottom;
    m_left = left;
}

// The source is kept and called again on each paint without breaks, so whatever it captures must
// live as long as it is set. An empty source returns the chart to its own points.
void Chart::setLineSource(LineSource source, Span x, Span y) {
    m_lineSource = std::move(source);
    m_sourceX = x;
    m_sourceY = y;
    fitAutomatic();
}

// The flag stays true in the fitted ranges, so a later call fits them again; fixed axes are left
// alone.
void Chart::fitAutomatic() {
    if (m_lineSource) {
        if (m_bottom.automatic)
            m_bottom = {m_sourceX.min, m_sourceX.max, true};
        if (m_left.automatic)
            m_left = {m_sourceY.min, m_sourceY.max, true};
        return;
    }
    const bool have = m_series.haveExtent();
    if (m_bottom.automatic)
        m_bottom = {have ? m_series.xLow() : 0, have ? m_series.xHigh() : 0, true};
    if (m_left.automatic)
        m_left = {have ? m_series.yLow() : 0, have ? m_series.yHigh() : 0, true};
}

Span Chart::zoomBase(const AxisRange &axis, bool horizontal) const {
    if (!axis.automatic)
        return {axis.minimum, axis.maximum};
    // A zero-width base stays zero-width under a percentage zoom, and the axis then becomes fixed
    // at 0 .. 0.
    if (!m_series.haveExtent())
        return {0, 0};
    return horizontal ? Span{m_series.xLow(), m_series.xHigh()}
                      : Span{m_series.yLow(), m_series.yHigh()};
}

Chart::AxisRange Chart::zoomedAxis(const AxisRange &axis, bool horizontal, Span target,
                                   int pixels) const {
    const Span now = zoomBase(axis, horizontal);
    // Only narrowing can be refused, so zooming out works even from a range that is already too
    // fine for its pixels.
    const bool narrower = halfWidth(target) < halfWidth(now);
    if (narrower && !resolvable(target, pixels))
        return axis;
    return {target.min, target.max, false};
}

std::pair<Chart::AxisRange, Chart::AxisRange> Chart::zoomedAxes(double percent, int xPixels,
                                                                int yPixels) const {
    // For 0 .. 100, 115 percent gives 15 .. 85 and 85 percent gives -15 .. 115.
    const Span x = zoomBase(m_bottom, true);
    const Span y = zoomBase(m_left, false);
    return zoomedAxes(zoomedSpan(x, percent), zoomedSpan(y, percent), xPixels, yPixels);
}

std::pair<Chart::AxisRange, Chart::AxisRange> Chart::zoomedAxes(Span x, Span y, int xPixels,
                                                                int yPixels) const {
    // Each axis is decided separately: one may zoom while the other is refused and keeps its range
    // and automatic flag.
    return {zoomedAxis(m_bottom, true, x, xPixels), zoomedAxis(m_left, false, y, yPixels)};
}

void Chart::saveUndo() {
    // Later zooms must not overwrite the saved axes, or the undo would return only to the previous
    // step.
    if (m_undoSaved)
        return;
    m_undoBottom = m_bottom;
    m_undoLeft = m_left;
    m_undoSaved = true;
}

bool Chart::undoZoom() {
    if (!m_undoSaved)
        return false;
    m_bottom = m_undoBottom;
    m_left = m_undoLeft;
    m_undoSaved = false;
    return true;
}

void Chart::resetAxes() {
    m_bottom = {};
    m_left = {};
    m_undoSaved = false;
}

ChartLayout Chart::layout(const QRectF &area, double unit) const {
    return layout(area, unit, {m_bottom.minimum, m_bottom.maximum},
                  {m_left.minimum, m_left.maximum});
}

ChartLayout Chart::layout(const QRectF &area, double unit, Span x, Span y) const {
    return computeLayout(m_text, area, unit, x, y);
}

void Chart::paint(QPainter &painter, const ChartLayout &layout) const {
    if (m_breaks.empty()) {
        if (m_lineSource)
            paintChart(painter, layout, m_text.title, m_lineSource(layout));
        else
            paintChart(painter, layout, m_text.title, points());
        return;
    }
    // The line breaks at a point that is not finite: one goes into each broken segment.
    const std::vector<ChartPoint> &shown = points();
    std::vector<ChartPoint> broken;
    std::vector<ChartPoint> ends;
    broken.reserve(shown.size() + m_breaks.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        broken.push_back(shown[i]);
        if (i + 1 == shown.size())
            break;
        const ChartPoint &a = shown[i], &b = shown[i + 1];
        // The test relies on ascending x. A break 2 .. 3 cuts the segment from 2 to 3, but not one
        // from 2.5 to 4.
        const bool crossed = std::any_of(m_breaks.begin(), m_breaks.end(), [&](const Span &s) {
            return a.x <= s.min && s.max <= b.x;
        });
        if (crossed && isFinitePoint(a) && isFinitePoint(b)) {
            broken.push_back({std::numeric_limits<double>::quiet_NaN(), 0});
            ends.push_back(a);
            ends.push_back(b);
        }
    }
    paintChart(painter, layout, m_text.title, broken);
    if (ends.empty() || !layout.valid())
        return;
    // Drawn after the line, so the white fill covers the line's end inside each circle.
    painter.save();
    painter.setClipRect(layout.plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, layout.unit * layout.pixelRatio));
    painter.setBrush(Qt::white);
    const double radius = 3 * layout.unit;
    for (const ChartPoint &end : ends)
        painter.drawEllipse(layout.map(end), radius, radius);
    painter.restore();
}

void Chart::render(QPainter &painter, const QRect &target, const QSize &base,
                   bool antialiased) const {
    const QSizeF from = base.isEmpty() ? QSizeF(target.size()) : QSizeF(base);
    // The smaller ratio decides: an 800 × 600 base on a 1600 × 600 target gives unit 1, not 2. The
    // lower bound keeps the unit positive for an empty target.
    const double unit =
        std::max(0.01, std::min(target.width() / from.width(), target.height() / from.height()));
    ChartLayout l = layout(QRectF(target), unit);
    l.antialiased = antialiased;
    paint(painter, l);
}

QImage Chart::renderImage(const QSize &size) const {
    // A painter cannot draw on a null image, so an empty size still gets one pixel.
    QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    render(painter, picture.rect(), size);
    return picture;
}
