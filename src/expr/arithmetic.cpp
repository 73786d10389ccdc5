// The arithmetic of the operators and functions. Every operation computes in the extended type and
// turns what the processor would signal into the engine's failures: a result beyond the range fails
// with overflow, one too small for the type is kept as 0 or a subnormal. The text engine throws
// them; compiled formulas take them as a value and leave the point to the text engine.

#include "expr/detail/arithmetic.h"

#include "expr/detail/extended_bits.h"

#include "expr/MyMath.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace {

// a^n by squaring, from the lowest bit of n upward; the square is taken only while bits remain, so
// that no square beyond the last one needed can overflow.
long double WholePower(long double a, unsigned long n, MathFault &fault) {
    long double result = 1;
    long double square = a;
    for (;;) {
        if (n & 1) {
            result = CheckedResult(result * square, fault);
            if (fault != MathFault::None)
                return 0;
        }
        n >>= 1;
        if (n == 0)
            return result;
        square = CheckedResult(square * square, fault);
        if (fault != MathFault::None)
            return 0;
    }
}

// |b| when b is a whole number of magnitude at most 2147483647. (|b| + 2^63 lies where the
// extended type's unit is 1, so its significand is 2^63 plus |b| rounded to a whole number: b is
// whole when that gives b back. This spares the processor's rounding-mode switches of trunc and of
// a conversion to an integer.)
bool WholeExponent(long double b, unsigned long &n) {
    const long double magnitude = std::fabs(b);
    if (!(magnitude <= 2147483647.0L))
        return false;
    const long double shifted = magnitude + 0x1p63L;
    n = static_cast<unsigned long>(FieldsOf(shifted).significand - IntegerBit);
    return static_cast<long double>(n) == magnitude;
}

bool LogArgumentFails(long double a, MathFault &fault) {
    if (a < 0)
        fault = MathFault::InvalidOp;
    else if (a == 0)
        fault = MathFault::ZeroDivide;
    return a <= 0;
}

// The processor's sine and cosine leave arguments of 2^63 and more unreduced; such a call gives 0.
constexpr long double TrigLimit = 9223372036854775808.0L;

long double Sine(long double a) { return std::fabs(a) >= TrigLimit ? 0 : std::sin(a); }

long double Cosine(long double a) { return std::fabs(a) >= TrigLimit ? 0 : std::cos(a); }

// e^-a is taken as 1 / e^a: once e^a has become 0 that is a division by zero.
long double Hyperbolic(long double a, long double sign, MathFault &fault) {
    const long double grow = CheckedResult(std::exp(a), fault);
    if (fault != MathFault::None)
        return 0;
    const long double shrink = QuotientResult(1, grow, fault);
    if (fault != MathFault::None)
        return 0;
    return CheckedResult((grow + sign * shrink) / 2, fault);
}

}  // namespace

long double PowerResult(long double a, long double b, MathFault &fault) noexcept {
    if (b == 0)
        return 1;
    if (a == 0 && b > 0)
        return 0;
    unsigned long n = 0;
    if (WholeExponent(b, n)) {
        const long double power = WholePower(a, n, fault);
        if (fault != MathFault::None)
            return 0;
        return b < 0 ? QuotientResult(1, power, fault) : power;
    }
    if (LogArgumentFails(a, fault))
        return 0;
    const long double exponent = CheckedResult(b * std::log(a), fault);
    if (fault != MathFault::None)
        return 0;
    return CheckedResult(std::exp(exponent), fault);
}

SineCosine SineAndCosine(long double a) noexcept {
    if (std::fabs(a) >= TrigLimit)
        return {0, 0};
    SineCosine result{};
    sincosl(a, &result.sine, &result.cosine);
    return result;
}

long double OperatorResult(int precedence, long double a, long double b,
                           MathFault &fault) noexcept {
    return BasicOperatorResult(precedence, a, b, fault);
}

long double FunctionResult(std::size_t index, long double a, MathFault &fault) noexcept {
    switch (index) {
    case 0:
        return std::fabs(a);
    case 1:
        return Cosine(a);
    case 2:
        return Sine(a);
    case 3:
        return CheckedResult(std::tan(a), fault);
    case 4:
        return QuotientResult(Cosine(a), Sine(a), fault);
    case 5:
        return LogArgumentFails(a, fault) ? 0 : std::log10(a);
    case 6:
        return LogArgumentFails(a, fault) ? 0 : std::log(a);
    case 7:
        return Hyperbolic(a, -1, fault);
    default:
        return Hyperbolic(a, 1, fault);
    }
}

void ThrowMathFault(MathFault fault) {
    switch (fault) {
    case MathFault::ZeroDivide:
        throw ZeroDivideError();
    case MathFault::InvalidOp:
        throw InvalidOpError();
    case MathFault::Overflow:
        throw OverflowError();
    case MathFault::None:
        break;
    }
    throw std::logic_error("no fault to throw");
}

long double OperatorValue(int precedence, long double a, long double b) {
    if (precedence < 1 || precedence > static_cast<int>(Operators.size()))
        throw std::invalid_argument("operator precedence must be 1 to 7");
    MathFault fault = MathFault::None;
    const long double value = OperatorResult(precedence, a, b, fault);
    if (fault != MathFault::None)
        ThrowMathFault(fault);
    return value;
}

long double FunctionValue(std::size_t index, long double a) {
    if (index >= FunctionNames.size())
        throw std::invalid_argument("function index must be below 9");
    MathFault fault = MathFault::None;
    const long double value = FunctionResult(index, a, fault);
    if (fault != MathFault::None)
        ThrowMathFault(fault);
    return value;
}
