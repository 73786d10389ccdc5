#include "chart/layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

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

// How the labels of one chart are measured and broken into lines.
class Labels {
public:
    Labels(const QLocale &locale, const QFont &font)
        : m_locale(locale), m_metrics(font), m_separator(locale.groupSeparator()) {}

    double width(const QString &s) const { return m_metrics.horizontalAdvance(s); }
    // Most groups of a long label read the same ("000"): each is measured once.
    double groupWidth(const QString &group) const {
        const auto known = m_groupWidths.constFind(group);
        return known != m_groupWidths.cend() ? *known : *m_groupWidths.insert(group, width(group));
    }

    // The text in lines no wider than `most` where it can be, broken only after a group
    // separator, which the break replaces. The groups' advances are added up rather than each
    // longer line measured again, which for a label of a hundred groups would take milliseconds.
    QStringList lines(const QString &text, double most) const {
        if (m_separator.isEmpty() || width(text) <= most)
            return {text};
        const QStringList groups = text.split(m_separator);
        const double separator = width(m_separator);
        QStringList lines{groups.front()};
        double lineWidth = groupWidth(groups.front());
        for (qsizetype i = 1; i < groups.size(); ++i) {
            const double group = groupWidth(groups[i]);
            if (lineWidth + separator + group <= most) {
                lines.back() += m_separator + groups[i];
                lineWidth += separator + group;
            } else {
                lines.push_back(groups[i]);
                lineWidth = group;
            }
        }
        return lines;
    }

    // The layout tries several steps and shares of room, which meet the same labels again: each
    // label is formatted and broken once for each width it is broken to.
    const ChartTick &tick(double value, double most) const {
        const auto key = std::pair{value, most};
        if (const auto known = m_ticks.find(key); known != m_ticks.end())
            return known->second;
        ChartTick t{value, labelText(m_locale, value), {}, 0};
        t.lines = lines(t.text, most);
        for (const QString &line : t.lines)
            t.width = std::max(t.width, width(line));
        return m_ticks.emplace(key, std::move(t)).first->second;
    }

    // The ticks with their labels; a tick whose label would repeat its neighbour's is left out,
    // so no two labels of an axis read the same.
    std::vector<ChartTick> ticks(const std::vector<double> &values, double most) const {
        std::vector<ChartTick> ticks;
        ticks.reserve(values.size());
        for (double v : values) {
            const ChartTick &t = tick(v, most);
            if (ticks.empty() || ticks.back().text != t.text)
                ticks.push_back(t);
        }
        return ticks;
    }

    // The widest line and the most lines of the two ends' labels, which are the longest.
    std::pair<double, qsizetype> ends(Span span, double most) const {
        const ChartTick low = tick(span.min, most), high = tick(span.max, most);
        return {std::max(low.width, high.width), std::max(low.lines.size(), high.lines.size())};
    }

private:
    QLocale m_locale;
    QFontMetricsF m_metrics;
    QString m_separator;
    mutable QHash<QString, double> m_groupWidths;
    mutable std::map<std::pair<double, double>, ChartTick> m_ticks;
};

// Ticks whose labels would touch the last one kept are left out, from the start of the axis on:
// a range too wide for the labels of its round steps shows fewer of them, never overlapping.
template <typename Distance>
void keepApart(std::vector<ChartTick> &ticks, Distance apart) {
    std::vector<ChartTick> kept;
    for (ChartTick &t : ticks)
        if (kept.empty() || apart(kept.back(), t))
            kept.push_back(std::move(t));
    ticks = std::move(kept);
}

}  // namespace

double ChartLayout::xValueAt(double pixel) const {
    return valueAt(pixel, plot.left(), plot.width(), x, false);
}

double ChartLayout::yValueAt(double pixel) const {
    return valueAt(pixel, plot.top(), plot.height(), y, true);
}

double ChartLayout::yLabelCentre(const ChartTick &t) const {
    // The labels keep beside the plot, to half a line above and below it, as one line at a tick
    // does: so they stay clear of the title and of the bottom axis's labels.
    const double half = labelHeight(t) / 2;
    const double top = plot.top() - lineHeight / 2 + half;
    return std::clamp(map({0, t.value}).y(), top,
                      std::max(top, plot.bottom() + lineHeight / 2 - half));
}

namespace {

// How much room labels of several lines may take: the left axis's lines at most `leftShare` of
// the chart's width (less only on a narrow chart), the bottom axis's at most `bottomShare` of
// the width beside the left axis, in at most `bottomLines` lines.
struct LineRoom {
    double leftShare = 0.3;
    double bottomShare = 0.5;
    qsizetype bottomLines = 1;  // the lines the bottom margin holds; labels of more are left out
};

// The layout's fonts and spans, the title above the plot, and the plot's top edge (in `plot`, which
// the axes then size).
ChartLayout framed(const ChartText &text, const QRectF &area, double unit, Span xSpan, Span ySpan) {
    ChartLayout l;
    l.area = area;
    l.unit = unit;
    l.x = drawnSpan(xSpan.min, xSpan.max);
    l.y = drawnSpan(ySpan.min, ySpan.max);
    l.font = pixelFont(text.font, unit, false);
    l.titleFont = pixelFont(text.font, unit, true);
    const QFontMetricsF titleFm(l.titleFont);
    const double pad = 4 * unit;
    l.lineHeight = QFontMetricsF(l.font).height();

    double top = area.top() + l.lineHeight / 2 + pad;
    if (!text.title.isEmpty()) {
        l.titleBaseline = area.top() + pad + titleFm.ascent();
        top = std::max(top, area.top() + pad + titleFm.height() + pad);
    }
    l.plot = QRect(0, int(std::ceil(top)), 1, 0);
    return l;
}

// Choosing the ticks: those `ticksAt` gives at the round step `spacing` their widest labels need;
// where that leaves fewer than two labels (a range whose ends' labels are long and whose middle
// ones, such as 0, are short), at up to three finer steps, of which the first that shows two
// labels, or the one that shows most, is taken.
std::vector<ChartTick> chooseTicks(const std::function<std::vector<ChartTick>(double)> &ticksAt,
                                   double spacing, double finest) {
    std::vector<ChartTick> best = ticksAt(spacing);
    for (int finer = 0; finer < 3 && best.size() < 2 && spacing / 2 >= finest; ++finer) {
        spacing /= 2;
        std::vector<ChartTick> ticks = ticksAt(spacing);
        if (ticks.size() > best.size())
            best = std::move(ticks);
    }
    return best;
}

// Placing the left axis's labels beside the plot: a label taller than the plot and a line is left
// out, and so is one that would touch the last one kept.
void placeLeftLabels(const ChartLayout &l, std::vector<ChartTick> &ticks) {
    std::erase_if(ticks, [&](const ChartTick &t) {
        return l.labelHeight(t) > l.plot.height() + l.lineHeight;
    });
    keepApart(ticks, [&](const ChartTick &below, const ChartTick &t) {
        return l.yLabelCentre(below) - l.yLabelCentre(t) >=
               (l.labelHeight(below) + l.labelHeight(t)) / 2;
    });
}

// Placing the bottom axis's labels: every label stays inside the chart; one that would reach past
// its edges is left out, and so is one that would touch the last one kept.
void placeBottomLabels(const ChartLayout &l, std::vector<ChartTick> &ticks) {
    std::erase_if(ticks, [&](const ChartTick &t) {
        const double centre = l.map({t.value, 0}).x();
        return centre - t.width / 2 < l.area.left() || centre + t.width / 2 > l.area.right();
    });
    keepApart(ticks, [&](const ChartTick &left, const ChartTick &t) {
        return l.map({t.value, 0}).x() - l.map({left.value, 0}).x() >=
               (left.width + t.width) / 2 + l.lineHeight / 2;
    });
}

// The plot's height and the left axis's ticks, labels no wider than `most`; the left edge of the
// plot after the widest of them.
int arrangeLeftAxis(ChartLayout &l, const Labels &labels, double most, qsizetype bottomLines) {
    const double pad = 4 * l.unit;
    const double tick = 4 * l.unit;
    const double textHeight = l.lineHeight;
    const int plotTop = l.plot.top();
    const double bottomEdge =
        l.area.bottom() - (tick + pad / 2 + double(bottomLines) * textHeight + pad);
    const int plotHeight = int(std::floor(bottomEdge)) - plotTop;
    l.plot = QRect(0, plotTop, 1, std::max(0, plotHeight));
    l.yScale = l.plot.height() / halfWidth(l.y);

    // The left axis takes its labels almost touching (1 % of their height apart).
    const double widest = textHeight * 1.01 * double(labels.ends(l.y, most).second);
    l.yTicks = chooseTicks(
        [&](double spacing) {
            std::vector<ChartTick> ticks = labels.ticks(tickValues(l.y, plotHeight, spacing), most);
            placeLeftLabels(l, ticks);
            return ticks;
        },
        widest, textHeight * 1.01);
    double labelWidth = 0;
    for (const ChartTick &t : l.yTicks)
        labelWidth = std::max(labelWidth, t.width);
    if (l.yTicks.empty())
        labelWidth = labels.tick(l.y.max, most).width;
    return int(std::ceil(l.area.left() + pad + labelWidth + pad / 2 + tick));
}

// The plot's width and the bottom axis's ticks, labels no wider than `most`, beside the left axis
// that ends at `plotLeft`. The bottom axis keeps a wider gap; the right edge leaves room for half
// its widest label. Returns the most lines a label of it takes.
qsizetype arrangeBottomAxis(ChartLayout &l, const Labels &labels, double most, int plotLeft) {
    const double pad = 4 * l.unit;
    const double textHeight = l.lineHeight;
    const auto spacingFor = [&](double label) {
        return label + std::max(2 * textHeight, label * 0.1);
    };
    int plotWidth = 0;
    double bottomLabel = labels.ends(l.x, most).first;
    for (int pass = 0; pass < 3; ++pass) {
        const double rightRoom = std::max(2 * pad, bottomLabel / 2 + pad);
        plotWidth = int(std::floor(l.area.right() - rightRoom)) - plotLeft;
        l.xTicks = labels.ticks(tickValues(l.x, plotWidth, spacingFor(bottomLabel)), most);
        double actual = 0;
        for (const ChartTick &t : l.xTicks)
            actual = std::max(actual, t.width);
        if (actual <= bottomLabel)
            break;
        bottomLabel = actual;
    }
    l.plot = QRect(plotLeft, l.plot.top(), std::max(0, plotWidth), l.plot.height());
    l.xScale = l.plot.width() / halfWidth(l.x);
    l.xTicks = chooseTicks(
        [&](double spacing) {
            std::vector<ChartTick> ticks = labels.ticks(tickValues(l.x, plotWidth, spacing), most);
            placeBottomLabels(l, ticks);
            return ticks;
        },
        spacingFor(bottomLabel), textHeight);

    qsizetype wanted = 1;
    for (const ChartTick &t : l.xTicks)
        wanted = std::max(wanted, t.lines.size());
    return wanted;
}

ChartLayout arrange(const ChartText &text, const Labels &labels, const QRectF &area, double unit,
                    Span xSpan, Span ySpan, LineRoom room, qsizetype &bottomWanted) {
    ChartLayout l = framed(text, area, unit, xSpan, ySpan);
    const double pad = 4 * unit;

    // Labels are broken into lines only beyond eight groups of digits (a label of 10^24), so a
    // broken one never becomes a narrow tower.
    const double eightGroups = labels.width(labelText(text.locale, 1e24));
    const double leftMost =
        std::max(area.width() * room.leftShare, std::min(eightGroups, area.width() * 0.45));
    const int plotLeft = arrangeLeftAxis(l, labels, leftMost, room.bottomLines);

    // The bottom axis's labels stay in one line while they fit beside the left axis's and are not
    // wider than eight groups.
    const double beside = area.right() - plotLeft;
    const double bottomMost =
        std::max(beside * room.bottomShare - pad, std::min(eightGroups, beside));
    bottomWanted = arrangeBottomAxis(l, labels, bottomMost, plotLeft);
    std::erase_if(l.xTicks, [&](const ChartTick &t) { return t.lines.size() > room.bottomLines; });
    return l;
}

// The number of labels on the axis that has fewer, then on both, then their characters.
std::tuple<std::size_t, std::size_t, qsizetype> labelScore(const ChartLayout &l) {
    qsizetype characters = 0;
    for (const auto *ticks : {&l.xTicks, &l.yTicks})
        for (const ChartTick &t : *ticks)
            characters += t.text.size();
    return {std::min(l.xTicks.size(), l.yTicks.size()), l.xTicks.size() + l.yTicks.size(),
            characters};
}

}  // namespace

ChartLayout computeLayout(const ChartText &text, const QRectF &area, double unit, Span xSpan,
                          Span ySpan) {
    const Labels labels(text.locale, pixelFont(text.font, unit, false));
    qsizetype wanted = 1;
    ChartLayout best = arrange(text, labels, area, unit, xSpan, ySpan, {}, wanted);
    bool broken = wanted > 1;
    for (const ChartTick &t : best.yTicks)
        broken = broken || t.lines.size() > 1;
    if (!broken && std::get<0>(labelScore(best)) >= 2)
        return best;
    // Labels of many lines (ranges near the largest doubles) share the chart with the plot in the
    // way that labels both axes best: fewer, longer lines on the left axis leave the plot more
    // height, longer lines below it more width, and a bottom margin of as many lines as its
    // labels then take, or of one line without them.
    for (const LineRoom shares :
         {LineRoom{0.3, 0.5}, LineRoom{0.45, 0.5}, LineRoom{0.3, 1}, LineRoom{0.45, 1}}) {
        LineRoom room = shares;
        for (int tries = 0; tries < 3; ++tries) {
            ChartLayout l = arrange(text, labels, area, unit, xSpan, ySpan, room, wanted);
            if (labelScore(l) > labelScore(best))
                best = std::move(l);
            if (wanted <= room.bottomLines)
                break;
            room.bottomLines = wanted;
        }
    }
    return best;
}
