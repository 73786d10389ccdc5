#pragma once
// One record of a graph file: a value in the x87 extended format, ten bytes: the 64-bit significand
// little-endian with its explicit integer bit 63, then a little-endian word of the sign (bit 15)
// and the exponent biased by 16383. The bytes are built from the value's fields
// (expr/extended.h) in this order, whatever the order of the machine.

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t RecordSize = 10;

void EncodeRecord(long double value, unsigned char *record);

// The value of a record. A record with a non-zero exponent and integer bit 0 (an unnormal,
// pseudo-infinity or pseudo-NaN), which the x87 refuses as an operand, gives a quiet NaN of its
// sign.
long double DecodeRecord(const unsigned char *record);

// The whole-number part (toward zero) of a record that holds a count or a character code; throws
// InvalidOpError when the record holds no finite value, no valid encoding, or a value outside
// int64.
std::int64_t RecordToWhole(const unsigned char *record);
