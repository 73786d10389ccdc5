// Compiled formulas: the canonical text read once into postfix steps on values.
//
// How the compiled steps reach the text engine's result exactly:
// - The text engine evaluates NormalizeExpression(PutInX(canonical, x)). The compiler reads
//   `canonical` (the first normalization's text; it checks that normalizing it again changes
//   nothing) and works out that second normalization once. The canonical text holds no space, no
//   "." or "," other than the separator, balanced counts of parentheses, no "-" that the rules
//   would mark, no digit or ")" before "(" or a letter, and no separator after anything but a
//   digit (except first); the number text of x brings no letter, parenthesis or "-" of its own,
//   starts with a digit or "~" and ends with a digit. So the only new neighbours are the last
//   digit of x and the character after it, and the second normalization puts a "*" there before
//   a function name (with the same bound on the length that remains, which x never shortens),
//   else a "&" before "(" or a letter. A formula in which a "()" would go away in the second pass
//   is left to the text engine, and so is any x next to an operand character or another x, except
//   digits after x: the canonical text gave those digits their marks already, and they join the
//   digits of x's number text into one number run ("x2" at 2,5 reads 2,52).
// - Evaluated text: the compiler accepts only formulas whose every run of operand characters holds
//   one value (a number, x, x with digits, a group or a function) with nothing but "~" marks
//   before it; every letter run is function names one after the other, each found where the
//   evaluator finds it and none inside another, the last followed by its argument; parentheses
//   nest. A name before a name takes the result of the inner one as its argument when the inner
//   one is applied first: the evaluator applies the names of a group in the order of the table,
//   and the inner result joins the (empty) run after the outer name's last letter. So the inner
//   name's row must come before the outer one's ("lnabs", "sincos"); otherwise ("abssin",
//   "sinsin") the outer name meets an empty run and fails, which the text engine reports.
//   Anything else (digits joined to a group or a function result, a mark behind digits or between
//   names, a stray letter, an empty operand, misordered parentheses) makes the text engine
//   evaluate the formula. For the accepted formulas the text engine's rewriting computes a fixed
//   tree: inside a group the functions on their argument runs, then each operator level from the
//   left, and "~" marks negate the value they stand before (even marks cancel, exactly, also on 0).
// - Values: every function or operator result goes back into the text as 15 significant digits;
//   OperandValue gives the value that text reads back as, without writing it. x enters as
//   OperandValue(x), the value of its number text. Numbers written in the formula are read once,
//   by the engine's own reading, and x with digits by that reading of the joined run each time.
//   The values are kept as integers (Unpacked): +, -, × and ÷ and the products of a whole power
//   are the processor's roundings done in integer registers (integer_arithmetic.h), the rounding
//   to 15 digits the same integer steps as OperandValue's (fast_operand.h); the functions and the
//   other powers are the engine's own code (arithmetic.h) on the extended value, and so is any
//   step whose result the integer form does not hold (a subnormal, an undecided rounding).
// - Failures: the same operations on the same values fail alike. A compiled evaluation that meets
//   any failure gives up for that x, and the text engine reports whatever the text engine meets
//   first, with its own message.

#include "expr/detail/compiled_formula.h"

#include "expr/MyMath.h"
#include "expr/detail/arithmetic.h"
#include "expr/detail/characters.h"
#include "expr/detail/exact_decimal.h"
#include "expr/detail/fast_decimal.h"
#include "expr/detail/fast_operand.h"
#include "expr/detail/integer_arithmetic.h"
#include "expr/detail/number_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace {

// The canonical text as the second normalization leaves it once x is a number text.
struct Token {
    enum class Kind { Run, X, Name, Operator, Open, Close };
    Kind kind;
    std::string_view run;  // Run: the operand characters; X: the digits written after x
    int index;             // Name: the function's row; Operator: the precedence
};

// The row of the function name that the evaluator finds at word[i], or -1: the first row whose name
// starts there, "sin" and "cos" not where an "h" follows.
int NameRowAt(std::string_view word, std::size_t i) {
    const std::string_view rest = word.substr(i);
    for (std::size_t row = 0; row < FunctionNames.size(); ++row) {
        const std::string_view name = FunctionNames[row];
        if (!rest.starts_with(name))
            continue;
        if ((name == "sin" || name == "cos") && rest.size() > 3 && rest[3] == 'h')
            continue;
        return static_cast<int>(row);
    }
    return -1;
}

// The names of a letter run, where the evaluator finds exactly these: names one after the other
// that fill the run, and no name starting inside one of them.
bool SplitNames(std::string_view word, std::vector<Token> &tokens) {
    for (std::size_t i = 0; i < word.size();) {
        const int row = NameRowAt(word, i);
        if (row < 0)
            return false;
        const std::size_t end = i + FunctionNames[static_cast<std::size_t>(row)].size();
        for (std::size_t inside = i + 1; inside < end; ++inside)
            if (NameRowAt(word, inside) >= 0)
                return false;
        tokens.push_back({Token::Kind::Name, {}, row});
        i = end;
    }
    return true;
}

// False where the text engine must decide: a character that is no operand character, operator,
// parenthesis, x or function name, a letter run that does not split into names, or x joined to
// operand characters other than digits after it, or to another x.
bool Tokenize(std::string_view text, char separator, std::vector<Token> &tokens) {
    const auto isRunChar = [separator](char c) { return IsOperandChar(c, separator); };
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (isRunChar(c)) {
            std::size_t end = i;
            while (end < text.size() && isRunChar(text[end]))
                ++end;
            tokens.push_back({Token::Kind::Run, text.substr(i, end - i), 0});
            i = end;
        } else if (c == 'x') {
            // Digits after x join the digits of its number text into one number.
            std::size_t end = i + 1;
            while (end < text.size() && IsDigit(text[end]))
                ++end;
            if (end < text.size() && (isRunChar(text[end]) || text[end] == 'x'))
                return false;
            tokens.push_back({Token::Kind::X, text.substr(i + 1, end - i - 1), 0});
            // The marks that the second normalization puts after the last digit of x: "*" before a
            // function name with at least three characters from its first letter to the end (its
            // fifth step), else "&" before "(" or a letter (its seventh). Digits after x already
            // had theirs in the first normalization.
            const std::string_view rest = text.substr(end);
            bool name = false;
            if (end == i + 1 && rest.size() >= 3)
                for (const std::string_view function : FunctionNames)
                    name = name || rest.starts_with(function);
            if (name)
                tokens.push_back({Token::Kind::Operator, {}, PrecedenceOf('*')});
            else if (end == i + 1 && !rest.empty() && (rest[0] == '(' || IsLetter(rest[0])))
                tokens.push_back({Token::Kind::Operator, {}, PrecedenceOf('&')});
            i = end;
        } else if (IsLetter(c)) {
            std::size_t end = i;
            while (end < text.size() && IsLetter(text[end]) && text[end] != 'x')
                ++end;
            if (!SplitNames(text.substr(i, end - i), tokens))
                return false;
            i = end;
        } else if (const int precedence = PrecedenceOf(c)) {
            tokens.push_back({Token::Kind::Operator, {}, precedence});
            ++i;
        } else if (c == '(' || c == ')') {
            tokens.push_back({c == '(' ? Token::Kind::Open : Token::Kind::Close, {}, 0});
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

// The steps of a compiled formula on Unpacked values. Each gives the value that the text engine's
// operation and its long double arithmetic (arithmetic.h) give, or false where that fails; what the
// integer arithmetic declines is computed by that arithmetic itself.

// OperandValue of a finite value.
[[gnu::always_inline]] inline Unpacked OperandUnpacked(const Unpacked &value) {
    Unpacked rounded{};
    if (FastOperandUnpacked(value, rounded))
        return rounded;
    return Unpack(OperandValue(Pack(value)));
}

// a^b by the rules of PowerResult where b is 0, a is 0 with b > 0, or b is a whole number of
// magnitude at most 2147483647, in the same products (WholePower) and the same quotient; false
// for any other b and where a product or the quotient declines.
bool PowerUnpacked(const Unpacked &a, const Unpacked &b, Unpacked &result) {
    constexpr Unpacked One = {IntegerBit, -63, false};
    if (b.significand == 0) {
        result = One;
        return true;
    }
    if (a.significand == 0 && !b.negative) {
        result = {0, 0, false};
        return true;
    }
    // |b| = significand × 2^exponent is whole and below 2^31 when its top bit lies at 0 .. 30 and
    // no bit below the binary point is set.
    const int fraction = -b.exponent;
    if (fraction < 33 || fraction > 63 || (b.significand << (64 - fraction)) != 0)
        return false;
    unsigned long n = b.significand >> fraction;
    Unpacked power = One;
    Unpacked square = a;
    for (;;) {
        if ((n & 1) != 0 && !MultiplyUnpacked(power, square, power))
            return false;
        n >>= 1;
        if (n == 0)
            break;
        if (!MultiplyUnpacked(square, square, square))
            return false;
    }
    if (!b.negative) {
        result = power;
        return true;
    }
    return power.significand != 0 && DivideUnpacked(One, power, result);
}

// The run that x's number text and `length` digits of value `digits` written after it form, read
// as the evaluator reads it. The text is the 15 digits of x without the fraction's trailing zeros
// (count × 10^k), so the run is the whole number (count × 10^length + digits) × 10^(k - length), or
// (count × 10^(k + length) + digits) for k >= 0; where it has at most 19 digits, NearestExtended
// reads it as the evaluator's reading does, and otherwise the text itself is read.
bool XWithDigits(long double x, std::uint64_t digits, int length, Unpacked &value) {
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
            NearestExtended(static_cast<std::uint64_t>(whole), k < 0 ? k - length : 0, magnitude)) {
            value = Unpack(count != 0 && x < 0 ? -magnitude : magnitude);
            return true;
        }
    }
    std::string text = MinusToTilde(FloatToExprText(x));
    const std::string digitText = std::to_string(digits);
    text.append(static_cast<std::size_t>(length) - digitText.size(), '0');
    text += digitText;
    long double read = 0;
    if (!TryParseOperandText(text, read))
        return false;
    value = Unpack(read);
    return true;
}

bool OperatorUnpacked(int precedence, const Unpacked &a, const Unpacked &b, Unpacked &result) {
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
    default:
        done = PowerUnpacked(a, b, result);
        break;
    }
    if (done)
        return true;
    MathFault fault = MathFault::None;
    const long double value = BasicOperatorResult(precedence, Pack(a), Pack(b), fault);
    if (fault != MathFault::None || !std::isfinite(value))
        return false;
    result = Unpack(value);
    return true;
}

bool FunctionUnpacked(std::size_t index, const Unpacked &a, Unpacked &result) {
    if (index == 0) {  // abs
        result = {a.significand, a.exponent, false};
        return true;
    }
    MathFault fault = MathFault::None;
    const long double value = FunctionResult(index, Pack(a), fault);
    if (fault != MathFault::None || !std::isfinite(value))
        return false;
    result = Unpack(value);
    return true;
}

}  // namespace

std::string PutInX(const std::string &canonical, long double x) {
    return PutInX(canonical, MinusToTilde(FloatToExprText(x)));
}

std::string PutInX(const std::string &canonical, std::string_view xText) {
    std::string text;
    text.reserve(canonical.size() + xText.size() * 4);
    for (const char c : canonical) {
        if (c == 'x')
            text += xText;
        else
            text += c;
    }
    return text;
}

CompiledFormula::CompiledFormula(const std::string &canonical) {
    if (!compile(canonical))
        m_program.clear();
}

// The reading of the tokens into postfix steps. An operand is "~" marks and one value: a number,
// x, a group, or a function name with its argument (marks and a number, x or a group). Operators
// are reordered into postfix by their precedence, equal ones from the left, as the text engine
// applies them inside a group.
struct CompiledFormula::Compiler {
    struct Frame {
        bool function;          // a function name waiting for its argument; else a group
        std::uint8_t row;       // the function's row
        bool negate;            // odd marks stood before the group or the name
        std::size_t operators;  // the pending operators below this group
    };

    Compiler(CompiledFormula &target, const std::vector<Token> &input)
        : formula(target), tokens(input) {}

    CompiledFormula &formula;
    const std::vector<Token> &tokens;
    std::vector<Frame> frames = {{false, 0, false, 0}};  // the parentheses that the evaluation adds
    std::vector<int> pending;
    std::size_t depth = 0;
    bool expectValue = true;
    bool inArgument = false;  // the value being read is a function's argument: no name may start it
    bool negate = false;      // odd marks stand before the value being read

    void emit(Code code, int index, Unpacked number = {}) {
        formula.m_program.push_back({code, static_cast<std::uint8_t>(index), number});
        if (code == Code::Number || code == Code::X || code == Code::XDigits)
            formula.m_depth = std::max(formula.m_depth, ++depth);
        else if (code == Code::Operator)
            --depth;
    }

    // A value is complete: a function whose argument it was is applied, then the marks before it,
    // and so on outward while that completes the argument of another function.
    void completed() {
        while (frames.back().function) {
            emit(Code::Function, frames.back().row);
            if (frames.back().negate)
                emit(Code::Negate, 0);
            frames.pop_back();
        }
    }

    void valueRead() {
        inArgument = false;
        expectValue = false;
        completed();
    }

    // Token k where a value must start: marks, a number, x, "(" or a function name.
    bool valueExpected(std::size_t k) {
        const Token &token = tokens[k];
        switch (token.kind) {
        case Token::Kind::Run: {
            const std::size_t marks = std::min(token.run.find_first_not_of('~'), token.run.size());
            if (marks == token.run.size()) {
                // Marks alone belong to the x, group or name that follows them.
                if (k + 1 == tokens.size())
                    return false;
                const Token::Kind next = tokens[k + 1].kind;
                if (next != Token::Kind::X && next != Token::Kind::Open &&
                    (next != Token::Kind::Name || inArgument))
                    return false;
                negate = marks % 2 == 1;
                return true;
            }
            long double number = 0;
            if (!TryParseOperandText(token.run, number))
                return false;
            emit(Code::Number, 0, Unpack(number));
            valueRead();
            return true;
        }
        case Token::Kind::X:
            if (token.run.empty()) {
                emit(Code::X, 0);
            } else {
                std::uint64_t digits = 0;
                if (token.run.size() > 19 || !WholeOfDigits(token.run, {}, digits))
                    return false;
                emit(Code::XDigits, static_cast<int>(token.run.size()), {digits, 0, false});
            }
            if (negate)
                emit(Code::Negate, 0);
            negate = false;
            valueRead();
            return true;
        case Token::Kind::Open:
            frames.push_back({false, 0, negate, pending.size()});
            negate = false;
            inArgument = false;
            return true;
        case Token::Kind::Name:
            // A name may take a name as its argument where the evaluator applies the inner one
            // first: a row of the table before the outer name's.
            if (inArgument && (k == 0 || tokens[k - 1].kind != Token::Kind::Name ||
                               tokens[k - 1].index <= token.index))
                return false;
            frames.push_back(
                {true, static_cast<std::uint8_t>(token.index), negate, pending.size()});
            negate = false;
            inArgument = true;
            return true;
        default:
            return false;
        }
    }

    // A token after a complete value: an operator or ")".
    bool operatorExpected(const Token &token) {
        switch (token.kind) {
        case Token::Kind::Operator:
            while (pending.size() > frames.back().operators && pending.back() <= token.index) {
                emit(Code::Operator, pending.back());
                pending.pop_back();
            }
            pending.push_back(token.index);
            expectValue = true;
            return true;
        case Token::Kind::Close: {
            if (frames.size() == 1)
                return false;
            while (pending.size() > frames.back().operators) {
                emit(Code::Operator, pending.back());
                pending.pop_back();
            }
            const bool negated = frames.back().negate;
            frames.pop_back();
            if (negated)
                emit(Code::Negate, 0);
            completed();
            return true;
        }
        default:
            return false;
        }
    }

    bool run() {
        for (std::size_t k = 0; k < tokens.size(); ++k)
            if (!(expectValue ? valueExpected(k) : operatorExpected(tokens[k])))
                return false;
        if (expectValue || frames.size() != 1)
            return false;
        while (!pending.empty()) {
            emit(Code::Operator, pending.back());
            pending.pop_back();
        }
        return true;
    }
};

bool CompiledFormula::compile(const std::string &canonical) {
    // The reasoning about the second normalization holds for the normalizer's own output, which
    // it leaves as it is, unless an empty pair "()" would go.
    if (canonical.find("()") != std::string::npos || NormalizeExpression(canonical) != canonical)
        return false;
    std::vector<Token> tokens;
    if (!Tokenize(canonical, DecimalSeparator(), tokens))
        return false;
    return Compiler(*this, tokens).run();
}

bool CompiledFormula::evaluate(long double x, long double &y) const {
    if (m_program.empty() || !std::isfinite(x))
        return false;
    // The value on top stays in registers; those below it go to a buffer, of the thread where a
    // deeply nested formula needs more than the small one.
    std::array<Unpacked, 32> small;
    thread_local std::vector<Unpacked> large;
    Unpacked *below = small.data();
    if (m_depth > small.size()) {
        if (large.size() < m_depth)
            large.resize(m_depth);
        below = large.data();
    }
    const Unpacked xValue = OperandUnpacked(Unpack(x));
    Unpacked top{};
    std::size_t count = 0;  // values in the buffer
    bool empty = true;
    for (const Step &step : m_program) {
        switch (step.code) {
        case Code::Number:
        case Code::X:
            if (!empty)
                below[count++] = top;
            top = step.code == Code::X ? xValue : step.number;
            empty = false;
            break;
        case Code::XDigits:
            if (!empty)
                below[count++] = top;
            if (!XWithDigits(x, step.number.significand, step.index, top))
                return false;
            empty = false;
            break;
        case Code::Negate:
            top.negative = !top.negative;
            break;
        case Code::Function: {
            Unpacked value{};
            if (!FunctionUnpacked(step.index, top, value))
                return false;
            top = OperandUnpacked(value);
            break;
        }
        case Code::Operator: {
            Unpacked value{};
            if (!OperatorUnpacked(step.index, below[--count], top, value))
                return false;
            top = OperandUnpacked(value);
            break;
        }
        }
    }
    y = Pack(top);
    return true;
}
