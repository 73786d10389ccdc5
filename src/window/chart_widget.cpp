#include "window/chart_widget.h"

#include "chart/drawing.h"
#include "chart/line_vertices.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <optional>

struct ChartWidget::Private {
    ChartWidget *q = nullptr;
    // The chart's texts follow the widget's font and locale, read afresh before every use.
    mutable Chart chart;

    // The chart as on screen, and where its pieces are there.
    QImage image;
    // Open on the image while points arrive, so that each new segment does not begin a painter of
    // its own; ended before the image is shown, drawn afresh or replaced. Declared after the image,
    // so that it ends before the image goes.
    QPainter segments;
    mutable ChartLayout layout;
    QRectF dirty;       // screen area drawn into the image since the last refresh
    QTimer frameTimer;  // refreshes the screen at most once a frame while points arrive
    bool framePending = false;
    // The line of the points added reduced, drawn through the segments' painter while that is
    // open; it goes on while each new point follows the last one. Declared after the painter, so
    // that they end first.
    std::optional<PolylineSink> reducedSink;
    std::optional<LineVertices<PolylineSink>> reducedLine;
    ChartPoint lastReduced{0, 0};
    // A zoom's frames: the drawn ranges before it and after it, and the frame shown last.
    QTimer zoomTimer;
    int zoomFrame = 0;
    Span zoomFromX, zoomFromY, zoomToX, zoomToY;
    ChartLayout zoomTarget;
    // A chart of many points moves the picture it shows through a zoom's frames, its plot area
    // scaled into each frame's ranges, instead of drawing every frame afresh, and shows the chart
    // in the new ranges once that has been drawn whole: the ranges of the frame shown now.
    bool movingPicture = false;
    Span frameX, frameY;

    enum class Drag { None, Zoom, Scroll };
    Drag drag = Drag::None;
    QPoint dragStart, dragNow;
    // A scroll moves the ranges at its start by the mouse's way since then, at the scale then.
    AxisRange scrollBottom, scrollLeft;
    double xPerPixel = 0, yPerPixel = 0;
    // High-resolution wheels turn by parts of a notch (120); the parts add up to notches.
    int wheelAngle = 0;
    int trace = -1;
    std::vector<ChartMark> marks;
    int chosenMark = -1;
    // The focus came by keyboard (Tab, a shortcut): only then is it shown, and the trace's mark;
    // the window's coming back keeps what it was.
    bool keyboardFocus = false;

    explicit Private(ChartWidget *owner) : q(owner) {}

    // Where the keyboard's menu opens: at the trace's mark when it is inside the chart, else in
    // the middle.
    QPoint menuPosition() const {
        const ChartLayout &l = currentLayout();
        if (trace >= 0 && trace < int(chart.pointCount()) && l.valid()) {
            const ChartPoint &p = chart.points()[size_t(trace)];
            const QPointF at = l.map(p);
            if (q->rect().contains(at.toPoint()))
                return at.toPoint();
        }
        return q->rect().center();
    }

    const Chart &current() const {
        chart.setFont(q->font());
        chart.setLocale(q->locale());
        return chart;
    }

    ChartLayout screenLayout(Span xSpan, Span ySpan) const {
        ChartLayout l = current().layout(QRectF(QPointF(0, 0), QSizeF(q->size())), 1, xSpan, ySpan);
        l.pixelRatio = q->devicePixelRatioF();
        return l;
    }

    // The screen layout in the current ranges, also for a widget that was resized while hidden.
    // During a zoom's frames, the layout of its final ranges, where the readout and the gestures
    // read their values.
    // Where mark `k` is drawn in the widget; a jump's ends may lie far off the axis, so its bar
    // stands at the middle height.
    QPointF markPosition(std::size_t k) const {
        const ChartMark &mark = marks[k];
        QPointF at = currentLayout().map({mark.x, mark.y});
        if (mark.shape == ChartMark::Shape::Bar && std::isfinite(at.x()) &&
            !(at.y() >= 0 && at.y() < q->height()))
            at.setY(q->height() / 2.0);
        return at;
    }
    const ChartLayout &currentLayout() const {
        if (zoomTimer.isActive())
            return zoomTarget;
        if (layout.area.size() != QSizeF(q->size())) {
            const AxisRange x = chart.bottomAxis(), y = chart.leftAxis();
            layout = screenLayout({x.minimum, x.maximum}, {y.minimum, y.maximum});
        }
        return layout;
    }

    void endSegments() {
        endReducedLine();
        reducedSink.reset();
        if (segments.isActive())
            segments.end();
    }

    void beginSegments() {
        if (!segments.isActive()) {
            segments.begin(&image);
            prepareSegments(segments, layout);
        }
    }

    void scheduleFrame() {
        if (!framePending) {
            framePending = true;
            frameTimer.start();
        }
    }

    // Draws the reduced line's open column and what it holds, and keeps it going.
    void flushReducedLine() {
        if (!reducedLine)
            return;
        reducedLine->closeColumn();
        reducedSink->flush();
    }

    void endReducedLine() {
        flushReducedLine();
        reducedLine.reset();
    }

    void ensureImage() {
        endSegments();
        const qreal ratio = q->devicePixelRatioF();
        const QSize pixels = (QSizeF(q->size()) * ratio).toSize();
        if (image.size() != pixels || image.devicePixelRatioF() != ratio) {
            image = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
        }
    }

    // Draws the picture afresh in the given ranges; the screen follows at the next paint. The new
    // picture is drawn beside the one shown and takes its place once it is whole, so that nothing
    // can show it half drawn.
    void paintImage(Span xSpan, Span ySpan) {
        ensureImage();  // ends the segments' painter
        QImage next(image.size(), QImage::Format_RGB32);
        next.setDevicePixelRatio(image.devicePixelRatioF());
        ChartLayout nextLayout = screenLayout(xSpan, ySpan);
        {
            QPainter painter(&next);
            chart.paint(painter, nextLayout);
        }
        image.swap(next);
        layout = nextLayout;
        movingPicture = false;
        frameTimer.stop();
        framePending = false;
        dirty = QRectF();
    }

    // The whole chart afresh into the image, the automatic axes fitted to the points.
    void redrawImage() {
        chart.fitAutomatic();
        const AxisRange x = chart.bottomAxis(), y = chart.leftAxis();
        paintImage({x.minimum, x.maximum}, {y.minimum, y.maximum});
    }

    // Ends a running zoom's frames too: what is drawn now is the chart in its ranges.
    void fullRedraw() {
        zoomTimer.stop();
        redrawImage();
        q->update();
    }

    static constexpr int zoomFrames = 6;
    static constexpr int zoomFrameMs = 20;
    // Above this many points a zoom's frames move the picture: drawing one takes longer than a
    // frame (a twentieth of a second at ten million points), and six of them would hold the
    // event loop and the screen for a third of a second.
    static constexpr std::size_t pointsOfMovedFrames = 1'000'000;

    // A zoom's ranges are the chart's at once, so the undo settings, the readout and the next zoom
    // see them; on screen the axes then move there in five frames 20 ms apart, eased out, and the
    // chart is drawn in them 100 ms after the request. The frames come from a timer: the event loop
    // runs between them, and a zoom asked for meanwhile ends them at the final ranges first. A zoom
    // that moves nothing, or one on a hidden chart, is drawn at once.
    void animateTo(const AxisRange &xTarget, const AxisRange &yTarget) {
        finishZoom();
        const bool moves = xTarget.minimum != chart.bottomAxis().minimum ||
                           xTarget.maximum != chart.bottomAxis().maximum ||
                           yTarget.minimum != chart.leftAxis().minimum ||
                           yTarget.maximum != chart.leftAxis().maximum ||
                           xTarget.automatic != chart.bottomAxis().automatic ||
                           yTarget.automatic != chart.leftAxis().automatic;
        const bool animated = moves && q->isVisible() && currentLayout().valid();
        chart.setAxes(xTarget, yTarget);
        if (!animated) {
            fullRedraw();
            return;
        }
        zoomFromX = layout.x;
        zoomFromY = layout.y;
        zoomToX = drawnSpan(xTarget.minimum, xTarget.maximum);
        zoomToY = drawnSpan(yTarget.minimum, yTarget.maximum);
        zoomTarget =
            screenLayout({xTarget.minimum, xTarget.maximum}, {yTarget.minimum, yTarget.maximum});
        zoomFrame = 0;
        movingPicture =
            chart.pointCount() > pointsOfMovedFrames && layout.valid() && !image.isNull();
        showZoomFrame();
        zoomTimer.start();
    }

    // The next frame, or after the last one the chart in its ranges.
    void showZoomFrame() {
        if (++zoomFrame >= zoomFrames) {
            fullRedraw();
            return;
        }
        auto mix = [t = 1 - std::pow(1 - double(zoomFrame) / zoomFrames, 2)](Span a, Span b) {
            return Span{a.min + (b.min - a.min) * t, a.max + (b.max - a.max) * t};
        };
        if (movingPicture) {
            frameX = mix(zoomFromX, zoomToX);
            frameY = mix(zoomFromY, zoomToY);
        } else {
            paintImage(mix(zoomFromX, zoomToX), mix(zoomFromY, zoomToY));
        }
        q->update();
    }

    // The picture shown, its plot area moved and scaled from the ranges it was drawn in to the
    // frame's; false where that cannot be told (a range of no width), and the picture is then
    // shown as it is.
    bool paintMovedPicture(QPainter &painter) const {
        const QRectF plot = layout.plot;
        const double xFrom = layout.x.max - layout.x.min, yFrom = layout.y.max - layout.y.min;
        const double xTo = frameX.max - frameX.min, yTo = frameY.max - frameY.min;
        const double sx = xFrom / xTo, sy = yFrom / yTo;
        if (!(std::isfinite(sx) && std::isfinite(sy) && sx > 0 && sy > 0) || plot.isEmpty())
            return false;
        painter.drawImage(QPointF(0, 0), image);
        painter.save();
        painter.setClipRect(plot);
        painter.fillRect(plot, Qt::white);
        // A value at old pixel p goes to the frame's pixel of the same value: on x, left +
        // (p - left) * sx + (old minimum - frame minimum) / frame width * plot width; on y, which
        // grows downwards, the same from the maxima.
        painter.translate(plot.left() + (layout.x.min - frameX.min) / xTo * plot.width(),
                          plot.top() + (frameY.max - layout.y.max) / yTo * plot.height());
        painter.scale(sx, sy);
        painter.translate(-plot.left(), -plot.top());
        painter.drawImage(QPointF(0, 0), image);
        painter.restore();
        return true;
    }

    // A running zoom jumps to its end.
    void finishZoom() {
        if (zoomTimer.isActive())
            fullRedraw();
    }

    void zoomTo(const std::pair<AxisRange, AxisRange> &axes) {
        chart.saveUndo();
        animateTo(axes.first, axes.second);
    }

    void drawSegment(const ChartPoint &from, const ChartPoint &to) {
        if (image.isNull())
            return;
        endReducedLine();
        beginSegments();
        if (const auto touched = paintPreparedSegment(segments, layout, from, to)) {
            dirty |= *touched;
            scheduleFrame();
        }
    }

    // The point joins the reduced line when it follows the line's last point; otherwise the line
    // starts afresh from the point before it.
    void drawReduced(const std::optional<ChartPoint> &before, const ChartPoint &point) {
        if (image.isNull() || !layout.valid())
            return;
        const bool follows =
            reducedLine && before && before->x == lastReduced.x && before->y == lastReduced.y;
        if (!follows) {
            // A point between two old ones (a second build over the same range) starts afresh at
            // every point; the sink then draws each segment as a polyline of its own.
            endReducedLine();
            beginSegments();
            if (!reducedSink)
                reducedSink.emplace(segments, layout.clipBox(), &dirty);
            reducedLine.emplace(layout, true, *reducedSink);
            if (before)
                reducedLine->add(*before);
        }
        reducedLine->add(point);
        lastReduced = point;
        scheduleFrame();
    }
};

ChartWidget::ChartWidget(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
    setMouseTracking(true);
    // Reached by Tab, not by a click, which keeps its gestures.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setInterval(16);
    d->zoomTimer.setInterval(Private::zoomFrameMs);
    d->zoomTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->zoomTimer, &QTimer::timeout, this, [this] { d->showZoomFrame(); });
    connect(&d->frameTimer, &QTimer::timeout, this, [this] {
        d->framePending = false;
        d->flushReducedLine();
        update(d->dirty.toAlignedRect());
        d->dirty = QRectF();
    });
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::setTitle(const QString &title) {
    d->chart.setTitle(title);
    d->fullRedraw();
}

QString ChartWidget::title() const { return d->chart.title(); }

int ChartWidget::pointCount() const { return int(d->chart.pointCount()); }

QPointF ChartWidget::point(int index) const {
    const std::vector<ChartPoint> &points = d->chart.points();
    if (index < 0 || index >= int(points.size()))
        return {};
    return {points[size_t(index)].x, points[size_t(index)].y};
}

void ChartWidget::addPoint(double x, double y) {
    if (const auto before = d->chart.addPoint(x, y))
        d->drawSegment(*before, {x, y});
}

void ChartWidget::addPointReduced(double x, double y) {
    d->drawReduced(d->chart.addPoint(x, y), {x, y});
}

void ChartWidget::addPoints(std::vector<ChartPoint> points) {
    d->endSegments();
    d->chart.addPoints(std::move(points));
}

void ChartWidget::reservePoints(std::size_t count) { d->chart.reservePoints(count); }

void ChartWidget::clearSeries() {
    d->chart.clearPoints();
    d->trace = -1;
    d->marks.clear();
    d->chosenMark = -1;
    d->chart.setBreaks({});
    d->fullRedraw();
}

void ChartWidget::redraw() { d->fullRedraw(); }

void ChartWidget::setBreaks(std::vector<Span> breaks) {
    if (breaks.empty() && d->chart.breaks().empty())
        return;
    d->chart.setBreaks(std::move(breaks));
    d->fullRedraw();
}

void ChartWidget::setMarks(std::vector<ChartMark> marks) {
    d->marks = std::move(marks);
    d->chosenMark = -1;
    update();
}

const std::vector<ChartMark> &ChartWidget::marks() const { return d->marks; }

void ChartWidget::setChosenMark(int index) {
    d->chosenMark = index >= 0 && index < int(d->marks.size()) ? index : -1;
    update();
}

int ChartWidget::chosenMark() const { return d->chosenMark; }

std::vector<std::size_t> ChartWidget::drawnMarks() const {
    std::vector<std::size_t> drawn;
    if (d->marks.empty() || !d->currentLayout().valid())
        return drawn;
    // One mark of each shape per pixel column: a million results over a few hundred columns
    // would otherwise be drawn a million times at every repaint, most on top of each other.
    constexpr std::size_t shapes = std::size_t(ChartMark::Shape::Square) + 1;
    const std::size_t columns = std::size_t(std::max(width(), 1));
    std::vector<bool> taken(shapes * columns);
    for (std::size_t k = 0; k < d->marks.size(); ++k) {
        const QPointF at = d->markPosition(k);
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || !rect().contains(at.toPoint()))
            continue;
        const std::size_t slot =
            std::size_t(d->marks[k].shape) * columns + std::size_t(at.toPoint().x());
        // The chosen one is always drawn where it is, ringed.
        if (taken[slot] && int(k) != d->chosenMark)
            continue;
        taken[slot] = true;
        drawn.push_back(k);
    }
    return drawn;
}

namespace {

// Each kind in a shape and colour of its own, about 9 pixels across at the widget's scale.
void PaintMark(QPainter &painter, const QPointF &at, const ChartMark &mark, bool chosen) {
    const double r = 4.5;
    QColor colour;
    QPolygonF shape;
    switch (mark.shape) {
    case ChartMark::Shape::Dot:
    case ChartMark::Shape::Ring:
        colour = mark.shape == ChartMark::Shape::Dot ? QColor(0, 110, 40) : QColor(0, 90, 160);
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(mark.shape == ChartMark::Shape::Dot ? QBrush(colour) : Qt::NoBrush);
        painter.drawEllipse(at, r, r);
        break;
    case ChartMark::Shape::Down:
        colour = QColor(30, 60, 200);
        shape << at + QPointF(-r, -r) << at + QPointF(r, -r) << at + QPointF(0, r);
        break;
    case ChartMark::Shape::Up:
        colour = QColor(200, 90, 0);
        shape << at + QPointF(-r, r) << at + QPointF(r, r) << at + QPointF(0, -r);
        break;
    case ChartMark::Shape::Bar:
        colour = QColor(190, 0, 0);
        painter.setPen(QPen(colour, 2));
        painter.drawLine(at + QPointF(-2, -2 * r), at + QPointF(-2, 2 * r));
        painter.drawLine(at + QPointF(2, -2 * r), at + QPointF(2, 2 * r));
        break;
    case ChartMark::Shape::Diamond:
        colour = QColor(140, 0, 140);
        shape << at + QPointF(0, -r) << at + QPointF(r, 0) << at + QPointF(0, r)
              << at + QPointF(-r, 0);
        break;
    case ChartMark::Shape::Square:
        colour = QColor(90, 90, 90);
        shape << at + QPointF(-r, -r) << at + QPointF(r, -r) << at + QPointF(r, r)
              << at + QPointF(-r, r);
        break;
    }
    if (!shape.isEmpty()) {
        painter.setPen(QPen(colour, 1.5));
        painter.setBrush(colour.lighter(160));
        painter.drawPolygon(shape);
    }
    if (chosen) {
        painter.setPen(QPen(QColor(200, 30, 30), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 2 * r, 2 * r);
    }
}

}  // namespace

void ChartWidget::zoomPercent(double percent) {
    d->finishZoom();
    const ChartLayout &l = d->currentLayout();
    d->zoomTo(d->chart.zoomedAxes(percent, l.plot.width(), l.plot.height()));
}

void ChartWidget::zoomAbout(const QPointF &position, double percent) {
    d->finishZoom();
    const ChartLayout &l = d->currentLayout();
    if (!l.valid())
        return;
    const double x = l.xValueAt(position.x()), y = l.yValueAt(position.y());
    const double keep = 1 - 2 * (percent - 100) * 0.01;
    const Span xSpan = scaledSpan(l.x, x, keep);
    const Span ySpan = scaledSpan(l.y, y, keep);
    const auto axes = d->chart.zoomedAxes(xSpan, ySpan, l.plot.width(), l.plot.height());
    d->chart.saveUndo();
    d->chart.setAxes(axes.first, axes.second);
    d->fullRedraw();
}

void ChartWidget::undoZoom() {
    if (d->chart.undoZoom())
        d->fullRedraw();
}

void ChartWidget::resetAxes() {
    d->finishZoom();
    d->chart.resetAxes();
    d->fullRedraw();
}

void ChartWidget::pan(double xFraction, double yFraction) {
    d->finishZoom();
    const ChartLayout &l = d->currentLayout();
    if (!l.valid())
        return;
    const Span x = shiftedSpan(l.x, halfWidth(l.x) * 2 * xFraction);
    const Span y = shiftedSpan(l.y, halfWidth(l.y) * 2 * yFraction);
    d->chart.saveUndo();
    d->chart.setAxes({x.min, x.max, false}, {y.min, y.max, false});
    d->fullRedraw();
}

int ChartWidget::traceIndex() const { return d->trace; }

void ChartWidget::setTraceIndex(int index) {
    if (pointCount() == 0)
        return;
    // A trace key shows the focus, however it came.
    d->keyboardFocus = true;
    d->trace = std::clamp(index, 0, pointCount() - 1);
    update();
    emit traced(d->trace);
}

ChartWidget::AxisRange ChartWidget::bottomAxis() const { return d->chart.bottomAxis(); }

ChartWidget::AxisRange ChartWidget::leftAxis() const { return d->chart.leftAxis(); }

double ChartWidget::xValueAt(int pixelX) const { return d->currentLayout().xValueAt(pixelX); }

double ChartWidget::yValueAt(int pixelY) const { return d->currentLayout().yValueAt(pixelY); }

QString ChartWidget::labelText(double value) const { return d->current().labelText(value); }

const Chart &ChartWidget::chart() const { return d->current(); }

QImage ChartWidget::renderImage() const { return d->current().renderImage(size()); }

void ChartWidget::render(QPainter &painter, const QRect &target, bool antialiased) const {
    d->current().render(painter, target, size(), antialiased);
}

void ChartWidget::paintEvent(QPaintEvent *event) {
    d->endSegments();
    if (d->image.isNull())
        d->redrawImage();
    QPainter painter(this);
    const QRect area = event->rect();
    const qreal ratio = d->image.devicePixelRatioF();
    if (!d->movingPicture || !d->zoomTimer.isActive() || !d->paintMovedPicture(painter))
        painter.drawImage(QRectF(area), d->image,
                          QRectF(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                                 area.height() * ratio));
    if (hasFocus() && d->keyboardFocus) {
        // The focus: a dotted frame inside the edge, and the trace's mark.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
        const ChartLayout &l = d->currentLayout();
        if (d->trace >= 0 && d->trace < pointCount() && l.valid()) {
            const QPointF p = point(d->trace);
            if (std::isfinite(p.x()) && std::isfinite(p.y())) {
                const QPointF at = l.map({p.x(), p.y()});
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(QColor(200, 30, 30), 2));
                painter.drawEllipse(at, 4.5, 4.5);
                painter.setRenderHint(QPainter::Antialiasing, false);
            }
        }
    }
    if (!d->marks.empty()) {
        const std::vector<std::size_t> drawn = drawnMarks();
        painter.setRenderHint(QPainter::Antialiasing);
        for (const std::size_t k : drawn)
            PaintMark(painter, d->markPosition(k), d->marks[k], int(k) == d->chosenMark);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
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
    // A drag reads its values and scale from the chart in its ranges, not from a zoom's frame.
    d->finishZoom();
    if (event->button() == Qt::LeftButton)
        d->drag = Private::Drag::Zoom;
    else if (event->button() == Qt::RightButton && d->currentLayout().valid()) {
        d->drag = Private::Drag::Scroll;
        const ChartLayout &l = d->currentLayout();
        d->scrollBottom = d->chart.bottomAxis();
        d->scrollLeft = d->chart.leftAxis();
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
        d->chart.saveUndo();
        const Span x = shiftedSpan({d->scrollBottom.minimum, d->scrollBottom.maximum}, -dx);
        const Span y = shiftedSpan({d->scrollLeft.minimum, d->scrollLeft.maximum}, dy);
        d->chart.setAxes({x.min, x.max, false}, {y.min, y.max, false});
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
        const ChartLayout &l = d->currentLayout();
        d->zoomTo(d->chart.zoomedAxes(x, y, l.plot.width(), l.plot.height()));
    } else {
        undoZoom();
    }
}

void ChartWidget::wheelEvent(QWheelEvent *event) {
    event->accept();
    d->wheelAngle += event->angleDelta().y();
    const int notches = d->wheelAngle / 120;
    d->wheelAngle -= notches * 120;
    for (int i = 0; i < std::abs(notches); ++i)
        zoomAbout(event->position(), notches > 0 ? 115.0 : 85.0);
}

void ChartWidget::keyPressEvent(QKeyEvent *event) {
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int count = pointCount();
    const int page = std::max(count / 10, 1);
    const int at = d->trace;
    if (modifiers == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Right:
            setTraceIndex(at < 0 ? 0 : at + 1);
            return;
        case Qt::Key_Left:
            setTraceIndex(at < 0 ? count - 1 : at - 1);
            return;
        case Qt::Key_Home:
            setTraceIndex(0);
            return;
        case Qt::Key_End:
            setTraceIndex(count - 1);
            return;
        case Qt::Key_PageDown:
            setTraceIndex(at < 0 ? 0 : at + page);
            return;
        case Qt::Key_PageUp:
            setTraceIndex(at < 0 ? count - 1 : at - page);
            return;
        case Qt::Key_Menu:
            emit menuRequested(d->menuPosition());
            return;
        default:
            break;
        }
    }
    if (modifiers == Qt::ShiftModifier) {
        switch (event->key()) {
        case Qt::Key_Left:
            pan(-0.1, 0);
            return;
        case Qt::Key_Right:
            pan(0.1, 0);
            return;
        case Qt::Key_Up:
            pan(0, 0.1);
            return;
        case Qt::Key_Down:
            pan(0, -0.1);
            return;
        case Qt::Key_F10:
            emit menuRequested(d->menuPosition());
            return;
        default:
            break;
        }
    }
    if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomPercent(115.0);
            return;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            zoomPercent(85.0);
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

void ChartWidget::focusInEvent(QFocusEvent *event) {
    QWidget::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
        d->keyboardFocus = true;
        break;
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    default:
        d->keyboardFocus = false;
        break;
    }
    update();
}

void ChartWidget::focusOutEvent(QFocusEvent *event) {
    QWidget::focusOutEvent(event);
    update();
}

void ChartWidget::contextMenuEvent(QContextMenuEvent *event) {
    event->accept();
    if (event->reason() != QContextMenuEvent::Mouse)
        emit menuRequested(d->menuPosition());
}
