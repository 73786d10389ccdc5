#pragma once
// The chart without a widget: a title, one black line series held in ascending x, a bottom and a
// left axis whose ranges are automatic (fitted to the points) or fixed (after a zoom or a scroll),
// the settings saved for the undo of a zoom, and the drawing onto any QPainter (a screen image, a
// picture file, a printer page). The window's chart widget and the batch program both draw with it.

#include "chart/axis.h"
#include "chart/layout.h"
#include "chart/series.h"
#include "chart/user_error.h"

#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QPainter;

// A failure of the chart's own that the user reads.
class ChartError : public UserError {
public:
    using UserError::UserError;
};

// The design's 8-point narrow sans serif of the window, which the chart's texts are drawn in.
QFont DesignFont();

class Chart {
public:
    struct AxisRange {
        double minimum = 0;
        double maximum = 0;
        bool automatic = true;
    };

    Chart();

    void setTitle(const QString &title) { m_text.title = title; }
    const QString &title() const { return m_text.title; }
    void setFont(const QFont &font) { m_text.font = font; }
    const QFont &font() const { return m_text.font; }
    void setLocale(const QLocale &locale) { m_text.locale = locale; }
    // A value as the axis labels show it: "#,##0.###" in the chart's locale.
    QString labelText(double value) const { return ::labelText(m_text.locale, value); }

    std::size_t pointCount() const { return m_series.size(); }
    // The points in ascending x (the two runs merged).
    const std::vector<ChartPoint> &points() const { return m_series.merged(); }
    // Inserted after every point whose x is less than or equal to its own; returns the point
    // before it in the merged order, from which the new segment is drawn.
    std::optional<ChartPoint> addPoint(double x, double y) { return m_series.insert({x, y}); }
    // Many points at once, as addPoint would add them one after the other; nothing is drawn.
    void addPoints(std::vector<ChartPoint> points) { m_series.insertMany(std::move(points)); }
    void clearPoints() { m_series.clear(); }
    // Room for `count` more points, asked for before a known number of them arrives.
    void reservePoints(std::size_t count) { m_series.reserve(count); }

    // Where the line is broken: the segment between two points whose x enclose one of these
    // ranges is not drawn, and an open circle marks each of its ends. None by default, and then
    // the drawing is the chart's usual one.
    void setBreaks(std::vector<Span> breaks) { m_breaks = std::move(breaks); }
    const std::vector<Span> &breaks() const { return m_breaks; }

    // The line drawn from points that the chart does not hold: for each drawing, `source` gives
    // the points that its line passes through in that layout (as ColumnReduction keeps them), and
    // the automatic axes take the ranges `x` and `y`, the points' extent. Fits the automatic axes.
    using LineSource = std::function<std::vector<ChartPoint>(const ChartLayout &layout)>;
    void setLineSource(LineSource source, Span x, Span y);

    AxisRange bottomAxis() const { return m_bottom; }
    AxisRange leftAxis() const { return m_left; }
    void setAxes(const AxisRange &bottom, const AxisRange &left);
    // The automatic axes take the points' extent (0 .. 0 without points).
    void fitAutomatic();

    // The fixed ranges a zoom by a percentage (100 = no change, 115 in, 85 out) leads to. A range
    // that would become too narrow for doubles to tell its `pixels` apart stays as it is.
    std::pair<AxisRange, AxisRange> zoomedAxes(double percent, int xPixels, int yPixels) const;
    // The same for a rectangle zoom to the given value ranges.
    std::pair<AxisRange, AxisRange> zoomedAxes(Span x, Span y, int xPixels, int yPixels) const;
    // The first zoom or scroll saves the settings; the undo returns to them, once.
    void saveUndo();
    bool undoZoom();
    // Both axes automatic again and the undo settings forgotten, as at the start.
    void resetAxes();

    // The layout in a target rectangle: in the current ranges, or in the given ones.
    ChartLayout layout(const QRectF &area, double unit) const;
    ChartLayout layout(const QRectF &area, double unit, Span x, Span y) const;
    // The whole chart in a layout of this chart.
    void paint(QPainter &painter, const ChartLayout &layout) const;
    // The chart laid out as on a chart of `base` size and scaled to fit `target`.
    void render(QPainter &painter, const QRect &target, const QSize &base,
                bool antialiased = false) const;
    // The chart on white at `size`, drawn as the screen shows it.
    QImage renderImage(const QSize &size) const;

private:
    AxisRange zoomedAxis(const AxisRange &axis, bool horizontal, Span target, int pixels) const;
    Span zoomBase(const AxisRange &axis, bool horizontal) const;

    ChartText m_text;
    ChartSeries m_series;
    LineSource m_lineSource;
    Span m_sourceX{}, m_sourceY{};
    // For an automatic axis, minimum and maximum are those fitted last.
    AxisRange m_bottom, m_left;
    std::vector<Span> m_breaks;
    bool m_undoSaved = false;
    AxisRange m_undoBottom, m_undoLeft;
};
