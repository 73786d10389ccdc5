// Number text: the "~" mark, reading a number text, and writing a value with 15 significant digits.
//
// Exactness. Reading: the text is checked against the grammar here. A decimal of at most 19
// significant digits with a power of ten up to 27 is converted with one multiplication or division
// of two exact extended values (the mantissa holds 64 bits, 10^27 = 2^27 * 5^27 and 5^27 < 2^64),
// which the processor rounds once, correctly. Any other decimal goes, as plain "C" notation, to
// glibc's strtold_l in the "C" locale, which rounds a decimal of any length correctly (subnormals
// included) whatever the process locale is.
// Writing: the value m * 2^e is turned into 18 significant digits rounded to nearest (ties to even)
// by integer arithmetic on m * 10^k or m * 2^e / 10^k, exactly, for magnitudes from about 1E-21 to
// 1.7E38; outside that range std::to_chars with a precision does it, which expands the exact binary
// value, also independently of the locale. The 18 digits are then rounded to 15 by their 16th digit.
// No inexact power of ten is ever multiplied in.

#include "expr/number_text.h"

#include "expr/MyMath.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// 10^0 .. 10^27, each exact in the extended type.
constexpr std::array<long double, 28> ExactPowers = [] {
    std::array<long double, 28> powers{};
    long double power = 1;
    for (long double &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The one-operation conversion, when the decimal allows it.
bool ShortDecimalValue(const NumberParts &parts, long double &value)
{
    std::uint64_t mantissa = 0;
    int digits = 0;
    const auto take = [&mantissa, &digits](std::string_view run) {
        for (char c : run) {
            if (mantissa == 0 && c == '0')
                continue;
            if (++digits > 19)
                return false;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return true;
    };
    if (!take(parts.intDigits) || !take(parts.fracDigits))
        return false;
    const long scale = parts.exponent - static_cast<long>(parts.fracDigits.size());
    long double magnitude = 0;
    if (mantissa != 0) {
        if (scale > 27 || scale < -27)
            return false;
        const auto m = static_cast<long double>(mantissa);
        magnitude = scale >= 0 ? m * ExactPowers[static_cast<std::size_t>(scale)]
                               : m / ExactPowers[static_cast<std::size_t>(-scale)];
    }
    value = parts.negative ? -magnitude : magnitude;
    return true;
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
    if (ShortDecimalValue(parts, value))
        return true;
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
    const long double magnitude = strtold_l(text.c_str(), &end, CLocale());
    if (end != text.c_str() + text.size())
        return false;
    if (errno == ERANGE && std::isinf(magnitude))
        return false;
    value = parts.negative ? -magnitude : magnitude;
    return true;
}

__extension__ typedef unsigned __int128 Uint128;

// 10^0 .. 10^38 as 128-bit integers.
constexpr std::array<Uint128, 39> IntegerPowers = [] {
    std::array<Uint128, 39> powers{};
    Uint128 power = 1;
    for (Uint128 &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

constexpr std::uint64_t E15 = 1000000000000000u;
constexpr std::uint64_t E17 = 100000000000000000u;
constexpr std::uint64_t E18 = 1000000000000000000u;

// 18 significant digits of v > 0 as the integer q in [10^17, 10^18] and the exponent with
// v ~ 0.q * 10^exponent, by exact integer arithmetic; false outside the range where the products fit.
bool Digits18Exact(long double v, std::uint64_t &q, int &exponent)
{
    std::uint64_t m = 0;
    std::uint16_t signAndExponent = 0;
    static_assert(sizeof(long double) >= 10);
    std::memcpy(&m, &v, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&v) + 8, 2);
    const int biased = signAndExponent & 0x7fff;
    if (biased == 0 || (m >> 63) == 0)
        return false;  // subnormal
    const int binary = biased - 16383;  // v in [2^binary, 2^(binary + 1))
    const int e = binary - 63;          // v = m * 2^e
    // floor(binary * log10 2), or one less: 78913 / 2^18 lies just below log10 2.
    int estimate = binary >= 0 ? (binary * 78913) >> 18 : -((-binary * 78913 + (1 << 18) - 1) >> 18);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = 17 - estimate;  // q = v * 10^k
        std::uint64_t truncated = 0;
        bool roundUp = false;
        if (k >= 0) {
            // m * 10^k has at most 192 bits; q is that shifted right by s = -e.
            if (k > 38 || e >= 0)
                return false;
            const int s = -e;
            const Uint128 power = IntegerPowers[static_cast<std::size_t>(k)];
            const Uint128 low = Uint128(m) * static_cast<std::uint64_t>(power);
            const Uint128 high = Uint128(m) * static_cast<std::uint64_t>(power >> 64);
            const Uint128 middle = (low >> 64) + static_cast<std::uint64_t>(high);
            const std::uint64_t w[3] = {static_cast<std::uint64_t>(low), static_cast<std::uint64_t>(middle),
                                        static_cast<std::uint64_t>((high >> 64) + (middle >> 64))};
            if (s >= 192)
                return false;
            const auto bit = [&w](int i) { return (w[i / 64] >> (i % 64)) & 1; };
            // q = the bits from s upward; it must fit 64 bits.
            const int word = s / 64;
            const int shift = s % 64;
            std::uint64_t shifted[3];
            for (int i = 0; i < 3; ++i) {
                const std::uint64_t lowWord = i + word < 3 ? w[i + word] : 0;
                const std::uint64_t highWord = i + word + 1 < 3 ? w[i + word + 1] : 0;
                shifted[i] = shift == 0 ? lowWord : (lowWord >> shift) | (highWord << (64 - shift));
            }
            if (shifted[1] != 0 || shifted[2] != 0)
                return false;
            truncated = shifted[0];
            const bool half = bit(s - 1) != 0;
            bool sticky = false;
            for (int i = 0; i < (s - 1) / 64 && !sticky; ++i)
                sticky = w[i] != 0;
            if (!sticky && (s - 1) % 64 != 0)
                sticky = (w[(s - 1) / 64] & ((std::uint64_t{1} << ((s - 1) % 64)) - 1)) != 0;
            roundUp = half && (sticky || (truncated & 1));
        } else {
            // q = m * 2^e / 10^-k, with numerator and denominator in 128 bits.
            if (e > 63 || -k > 38 || (e < 0 && (-k > 19 || -e > 60)))
                return false;
            const Uint128 numerator = e >= 0 ? Uint128(m) << e : Uint128(m);
            const Uint128 power = IntegerPowers[static_cast<std::size_t>(-k)];
            const Uint128 denominator = e >= 0 ? power : power << -e;
            const Uint128 quotient = numerator / denominator;
            if (quotient >> 64)
                return false;
            truncated = static_cast<std::uint64_t>(quotient);
            const Uint128 twiceRest = (numerator % denominator) * 2;
            roundUp = twiceRest > denominator || (twiceRest == denominator && (truncated & 1));
        }
        if (truncated >= E18) {
            ++estimate;
            continue;
        }
        if (truncated < E17) {
            --estimate;
            continue;
        }
        q = truncated + (roundUp ? 1 : 0);
        exponent = 18 - k;
        return true;
    }
    return false;
}

// The same from the digits that std::to_chars writes.
void Digits18Printed(long double v, std::uint64_t &q, int &exponent)
{
    char buffer[48];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific, 17);
    // buffer holds "d.ddddddddddddddddde+x" with 18 digits.
    q = static_cast<std::uint64_t>(buffer[0] - '0');
    for (int i = 2; i < 19; ++i)
        q = q * 10 + static_cast<std::uint64_t>(buffer[i] - '0');
    const char *exponentText = buffer + 20;
    const bool negativeExponent = *exponentText == '-';
    ++exponentText;
    int printed = 0;
    std::from_chars(exponentText, result.ptr, printed);
    exponent = (negativeExponent ? -printed : printed) + 1;
}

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
    const long double magnitude = std::fabs(value);
    std::uint64_t q = 0;
    int exponent = 0;
    if (!Digits18Exact(magnitude, q, exponent))
        Digits18Printed(magnitude, q, exponent);
    if (q == E18) {  // 999...9.5 rounded up
        q = E17;
        ++exponent;
    }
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
