#include "plot/chart_widget.h"

#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

struct Point {
    double x;
    double y;
};

bool isFinitePoint(const Point &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A NaN x sorts after every other x, so both runs stay totally ordered whatever arrives.
double sortKey(double x) { return std::isnan(x) ? std::numeric_limits<double>::infinity() : x; }

struct KeyBefore {
    bool operator()(double x, const Point &p) const { return sortKey(x) < sortKey(p.x); }
    bool operator()(const Point &a, const Point &b) const { return sortKey(a.x) < sortKey(b.x); }
};

// The range an axis is drawn with.
struct Span {
    double min = 0;
    double max = 0;
};

// A range of zero width (a single point, a zoom on an empty chart) is drawn as the value ± 1 % of
// its magnitude, or ± 1 around 0, so the value sits in the middle of the axis. A range that is not
// finite is drawn as −1 .. 1.
Span drawnSpan(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return {-1, 1};
    if (minimum != maximum)
        return {minimum, maximum};
    const double half = minimum == 0 ? 1.0 : std::fabs(minimum) * 0.01;
    return {minimum - half, maximum + half};
}

// Halves before subtracting, so even −DBL_MAX .. DBL_MAX has a finite width.
double halfWidth(const Span &s) { return s.max * 0.5 - s.min * 0.5; }

// Tick values at a round step (1, 2 or 5 times a power of ten) whose labels are at least
// minSpacing pixels apart on an axis lengthPx pixels long.
std::vector<double> tickValues(Span span, double lengthPx, double minSpacing) {
    std::vector<double> ticks;
    if (span.min > span.max)
        std::swap(span.min, span.max);
    const double half = halfWidth(span);
    if (!(half > 0) || !(lengthPx >= 1) || !(minSpacing > 0))
        return ticks;
    const double maxCount = std::max(1.0, std::floor(lengthPx / minSpacing));
    const double raw = half / maxCount * 2;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / power;
    const double step = (fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10) * power;
    if (!std::isfinite(step) || !(step > 0))
        return ticks;
    const double first = std::ceil(span.min / step);
    const double last = std::floor(span.max / step);
    if (!(last - first < 1000))
        return ticks;
    for (double k = first; k <= last; ++k) {
        double value = k * step;
        if (value == 0)
            value = 0;  // no "-0" tick
        // Near the end of double precision neighbouring multiples can round to one value.
        if (ticks.empty() || value != ticks.back())
            ticks.push_back(value);
    }
    return ticks;
}

// Liang-Barsky: the part of a segment inside `box`; false when nothing of it is.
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

// Where the pieces of the chart go in one target rectangle, and the scales of the two axes there.
struct Layout {
    QRectF area;        // the whole chart
    double unit = 1;    // device pixels per screen pixel
    QRect plot;         // the area inside the axes
    Span x, y;          // the drawn ranges
    std::vector<double> xTicks, yTicks;
    QFont font, titleFont;
    double titleBaseline = 0;

    double xScale = 0, yScale = 0;  // pixels per half unit

    bool valid() const { return plot.width() >= 1 && plot.height() >= 1; }
    void setPlot(const QRect &r) {
        plot = r;
        xScale = plot.width() / halfWidth(x);
        yScale = plot.height() / halfWidth(y);
    }
    QPointF map(const Point &p) const {
        return {plot.left() + (p.x * 0.5 - x.min * 0.5) * xScale, plot.top() + (y.max * 0.5 - p.y * 0.5) * yScale};
    }
    // Segments are cut to a little beyond the chart, so the raster never sees huge coordinates.
    QRectF clipBox() const { return area.adjusted(-2, -2, 2, 2); }
};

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

// Draws the points in order as one line, broken at points that are not finite. With many more
// points than pixel columns, the points of each column are reduced to the first, the lowest, the
// highest and the last, in their order: the line drawn through them covers the same pixels as the
// line through all of them. Columns beyond the chart's edges collapse into one column each side.
void drawSeries(QPainter &painter, const Layout &layout, const std::vector<Point> &points) {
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
        for (const Point &p : points) {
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
    for (const Point &p : points) {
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

struct ChartWidget::Private {
    ChartWidget *q = nullptr;
    QString title = QStringLiteral("График");

    // The series: a main run in ascending x, and a second ascending run of the points that arrived
    // out of place since the last full redraw (a second build over the same range). The two are
    // merged at the next full redraw, so neither run ever takes an insertion in its middle in the
    // usual use. At equal x the main run's points come first: a point goes to the main run only
    // when its x is above every x in the second run.
    mutable std::vector<Point> main;
    mutable std::vector<Point> recent;
    // Smallest and largest finite x and y of all points; valid when haveExtent.
    bool haveExtent = false;
    double xLow = 0, xHigh = 0, yLow = 0, yHigh = 0;

    // For an automatic axis, minimum and maximum are those fitted at the last full redraw.
    AxisRange bottom, left;
    bool undoSaved = false;
    AxisRange undoBottom, undoLeft;

    // The chart as on screen, and where its pieces are there.
    QImage image;
    mutable Layout layout;
    QRectF dirty;        // screen area drawn into the image since the last refresh
    QTimer frameTimer;   // refreshes the screen at most once a frame while points arrive

    enum class Drag { None, Zoom, Scroll };
    Drag drag = Drag::None;
    QPoint dragStart, dragNow;
    // A scroll moves the ranges at its start by the mouse's way since then, at the scale then.
    AxisRange scrollBottom, scrollLeft;
    double xPerPixel = 0, yPerPixel = 0;

    explicit Private(ChartWidget *owner) : q(owner) {}

    void merge() const {
        if (recent.empty())
            return;
        std::vector<Point> merged;
        merged.reserve(main.size() + recent.size());
        std::merge(main.begin(), main.end(), recent.begin(), recent.end(), std::back_inserter(merged), KeyBefore{});
        main.swap(merged);
        recent.clear();
        recent.shrink_to_fit();
    }

    void fitAutomatic() {
        for (AxisRange *axis : {&bottom, &left}) {
            if (!axis->automatic)
                continue;
            const bool horizontal = axis == &bottom;
            axis->minimum = haveExtent ? (horizontal ? xLow : yLow) : 0;
            axis->maximum = haveExtent ? (horizontal ? xHigh : yHigh) : 0;
        }
    }

    // The range a zoom starts from: the points' own range for an automatic axis.
    Span zoomBase(const AxisRange &axis, bool horizontal) const {
        if (!axis.automatic)
            return {axis.minimum, axis.maximum};
        if (!haveExtent)
            return {0, 0};
        return horizontal ? Span{xLow, xHigh} : Span{yLow, yHigh};
    }

    QFont pixelFont(double unit, bool bold) const {
        QFont font = q->font();
        font.setPixelSize(std::max(1, int(std::lround(QFontInfo(q->font()).pixelSize() * unit))));
        font.setBold(bold);
        return font;
    }

    Layout computeLayout(const QRectF &area, double unit, Span xSpan, Span ySpan) const {
        Layout l;
        l.area = area;
        l.unit = unit;
        l.x = drawnSpan(xSpan.min, xSpan.max);
        l.y = drawnSpan(ySpan.min, ySpan.max);
        l.font = pixelFont(unit, false);
        l.titleFont = pixelFont(unit, true);
        const QFontMetricsF fm(l.font);
        const QFontMetricsF titleFm(l.titleFont);
        const double pad = 4 * unit;
        const double tick = 4 * unit;
        const double textHeight = fm.height();

        double top = area.top() + textHeight / 2 + pad;
        if (!title.isEmpty()) {
            l.titleBaseline = area.top() + pad + titleFm.ascent();
            top = std::max(top, area.top() + pad + titleFm.height() + pad);
        }
        const double bottomEdge = area.bottom() - (tick + pad / 2 + textHeight + pad);
        const int plotTop = int(std::ceil(top));
        const int plotHeight = int(std::floor(bottomEdge)) - plotTop;

        // The left axis takes its labels almost touching (1 % of their height apart).
        l.yTicks = tickValues(l.y, plotHeight, textHeight * 1.01);
        double labelWidth = 0;
        for (double v : l.yTicks)
            labelWidth = std::max(labelWidth, fm.horizontalAdvance(q->labelText(v)));
        if (l.yTicks.empty())
            labelWidth = fm.horizontalAdvance(q->labelText(l.y.max));
        const int plotLeft = int(std::ceil(area.left() + pad + labelWidth + pad / 2 + tick));

        // The bottom axis keeps a wider gap; the right edge leaves room for half its last label.
        auto widest = [&](const std::vector<double> &values) {
            double w = 0;
            for (double v : values)
                w = std::max(w, fm.horizontalAdvance(q->labelText(v)));
            return w;
        };
        double bottomLabel = std::max(fm.horizontalAdvance(q->labelText(l.x.min)), fm.horizontalAdvance(q->labelText(l.x.max)));
        int plotWidth = 0;
        for (int pass = 0; pass < 3; ++pass) {
            const double rightRoom = std::max(2 * pad, bottomLabel / 2 + pad);
            plotWidth = int(std::floor(area.right() - rightRoom)) - plotLeft;
            l.xTicks = tickValues(l.x, plotWidth, bottomLabel + std::max(2 * textHeight, bottomLabel * 0.1));
            const double actual = widest(l.xTicks);
            if (actual <= bottomLabel)
                break;
            bottomLabel = actual;
        }
        l.setPlot(QRect(plotLeft, plotTop, std::max(0, plotWidth), std::max(0, plotHeight)));
        return l;
    }

    void paint(QPainter &painter, const Layout &l, const std::vector<Point> &points) const {
        painter.save();
        painter.setClipRect(l.area);
        painter.fillRect(l.area, Qt::white);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const double unit = l.unit;
        const QFontMetricsF fm(l.font);
        const double tick = 4 * unit;

        if (l.valid()) {
            const QRectF plot(l.plot);
            painter.setPen(cosmeticPen(QColor(228, 228, 228), unit));
            for (double v : l.xTicks) {
                const double px = l.map({v, 0}).x();
                painter.drawLine(QPointF(px, plot.top()), QPointF(px, plot.bottom()));
            }
            for (double v : l.yTicks) {
                const double py = l.map({0, v}).y();
                painter.drawLine(QPointF(plot.left(), py), QPointF(plot.right(), py));
            }
            painter.setPen(cosmeticPen(QColor(120, 120, 120), unit));
            painter.drawRect(plot);

            painter.setFont(l.font);
            const QColor labelColour(60, 60, 60);
            for (double v : l.xTicks) {
                const double px = l.map({v, 0}).x();
                painter.setPen(cosmeticPen(QColor(120, 120, 120), unit));
                painter.drawLine(QPointF(px, plot.bottom()), QPointF(px, plot.bottom() + tick));
                const QString text = q->labelText(v);
                painter.setPen(labelColour);
                painter.drawText(QPointF(px - fm.horizontalAdvance(text) / 2, plot.bottom() + tick + 2 * unit + fm.ascent()), text);
            }
            for (double v : l.yTicks) {
                const double py = l.map({0, v}).y();
                painter.setPen(cosmeticPen(QColor(120, 120, 120), unit));
                painter.drawLine(QPointF(plot.left() - tick, py), QPointF(plot.left(), py));
                const QString text = q->labelText(v);
                painter.setPen(labelColour);
                painter.drawText(QPointF(plot.left() - tick - 2 * unit - fm.horizontalAdvance(text),
                                         py - fm.height() / 2 + fm.ascent()),
                                 text);
            }
        }

        if (!title.isEmpty()) {
            painter.setFont(l.titleFont);
            painter.setPen(Qt::black);
            const QFontMetricsF titleFm(l.titleFont);
            const double width = titleFm.horizontalAdvance(title);
            painter.drawText(QPointF(l.area.left() + (l.area.width() - width) / 2, l.titleBaseline), title);
        }

        // The line is not clipped to the plot: it goes on over the labels and the title.
        painter.setPen(cosmeticPen(Qt::black, unit));
        drawSeries(painter, l, points);
        painter.restore();
    }

    Layout screenLayout(Span xSpan, Span ySpan) const {
        return computeLayout(QRectF(QPointF(0, 0), QSizeF(q->size())), 1, xSpan, ySpan);
    }

    // The screen layout in the current ranges, also for a widget that was resized while hidden.
    const Layout &currentLayout() const {
        if (layout.area.size() != QSizeF(q->size()))
            layout = screenLayout({bottom.minimum, bottom.maximum}, {left.minimum, left.maximum});
        return layout;
    }

    void ensureImage() {
        const qreal ratio = q->devicePixelRatioF();
        const QSize pixels = (QSizeF(q->size()) * ratio).toSize();
        if (image.size() != pixels || image.devicePixelRatioF() != ratio) {
            image = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
        }
    }

    // Draws the image afresh in the given ranges; the screen follows at the next paint.
    void paintImage(Span xSpan, Span ySpan) {
        ensureImage();
        layout = screenLayout(xSpan, ySpan);
        QPainter painter(&image);
        paint(painter, layout, main);
        frameTimer.stop();
        dirty = QRectF();
    }

    // The whole chart afresh into the image, the automatic axes fitted to the points.
    void redrawImage() {
        merge();
        fitAutomatic();
        paintImage({bottom.minimum, bottom.maximum}, {left.minimum, left.maximum});
    }

    void fullRedraw() {
        redrawImage();
        q->update();
    }

    void saveUndo() {
        if (undoSaved)
            return;
        undoBottom = bottom;
        undoLeft = left;
        undoSaved = true;
    }

    // Moves both axes to fixed ranges in a few frames of about 20 ms, then redraws in them. The
    // frames are shown only while the chart is on screen; nothing of the event loop runs meanwhile.
    void animateTo(Span xTarget, Span yTarget) {
        merge();
        if (q->isVisible() && layout.valid()) {
            constexpr int frames = 6;
            constexpr int frameMs = 20;
            const Span xFrom = layout.x, yFrom = layout.y;
            const Span xTo = drawnSpan(xTarget.min, xTarget.max), yTo = drawnSpan(yTarget.min, yTarget.max);
            auto mix = [](Span a, Span b, double t) {
                return Span{a.min + (b.min - a.min) * t, a.max + (b.max - a.max) * t};
            };
            QElapsedTimer clock;
            clock.start();
            for (int i = 1; i < frames; ++i) {
                // Ease out: quick at first, settling at the end.
                const double t = 1 - std::pow(1 - double(i) / frames, 2);
                paintImage(mix(xFrom, xTo, t), mix(yFrom, yTo, t));
                q->repaint();
                const qint64 wait = qint64(i) * frameMs - clock.elapsed();
                if (wait > 0)
                    QThread::msleep(static_cast<unsigned long>(wait));
            }
        }
        bottom = {xTarget.min, xTarget.max, false};
        left = {yTarget.min, yTarget.max, false};
        fullRedraw();
    }

    void insert(const Point &p) {
        const double key = sortKey(p.x);
        const Point *beforeMain = nullptr;
        const Point *beforeRecent = nullptr;
        if ((main.empty() || key >= sortKey(main.back().x)) && (recent.empty() || key > sortKey(recent.back().x))) {
            if (!main.empty())
                beforeMain = &main.back();
            if (!recent.empty())
                beforeRecent = &recent.back();
            main.push_back(p);
            // push_back may have moved the main run: look the neighbour up again.
            beforeMain = main.size() >= 2 ? &main[main.size() - 2] : nullptr;
        } else {
            const auto at = std::upper_bound(recent.begin(), recent.end(), p.x, KeyBefore{});
            const auto inserted = recent.insert(at, p);
            if (inserted != recent.begin())
                beforeRecent = &*(inserted - 1);
            const auto mainAt = std::upper_bound(main.begin(), main.end(), p.x, KeyBefore{});
            if (mainAt != main.begin())
                beforeMain = &*(mainAt - 1);
        }
        if (std::isfinite(p.x) && std::isfinite(p.y)) {
            if (!haveExtent) {
                xLow = xHigh = p.x;
                yLow = yHigh = p.y;
                haveExtent = true;
            } else {
                xLow = std::min(xLow, p.x);
                xHigh = std::max(xHigh, p.x);
                yLow = std::min(yLow, p.y);
                yHigh = std::max(yHigh, p.y);
            }
        }
        // The point before it in the merged order: at equal x the second run's point comes later.
        const Point *before = beforeRecent;
        if (beforeMain && (!before || sortKey(beforeMain->x) > sortKey(before->x)))
            before = beforeMain;
        if (before)
            drawSegment(*before, p);
    }

    void drawSegment(const Point &from, const Point &to) {
        if (!isFinitePoint(from) || !isFinitePoint(to) || !layout.valid() || image.isNull())
            return;
        QPointF a = layout.map(from), b = layout.map(to);
        if (!clipSegment(a, b, layout.clipBox()))
            return;
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(cosmeticPen(Qt::black, 1));
            painter.drawLine(a, b);
        }
        dirty |= QRectF(a, b).normalized().adjusted(-2, -2, 2, 2);
        if (!frameTimer.isActive())
            frameTimer.start();
    }

    // The value at a pixel, linear also beyond the axis.
    static double valueAt(double pixel, double start, int length, Span span, bool downwards) {
        if (length < 1)
            return 0;
        const double perPixel = halfWidth(span) / length;
        const double offset = (pixel - start) * perPixel;
        return downwards ? span.max - offset * 2 : span.min + offset * 2;
    }
};

ChartWidget::ChartWidget(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setInterval(16);
    connect(&d->frameTimer, &QTimer::timeout, this, [this] {
        update(d->dirty.toAlignedRect());
        d->dirty = QRectF();
    });
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::setTitle(const QString &title) {
    d->title = title;
    d->fullRedraw();
}

QString ChartWidget::title() const { return d->title; }

int ChartWidget::pointCount() const { return int(d->main.size() + d->recent.size()); }

QPointF ChartWidget::point(int index) const {
    d->merge();
    if (index < 0 || index >= int(d->main.size()))
        return {};
    return {d->main[size_t(index)].x, d->main[size_t(index)].y};
}

void ChartWidget::addPoint(double x, double y) { d->insert({x, y}); }

void ChartWidget::clearSeries() {
    d->main.clear();
    d->main.shrink_to_fit();
    d->recent.clear();
    d->haveExtent = false;
    d->fullRedraw();
}

void ChartWidget::redraw() { d->fullRedraw(); }

void ChartWidget::zoomPercent(double percent) {
    const Span x = d->zoomBase(d->bottom, true);
    const Span y = d->zoomBase(d->left, false);
    const double dx = (x.max - x.min) * (percent - 100) * 0.01;
    const double dy = (y.max - y.min) * (percent - 100) * 0.01;
    d->saveUndo();
    d->animateTo({x.min + dx, x.max - dx}, {y.min + dy, y.max - dy});
}

void ChartWidget::undoZoom() {
    if (!d->undoSaved)
        return;
    d->bottom = d->undoBottom;
    d->left = d->undoLeft;
    d->undoSaved = false;
    d->fullRedraw();
}

ChartWidget::AxisRange ChartWidget::bottomAxis() const { return d->bottom; }

ChartWidget::AxisRange ChartWidget::leftAxis() const { return d->left; }

double ChartWidget::xValueAt(int pixelX) const {
    const Layout &l = d->currentLayout();
    return Private::valueAt(pixelX, l.plot.left(), l.plot.width(), l.x, false);
}

double ChartWidget::yValueAt(int pixelY) const {
    const Layout &l = d->currentLayout();
    return Private::valueAt(pixelY, l.plot.top(), l.plot.height(), l.y, true);
}

QString ChartWidget::labelText(double value) const {
    // "#,##0.###": thousands grouped, at least one integer digit, at most three decimals rounded,
    // trailing zeros and a bare separator dropped, a leading "-".
    QLocale loc = locale();
    loc.setNumberOptions(QLocale::DefaultNumberOptions);
    if (!std::isfinite(value))
        return loc.toString(value);
    QString text = loc.toString(std::fabs(value), 'f', 3);
    const QString point = loc.decimalPoint();
    const qsizetype at = text.lastIndexOf(point);
    if (at >= 0) {
        qsizetype end = text.size();
        while (end > at + point.size() && text.at(end - 1) == loc.zeroDigit().at(0))
            --end;
        if (end == at + point.size())
            end = at;
        text.truncate(end);
    }
    const bool zero = text == loc.toString(0);
    return value < 0 && !zero ? QLatin1Char('-') + text : text;
}

QImage ChartWidget::renderImage() const {
    QImage picture(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    render(painter, picture.rect());
    return picture;
}

void ChartWidget::render(QPainter &painter, const QRect &target) const {
    // Laid out as on screen, scaled so that the widget's size fits the target.
    const QSizeF base = size().isEmpty() ? QSizeF(target.size()) : QSizeF(size());
    const double unit = std::max(0.01, std::min(target.width() / base.width(), target.height() / base.height()));
    d->merge();
    const Layout l = d->computeLayout(QRectF(target), unit, {d->bottom.minimum, d->bottom.maximum},
                                      {d->left.minimum, d->left.maximum});
    d->paint(painter, l, d->main);
}

void ChartWidget::paintEvent(QPaintEvent *event) {
    if (d->image.isNull())
        d->redrawImage();
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = d->image.devicePixelRatioF();
    painter.drawImage(QRectF(area), d->image,
                      QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio));
    if (d->drag == Private::Drag::Zoom) {
        const QRect band = QRect(d->dragStart, d->dragNow).normalized();
        painter.setPen(QPen(QColor(40, 90, 200), 1, Qt::DashLine));
        painter.setBrush(QColor(40, 90, 200, 30));
        painter.drawRect(band);
    }
}

void ChartWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    d->fullRedraw();
}

void ChartWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange)
        d->fullRedraw();
}

void ChartWidget::mousePressEvent(QMouseEvent *event) {
    if (d->drag != Private::Drag::None)
        return;
    if (event->button() == Qt::LeftButton)
        d->drag = Private::Drag::Zoom;
    else if (event->button() == Qt::RightButton && d->currentLayout().valid()) {
        d->drag = Private::Drag::Scroll;
        const Layout &l = d->currentLayout();
        d->scrollBottom = d->bottom;
        d->scrollLeft = d->left;
        d->xPerPixel = halfWidth(l.x) / l.plot.width() * 2;
        d->yPerPixel = halfWidth(l.y) / l.plot.height() * 2;
    } else
        return;
    d->dragStart = d->dragNow = event->position().toPoint();
}

void ChartWidget::mouseMoveEvent(QMouseEvent *event) {
    const QPoint position = event->position().toPoint();
    if (d->drag == Private::Drag::Zoom) {
        update(QRect(d->dragStart, d->dragNow).normalized().adjusted(-2, -2, 2, 2));
        d->dragNow = position;
        update(QRect(d->dragStart, d->dragNow).normalized().adjusted(-2, -2, 2, 2));
    } else if (d->drag == Private::Drag::Scroll && position != d->dragNow) {
        // The picture follows the mouse: moving right shows smaller x, moving down larger y.
        d->dragNow = position;
        const double dx = (position.x() - d->dragStart.x()) * d->xPerPixel;
        const double dy = (position.y() - d->dragStart.y()) * d->yPerPixel;
        d->saveUndo();
        d->bottom = {d->scrollBottom.minimum - dx, d->scrollBottom.maximum - dx, false};
        d->left = {d->scrollLeft.minimum + dy, d->scrollLeft.maximum + dy, false};
        d->fullRedraw();
    }
    emit mouseMoved(position);
}

void ChartWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (d->drag == Private::Drag::Scroll && event->button() == Qt::RightButton) {
        d->drag = Private::Drag::None;
        return;
    }
    if (d->drag != Private::Drag::Zoom || event->button() != Qt::LeftButton)
        return;
    d->drag = Private::Drag::None;
    const QPoint start = d->dragStart;
    const QPoint end = event->position().toPoint();
    update(QRect(start, d->dragNow).normalized().adjusted(-2, -2, 2, 2));
    const int dx = end.x() - start.x(), dy = end.y() - start.y();
    if (std::abs(dx) <= 16 || std::abs(dy) <= 16)
        return;
    if (dx > 0 && dy > 0) {
        const Span x{xValueAt(start.x()), xValueAt(end.x())};
        const Span y{yValueAt(end.y()), yValueAt(start.y())};
        d->saveUndo();
        d->animateTo(x, y);
    } else {
        undoZoom();
    }
}
