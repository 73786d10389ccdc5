// Number text: the "~" mark, reading a number text, and writing a value with 15 significant digits.
//
// Exactness. Reading: the text is checked against the grammar here. A short decimal (at most 19
// significant digits, a power of ten up to 27) takes one exact operation (exact_decimal.h); one of
// at most 19 digits with any other power goes through the table of NearestExtended
// (fast_operand.h). Any other decimal, and any that the table leaves open, goes as plain "C"
// notation to glibc's strtold_l in the "C" locale, which rounds a decimal of any length correctly
// (subnormals included) whatever the process locale is.
// Writing: RoundTo15Digits (fast_operand.h) gives the engine's 15 digits exactly: those of 18
// significant digits rounded to nearest, ties to even, then rounded to 15 by their 16th digit. The
// text is written straight into its buffer, two digits at a time.

#include "expr/detail/number_text.h"

#include "expr/MyMath.h"
#include "expr/detail/characters.h"
#include "expr/detail/fast_operand.h"
#include "expr/extended.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace {

// A number text taken apart by the grammar: sign, integer digits, fraction digits, exponent.
struct NumberParts {
    bool negative = false;
    std::string_view intDigits;
    std::string_view fracDigits;
    int exponent = 0;
};

// Spaces, an optional sign, digits with at most one separator (at least one of the two), an
// optional exponent of at least one digit whose digits are taken while it is below 500, spaces, the
// end. With `minusFirst` the text is read as if a "-" stood before it.
bool SplitNumber(std::string_view s, char separator, bool minusFirst, NumberParts &parts) {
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

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// The correctly rounded magnitude of the decimal through strtold_l, or false beyond the range.
bool MagnitudeByText(std::string_view intDigits, std::string_view fracDigits, long exponent,
                     long double &magnitude) {
    std::string text;
    text.reserve(intDigits.size() + fracDigits.size() + 24);
    if (intDigits.empty())
        text += '0';
    else
        text += intDigits;
    if (!fracDigits.empty()) {
        text += '.';
        text += fracDigits;
    }
    text += 'e';
    text += std::to_string(exponent);

    errno = 0;
    char *end = nullptr;
    const long double value = strtold_l(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size())
        return false;
    if (errno == ERANGE && std::isinf(value))
        return false;
    magnitude = value;
    return true;
}

// The correctly rounded extended value of the decimal, or false when it is beyond the range.
// A value too small for the type comes back as 0 or a subnormal, without a failure.
bool DecimalValue(const NumberParts &parts, long double &value) {
    // At most 19 significant digits are one whole number below 2^64: NearestExtended reads it
    // with one exact operation for a power of ten up to 27 (as ShortDecimalValue does) or through
    // its table.
    long double magnitude = 0;
    std::uint64_t whole = 0;
    const long scale = parts.exponent - static_cast<long>(parts.fracDigits.size());
    if (!WholeOfDigits(parts.intDigits, parts.fracDigits, whole) ||
        !NearestExtended(whole, scale, magnitude)) {
        if (!MagnitudeByText(parts.intDigits, parts.fracDigits, parts.exponent, magnitude))
            return false;
    }
    value = parts.negative ? -magnitude : magnitude;
    return true;
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// |value| rounded: the digits d1 .. dk (k <= 15, no trailing zero) of 0.d1...dk × 10^exponent.
struct Rounded15 {
    bool negative = false;
    char digits[15] = {};
    int count = 0;
    int exponent = 0;
};

Rounded15 DigitTextOf(const Digits15 &digits15, bool negative) {
    Rounded15 rounded;
    if (digits15.count == 0)
        return rounded;
    rounded.negative = negative;
    rounded.exponent = digits15.exponent + 15;
    std::uint64_t rest = digits15.count;
    for (int i = 13; i >= 1; i -= 2) {
        const auto pair = static_cast<std::size_t>(rest % 100) * 2;
        rest /= 100;
        rounded.digits[i] = DigitPairs[pair];
        rounded.digits[i + 1] = DigitPairs[pair + 1];
    }
    rounded.digits[0] = static_cast<char>('0' + rest);
    rounded.count = 15;
    while (rounded.digits[rounded.count - 1] == '0')
        --rounded.count;
    return rounded;
}

Rounded15 RoundTo15(long double value) { return DigitTextOf(RoundTo15Digits(value), value < 0); }

// The value of the 15 digits, read back as the engine reads their text.
long double RoundedValue(const Digits15 &digits, bool negative) {
    if (digits.count == 0)
        return 0;
    long double magnitude = 0;
    if (!NearestExtended(digits.count, digits.exponent, magnitude)) {
        char text[20];
        std::uint64_t rest = digits.count;
        for (int i = 14; i >= 0; --i) {
            text[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        // Fifteen digits are never beyond the range: the largest value rounds below its own size.
        MagnitudeByText(std::string_view(text, 15), {}, digits.exponent, magnitude);
    }
    return negative ? -magnitude : magnitude;
}

std::string NonFiniteText(long double value) {
    std::string text = std::signbit(value) ? "-" : "";
    text += std::isnan(value) ? "NAN" : "INF";
    return text;
}

// The positional form of FloatToExprText, optionally with "~" instead of "-", written into `text`.
void WritePositional(const Rounded15 &rounded, char minus, std::string &text) {
    text.clear();
    if (rounded.count == 0) {
        text += '0';
        return;
    }
    const char separator = DecimalSeparator();
    const int count = rounded.count;
    const int e = rounded.exponent;
    const std::string_view digits(rounded.digits, static_cast<std::size_t>(count));
    text.reserve(static_cast<std::size_t>(count + std::abs(e) + 3));
    if (rounded.negative)
        text += minus;
    if (e <= 0) {
        text += '0';
        text += separator;
        text.append(static_cast<std::size_t>(-e), '0');
        text += digits;
    } else if (e < count) {
        text += digits.substr(0, static_cast<std::size_t>(e));
        text += separator;
        text += digits.substr(static_cast<std::size_t>(e));
    } else {
        text += digits;
        text.append(static_cast<std::size_t>(e - count), '0');
    }
}

}  // namespace

std::string TildeToMinus(const std::string &text) {
    std::size_t marks = text.find_first_not_of('~');
    if (marks == std::string::npos)
        marks = text.size();
    std::string rest = text.substr(marks);
    return marks % 2 == 1 ? "-" + rest : rest;
}

std::string MinusToTilde(const std::string &text) {
    if (!text.empty() && text[0] == '-')
        return "~" + text.substr(1);
    return text;
}

long double ParseFloatText(const std::string &text) {
    NumberParts parts;
    long double value = 0;
    if (!SplitNumber(text, DecimalSeparator(), false, parts) || !DecimalValue(parts, value))
        throw ConvertError(text);
    return value;
}

std::string FloatToGeneralText(long double value) {
    return FloatToGeneralText(value, DecimalSeparator());
}

std::string FloatToGeneralText(long double value, char separator) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const Rounded15 rounded = RoundTo15(value);
    if (rounded.count == 0)
        return "0";
    const int count = rounded.count;
    const int e = rounded.exponent;
    const std::string_view digits(rounded.digits, static_cast<std::size_t>(count));
    std::string text = rounded.negative ? "-" : "";
    if (e >= -3 && e <= 15) {
        if (e > 0) {
            text += digits.substr(0, static_cast<std::size_t>(std::min(e, count)));
            if (count < e) {
                text.append(static_cast<std::size_t>(e - count), '0');
            } else if (count > e) {
                text += separator;
                text += digits.substr(static_cast<std::size_t>(e));
            }
        } else {
            text += '0';
            text += separator;
            text.append(static_cast<std::size_t>(-e), '0');
            text += digits;
        }
    } else {
        text += digits[0];
        if (count > 1) {
            text += separator;
            text += digits.substr(1);
        }
        text += 'E';
        if (e - 1 < 0)
            text += '-';
        text += std::to_string(std::abs(e - 1));
    }
    return text;
}

std::string FloatToExprText(long double value) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    std::string text;
    WritePositional(RoundTo15(value), '-', text);
    return text;
}

OperandText MakeOperandText(long double value) {
    OperandText operand;
    operand.value = WriteOperandText(value, operand.text);
    return operand;
}

long double WriteOperandText(long double value, std::string &text) {
    if (!std::isfinite(value)) {
        text = MinusToTilde(NonFiniteText(value));
        return value;
    }
    const Digits15 digits = RoundTo15Digits(value);
    WritePositional(DigitTextOf(digits, value < 0), '~', text);
    return RoundedValue(digits, value < 0);
}

long double OperandValue(long double value) {
    long double rounded = 0;
    if (FastOperandValue(value, rounded))
        return rounded;
    return RoundedValue(RoundTo15Digits(value), value < 0);
}

bool TryParseOperandText(std::string_view run, long double &value) {
    // The same as reading TildeToMinus(run), without building that text.
    std::size_t marks = run.find_first_not_of('~');
    if (marks == std::string_view::npos)
        marks = run.size();
    NumberParts parts;
    return SplitNumber(run.substr(marks), DecimalSeparator(), marks % 2 == 1, parts) &&
           DecimalValue(parts, value);
}

long double ParseOperandText(std::string_view run) {
    long double value = 0;
    if (!TryParseOperandText(run, value))
        throw ConvertError(TildeToMinus(std::string(run)));
    return value;
}
