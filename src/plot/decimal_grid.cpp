#include "plot/decimal_grid.h"

#include "expr/MyMath.h"

#include <string>

// The ranks: 0 for 0; for m × 10^q > 0, (q - LowestExponent) × DecadeSize + (m - 10^14) + 1; the
// negative of that for -m × 10^q. The decades run from that of the smallest extended value
// (3.6E-4951, q = -4965) to that of the largest (1.19E4932, q = 4918): 9884 decades of 9 × 10^14
// decimals, below the 9.2 × 10^18 that 64 bits hold with their sign. The decimals of the lowest
// decade below the smallest extended value read as 0 or as that value; the analysis sees that as
// two ranks with the same value and stops halving there.
namespace {

constexpr std::int64_t LeastSignificand = 100'000'000'000'000;  // 10^14
constexpr std::int64_t DecadeSize = 900'000'000'000'000;        // 9 × 10^14
constexpr int LowestExponent = -4965;

struct Decimal15 {
    bool negative = false;
    std::int64_t significand = 0;  // 0, or in [10^14, 10^15)
    int exponent = 0;              // of the significand's last digit
};

// The 15 digits that the engine writes for x, read from its own general text: "-1.5E-5",
// "123.456", "0.000123", "1E15".
Decimal15 DecimalOf(long double x) {
    Decimal15 d;
    if (x == 0)
        return d;
    const std::string text = FloatToGeneralText(x, '.');
    std::size_t at = 0;
    if (at < text.size() && text[at] == '-') {
        d.negative = true;
        ++at;
    }
    int digitsBeforePoint = 0;
    int leadingZeros = 0;
    int kept = 0;
    bool point = false;
    for (; at < text.size() && text[at] != 'E'; ++at) {
        const char c = text[at];
        if (c == '.') {
            point = true;
            continue;
        }
        if (!point)
            ++digitsBeforePoint;
        if (kept == 0 && c == '0') {
            ++leadingZeros;
            continue;
        }
        d.significand = d.significand * 10 + (c - '0');
        ++kept;
    }
    int exponent = 0;
    if (at < text.size())
        exponent = std::stoi(text.substr(at + 1));
    for (; kept < 15; ++kept)
        d.significand *= 10;
    // |x| = 0.digits × 10^(digitsBeforePoint + exponent - leadingZeros).
    d.exponent = digitsBeforePoint + exponent - leadingZeros - 15;
    return d;
}

}  // namespace

std::int64_t GridRank(long double x) {
    const Decimal15 d = DecimalOf(x);
    if (d.significand == 0)
        return 0;
    const std::int64_t rank = std::int64_t(d.exponent - LowestExponent) * DecadeSize +
                              (d.significand - LeastSignificand) + 1;
    return d.negative ? -rank : rank;
}

long double GridValue(std::int64_t rank) {
    if (rank == 0)
        return 0;
    const bool negative = rank < 0;
    const std::uint64_t index = (negative ? 0 - std::uint64_t(rank) : std::uint64_t(rank)) - 1;
    const auto significand = std::int64_t(index % DecadeSize) + LeastSignificand;
    const auto exponent = std::int64_t(index / DecadeSize) + LowestExponent;
    // A whole significand and an exponent: no decimal separator, so that the text reads the same
    // on any thread whatever separator is in effect.
    return ParseFloatText((negative ? "-" : "") + std::to_string(significand) + "E" +
                          std::to_string(exponent));
}

long double GridPoint(long double x) { return GridValue(GridRank(x)); }

std::int64_t GridMidpoint(std::int64_t lo, std::int64_t hi) {
    // The difference in unsigned arithmetic: from the lowest rank to the highest it exceeds 2^63.
    const std::uint64_t width = std::uint64_t(hi) - std::uint64_t(lo);
    return std::int64_t(std::uint64_t(lo) + width / 2);
}

long double LastDigitUnit(long double y) {
    const Decimal15 d = DecimalOf(y);
    if (d.significand == 0)
        return 0;
    return ParseFloatText("1E" + std::to_string(d.exponent));
}
