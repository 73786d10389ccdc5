// The arithmetic of the operators and functions. Every operation computes in the extended type and
// turns what the processor would signal into the engine's failures: a result beyond the range fails
// with overflow, one too small for the type is kept as 0 or a subnormal.

#include "expr/MyMath.h"

#include <cmath>

namespace {

long double Checked(long double value)
{
    if (std::isinf(value))
        throw OverflowError();
    return value;
}

long double Divide(long double a, long double b)
{
    if (b == 0) {
        if (a == 0)
            throw InvalidOpError();
        throw ZeroDivideError();
    }
    return Checked(a / b);
}

// a^n by squaring, from the lowest bit of n upward; the square is taken only while bits remain, so
// that no square beyond the last one needed can overflow.
long double WholePower(long double a, unsigned long n)
{
    long double result = 1;
    long double square = a;
    for (;;) {
        if (n & 1)
            result = Checked(result * square);
        n >>= 1;
        if (n == 0)
            return result;
        square = Checked(square * square);
    }
}

void CheckLogArgument(long double a)
{
    if (a < 0)
        throw InvalidOpError();
    if (a == 0)
        throw ZeroDivideError();
}

long double NaturalLog(long double a)
{
    CheckLogArgument(a);
    return std::log(a);
}

long double DecimalLog(long double a)
{
    CheckLogArgument(a);
    return std::log10(a);
}

long double Power(long double a, long double b)
{
    if (b == 0)
        return 1;
    if (a == 0 && b > 0)
        return 0;
    if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0L) {
        const long double power = WholePower(a, static_cast<unsigned long>(std::fabs(b)));
        return b < 0 ? Divide(1, power) : power;
    }
    return Checked(std::exp(Checked(b * NaturalLog(a))));
}

// The processor's sine and cosine leave arguments of 2^63 and more unreduced; such a call gives 0.
constexpr long double TrigLimit = 9223372036854775808.0L;

long double Sine(long double a)
{
    return std::fabs(a) >= TrigLimit ? 0 : std::sin(a);
}

long double Cosine(long double a)
{
    return std::fabs(a) >= TrigLimit ? 0 : std::cos(a);
}

// e^-a is taken as 1 / e^a: once e^a has become 0 that is a division by zero.
long double Hyperbolic(long double a, long double sign)
{
    const long double grow = Checked(std::exp(a));
    const long double shrink = Divide(1, grow);
    return Checked((grow + sign * shrink) / 2);
}

} // namespace

long double OperatorValue(int precedence, long double a, long double b)
{
    switch (precedence) {
    case 1:
        return Power(a, b);
    case 2:
    case 4:
        return Checked(a * b);
    case 3:
    case 5:
        return Divide(a, b);
    case 6:
        return Checked(a + b);
    case 7:
        return Checked(a - b);
    default:
        throw std::invalid_argument("operator precedence must be 1 to 7");
    }
}

long double FunctionValue(std::size_t index, long double a)
{
    switch (index) {
    case 0:
        return std::fabs(a);
    case 1:
        return Cosine(a);
    case 2:
        return Sine(a);
    case 3:
        return Checked(std::tan(a));
    case 4:
        return Divide(Cosine(a), Sine(a));
    case 5:
        return DecimalLog(a);
    case 6:
        return NaturalLog(a);
    case 7:
        return Hyperbolic(a, -1);
    case 8:
        return Hyperbolic(a, 1);
    default:
        throw std::invalid_argument("function index must be below 9");
    }
}
