#include "files/number_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {

// 2^120: from here on the fixed-point form would be 37 digits and more, so the exponent form is used.
const long double ExponentFormFrom = std::ldexp(1.0L, 120);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Adds one in the last place of a digit string; a carry out of the first digit prepends a "1".
// Returns whether the string grew.
bool IncrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return false;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
    return true;
}

struct Scientific {
    std::string digits; // 18 significant digits
    int exponent;
};

// The value rounded to 18 significant digits, ties to even (to_chars is exact).
Scientific ToEighteenDigits(long double magnitude)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // "d.ddddddddddddddddde+XX"
    const std::size_t e = text.find('e');
    Scientific s;
    s.digits.reserve(18);
    s.digits += text[0];
    s.digits.append(text.substr(2, e - 2));
    std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), s.exponent);
    return s;
}

void AppendExponentForm(std::string &out, bool negative, long double magnitude)
{
    Scientific s = ToEighteenDigits(magnitude);
    std::string two = s.digits.substr(0, 2);
    if (s.digits[2] >= '5' && IncrementDigits(two)) {
        two.pop_back();
        ++s.exponent;
    }
    out += negative ? '-' : ' ';
    out += two[0];
    out += '.';
    out += two[1];
    out += 'E';
    out += s.exponent < 0 ? '-' : '+';
    const int exponent = std::abs(s.exponent);
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, exponent);
    out.append(4 - std::min<std::ptrdiff_t>(4, result.ptr - buffer), '0');
    out.append(buffer, result.ptr);
}

void AppendFixedForm(std::string &out, bool negative, long double magnitude)
{
    // The rounded digits and the count of them before the point.
    std::string digits;
    std::size_t integerDigits;
    if (magnitude < 10) {
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 17);
        const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
        integerDigits = text.find('.');
        digits.append(text.substr(0, integerDigits));
        digits.append(text.substr(integerDigits + 1));
    } else {
        Scientific s = ToEighteenDigits(magnitude);
        digits = std::move(s.digits);
        integerDigits = static_cast<std::size_t>(s.exponent) + 1;
    }
    const std::size_t kept = integerDigits + 5;
    if (digits.size() > kept) {
        const bool roundUp = digits[kept] >= '5';
        digits.resize(kept);
        if (roundUp && IncrementDigits(digits))
            ++integerDigits;
    } else {
        // The digits past the 18th significant one are not known: they are written as zeros.
        digits.resize(kept, '0');
    }
    if (negative)
        out += '-';
    out.append(digits, 0, integerDigits);
    out += '.';
    out.append(digits, integerDigits, 5);
}

// strtold in the "C" locale, for the texts that from_chars refuses as out of range: it still gives
// the correctly rounded denormal or zero of a value below the normal range.
long double ParseOutOfRange(const std::string &text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtold_l(text.c_str(), nullptr, cLocale);
}

} // namespace

void AppendGraphNumber(std::string &out, long double value)
{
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

bool ParseGraphNumber(std::string_view text, long double &value)
{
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
        const long double rounded = ParseOutOfRange(canonical);
        if (std::isinf(rounded))
            return false;
        value = rounded;
        return true;
    }
    return result.ec == std::errc() && result.ptr == last;
}
