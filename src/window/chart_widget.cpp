#include "window/chart_widget.h"

#include "chart/drawing.h"
#include "chart/line_vertices.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPen>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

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
    QRectF dirty;        // screen area drawn into the image since the last refresh
    QTimer frameTimer;   // refreshes the screen at most once a frame while points arrive
    bool framePending = false;
    // The line of the points added reduced, drawn through the segments' painter; it goes on while
    // each new point follows the last one in x. Declared after the painter, so that it ends first.
    std::optional<PolylineSink> reducedSink;
    std::optional<LineVertices<PolylineSink>> reducedLine;
    ChartPoint lastReduced{0, 0};
    QElapsedTimer lastZoom;  // since the end of the last zoom

    enum class Drag { None, Zoom, Scroll };
    Drag drag = Drag::None;
    QPoint dragStart, dragNow;
    // A scroll moves the ranges at its start by the mouse's way since then, at the scale then.
    AxisRange scrollBottom, scrollLeft;
    double xPerPixel = 0, yPerPixel = 0;
    // High-resolution wheels turn by parts of a notch (120); the parts add up to notches.
    int wheelAngle = 0;

    explicit Private(ChartWidget *owner) : q(owner) {}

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
    const ChartLayout &currentLayout() const {
        if (layout.area.size() != QSizeF(q->size())) {
            const AxisRange x = chart.bottomAxis(), y = chart.leftAxis();
            layout = screenLayout({x.minimum, x.maximum}, {y.minimum, y.maximum});
        }
        return layout;
    }

    void endSegments() {
        endReducedLine();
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
        dirty |= reducedSink->takeTouched();
    }

    void endReducedLine() {
        flushReducedLine();
        reducedLine.reset();
        reducedSink.reset();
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

    // Draws the image afresh in the given ranges; the screen follows at the next paint.
    void paintImage(Span xSpan, Span ySpan) {
        ensureImage();  // ends the segments' painter
        layout = screenLayout(xSpan, ySpan);
        QPainter painter(&image);
        chart.paint(painter, layout);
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

    void fullRedraw() {
        redrawImage();
        q->update();
    }

    // Moves both axes to their new ranges in a few frames of about 20 ms, then redraws in them. The
    // frames are shown only while the chart is on screen; nothing of the event loop runs meanwhile.
    // A zoom that moves nothing, or that follows the last one within a moment (a held zoom key,
    // whose repeats would otherwise queue up behind the frames), goes to its ranges at once.
    void animateTo(const AxisRange &xTarget, const AxisRange &yTarget) {
        constexpr qint64 followingMs = 250;
        const bool moves = xTarget.minimum != chart.bottomAxis().minimum || xTarget.maximum != chart.bottomAxis().maximum ||
                           yTarget.minimum != chart.leftAxis().minimum || yTarget.maximum != chart.leftAxis().maximum ||
                           xTarget.automatic != chart.bottomAxis().automatic || yTarget.automatic != chart.leftAxis().automatic;
        const bool following = lastZoom.isValid() && lastZoom.elapsed() < followingMs;
        if (moves && !following && q->isVisible() && layout.valid()) {
            constexpr int frames = 6;
            constexpr int frameMs = 20;
            const Span xFrom = layout.x, yFrom = layout.y;
            const Span xTo = drawnSpan(xTarget.minimum, xTarget.maximum), yTo = drawnSpan(yTarget.minimum, yTarget.maximum);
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
        chart.setAxes(xTarget, yTarget);
        fullRedraw();
        lastZoom.start();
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
        const bool follows = reducedLine && before && before->x == lastReduced.x && before->y == lastReduced.y;
        if (!follows) {
            endReducedLine();
            beginSegments();
            reducedSink.emplace(segments, layout.clipBox());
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
    setAttribute(Qt::WA_OpaquePaintEvent);
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setInterval(16);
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

void ChartWidget::addPointReduced(double x, double y) { d->drawReduced(d->chart.addPoint(x, y), {x, y}); }

void ChartWidget::reservePoints(std::size_t count) { d->chart.reservePoints(count); }

void ChartWidget::clearSeries() {
    d->chart.clearPoints();
    d->fullRedraw();
}

void ChartWidget::redraw() { d->fullRedraw(); }

void ChartWidget::zoomPercent(double percent) {
    const ChartLayout &l = d->currentLayout();
    d->zoomTo(d->chart.zoomedAxes(percent, l.plot.width(), l.plot.height()));
}

void ChartWidget::zoomAbout(const QPointF &position, double percent) {
    const ChartLayout &l = d->currentLayout();
    if (!l.valid())
        return;
    const double x = l.xValueAt(position.x()), y = l.yValueAt(position.y());
    const double keep = 1 - 2 * (percent - 100) * 0.01;
    const Span xSpan{x - (x - l.x.min) * keep, x + (l.x.max - x) * keep};
    const Span ySpan{y - (y - l.y.min) * keep, y + (l.y.max - y) * keep};
    const auto axes = d->chart.zoomedAxes(xSpan, ySpan, l.plot.width(), l.plot.height());
    d->chart.saveUndo();
    d->chart.setAxes(axes.first, axes.second);
    d->fullRedraw();
}

void ChartWidget::undoZoom() {
    if (d->chart.undoZoom())
        d->fullRedraw();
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
        d->chart.setAxes({d->scrollBottom.minimum - dx, d->scrollBottom.maximum - dx, false},
                         {d->scrollLeft.minimum + dy, d->scrollLeft.maximum + dy, false});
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
