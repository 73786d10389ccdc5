#include "files/number_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace {

// 2^120: from here on the fixed-point form would be 37 digits and more, so the exponent form is used.
const long double ExponentFormFrom = std::ldexp(1.0L, 120);

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t TenTo17 = 100000000000000000;
constexpr std::uint64_t TenTo18 = 1000000000000000000;

// 10^0 to 10^38, the largest that 128 bits hold.
const std::array<Wide, 39> PowersOfTen = [] {
    std::array<Wide, 39> powers{};
    Wide power = 1;
    for (Wide &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// magnitude × 10^scale, for magnitude = significand × 2^binaryExponent: its whole part and its value
// rounded to nearest, ties to even. Only a negative scale needs a division; a power of two is a shift.
struct Scaled {
    Wide truncated;
    Wide rounded;
};
Scaled ScaleExactly(std::uint64_t significand, int binaryExponent, int scale)
{
    Wide numerator = significand;
    Wide denominator = 1;
    if (scale >= 0)
        numerator *= PowersOfTen[static_cast<std::size_t>(scale)];
    else
        denominator = PowersOfTen[static_cast<std::size_t>(-scale)];
    if (binaryExponent >= 0) {
        numerator <<= binaryExponent;
        binaryExponent = 0;
    }
    Wide quotient, remainder;
    if (denominator == 1) {
        // The numerator stays below 2^121: a shift of 122 and more leaves less than 1/2.
        const int shift = -binaryExponent;
        if (shift >= 122)
            return {0, 0};
        quotient = numerator >> shift;
        remainder = numerator - (quotient << shift);
        denominator <<= shift;
    } else {
        denominator <<= -binaryExponent;
        quotient = numerator / denominator;
        remainder = numerator - quotient * denominator;
    }
    const Wide rest = denominator - remainder;
    const bool up = remainder > rest || (remainder == rest && (quotient & 1) != 0);
    return {quotient, quotient + (up ? 1 : 0)};
}

void AppendPadded(RoundedDigits &out, std::uint64_t number, int width)
{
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
bool IncrementDigits(char *digits, int &count)
{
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

void AppendExponentForm(std::string &out, bool negative, long double magnitude)
{
    const RoundedDigits rounded = RoundDigitsByToChars(magnitude);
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

void AppendFixedForm(std::string &out, bool negative, long double magnitude)
{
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

// The texts the writer produces, and most others: at most 19 significant digits, so that they form a
// whole number below 2^64, held exactly, and a power of ten up to 10^27, also exact in 64 bits.
// One multiplication or division then rounds once, correctly. False leaves the text to from_chars.
bool ParseShort(bool negative, std::string_view integerPart, std::string_view fractionPart,
                std::string_view exponentPart, long double &value)
{
    std::uint64_t whole = 0;
    int significantDigits = 0;
    for (const std::string_view part : {integerPart, fractionPart}) {
        for (const char c : part) {
            if (significantDigits == 0 && c == '0')
                continue;
            if (++significantDigits > 19)
                return false;
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    int exponent = 0;
    if (!exponentPart.empty()) {
        const char *first = exponentPart.data() + (exponentPart[0] == '+' ? 1 : 0);
        const auto result = std::from_chars(first, exponentPart.data() + exponentPart.size(), exponent);
        if (result.ec != std::errc() || exponent < -1000 || exponent > 1000)
            return false;
    }
    exponent -= static_cast<int>(fractionPart.size());
    if (exponent < -27 || exponent > 27) {
        if (whole != 0)
            return false;
        exponent = 0; // zero digits under any exponent
    }
    static const std::array<long double, 28> Powers = [] {
        std::array<long double, 28> powers{};
        long double power = 1;
        for (long double &p : powers) {
            p = power;
            power *= 10;
        }
        return powers;
    }();
    const long double magnitude = exponent >= 0
                                      ? static_cast<long double>(whole) * Powers[static_cast<std::size_t>(exponent)]
                                      : static_cast<long double>(whole) / Powers[static_cast<std::size_t>(-exponent)];
    value = negative ? -magnitude : magnitude;
    return true;
}

// strtold in the "C" locale, for the texts that from_chars refuses as out of range: it still gives
// the correctly rounded denormal or zero of a value below the normal range.
long double ParseOutOfRange(const std::string &text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtold_l(text.c_str(), nullptr, cLocale);
}

} // namespace

RoundedDigits RoundDigits(long double magnitude)
{
    if (!(magnitude < ExponentFormFrom))
        return RoundDigitsByToChars(magnitude);
    int exponent = 0;
    const long double fraction = std::frexp(magnitude, &exponent);
    // magnitude = significand × 2^binaryExponent, exactly.
    const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int binaryExponent = exponent - 64;

    RoundedDigits out{};
    if (magnitude < 10) {
        // 17 decimal places: round(magnitude × 10^17), at least 18 digits with the leading zeros.
        AppendPadded(out, static_cast<std::uint64_t>(ScaleExactly(significand, binaryExponent, 17).rounded), 18);
        out.integerDigits = out.count - 17;
        return out;
    }
    // 18 significant digits. The magnitude lies in [2^(exponent-1), 2^exponent), so its decimal
    // exponent is about (exponent - 1) × log10 2 (78913 / 2^18); the loop corrects the estimate.
    int decimalExponent = std::max(1, ((exponent - 1) * 78913) >> 18);
    Scaled scaled;
    for (;;) {
        scaled = ScaleExactly(significand, binaryExponent, 17 - decimalExponent);
        if (scaled.truncated < TenTo17)
            --decimalExponent;
        else if (scaled.truncated >= TenTo18)
            ++decimalExponent;
        else
            break;
    }
    auto digits = static_cast<std::uint64_t>(scaled.rounded);
    if (digits == TenTo18) {
        digits = TenTo17;
        ++decimalExponent;
    }
    AppendPadded(out, digits, 18);
    out.integerDigits = decimalExponent + 1;
    return out;
}

RoundedDigits RoundDigitsByToChars(long double magnitude)
{
    char buffer[64];
    RoundedDigits out{};
    if (magnitude < 10) {
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 17);
        for (const char *c = buffer; c != result.ptr; ++c) {
            if (*c == '.')
                out.integerDigits = out.count;
            else
                out.text[out.count++] = *c;
        }
        return out;
    }
    // "d.ddddddddddddddddde+XX"
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17);
    const char *c = buffer;
    for (; *c != 'e'; ++c)
        if (*c != '.')
            out.text[out.count++] = *c;
    int exponent = 0;
    std::from_chars(c + (c[1] == '+' ? 2 : 1), result.ptr, exponent);
    out.integerDigits = exponent + 1;
    return out;
}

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
        const long double rounded = ParseOutOfRange(canonical);
        if (std::isinf(rounded))
            return false;
        value = rounded;
        return true;
    }
    return result.ec == std::errc() && result.ptr == last;
}
