// Number text: the "~" mark, reading a number text, and writing a value with 15 significant digits.
//
// Exactness. Reading: the text is checked against the grammar here. A short decimal (at most 19
// significant digits, a power of ten up to 27) takes one exact operation (exact_decimal.h). Any
// other decimal goes, as plain "C" notation, to glibc's strtold_l in the "C" locale, which rounds a
// decimal of any length correctly (subnormals included) whatever the process locale is.
// Writing: RoundTo18Digits gives 18 significant digits rounded to nearest, ties to even, exactly;
// they are then rounded to 15 by their 16th digit.

#include "expr/number_text.h"

#include "expr/MyMath.h"
#include "expr/exact_decimal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string_view>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number text taken apart by the grammar: sign, integer digits, fraction digits, exponent.
struct NumberParts {
    bool negative = false;
    std::string_view intDigits;
    std::string_view fracDigits;
    int exponent = 0;
};

// Spaces, an optional sign, digits with at most one separator (at least one of the two), an
// optional exponent of at least one digit whose digits are taken while it is below 500, spaces, the end. With
// `minusFirst` the text is read as if a "-" stood before it.
bool SplitNumber(std::string_view s, char separator, bool minusFirst, NumberParts &parts)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (minusFirst) {
        parts.negative = true;
    } else {
        while (i < n && s[i] == ' ')
            ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            parts.negative = s[i] == '-';
            ++i;
        }
    }
    const std::size_t intBegin = i;
    while (i < n && IsDigit(s[i]))
        ++i;
    parts.intDigits = s.substr(intBegin, i - intBegin);
    bool hasSeparator = false;
    if (i < n && s[i] == separator) {
        hasSeparator = true;
        const std::size_t fracBegin = ++i;
        while (i < n && IsDigit(s[i]))
            ++i;
        parts.fracDigits = s.substr(fracBegin, i - fracBegin);
    }
    if (parts.intDigits.empty() && !hasSeparator)
        return false;
    if (i < n && (s[i] == 'E' || s[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            negativeExponent = s[i] == '-';
            ++i;
        }
        // An exponent needs at least one digit: "1e" is no number.
        if (i == n || !IsDigit(s[i]))
            return false;
        int exponent = 0;
        while (i < n && IsDigit(s[i]) && exponent < 500) {
            exponent = exponent * 10 + (s[i] - '0');
            ++i;
        }
        parts.exponent = negativeExponent ? -exponent : exponent;
    }
    while (i < n && s[i] == ' ')
        ++i;
    return i == n;
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The correctly rounded extended value of the decimal, or false when it is beyond the range.
// A value too small for the type comes back as 0 or a subnormal, without a failure.
bool DecimalValue(const NumberParts &parts, long double &value)
{
    long double magnitude = ShortDecimalValue(parts.intDigits, parts.fracDigits, parts.exponent);
    if (!std::isnan(magnitude)) {
        value = parts.negative ? -magnitude : magnitude;
        return true;
    }
    std::string text;
    text.reserve(parts.intDigits.size() + parts.fracDigits.size() + 10);
    if (parts.intDigits.empty())
        text += '0';
    else
        text += parts.intDigits;
    if (!parts.fracDigits.empty()) {
        text += '.';
        text += parts.fracDigits;
    }
    text += 'e';
    text += std::to_string(parts.exponent);

    errno = 0;
    char *end = nullptr;
    magnitude = strtold_l(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size())
        return false;
    if (errno == ERANGE && std::isinf(magnitude))
        return false;
    value = parts.negative ? -magnitude : magnitude;
    return true;
}

constexpr std::uint64_t E15 = 1000000000000000u;

// |v| = 0.d1...dk x 10^exponent with k <= 15 and no trailing zero; no digits for 0.
struct Rounded15 {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Rounded15 RoundTo15(long double value)
{
    Rounded15 rounded;
    if (value == 0)
        return rounded;
    rounded.negative = value < 0;
    const Digits18 digits18 = RoundTo18Digits(value);
    const std::uint64_t q = digits18.count;
    int exponent = digits18.exponent + 18;
    // A 16th digit of 5 or more rounds the 15th up.
    std::uint64_t digits15 = q / 1000;
    if ((q / 100) % 10 >= 5)
        ++digits15;
    if (digits15 == E15) {
        digits15 = E15 / 10;
        ++exponent;
    }
    rounded.exponent = exponent;
    char text[15];
    for (int i = 14; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits15 % 10);
        digits15 /= 10;
    }
    int count = 15;
    while (count > 0 && text[count - 1] == '0')
        --count;
    rounded.digits.assign(text, static_cast<std::size_t>(count));
    return rounded;
}

std::string NonFiniteText(long double value)
{
    std::string text = std::signbit(value) ? "-" : "";
    text += std::isnan(value) ? "NAN" : "INF";
    return text;
}

// The positional form of FloatToExprText, optionally with "~" instead of "-".
std::string PositionalText(const Rounded15 &rounded, char minus)
{
    if (rounded.digits.empty())
        return "0";
    const char separator = DecimalSeparator();
    const int count = static_cast<int>(rounded.digits.size());
    const int e = rounded.exponent;
    std::string text;
    text.reserve(static_cast<std::size_t>(count + std::abs(e) + 3));
    if (rounded.negative)
        text += minus;
    if (e <= 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-e), '0');
        text += rounded.digits;
    } else if (e < count) {
        text.append(rounded.digits, 0, static_cast<std::size_t>(e));
        text += separator;
        text.append(rounded.digits, static_cast<std::size_t>(e));
    } else {
        text += rounded.digits;
        text.append(static_cast<std::size_t>(e - count), '0');
    }
    return text;
}

} // namespace

std::string TildeToMinus(const std::string &text)
{
    std::size_t marks = text.find_first_not_of('~');
    if (marks == std::string::npos)
        marks = text.size();
    std::string rest = text.substr(marks);
    return marks % 2 == 1 ? "-" + rest : rest;
}

std::string MinusToTilde(const std::string &text)
{
    if (!text.empty() && text[0] == '-')
        return "~" + text.substr(1);
    return text;
}

long double ParseFloatText(const std::string &text)
{
    NumberParts parts;
    long double value = 0;
    if (!SplitNumber(text, DecimalSeparator(), false, parts) || !DecimalValue(parts, value))
        throw ConvertError(text);
    return value;
}

std::string FloatToGeneralText(long double value)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const Rounded15 rounded = RoundTo15(value);
    if (rounded.digits.empty())
        return "0";
    const char separator = DecimalSeparator();
    const int count = static_cast<int>(rounded.digits.size());
    const int e = rounded.exponent;
    std::string text = rounded.negative ? "-" : "";
    if (e >= -3 && e <= 15) {
        if (e > 0) {
            text.append(rounded.digits, 0, static_cast<std::size_t>(std::min(e, count)));
            if (count < e) {
                text.append(static_cast<std::size_t>(e - count), '0');
            } else if (count > e) {
                text += separator;
                text.append(rounded.digits, static_cast<std::size_t>(e));
            }
        } else {
            text += '0';
            text += separator;
            text.append(static_cast<std::size_t>(-e), '0');
            text += rounded.digits;
        }
    } else {
        text += rounded.digits[0];
        if (count > 1) {
            text += separator;
            text.append(rounded.digits, 1);
        }
        text += 'E';
        if (e - 1 < 0)
            text += '-';
        text += std::to_string(std::abs(e - 1));
    }
    return text;
}

std::string FloatToExprText(long double value)
{
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return PositionalText(RoundTo15(value), '-');
}

OperandText MakeOperandText(long double value)
{
    if (!std::isfinite(value))
        return {MinusToTilde(NonFiniteText(value)), value};
    const Rounded15 rounded = RoundTo15(value);
    OperandText operand{PositionalText(rounded, '~'), 0};
    if (!rounded.digits.empty()) {
        // The same decimal as the text, written short: reading it gives the same rounded value.
        NumberParts parts;
        parts.negative = rounded.negative;
        parts.intDigits = rounded.digits;
        parts.exponent = rounded.exponent - static_cast<int>(rounded.digits.size());
        DecimalValue(parts, operand.value);
    }
    return operand;
}

long double ParseOperandText(const std::string &run)
{
    // The same as reading TildeToMinus(run), without building that text unless it fails.
    std::size_t marks = run.find_first_not_of('~');
    if (marks == std::string::npos)
        marks = run.size();
    NumberParts parts;
    long double value = 0;
    const std::string_view rest = std::string_view(run).substr(marks);
    if (!SplitNumber(rest, DecimalSeparator(), marks % 2 == 1, parts) || !DecimalValue(parts, value))
        throw ConvertError(TildeToMinus(run));
    return value;
}
