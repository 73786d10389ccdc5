/*
 * Checks the conversion between long double and the ten-byte x87 extended format, and from such a
 * record to a 64-bit integer. Expected records are put together by Make from a significand and an
 * exponent word, independently of EncodeRecord, so an error shared by encoder and decoder cannot
 * cancel out. Make also builds bit patterns that are no valid number, for the cases where decoding
 * must give NaN and the integer conversion must throw. The expected values need a long double with
 * a 64-bit significand.
 */
#include "files/x87_record.h"

#include "expr/MyMath.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include <gtest/gtest.h>

namespace {

using Record = std::array<unsigned char, RecordSize>;

Record Encoded(long double value) {
    Record record{};
    EncodeRecord(value, record.data());
    return record;
}

// A record from its significand and its sign-and-exponent word.
Record Make(std::uint64_t significand, unsigned word) {
    // Both parts are stored low byte first: for 3.0, significand 0xC000000000000000 and word
    // 0x4000 give seven zero bytes, then C0, 00, 40.
    Record record{};
    for (int i = 0; i < 8; ++i)
        record[i] = static_cast<unsigned char>(significand >> (8 * i));
    record[8] = static_cast<unsigned char>(word);
    record[9] = static_cast<unsigned char>(word >> 8);
    return record;
}

// Bit 15 of `word` is the sign and the lower 15 bits are the exponent plus 16383. The significand
// carries its leading 1 explicitly in bit 63, unlike a double.
struct EncodingCase {
    const char *name;
    long double value;
    std::uint64_t significand;
    unsigned word;
};
void PrintTo(const EncodingCase &c, std::ostream *os) { *os << c.name; }

class RecordEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(RecordEncoding, WritesTheBitsAndReadsThemBack) {
    const EncodingCase &c = GetParam();
    EXPECT_EQ(Encoded(c.value), Make(c.significand, c.word));
    const long double back = DecodeRecord(Make(c.significand, c.word).data());
    // The sign is compared separately because -0.0 == 0.0 would hide a lost minus.
    EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    // NaN compares unequal even to itself, so it needs its own check.
    if (std::isnan(c.value))
        EXPECT_TRUE(std::isnan(back));
    else
        EXPECT_EQ(back, c.value);
}

// The integer bit, worth 1.0 in a normal number; Top | Top >> 1 is therefore 1.5.
constexpr std::uint64_t Top = std::uint64_t{1} << 63;

// Worked through: 3 is 1.5 * 2^1, so the word is 0x3FFF + 1 = 0x4000; 120 is 1.875 * 2^6, giving
// 0x4005 and a significand starting with F. For -2 the sign bit turns 0x4000 into 0xC000.
// Denormals have exponent 0 and a clear integer bit, so the largest is Top - 1.
INSTANTIATE_TEST_SUITE_P(
    Values, RecordEncoding,
    testing::Values(
        EncodingCase{"zero", 0.0L, 0, 0}, EncodingCase{"minus_zero", -0.0L, 0, 0x8000},
        EncodingCase{"three", 3.0L, Top | Top >> 1, 0x4000},
        EncodingCase{"x", 120.0L, 0xF000000000000000, 0x4005},
        EncodingCase{"half", 0.5L, Top, 0x3FFE}, EncodingCase{"minus_two", -2.0L, Top, 0xC000},
        // One more than a double's 53 bits can hold.
        EncodingCase{"one_and_last_bit", 1.0L + std::ldexp(1.0L, -63), Top | 1, 0x3FFF},
        EncodingCase{"largest", std::numeric_limits<long double>::max(), ~std::uint64_t{0}, 0x7FFE},
        EncodingCase{"smallest_normal", std::numeric_limits<long double>::min(), Top, 0x0001},
        EncodingCase{"largest_denormal",
                     std::numeric_limits<long double>::min() - std::ldexp(1.0L, -16445), Top - 1,
                     0x0000},
        EncodingCase{"smallest_denormal", -std::numeric_limits<long double>::denorm_min(), 1,
                     0x8000},
        EncodingCase{"infinity", std::numeric_limits<long double>::infinity(), Top, 0x7FFF},
        EncodingCase{"minus_infinity", -std::numeric_limits<long double>::infinity(), Top, 0xFFFF},
        EncodingCase{"nan", std::numeric_limits<long double>::quiet_NaN(), Top | Top >> 1, 0x7FFF}),
    [](const testing::TestParamInfo<EncodingCase> &param) {
        // The name becomes part of the test's name, so it must be unique in the list and hold only
        // letters, digits and underscores.
        return std::string(param.param.name);
    });

// The refused patterns have a nonzero exponent but a clear integer bit. With exponent 0 that bit
// may be either way, and the scale is that of exponent 1.
TEST(RecordDecoding, GivesNanForEncodingsTheProcessorRefuses) {
    EXPECT_TRUE(std::isnan(DecodeRecord(Make(Top >> 1, 0x3FFF).data())));  // unnormal
    EXPECT_TRUE(std::isnan(DecodeRecord(Make(0, 0x7FFF).data())));         // pseudo-infinity
    const long double negative = DecodeRecord(Make(1, 0xC000).data());
    EXPECT_TRUE(std::isnan(negative));
    EXPECT_TRUE(std::signbit(negative));
    // Exponent 0 with the integer bit set is still a number: 2^-16382.
    EXPECT_EQ(DecodeRecord(Make(Top, 0).data()), std::numeric_limits<long double>::min());
}

// Holds a record rather than a value, so that patterns no long double calculation yields can be
// listed too. `whole` is ignored when `fails` is set.
struct WholeCase {
    const char *name;
    Record record;
    std::int64_t whole;  // when the conversion succeeds
    bool fails;
};
void PrintTo(const WholeCase &c, std::ostream *os) { *os << c.name; }

class RecordToWholeNumber : public testing::TestWithParam<WholeCase> {};

TEST_P(RecordToWholeNumber, TruncatesOrFails) {
    const WholeCase &c = GetParam();
    if (c.fails) {
        // Caught by hand to check the message as well as the type; an exception of another type
        // escapes and fails the test.
        try {
            RecordToWhole(c.record.data());
            ADD_FAILURE() << "no error";
        } catch (const InvalidOpError &e) {
            EXPECT_STREQ(e.what(), "Invalid floating point operation");
        }
    } else {
        EXPECT_EQ(RecordToWhole(c.record.data()), c.whole);
    }
}

// Truncation goes towards zero, so -2.7 gives -2, not -3. The 64-bit significand holds 2^63 - 1
// and -2^63 - 1 exactly, which puts the cases right on both sides of each limit. The last two fail
// for their encoding, not their size: taken as plain arithmetic they would be 1 and 0.
INSTANTIATE_TEST_SUITE_P(
    Counts, RecordToWholeNumber,
    testing::Values(
        WholeCase{"three", Encoded(3), 3, false},
        WholeCase{"two_point_seven", Encoded(2.7L), 2, false},
        WholeCase{"minus_two_point_seven", Encoded(-2.7L), -2, false},
        WholeCase{"below_one", Encoded(0.999L), 0, false},
        WholeCase{"denormal", Encoded(std::numeric_limits<long double>::denorm_min()), 0, false},
        WholeCase{"largest_int64", Encoded(9223372036854775807.0L), INT64_MAX, false},
        WholeCase{"smallest_int64", Encoded(-9223372036854775808.0L), INT64_MIN, false},
        WholeCase{"two_to_63", Encoded(9223372036854775808.0L), 0, true},
        WholeCase{"below_int64", Encoded(-9223372036854775809.0L), 0, true},
        WholeCase{"huge", Encoded(1e300L), 0, true},
        WholeCase{"infinity", Encoded(std::numeric_limits<long double>::infinity()), 0, true},
        WholeCase{"nan", Encoded(std::numeric_limits<long double>::quiet_NaN()), 0, true},
        WholeCase{"unnormal", Make(Top >> 1, 0x4000), 0, true},
        WholeCase{"unnormal_zero", Make(0, 0x3FFF), 0, true}),
    [](const testing::TestParamInfo<WholeCase> &param) { return std::string(param.param.name); });

}  // namespace
