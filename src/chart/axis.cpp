#include "chart/axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

Span drawnSpan(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return {-1, 1};
    if (minimum != maximum)
        return {minimum, maximum};
    const double half = minimum == 0 ? 1.0 : std::fabs(minimum) * 0.01;
    return {minimum - half, maximum + half};
}

bool resolvable(const Span &span, int pixels) {
    if (!std::isfinite(span.min) || !std::isfinite(span.max))
        return false;
    // Below DBL_MIN the units in the last place stop shrinking while the scales would overflow.
    const double end = std::max({std::fabs(span.min), std::fabs(span.max), DBL_MIN});
    const double ulp = std::nextafter(end, DBL_MAX) - end;
    return halfWidth(span) * 2 >= 4 * ulp * std::max(1, pixels);
}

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
    // An integer count: beyond 2^53 adding one to the multiple no longer changes it.
    const int count = int(last - first);
    for (int i = 0; i <= count; ++i) {
        double value = (first + i) * step;
        if (value == 0)
            value = 0;  // no "-0" tick
        // Near the end of double precision neighbouring multiples can round to one value.
        if (ticks.empty() || value != ticks.back())
            ticks.push_back(value);
    }
    return ticks;
}

QString labelText(const QLocale &locale, double value) {
    // "#,##0.###": thousands grouped, at least one integer digit, at most three decimals rounded,
    // trailing zeros and a bare separator dropped, a leading "-".
    QLocale loc = locale;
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
