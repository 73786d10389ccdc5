#pragma once
// An extended value as integers, for the engine's exact arithmetic; its fields are in
// expr/extended.h.

#include "expr/extended.h"

#include <cstdint>
#include <cstring>
#include <limits>

// The power of two of the significand's last bit: a finite |value| is significand × 2^ScaleOf.
// A subnormal keeps the exponent of the smallest normal value, without the leading 1.
inline int ScaleOf(const ExtendedFields &fields) {
    return (fields.biasedExponent == 0 ? 1 : static_cast<int>(fields.biasedExponent)) -
           static_cast<int>(ExponentBias) - 63;
}

// A finite value as integers: ±significand × 2^exponent, the significand 0 or with its top bit set
// (a subnormal value too, normalized).
struct Unpacked {
    std::uint64_t significand;
    int exponent;
    bool negative;
};

// No value: what a step out of line returns where it declines or fails. An Unpacked value returned
// comes back in two registers; a result written through a reference keeps the caller's value in
// memory, where the compiler copies it with loads of 16 bytes across the stores of its fields.
inline constexpr Unpacked NoValue = {0, std::numeric_limits<int>::min(), false};

inline bool IsValue(const Unpacked &value) { return value.exponent != NoValue.exponent; }

// The exponents of Unpacked values that the type holds as normal values.
inline constexpr int MinNormalExponent = 1 - static_cast<int>(ExponentBias) - 63;
inline constexpr int MaxNormalExponent =
    static_cast<int>(ExponentAllOnes) - 1 - static_cast<int>(ExponentBias) - 63;

// A finite value as integers.
inline Unpacked Unpack(const ExtendedFields &fields) {
    if (fields.significand == 0)
        return {0, 0, fields.negative};
    const int leading = __builtin_clzll(fields.significand);
    return {fields.significand << leading, ScaleOf(fields) - leading, fields.negative};
}

inline Unpacked Unpack(long double value) { return Unpack(FieldsOf(value)); }

// The fields of the value of an Unpacked one that the type holds.
inline ExtendedFields PackedFields(const Unpacked &value) {
    if (value.significand == 0)
        return {value.negative, 0, 0};
    if (value.exponent >= MinNormalExponent && value.exponent <= MaxNormalExponent)
        return {value.negative, static_cast<unsigned>(value.exponent - MinNormalExponent + 1),
                value.significand};
    // A subnormal: its bits from the exact significand shifted into the smallest exponent.
    const int shift = MinNormalExponent - value.exponent;
    return {value.negative, 0, shift < 64 ? value.significand >> shift : 0};
}

// The value of an Unpacked one that the type holds.
inline long double Pack(const Unpacked &value) { return ValueOfFields(PackedFields(value)); }

// The same written into `target` as its two words, for a result that goes to memory anyway: a
// value composed in the processor's floating-point registers would be stored and loaded once more.
inline void StorePacked(long double &target, const Unpacked &value) {
    const ExtendedFields fields = PackedFields(value);
    const ExtendedWords words{fields.significand, SignAndExponent(fields)};
    std::memcpy(&target, &words, sizeof words);
}
