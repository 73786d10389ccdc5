#pragma once
// The fields of an x87 80-bit value, and the value from its fields.

#include <bit>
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

// The processor stores an extended value in 10 of its 16 bytes. A load is served from a store still
// on its way to the cache only where it lies within that one store; a load across two stores, or
// across a store and the bytes beside it, waits about 25 cycles for them to reach the cache. So the
// fields are read exactly as stored, 8 bytes and 2 (from a copy the compiler reads the second with
// a load of 4 or 8 bytes, into the padding), and a value is composed as two words of 8, its padding
// zeroed, so that a copy of it word by word loads each word from one store.

// The fields of `value` as the processor stores it, read in place where it is in memory already.
inline ExtendedFields FieldsOf(const long double &value) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&value);
    std::uint64_t significand = 0;
    std::uint32_t signAndExponent = 0;
    __asm__("movq %2, %0\n\tmovzwl %3, %1"
            : "=&r"(significand), "=r"(signAndExponent)
            : "m"(*reinterpret_cast<const std::uint64_t *>(bytes)),
              "m"(*reinterpret_cast<const std::uint16_t *>(bytes + 8)));
    return {(signAndExponent & 0x8000u) != 0, signAndExponent & ExponentAllOnes, significand};
}

// The stored word of sign and exponent.
inline unsigned SignAndExponent(const ExtendedFields &fields) {
    return fields.biasedExponent | (fields.negative ? 0x8000u : 0u);
}

// The two words of 8 bytes a value is stored in: the significand, then sign and exponent.
struct ExtendedWords {
    std::uint64_t significand;
    std::uint64_t signAndExponent;
};
static_assert(sizeof(ExtendedWords) == sizeof(long double));

// The value with these fields, taken as they are (an unnormal too, which the processor refuses).
inline long double ValueOfFields(const ExtendedFields &fields) {
    return std::bit_cast<long double>(ExtendedWords{fields.significand, SignAndExponent(fields)});
}

// False for an infinity or a NaN.
inline bool IsFiniteField(const ExtendedFields &fields) {
    return fields.biasedExponent != ExponentAllOnes;
}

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
