// The integer form of the processor's arithmetic and of the engine's operand rounding against the
// processor and against OperandValue, on values built to meet every rounding case: random bits,
// few bits (exact ties and results), near-equal magnitudes (cancellation), far-apart exponents,
// and the edges of the normal range.

#include "expr/detail/extended_bits.h"
#include "expr/detail/fast_operand.h"
#include "expr/detail/integer_arithmetic.h"
#include "expr/detail/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Bits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    return std::to_string(SignAndExponent(fields)) + ":" + std::to_string(fields.significand);
}

Unpacked RandomUnpacked(std::mt19937_64 &random, const Unpacked &other) {
    std::uint64_t significand = random() | IntegerBit;
    switch (random() % 6) {
    case 0:  // a few bits: exact results and ties
        significand = IntegerBit | (random() & 0xff) << (random() % 56);
        break;
    case 1:  // next to the other operand: cancellation
        return {(other.significand + (random() % 5) - 2) | IntegerBit,
                other.exponent - static_cast<int>(random() % 2), random() % 2 == 0};
    case 2:
        significand = ~std::uint64_t{0} - random() % 4;
        break;
    default:
        break;
    }
    int exponent = static_cast<int>(random() % 200) - 100;
    if (random() % 8 == 0)
        exponent = random() % 2 ? MinNormalExponent + static_cast<int>(random() % 130)
                                : MaxNormalExponent - static_cast<int>(random() % 130);
    if (random() % 8 == 0)
        return {0, 0, random() % 2 == 0};
    return {significand, exponent, random() % 2 == 0};
}

// Where the integer form gives a result, it is the processor's, bit for bit; it declines only where
// the processor's result is beyond the range, subnormal or 0 from underflow.
TEST(IntegerArithmetic, RoundsAsTheProcessor) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 1500000; ++i) {
        // Through the type and back, so that a subnormal keeps only the bits the type holds.
        const Unpacked a = Unpack(Pack(RandomUnpacked(
            random, {IntegerBit | random(), static_cast<int>(random() % 200) - 100, false})));
        const Unpacked b = Unpack(Pack(RandomUnpacked(random, a)));
        const long double x = Pack(a);
        const long double y = Pack(b);
        const auto check = [&](const char *name, bool done, const Unpacked &result,
                               long double expected) {
            if (done) {
                ASSERT_EQ(Bits(Pack(result)), Bits(expected))
                    << name << " of " << Bits(x) << " and " << Bits(y);
            } else {
                ASSERT_TRUE(!std::isfinite(expected) || FieldsOf(expected).biasedExponent == 0)
                    << name << " declined " << Bits(x) << " and " << Bits(y);
            }
        };
        Unpacked result{};
        check("product", MultiplyUnpacked(a, b, result), result, x * y);
        check("sum", AddUnpacked(a, b, result), result, x + y);
        check("difference", SubtractUnpacked(a, b, result), result, x - y);
        if (b.significand != 0)
            check("quotient", DivideUnpacked(a, b, result), result, x / y);
    }
}

// The operand rounding on the integer form gives OperandValue's bits wherever it decides.
TEST(IntegerArithmetic, OperandRoundingIsOperandValue) {
    constexpr long double Infinity = std::numeric_limits<long double>::infinity();
    std::mt19937_64 random(8);
    int decided = 0;
    for (int i = 0; i < 1000000; ++i) {
        Unpacked value = Unpack(Pack(RandomUnpacked(random, {IntegerBit, 0, false})));
        if (i % 3 == 0)  // 15-digit values and their neighbours
            value = Unpack(
                std::nextafter(OperandValue(Pack(value)), random() % 2 ? Infinity : -Infinity));
        Unpacked rounded{};
        if (!FastOperandUnpacked(value, rounded))
            continue;
        ++decided;
        ASSERT_EQ(Bits(Pack(rounded)), Bits(OperandValue(Pack(value)))) << Bits(Pack(value));
    }
    EXPECT_GT(decided, 950000);
}

}  // namespace
