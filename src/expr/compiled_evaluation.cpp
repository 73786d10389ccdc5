// The evaluation of compiled formulas (compiled_formula.cpp says why its steps are exact): each
// step gives the value that the text engine's operation and its long double arithmetic
// (arithmetic.h) give, or false where that fails; what the integer arithmetic declines is computed
// by that arithmetic itself.

#include "expr/detail/compiled_formula.h"

#include "expr/MyMath.h"
#include "expr/detail/arithmetic.h"
#include "expr/detail/compiled_steps.h"
#include "expr/detail/fast_operand.h"
#include "expr/detail/integer_arithmetic.h"
#include "expr/extended.h"

#include <array>
#include <cmath>

namespace {

constexpr Unpacked One = {IntegerBit, -63, false};

// a^b for a whole b = ±n as PowerResult takes it: 1 for b = 0, +0 for a = 0 and b > 0, else the
// products of WholePower and, for b < 0, their quotient; false where a product or the quotient
// declines. WholePower starts from 1 × the first square it needs, which is that square itself
// where it is normal or 0; a subnormal a is left to the long double arithmetic.
[[gnu::always_inline]] inline bool WholePowerUnpacked(const Unpacked a, std::uint32_t n,
                                                      bool negative, Unpacked &result) {
    if (n == 0) {
        result = One;
        return true;
    }
    if (a.significand == 0 && !negative) {
        result = {0, 0, false};
        return true;
    }
    if (a.significand != 0 && !integer_arithmetic::InNormalRange(a.exponent))
        return false;
    Unpacked square = a;
    while ((n & 1) == 0) {
        if (!MultiplyUnpacked(square, square, square))
            return false;
        n >>= 1;
    }
    Unpacked power = square;
    for (n >>= 1; n != 0; n >>= 1) {
        if (!MultiplyUnpacked(square, square, square))
            return false;
        if ((n & 1) != 0 && !MultiplyUnpacked(power, square, power))
            return false;
    }
    if (!negative) {
        result = power;
        return true;
    }
    return power.significand != 0 && DivideUnpacked(One, power, result);
}

// a^b by the rules of PowerResult where b is 0, a is 0 with b > 0, or b is whole (WholeExponentOf);
// NoValue for any other b.
Unpacked PowerUnpacked(const Unpacked a, const Unpacked b) {
    std::uint32_t n = 0;
    if (b.significand != 0 && a.significand == 0 && !b.negative)
        return {0, 0, false};
    Unpacked result{};
    if (!WholeExponentOf(b, n) || !WholePowerUnpacked(a, n, b.negative, result))
        return NoValue;
    return result;
}

// The run that x's number text and `length` digits of value `digits` written after it form, read
// as the evaluator reads it, or NoValue where it reads as none. The text is the 15 digits of x
// without the fraction's trailing zeros (count × 10^k), so the run is the whole number (count ×
// 10^length + digits) × 10^(k - length), or (count × 10^(k + length) + digits) for k >= 0; where it
// has at most 19 digits, NearestExtended reads it as the evaluator's reading does, and otherwise
// the text itself is read.
Unpacked XWithDigits(long double x, std::uint64_t digits, int length) {
    using integer_arithmetic::Uint128;
    const Digits15 rounded = RoundTo15Digits(x);
    std::uint64_t count = rounded.count;
    long k = count == 0 ? 0 : rounded.exponent;
    while (k < 0 && count % 10 == 0) {
        count /= 10;
        ++k;
    }
    constexpr std::uint64_t E19 = 10000000000000000000u;
    const long shift = k < 0 ? length : k + length;
    long double magnitude = 0;
    if (shift <= 19) {
        const Uint128 whole = Uint128(count) * static_cast<std::uint64_t>(
                                                   ExactPowers[static_cast<std::size_t>(shift)]) +
                              digits;
        if (whole < E19 &&
            NearestExtended(static_cast<std::uint64_t>(whole), k < 0 ? k - length : 0, magnitude))
            return Unpack(count != 0 && x < 0 ? -magnitude : magnitude);
    }
    std::string text = MinusToTilde(FloatToExprText(x));
    const std::string digitText = std::to_string(digits);
    text.append(static_cast<std::size_t>(length) - digitText.size(), '0');
    text += digitText;
    long double read = 0;
    if (!TryParseOperandText(text, read))
        return NoValue;
    return Unpack(read);
}

// What the integer arithmetic declines: the long double operation, NoValue where it fails.
Unpacked ExtendedOperator(int precedence, const Unpacked a, const Unpacked b) {
    MathFault fault = MathFault::None;
    const long double value = BasicOperatorResult(precedence, Pack(a), Pack(b), fault);
    if (fault != MathFault::None || !std::isfinite(value))
        return NoValue;
    return Unpack(value);
}

// The same into `result`, false where it fails.
[[gnu::always_inline]] inline bool ExtendedOperator(int precedence, const Unpacked a,
                                                    const Unpacked b, Unpacked &result) {
    const Unpacked value = ExtendedOperator(precedence, a, b);
    if (!IsValue(value))
        return false;
    result = value;
    return true;
}

// a operator b, rounded to 15 digits. The operands are copies, as the result may be one of them
// and a declined operation may have written it.
[[gnu::always_inline]] inline bool OperatorUnpacked(int precedence, const Unpacked a,
                                                    const Unpacked b, Unpacked &result) {
    bool done = false;
    switch (precedence) {
    case 2:
    case 4:
        done = MultiplyUnpacked(a, b, result);
        break;
    case 3:
    case 5:
        done = b.significand != 0 && DivideUnpacked(a, b, result);
        break;
    case 6:
        done = AddUnpacked(a, b, result);
        break;
    case 7:
        done = SubtractUnpacked(a, b, result);
        break;
    default: {
        const Unpacked power = PowerUnpacked(a, b);
        done = IsValue(power);
        if (done)
            result = power;
        break;
    }
    }
    if (!done && !ExtendedOperator(precedence, a, b, result))
        return false;
    result = OperandUnpacked(result);
    return true;
}

// a ^ b for a whole b = ±n, rounded to 15 digits.
[[gnu::always_inline]] inline bool WholePowerRounded(const Unpacked a, std::uint32_t n,
                                                     const Unpacked &b, int precedence,
                                                     Unpacked &result) {
    if (!WholePowerUnpacked(a, n, b.negative, result) &&
        !ExtendedOperator(precedence, a, b, result))
        return false;
    result = OperandUnpacked(result);
    return true;
}

// Function `index` of a, rounded to 15 digits; NoValue where it fails.
Unpacked FunctionUnpacked(std::size_t index, const Unpacked a) {
    MathFault fault = MathFault::None;
    const long double value = FunctionResult(index, Pack(a), fault);
    if (fault != MathFault::None || !std::isfinite(value))
        return NoValue;
    return OperandUnpacked(Unpack(value));
}

// cos, sin or ctg (`index` 1, 2, 4) from the sine and cosine of a value, as FunctionUnpacked
// gives it; NoValue where it fails.
Unpacked TrigonometricUnpacked(std::size_t index, const SineCosine &both) {
    MathFault fault = MathFault::None;
    const long double value = index == 1   ? both.cosine
                              : index == 2 ? both.sine
                                           : QuotientResult(both.cosine, both.sine, fault);
    if (fault != MathFault::None || !std::isfinite(value))
        return NoValue;
    return OperandUnpacked(Unpack(value));
}

bool SameUnpacked(const Unpacked &a, const Unpacked &b) {
    return a.significand == b.significand && a.exponent == b.exponent && a.negative == b.negative;
}

// The thread's buffer of at least `size` values, for a formula nested deeper than the small one
// holds; out of line, so that other formulas do not touch the thread's storage.
[[gnu::noinline]] Unpacked *LargeBuffer(std::size_t size) {
    thread_local std::vector<Unpacked> large;
    if (large.size() < size)
        large.resize(size);
    return large.data();
}

}  // namespace

bool CompiledFormula::evaluate(const ExtendedFields &x, long double &y) const {
    if (m_program.empty() || !IsFiniteField(x))
        return false;
    // The values below the top go to a buffer, of the thread where a deeply nested formula needs
    // more than the small one.
    std::array<Unpacked, 32> small;
    Unpacked *below = m_places > small.size() ? LargeBuffer(m_places) : small.data();
    const Unpacked xValue = OperandUnpacked(Unpack(x));
    Unpacked top{};
    // The sine and cosine of the last value that a trigonometric step took.
    bool haveTrigonometry = false;
    Unpacked trigonometryOf{};
    SineCosine trigonometry{};
    for (const Step &step : m_program) {
        switch (step.code) {
        case Code::Number:
            below[step.place] = top;
            top = step.number;
            break;
        case Code::X:
            below[step.place] = top;
            top = xValue;
            break;
        case Code::XDigits:
            below[step.place] = top;
            top = XWithDigits(ValueOfFields(x), step.number.significand, step.index);
            if (!IsValue(top))
                return false;
            break;
        case Code::XPower:
            below[step.place] = top;
            if (!WholePowerRounded(xValue, step.whole, step.number, step.index, top))
                return false;
            break;
        case Code::Negate:
            top.negative = !top.negative;
            break;
        case Code::Abs:
            // A normal value of 15 digits reads back as itself; a subnormal one may not.
            top.negative = false;
            if (top.significand != 0 && !integer_arithmetic::InNormalRange(top.exponent))
                top = OperandUnpacked(top);
            break;
        case Code::Function:
            top = FunctionUnpacked(step.index, top);
            if (!IsValue(top))
                return false;
            break;
        case Code::Trigonometric:
            if (!haveTrigonometry || !SameUnpacked(top, trigonometryOf)) {
                trigonometry = SineAndCosine(Pack(top));
                trigonometryOf = top;
                haveTrigonometry = true;
            }
            top = TrigonometricUnpacked(step.index, trigonometry);
            if (!IsValue(top))
                return false;
            break;
        case Code::Power:
            if (!WholePowerRounded(top, step.whole, step.number, step.index, top))
                return false;
            break;
        case Code::Operator:
            if (!OperatorUnpacked(step.index, below[step.place], top, top))
                return false;
            break;
        case Code::OperatorNumber:
            if (!OperatorUnpacked(step.index, top, step.number, top))
                return false;
            break;
        case Code::OperatorX:
            if (!OperatorUnpacked(step.index, top, xValue, top))
                return false;
            break;
        case Code::NumberOperator:
            if (!OperatorUnpacked(step.index, step.number, top, top))
                return false;
            break;
        case Code::XOperator:
            if (!OperatorUnpacked(step.index, xValue, top, top))
                return false;
            break;
        }
    }
    StorePacked(y, top);
    return true;
}
