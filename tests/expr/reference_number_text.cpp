/*
 * Turns a long double into decimal text of at most 15 significant digits, either always in
 * positional form or with an exponent for very large and very small values. Both writers deal with
 * infinities and NaN first, then share RoundTo15 and lay out its digits by its power of ten. The
 * decimal separator is read while the text is built, so the result follows the setting of that
 * moment.
 */
#include "reference_number_text.h"

#include "expr/MyMath.h"
#include "expr/extended.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace reference {
namespace {

constexpr std::uint64_t E15 = 1000000000000000u;

// |v| = 0.d1...dk x 10^exponent with k <= 15 and no trailing zero; no digits for 0.
struct Rounded15 {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

Rounded15 RoundTo15(long double value) {
    Rounded15 rounded;
    // Zero leaves before the sign is read, so -0 is written as 0 without a minus.
    if (value == 0)
        return rounded;
    rounded.negative = value < 0;
    const Digits18 digits18 = RoundTo18Digits(value);
    const std::uint64_t q = digits18.count;
    // Adding 18 moves the point in front of the first digit: 12.5 is 125000000000000000 x 10^-16
    // and gets exponent 2, for 0.125 x 10^2.
    int exponent = digits18.exponent + 18;
    // A 16th digit of 5 or more rounds the 15th up.
    std::uint64_t digits15 = q / 1000;
    if ((q / 100) % 10 >= 5)
        ++digits15;
    // 999999999999999 rounded up needs a 16th digit; it becomes 100000000000000 with the exponent
    // one higher, which is the same value.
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

std::string NonFiniteText(long double value) {
    std::string text = std::signbit(value) ? "-" : "";
    text += std::isnan(value) ? "NAN" : "INF";
    return text;
}

// The positional form of FloatToExprText, optionally with "~" instead of "-".
std::string PositionalText(const Rounded15 &rounded, char minus) {
    if (rounded.digits.empty())
        return "0";
    const char separator = DecimalSeparator();
    const int count = static_cast<int>(rounded.digits.size());
    const int e = rounded.exponent;
    std::string text;
    text.reserve(static_cast<std::size_t>(count + std::abs(e) + 3));
    if (rounded.negative)
        text += minus;
    // With the digits 125, exponent -1 gives 0.0125, 2 gives 12.5 and 5 gives 12500.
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

}  // namespace

std::string FloatToGeneralText(long double value) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    const Rounded15 rounded = RoundTo15(value);
    if (rounded.digits.empty())
        return "0";
    const char separator = DecimalSeparator();
    const int count = static_cast<int>(rounded.digits.size());
    const int e = rounded.exponent;
    std::string text = rounded.negative ? "-" : "";
    // 0.0001 is 0.1 x 10^-3 and stays positional, while 0.00001 becomes 1E-5. At the other end
    // 10^14 has exponent 15 and is written out, and 10^15 becomes 1E15.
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
        // Here one digit stands before the separator instead of a zero, so the power shown is one
        // less than e.
        text += std::to_string(std::abs(e - 1));
    }
    return text;
}

std::string FloatToExprText(long double value) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    return PositionalText(RoundTo15(value), '-');
}

}  // namespace reference
