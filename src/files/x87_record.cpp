#include "files/x87_record.h"

#include "expr/MyMath.h"

#include <cmath>
#include <limits>

// The encoding below takes the significand as a whole number of 64 bits, which the value holds exactly
// only in the extended format.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::min_exponent == -16381,
              "records are built from the x87 extended format");

namespace {

constexpr int ExponentBias = 16383;
constexpr unsigned ExponentAllOnes = 0x7FFF;
constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;
// A value with the biased exponent field 0 is significand × 2^(1 − 16383 − 63).
constexpr int DenormalScale = 1 - ExponentBias - 63;

struct Parts {
    bool negative;
    unsigned exponent;
    std::uint64_t significand;
};

Parts Split(const unsigned char *record)
{
    std::uint64_t significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | record[i];
    const unsigned word = record[8] | unsigned{record[9]} << 8;
    return {(word & 0x8000) != 0, word & ExponentAllOnes, significand};
}

void Join(const Parts &parts, unsigned char *record)
{
    for (int i = 0; i < 8; ++i)
        record[i] = static_cast<unsigned char>(parts.significand >> (8 * i));
    const unsigned word = parts.exponent | (parts.negative ? 0x8000u : 0u);
    record[8] = static_cast<unsigned char>(word);
    record[9] = static_cast<unsigned char>(word >> 8);
}

bool IsValidEncoding(const Parts &parts)
{
    return parts.exponent == 0 || (parts.significand & IntegerBit) != 0;
}

} // namespace

void EncodeRecord(long double value, unsigned char *record)
{
    Parts parts{std::signbit(value), 0, 0};
    if (std::isnan(value)) {
        parts.exponent = ExponentAllOnes;
        parts.significand = IntegerBit | IntegerBit >> 1;
    } else if (std::isinf(value)) {
        parts.exponent = ExponentAllOnes;
        parts.significand = IntegerBit;
    } else if (value != 0) {
        const long double magnitude = std::fabs(value);
        int exponent = 0;
        const long double fraction = std::frexp(magnitude, &exponent); // magnitude = fraction × 2^exponent
        const int biased = exponent - 1 + ExponentBias;
        if (biased >= 1) {
            parts.exponent = static_cast<unsigned>(biased);
            // 64 bits of precision: the scaled fraction is a whole number below 2^64, exactly.
            parts.significand = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
        } else {
            parts.significand = static_cast<std::uint64_t>(std::ldexp(magnitude, -DenormalScale));
        }
    }
    Join(parts, record);
}

long double DecodeRecord(const unsigned char *record)
{
    const Parts parts = Split(record);
    long double magnitude;
    if (!IsValidEncoding(parts))
        magnitude = std::numeric_limits<long double>::quiet_NaN();
    else if (parts.exponent == ExponentAllOnes)
        magnitude = parts.significand == IntegerBit ? std::numeric_limits<long double>::infinity()
                                                     : std::numeric_limits<long double>::quiet_NaN();
    else if (parts.exponent == 0)
        magnitude = std::ldexp(static_cast<long double>(parts.significand), DenormalScale);
    else
        magnitude = std::ldexp(static_cast<long double>(parts.significand),
                               static_cast<int>(parts.exponent) - ExponentBias - 63);
    return parts.negative ? -magnitude : magnitude;
}

std::int64_t RecordToWhole(const unsigned char *record)
{
    const Parts parts = Split(record);
    if (!IsValidEncoding(parts) || parts.exponent == ExponentAllOnes)
        throw InvalidOpError();
    // Below 1 in magnitude (every denormal included) the whole part is 0.
    if (parts.exponent < ExponentBias)
        return 0;
    const unsigned power = parts.exponent - ExponentBias; // the value lies in [2^power, 2^(power+1))
    if (power > 63)
        throw InvalidOpError();
    const std::uint64_t whole = parts.significand >> (63 - power);
    constexpr std::uint64_t Limit = std::uint64_t{1} << 63;
    if (parts.negative) {
        if (whole > Limit)
            throw InvalidOpError();
        return whole == Limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(whole);
    }
    if (whole >= Limit)
        throw InvalidOpError();
    return static_cast<std::int64_t>(whole);
}
