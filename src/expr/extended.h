#pragma once
// The engine's extended values for the layers that store them: an x87 80-bit value taken apart into
// its fields and put together again, and the exact decimal rounding and reading of extended values
// that the engine's number texts and the graph text file share.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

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

// 10^0 .. 10^27, each exact in the extended type (5^27 < 2^64).
inline constexpr std::array<long double, 28> ExactPowers = [] {
    std::array<long double, 28> powers{};
    long double power = 1;
    for (long double &p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// |value| rounded to 18 significant digits: about count × 10^exponent, count in [10^17, 10^18).
struct Digits18 {
    std::uint64_t count;
    int exponent;
};

// For a finite value other than 0, subnormals and LDBL_MAX included.
Digits18 RoundTo18Digits(long double value);
// The same always through std::to_chars: slower.
Digits18 RoundTo18DigitsByToChars(long double value);

// round(|value| × 10^places), ties to even, for 0 <= places <= 38 and a finite |value| below
// 10^(19 - places), which keeps the count below 2^64; a larger count comes back as 2^64 - 1.
std::uint64_t RoundToDecimalPlaces(long double value, int places);

// The significant digits of integerDigits then fractionDigits ("0".."9" only) as one whole number;
// false beyond 19 of them, which 64 bits may not hold.
bool WholeOfDigits(std::string_view integerDigits, std::string_view fractionDigits,
                   std::uint64_t &whole);

// The magnitude of the decimal integerDigits.fractionDigits × 10^exponent (runs of "0".."9" only,
// either may be empty), correctly rounded in one operation; a NaN when it has more than 19
// significant digits or, not being 0, a power of ten beyond 10^±27, which the caller reads itself.
// (The value comes back in a register: an 80-bit value passed through memory costs a stalled load.)
long double ShortDecimalValue(std::string_view integerDigits, std::string_view fractionDigits,
                              long exponent);
