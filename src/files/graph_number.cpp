#include "files/graph_number.h"

#include "expr/extended.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

// 2^120: from here on the fixed-point form would be 37 digits and more, so the exponent form is
// used.
const long double ExponentFormFrom = std::ldexp(1.0L, 120);

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of a non-negative value rounded to nearest, ties to even: below 10 to 17 decimal
// places (at least one digit before the point), from 10 on to 18 significant digits. The first
// `integerDigits` of the `count` digits in `text` stand before the point.
struct RoundedDigits {
    char text[24];
    int count;
    int integerDigits;
};

void AppendPadded(RoundedDigits &out, std::uint64_t number, int width) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    const int length = static_cast<int>(result.ptr - buffer);
    for (int i = length; i < width; ++i)
        out.text[out.count++] = '0';
    for (int i = 0; i < length; ++i)
        out.text[out.count++] = buffer[i];
}

// Adds one in the last place of `count` digits; a carry out of the first digit makes it "1" and
// the rest zeros, one digit longer. Returns whether it grew.
bool IncrementDigits(char *digits, int &count) {
    for (int i = count - 1; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    digits[0] = '1';
    digits[count++] = '0';
    return true;
}

RoundedDigits RoundDigits(long double magnitude) {
    RoundedDigits out{};
    if (magnitude < 10) {
        // 17 decimal places, at least 18 digits with the leading zeros; the count is at most 10^18.
        AppendPadded(out, RoundToDecimalPlaces(magnitude, 17), 18);
        out.integerDigits = out.count - 17;
        return out;
    }
    const Digits18 digits = RoundTo18Digits(magnitude);
    AppendPadded(out, digits.count, 18);
    out.integerDigits = digits.exponent + 18;
    return out;
}

void AppendExponentForm(std::string &out, bool negative, long double magnitude) {
    const RoundedDigits rounded = RoundDigits(magnitude);
    int exponent = rounded.integerDigits - 1;
    char two[3] = {rounded.text[0], rounded.text[1], '\0'};
    int count = 2;
    if (rounded.text[2] >= '5' && IncrementDigits(two, count))
        ++exponent;
    out += negative ? '-' : ' ';
    out += two[0];
    out += '.';
    out += two[1];
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::abs(exponent));
    out.append(static_cast<std::size_t>(4 - std::min<std::ptrdiff_t>(4, result.ptr - buffer)), '0');
    out.append(buffer, result.ptr);
}

void AppendFixedForm(std::string &out, bool negative, long double magnitude) {
    const RoundedDigits rounded = RoundDigits(magnitude);
    // Below 2^120 at most 37 digits stand before the point.
    char digits[64];
    int integerDigits = rounded.integerDigits;
    const int kept = integerDigits + 5;
    int count = std::min(rounded.count, kept);
    std::copy(rounded.text, rounded.text + count, digits);
    if (rounded.count > kept) {
        if (rounded.text[kept] >= '5' && IncrementDigits(digits, count))
            ++integerDigits;
    } else {
        // The digits past the 18th significant one are not known: they are written as zeros.
        std::fill(digits + count, digits + kept, '0');
        count = kept;
    }
    if (negative)
        out += '-';
    out.append(digits, static_cast<std::size_t>(integerDigits));
    out += '.';
    out.append(digits + integerDigits, 5);
}

// The texts the writer produces, and most others, have at most 19 significant digits and a small
// power of ten: one exact operation reads them (expr/extended.h). False leaves the text to
// from_chars.
bool ParseShort(bool negative, std::string_view integerPart, std::string_view fractionPart,
                std::string_view exponentPart, long double &value) {
    int exponent = 0;
    if (!exponentPart.empty()) {
        const char *first = exponentPart.data() + (exponentPart[0] == '+' ? 1 : 0);
        const auto result =
            std::from_chars(first, exponentPart.data() + exponentPart.size(), exponent);
        if (result.ec != std::errc() || exponent < -1000 || exponent > 1000)
            return false;
    }
    const long double magnitude = ShortDecimalValue(integerPart, fractionPart, exponent);
    if (std::isnan(magnitude))
        return false;
    value = negative ? -magnitude : magnitude;
    return true;
}

// strtold in the "C" locale, for the texts that from_chars refuses as out of range: it still gives
// the correctly rounded denormal or zero of a value below the normal range.
long double ParseOutOfRange(const std::string &text) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtold_l(text.c_str(), nullptr, cLocale);
}

// The writer's two-digit exponent form gives " 1.2E+4932" for every value from about 1.15E+4932 up
// to the largest extended value, and that text lies beyond the range. Whether a text that
// overflows is still no more than it: then it stands for the largest value.
bool AtMostLargestWritten(std::string_view integerPart, std::string_view fractionPart,
                          std::string_view exponentPart) {
    constexpr std::string_view LargestDigits = "12";
    constexpr std::int64_t LargestExponent = 4932;
    std::string digits;
    digits.append(integerPart);
    digits.append(fractionPart);
    const std::size_t first = digits.find_first_not_of('0');
    const std::size_t last = digits.find_last_not_of('0');
    if (first == std::string::npos)
        return true;
    std::int64_t exponent = 0;
    if (!exponentPart.empty()) {
        const char *begin = exponentPart.data() + (exponentPart[0] == '+' ? 1 : 0);
        const auto result =
            std::from_chars(begin, exponentPart.data() + exponentPart.size(), exponent);
        if (result.ec != std::errc())
            return false;  // an exponent beyond 64 bits: an overflowing text has a positive one
    }
    // The power of ten of the first significant digit is the exponent plus this offset; it is
    // compared without forming the sum, which an exponent near the 64-bit limit would overflow.
    const std::int64_t offset =
        static_cast<std::int64_t>(integerPart.size()) - 1 - static_cast<std::int64_t>(first);
    const std::int64_t exponentOfLargest = LargestExponent - offset;
    if (exponent != exponentOfLargest)
        return exponent < exponentOfLargest;
    return digits.compare(first, last - first + 1, LargestDigits) <= 0;
}

}  // namespace

void AppendGraphNumber(std::string &out, long double value) {
    if (std::isnan(value)) {
        out += "Nan";
        return;
    }
    const bool negative = std::signbit(value);
    if (std::isinf(value)) {
        out += negative ? "-Inf" : "+Inf";
        return;
    }
    const long double magnitude = std::fabs(value);
    if (magnitude >= ExponentFormFrom)
        AppendExponentForm(out, negative, magnitude);
    else
        AppendFixedForm(out, negative, magnitude);
}

bool ParseGraphNumber(std::string_view text, long double &value) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n)
        return false;
    const std::size_t integerStart = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    const std::string_view integerPart = text.substr(integerStart, i - integerStart);
    std::string_view fractionPart;
    if (i < n && text[i] == '.') {
        const std::size_t fractionStart = ++i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fractionPart = text.substr(fractionStart, i - fractionStart);
    }
    std::string_view exponentPart;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        const std::size_t exponentStart = ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t digitsStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        if (i == digitsStart)
            return false;
        exponentPart = text.substr(exponentStart, i - exponentStart);
    }
    if (i != n)
        return false;

    if (ParseShort(negative, integerPart, fractionPart, exponentPart, value))
        return true;

    // The grammar allows no digits at all ("." or "-e5"): such a text is zero.
    std::string canonical;
    canonical.reserve(text.size() + 4);
    if (negative)
        canonical += '-';
    if (integerPart.empty())
        canonical += '0';
    else
        canonical.append(integerPart);
    if (!fractionPart.empty()) {
        canonical += '.';
        canonical.append(fractionPart);
    }
    if (!exponentPart.empty()) {
        canonical += 'e';
        canonical.append(exponentPart);
    }
    const char *first = canonical.data();
    const char *last = first + canonical.size();
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        long double rounded = ParseOutOfRange(canonical);
        if (std::isinf(rounded)) {
            if (!AtMostLargestWritten(integerPart, fractionPart, exponentPart))
                return false;
            const long double largest = std::numeric_limits<long double>::max();
            rounded = negative ? -largest : largest;
        }
        value = rounded;
        return true;
    }
    return result.ec == std::errc() && result.ptr == last;
}
