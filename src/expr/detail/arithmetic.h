#pragma once
// The arithmetic of the operators and functions with its failures as a value, for the text engine
// (which throws them, MyMath.h) and for compiled formulas (which hand them to the text engine).
// Both call this one code, so that they compute the same bits.

#include <cmath>
#include <cstddef>
#include <cstdint>

enum class MathFault : std::uint8_t { None, ZeroDivide, InvalidOp, Overflow };

// The operator of precedence 1..7 on a and b, the function FunctionNames[index] of a. On a failure
// `fault` is set and the value is meaningless; `fault` is left alone otherwise.
long double OperatorResult(int precedence, long double a, long double b, MathFault &fault) noexcept;
long double FunctionResult(std::size_t index, long double a, MathFault &fault) noexcept;
// a^b by the engine's rules; out of line, as the functions are.
long double PowerResult(long double a, long double b, MathFault &fault) noexcept;

// The sine and the cosine of a in one call, bit for bit what FunctionResult gives for each: the
// processor's joint instruction gives the bits of its two separate ones (functions_test holds the
// one to the others on many millions of arguments). Compiled formulas that take both of one value,
// or its cotangent, take them from here.
struct SineCosine {
    long double sine;
    long double cosine;
};
SineCosine SineAndCosine(long double a) noexcept;

// Throws the engine's error for a fault other than None.
[[noreturn]] void ThrowMathFault(MathFault fault);

// A result beyond the range is an overflow; one too small for the type stays 0 or a subnormal.
inline long double CheckedResult(long double value, MathFault &fault) noexcept {
    if (std::isinf(value))
        fault = MathFault::Overflow;
    return value;
}

inline long double QuotientResult(long double a, long double b, MathFault &fault) noexcept {
    if (b == 0) {
        fault = a == 0 ? MathFault::InvalidOp : MathFault::ZeroDivide;
        return 0;
    }
    return CheckedResult(a / b, fault);
}

// The four operations that take one rounding of the processor are written here, so that a
// compiled formula need not call out for them; "^" calls PowerResult.
inline long double BasicOperatorResult(int precedence, long double a, long double b,
                                       MathFault &fault) noexcept {
    switch (precedence) {
    case 2:
    case 4:
        return CheckedResult(a * b, fault);
    case 3:
    case 5:
        return QuotientResult(a, b, fault);
    case 6:
        return CheckedResult(a + b, fault);
    case 7:
        return CheckedResult(a - b, fault);
    default:
        return PowerResult(a, b, fault);
    }
}
