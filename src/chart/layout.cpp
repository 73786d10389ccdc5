#include "chart/layout.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace {

QFont pixelFont(const QFont &base, double unit, bool bold) {
    QFont font = base;
    font.setPixelSize(std::max(1, int(std::lround(QFontInfo(base).pixelSize() * unit))));
    font.setBold(bold);
    return font;
}

double valueAt(double pixel, double start, int length, Span span, bool downwards) {
    if (length < 1)
        return 0;
    const double perPixel = halfWidth(span) / length;
    const double offset = (pixel - start) * perPixel;
    return downwards ? span.max - offset * 2 : span.min + offset * 2;
}

// The ticks with their labels; a tick whose label would repeat its neighbour's is left out, so no
// two labels of an axis read the same.
std::vector<ChartTick> labelled(const std::vector<double> &values, const QLocale &locale) {
    std::vector<ChartTick> ticks;
    ticks.reserve(values.size());
    for (double v : values) {
        QString text = labelText(locale, v);
        if (ticks.empty() || ticks.back().text != text)
            ticks.push_back({v, std::move(text)});
    }
    return ticks;
}

}  // namespace

double ChartLayout::xValueAt(double pixel) const { return valueAt(pixel, plot.left(), plot.width(), x, false); }

double ChartLayout::yValueAt(double pixel) const { return valueAt(pixel, plot.top(), plot.height(), y, true); }

ChartLayout computeLayout(const ChartText &text, const QRectF &area, double unit, Span xSpan, Span ySpan) {
    ChartLayout l;
    l.area = area;
    l.unit = unit;
    l.x = drawnSpan(xSpan.min, xSpan.max);
    l.y = drawnSpan(ySpan.min, ySpan.max);
    l.font = pixelFont(text.font, unit, false);
    l.titleFont = pixelFont(text.font, unit, true);
    const QFontMetricsF fm(l.font);
    const QFontMetricsF titleFm(l.titleFont);
    const double pad = 4 * unit;
    const double tick = 4 * unit;
    const double textHeight = fm.height();
    auto width = [&](const QString &s) { return fm.horizontalAdvance(s); };

    double top = area.top() + textHeight / 2 + pad;
    if (!text.title.isEmpty()) {
        l.titleBaseline = area.top() + pad + titleFm.ascent();
        top = std::max(top, area.top() + pad + titleFm.height() + pad);
    }
    const double bottomEdge = area.bottom() - (tick + pad / 2 + textHeight + pad);
    const int plotTop = int(std::ceil(top));
    const int plotHeight = int(std::floor(bottomEdge)) - plotTop;

    // The left axis takes its labels almost touching (1 % of their height apart).
    l.yTicks = labelled(tickValues(l.y, plotHeight, textHeight * 1.01), text.locale);
    double labelWidth = 0;
    for (const ChartTick &t : l.yTicks)
        labelWidth = std::max(labelWidth, width(t.text));
    if (l.yTicks.empty())
        labelWidth = width(labelText(text.locale, l.y.max));
    const int plotLeft = int(std::ceil(area.left() + pad + labelWidth + pad / 2 + tick));

    // The bottom axis keeps a wider gap; the right edge leaves room for half its widest label.
    double bottomLabel = std::max(width(labelText(text.locale, l.x.min)), width(labelText(text.locale, l.x.max)));
    int plotWidth = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double rightRoom = std::max(2 * pad, bottomLabel / 2 + pad);
        plotWidth = int(std::floor(area.right() - rightRoom)) - plotLeft;
        l.xTicks = labelled(tickValues(l.x, plotWidth, bottomLabel + std::max(2 * textHeight, bottomLabel * 0.1)), text.locale);
        double actual = 0;
        for (const ChartTick &t : l.xTicks)
            actual = std::max(actual, width(t.text));
        if (actual <= bottomLabel)
            break;
        bottomLabel = actual;
    }
    l.plot = QRect(plotLeft, plotTop, std::max(0, plotWidth), std::max(0, plotHeight));
    l.xScale = l.plot.width() / halfWidth(l.x);
    l.yScale = l.plot.height() / halfWidth(l.y);
    // Every label stays inside the chart: one that would reach past its edges is left out.
    std::erase_if(l.xTicks, [&](const ChartTick &t) {
        const double centre = l.map({t.value, 0}).x();
        const double half = width(t.text) / 2;
        return centre - half < area.left() || centre + half > area.right();
    });
    return l;
}
