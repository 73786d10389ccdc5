#pragma once
// The operations of compiled formulas on Unpacked values that the compiler needs as well as the
// evaluation: the 15-digit rounding of a result and the reading of a whole exponent.

#include "expr/detail/extended_bits.h"
#include "expr/detail/fast_operand.h"
#include "expr/detail/number_text.h"

#include <cstdint>

// OperandValue of a finite value.
[[gnu::always_inline]] inline Unpacked OperandUnpacked(const Unpacked &value) {
    Unpacked rounded{};
    if (FastOperandUnpacked(value, rounded))
        return rounded;
    return Unpack(OperandValue(Pack(value)));
}

// |b| for a b that is 0 or a whole number of magnitude at most 2147483647, the exponents whose
// powers PowerResult takes as products (WholePower); false for any other b. |b| = significand ×
// 2^exponent is whole and below 2^31 when its top bit lies at 0 .. 30 and no bit below the binary
// point is set.
inline bool WholeExponentOf(const Unpacked &b, std::uint32_t &n) {
    if (b.significand == 0) {
        n = 0;
        return true;
    }
    const int fraction = -b.exponent;
    if (fraction < 33 || fraction > 63 || (b.significand << (64 - fraction)) != 0)
        return false;
    n = static_cast<std::uint32_t>(b.significand >> fraction);
    return true;
}
