#pragma once
// The fields of an x87 80-bit value, and the value from its fields.

#include <cstdint>
#include <cstring>
#include <limits>

static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= 10,
              "the fields are those of the x87 extended format");

inline constexpr unsigned ExponentBias = 16383;
inline constexpr unsigned ExponentAllOnes = 0x7fff;
inline constexpr std::uint64_t IntegerBit = std::uint64_t{1} << 63;

// Sign, biased exponent (0 .. 0x7fff) and the 64-bit significand with its explicit integer bit.
struct ExtendedFields {
    bool negative;
    unsigned biasedExponent;
    std::uint64_t significand;
};

// The fields of `value` as the processor stores it.
inline ExtendedFields FieldsOf(long double value)
{
    std::uint64_t significand = 0;
    std::uint16_t signAndExponent = 0;
    std::memcpy(&significand, &value, 8);
    std::memcpy(&signAndExponent, reinterpret_cast<const unsigned char *>(&value) + 8, 2);
    return {(signAndExponent & 0x8000u) != 0, signAndExponent & ExponentAllOnes, significand};
}

// The value with these fields, taken as they are (an unnormal too, which the processor refuses).
inline long double ValueOfFields(const ExtendedFields &fields)
{
    const auto signAndExponent = static_cast<std::uint16_t>(fields.biasedExponent | (fields.negative ? 0x8000u : 0u));
    long double value = 0;
    std::memcpy(&value, &fields.significand, 8);
    std::memcpy(reinterpret_cast<unsigned char *>(&value) + 8, &signAndExponent, 2);
    return value;
}

// The stored word of sign and exponent.
inline unsigned SignAndExponent(const ExtendedFields &fields)
{
    return fields.biasedExponent | (fields.negative ? 0x8000u : 0u);
}

// False for an infinity or a NaN.
inline bool IsFiniteField(const ExtendedFields &fields)
{
    return fields.biasedExponent != ExponentAllOnes;
}

// The power of two of the significand's last bit: a finite |value| is significand × 2^ScaleOf.
// A subnormal keeps the exponent of the smallest normal value, without the leading 1.
inline int ScaleOf(const ExtendedFields &fields)
{
    return (fields.biasedExponent == 0 ? 1 : static_cast<int>(fields.biasedExponent)) -
           static_cast<int>(ExponentBias) - 63;
}
