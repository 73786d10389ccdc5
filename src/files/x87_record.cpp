/*
 * Converts between long double and ten-byte records by way of ExtendedFields, with the byte order
 * confined to Split and Join. Decoding to long double turns irregular encodings into a quiet NaN
 * or a normal number. RecordToWhole instead shifts the raw significand, without floating-point
 * rounding, and throws for what it cannot represent.
 */
#include "files/x87_record.h"

#include "expr/MyMath.h"
#include "expr/extended.h"

#include <cmath>
#include <limits>

namespace {

constexpr std::uint64_t QuietNaN = IntegerBit | IntegerBit >> 1;

ExtendedFields Split(const unsigned char *record) {
    std::uint64_t significand = 0;
    // Starts at the most significant byte, so record[0] ends in the low eight bits.
    for (int i = 7; i >= 0; --i)
        significand = significand << 8 | record[i];
    const unsigned word = record[8] | unsigned{record[9]} << 8;
    return {(word & 0x8000) != 0, word & ExponentAllOnes, significand};
}

void Join(const ExtendedFields &fields, unsigned char *record) {
    for (int i = 0; i < 8; ++i)
        record[i] = static_cast<unsigned char>(fields.significand >> (8 * i));
    const unsigned word = SignAndExponent(fields);
    record[8] = static_cast<unsigned char>(word);
    record[9] = static_cast<unsigned char>(word >> 8);
}

// Exponent 0 is exempt because zero and the denormals have the integer bit clear.
bool IsValidEncoding(const ExtendedFields &fields) {
    return fields.biasedExponent == 0 || (fields.significand & IntegerBit) != 0;
}

}  // namespace

void EncodeRecord(long double value, unsigned char *record) {
    ExtendedFields fields = FieldsOf(value);
    if (std::isnan(value))
        fields.significand = QuietNaN;  // every NaN as the one quiet NaN of its sign
    Join(fields, record);
}

long double DecodeRecord(const unsigned char *record) {
    ExtendedFields fields = Split(record);
    // Infinity has the integer bit alone; another significand at the top exponent becomes the
    // quiet NaN, sign kept.
    if (!IsValidEncoding(fields) ||
        (fields.biasedExponent == ExponentAllOnes && fields.significand != IntegerBit)) {
        fields.biasedExponent = ExponentAllOnes;
        fields.significand = QuietNaN;
    } else if (fields.biasedExponent == 0 && (fields.significand & IntegerBit) != 0) {
        fields.biasedExponent =
            1;  // a pseudo-denormal: the same value as the normal one with exponent 1
    }
    return ValueOfFields(fields);
}

std::int64_t RecordToWhole(const unsigned char *record) {
    const ExtendedFields parts = Split(record);
    if (!IsValidEncoding(parts) || parts.biasedExponent == ExponentAllOnes)
        throw InvalidOpError();
    // Below 1 in magnitude (every denormal included) the whole part is 0.
    if (parts.biasedExponent < ExponentBias)
        return 0;
    const unsigned power =
        parts.biasedExponent - ExponentBias;  // the value lies in [2^power, 2^(power+1))
    // This also keeps 63 - power from wrapping in the shift.
    if (power > 63)
        throw InvalidOpError();
    // 5.5 has power 2 and top significand bits 1011; shifting by 61 leaves 101, which is 5.
    const std::uint64_t whole = parts.significand >> (63 - power);
    constexpr std::uint64_t Limit = std::uint64_t{1} << 63;
    if (parts.negative) {
        if (whole > Limit)
            throw InvalidOpError();
        // -2^63 fits int64 but 2^63 does not, so it cannot be reached by negation.
        return whole == Limit ? std::numeric_limits<std::int64_t>::min()
                              : -static_cast<std::int64_t>(whole);
    }
    if (whole >= Limit)
        throw InvalidOpError();
    return static_cast<std::int64_t>(whole);
}
