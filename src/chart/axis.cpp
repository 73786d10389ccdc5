#include "chart/axis.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace {

// Ends that doubles cannot hold are held at the largest doubles, so the range stays drawable.
Span Held(long double minimum, long double maximum) {
    constexpr long double most = DBL_MAX;
    return {double(std::clamp(minimum, -most, most)), double(std::clamp(maximum, -most, most))};
}

bool Finite(const Span &s) { return std::isfinite(s.min) && std::isfinite(s.max); }

}  // namespace

Span drawnSpan(double minimum, double maximum) {
    if (!std::isfinite(minimum) || !std::isfinite(maximum))
        return {-1, 1};
    if (minimum != maximum)
        return {minimum, maximum};
    const double half = minimum == 0 ? 1.0 : std::fabs(minimum) * 0.01;
    return Held(static_cast<long double>(minimum) - half, static_cast<long double>(maximum) + half);
}

Span zoomedSpan(Span span, double percent) {
    const double d = (span.max - span.min) * (percent - 100) * 0.01;
    const Span zoomed{span.min + d, span.max - d};
    if (Finite(zoomed) || !Finite(span))
        return zoomed;
    const long double wide =
        (static_cast<long double>(span.max) - span.min) * (percent - 100) * 0.01L;
    return Held(span.min + wide, span.max - wide);
}

Span scaledSpan(Span span, double at, double keep) {
    const Span scaled{at - (at - span.min) * keep, at + (span.max - at) * keep};
    if (Finite(scaled) || !Finite(span) || !std::isfinite(at))
        return scaled;
    const long double centre = at;
    return Held(centre - (centre - span.min) * keep, centre + (span.max - centre) * keep);
}

Span shiftedSpan(Span span, double shift) {
    const Span shifted{span.min + shift, span.max + shift};
    if (Finite(shifted) || !Finite(span) || !std::isfinite(shift))
        return shifted;
    return Held(static_cast<long double>(span.min) + shift,
                static_cast<long double>(span.max) + shift);
}

bool resolvable(const Span &span, int pixels) {
    if (!std::isfinite(span.min) || !std::isfinite(span.max))
        return false;
    // Below DBL_MIN the units in the last place stop shrinking while the scales would overflow.
    const double end = std::max({std::fabs(span.min), std::fabs(span.max), DBL_MIN});
    const double ulp = std::nextafter(end, DBL_MAX) - end;
    return halfWidth(span) * 2 >= 4 * ulp * std::max(1, pixels);
}

namespace {

// The double nearest `digits` × 10^exponent, as a decimal reader gives it.
double DecimalValue(long double digits, int exponent) {
    char text[64];
    char *end = std::to_chars(text, text + 40, digits, std::chars_format::fixed, 0).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, exponent).ptr;
    double value = 0;
    std::from_chars(text, end, value);
    return value;
}

// Adds one to the last digit of a string of decimal digits; "999" becomes "1000".
void Increment(std::string &digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

}  // namespace

std::vector<double> tickValues(Span span, double lengthPx, double minSpacing) {
    std::vector<double> ticks;
    if (span.min > span.max)
        std::swap(span.min, span.max);
    const double half = halfWidth(span);
    if (!(half > 0) || !(lengthPx >= 1) || !(minSpacing > 0))
        return ticks;
    const double maxCount = std::max(1.0, std::floor(lengthPx / minSpacing));
    // The step is 1, 2 or 5 times 10^exponent, kept as those two integers: the ticks are then the
    // doubles nearest to the round numbers, which a multiplication in binary would miss by a few
    // units in the last place from 1E23 on.
    const double raw = half / maxCount;  // half the step, so that it stays finite
    int exponent = int(std::floor(std::log10(raw) + std::log10(2.0)));
    const double fraction = raw / std::pow(10.0, exponent) * 2;
    int mantissa = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    if (mantissa == 10) {
        mantissa = 1;
        ++exponent;
    }
    // The ends in units of the step, divided in two stages so that neither 10^309 nor a step below
    // the smallest double is needed.
    const double power = std::pow(10.0, std::min(exponent, 300));
    const double rest = std::pow(10.0, exponent - std::min(exponent, 300));
    const double first = std::ceil(span.min / power / rest / mantissa);
    const double last = std::floor(span.max / power / rest / mantissa);
    // Multiples beyond 10^30 never come from a layout; their digits would not fit the reader's
    // text.
    if (!(std::fabs(first) < 1e30) || !(std::fabs(last) < 1e30) || !(last - first < 1000))
        return ticks;
    // Counted in long double, whose 64 bits hold the multiples exactly where doubles no longer do.
    const auto count = static_cast<int>(last - first);
    for (int i = 0; i <= count; ++i) {
        double value = DecimalValue((static_cast<long double>(first) + i) * mantissa, exponent);
        if (value == 0)
            value = 0;  // no "-0" tick
        if (value < span.min || value > span.max)
            continue;
        // Near the end of double precision neighbouring multiples can round to one value.
        if (ticks.empty() || value > ticks.back())
            ticks.push_back(value);
    }
    return ticks;
}

QString labelText(const QLocale &locale, double value) {
    // "#,##0.###": thousands grouped, at least one integer digit, at most three decimals rounded,
    // trailing zeros and a bare separator dropped, a leading "-". The digits are the shortest that
    // read back as the same double, then zeros, and the decimals are rounded from them: the double
    // nearest 1E30 reads as 1 and 30 zeros, not as its binary expansion.
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::DefaultNumberOptions);
    if (!std::isfinite(value))
        return loc.toString(value);
    char text[32];
    const char *const begin = text;
    const char *end =
        std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific)
            .ptr;
    const char *e = std::find(begin, end, 'e');
    std::string digits(text, text + 1);
    if (e - text > 2)
        digits.append(begin + 2, e);  // past "d."
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+'), end, exponent);
    // The integer digits and the decimals, around the point `exponent` + 1 digits in.
    const int point = exponent + 1;
    std::string whole, decimals;
    if (point <= 0) {
        whole = "0";
        decimals = std::string(std::size_t(std::min(-point, 4)), '0') + digits;
    } else if (std::size_t(point) >= digits.size()) {
        whole = digits + std::string(std::size_t(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, std::size_t(point));
        decimals = digits.substr(std::size_t(point));
    }
    if (decimals.size() > 3) {
        const bool up = decimals[3] >= '5';
        decimals.resize(3);
        if (up) {
            std::string all = whole + decimals;
            Increment(all);
            whole = all.substr(0, all.size() - 3);
            decimals = all.substr(all.size() - 3);
        }
    }
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();

    const char32_t zero = loc.zeroDigit().toUcs4().value(0, U'0');
    auto localDigit = [zero](char digit) {
        return QString::fromUcs4(std::u32string(1, zero + char32_t(digit - '0')).data(), 1);
    };
    QString shown;
    const QString group = loc.groupSeparator();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            shown += group;
        shown += localDigit(whole[i]);
    }
    if (!decimals.empty()) {
        shown += loc.decimalPoint();
        for (char digit : decimals)
            shown += localDigit(digit);
    }
    const bool zeroShown = whole == "0" && decimals.empty();
    return value < 0 && !zeroShown ? QLatin1Char('-') + shown : shown;
}
