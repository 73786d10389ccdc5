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
// - Steps: the postfix operations are written as steps on a value kept in registers, with the
//   values waiting below it in a buffer at places fixed when compiling. A number or x is read by
//   the operation that takes it rather than pushed, a power whose exponent is a whole number
//   written in the formula is its products alone, and abs of a value that has 15 digits already
//   skips the rounding, which gives a normal value back unchanged: such a value is the nearest to c
//   × 10^k (c of 15 digits) within 2^-64 of it, less than 0.06 units of its 18th digit, so its 18
//   digits are c and three zeros, and its 15 digits c again.
// - Failures: the same operations on the same values fail alike. A compiled evaluation that meets
//   any failure gives up for that x, and the text engine reports whatever the text engine meets
//   first, with its own message.

#include "expr/detail/compiled_formula.h"

#include "expr/MyMath.h"
#include "expr/detail/characters.h"
#include "expr/detail/compiled_steps.h"
#include "expr/detail/number_text.h"
#include "expr/extended.h"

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

// The postfix operations as steps. A number or x is not computed where it stands: it is kept aside
// until the operation that takes it, which then reads it from the step or from x itself; a power
// with a whole number for its exponent becomes its products alone. Which operands are values of
// 15 digits already is known here too: every result, x, and a number that reads as one; "~" keeps
// that (the rounding is the same for -v), and abs of such a value is exact.
struct CompiledFormula::StepWriter {
    enum class Kind { Value, Number, X };
    struct Operand {
        Kind kind;
        Unpacked number;
        bool rounded;
    };

    explicit StepWriter(CompiledFormula &target) : formula(target) {}

    CompiledFormula &formula;
    std::vector<Operand> operands;
    std::size_t values = 0;  // the operands that are computed: the top and those in the buffer
    bool tooDeep = false;

    void write(Code code, int index, std::size_t place, Unpacked number = {},
               std::uint32_t whole = 0) {
        formula.m_program.push_back({code, static_cast<std::uint8_t>(index),
                                     static_cast<std::uint16_t>(place), whole, number});
    }

    // A step that starts a value: the top, if any, goes to the buffer's next place.
    void start(Code code, int index, Unpacked number = {}, std::uint32_t whole = 0) {
        const std::size_t place = values == 0 ? 0 : values - 1;
        tooDeep = tooDeep || place > UINT16_MAX;
        formula.m_places = std::max(formula.m_places, place + 1);
        write(code, index, place, number, whole);
        ++values;
    }

    // The operand on top as a computed value.
    void compute() {
        Operand &operand = operands.back();
        if (operand.kind == Kind::Number)
            start(Code::Number, 0, operand.number);
        else if (operand.kind == Kind::X)
            start(Code::X, 0);
        operand.kind = Kind::Value;
    }

    static bool IsRounded(const Unpacked &number) {
        const Unpacked rounded = OperandUnpacked(number);
        return rounded.significand == number.significand &&
               (number.significand == 0 ||
                (rounded.exponent == number.exponent && rounded.negative == number.negative));
    }

    void number(const Unpacked &value) {
        operands.push_back({Kind::Number, value, IsRounded(value)});
    }

    void x() { operands.push_back({Kind::X, {}, true}); }

    void xDigits(int length, std::uint64_t digits) {
        start(Code::XDigits, length, {digits, 0, false});
        operands.push_back({Kind::Value, {}, false});
    }

    void negate() {
        Operand &operand = operands.back();
        if (operand.kind == Kind::Number) {
            operand.number.negative = !operand.number.negative;
            return;
        }
        compute();
        write(Code::Negate, 0, 0);
    }

    void function(int row) {
        compute();
        Operand &operand = operands.back();
        write(row == 0 && operand.rounded ? Code::Abs : Code::Function, row, 0);
        operand.rounded = true;
    }

    void operation(int precedence) {
        const Operand b = operands.back();
        operands.pop_back();
        std::uint32_t whole = 0;
        if (precedence == PrecedenceOf('^') && b.kind == Kind::Number &&
            WholeExponentOf(b.number, whole)) {
            if (operands.back().kind == Kind::X) {
                start(Code::XPower, precedence, b.number, whole);
            } else {
                compute();
                write(Code::Power, precedence, 0, b.number, whole);
            }
        } else if (b.kind != Kind::Value) {
            compute();  // the left operand, where it is a number or x
            write(b.kind == Kind::Number ? Code::OperatorNumber : Code::OperatorX, precedence, 0,
                  b.number);
        } else if (const Operand &a = operands.back(); a.kind != Kind::Value) {
            write(a.kind == Kind::Number ? Code::NumberOperator : Code::XOperator, precedence, 0,
                  a.number);
        } else {
            // Both computed: the left one waits in the buffer below the top.
            write(Code::Operator, precedence, values - 2);
            --values;
        }
        operands.back() = {Kind::Value, {}, true};
    }

    // The formula's value is the one operand left, computed.
    bool finish() {
        if (operands.size() != 1)
            return false;
        compute();
        return !tooDeep;
    }
};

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
        : steps(target), tokens(input) {}

    StepWriter steps;
    const std::vector<Token> &tokens;
    std::vector<Frame> frames = {{false, 0, false, 0}};  // the parentheses that the evaluation adds
    std::vector<int> pending;
    bool expectValue = true;
    bool inArgument = false;  // the value being read is a function's argument: no name may start it
    bool negate = false;      // odd marks stand before the value being read

    // A value is complete: a function whose argument it was is applied, then the marks before it,
    // and so on outward while that completes the argument of another function.
    void completed() {
        while (frames.back().function) {
            steps.function(frames.back().row);
            if (frames.back().negate)
                steps.negate();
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
            steps.number(Unpack(number));
            valueRead();
            return true;
        }
        case Token::Kind::X:
            if (token.run.empty()) {
                steps.x();
            } else {
                std::uint64_t digits = 0;
                if (token.run.size() > 19 || !WholeOfDigits(token.run, {}, digits))
                    return false;
                steps.xDigits(static_cast<int>(token.run.size()), digits);
            }
            if (negate)
                steps.negate();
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
                steps.operation(pending.back());
                pending.pop_back();
            }
            pending.push_back(token.index);
            expectValue = true;
            return true;
        case Token::Kind::Close: {
            if (frames.size() == 1)
                return false;
            while (pending.size() > frames.back().operators) {
                steps.operation(pending.back());
                pending.pop_back();
            }
            const bool negated = frames.back().negate;
            frames.pop_back();
            if (negated)
                steps.negate();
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
            steps.operation(pending.back());
            pending.pop_back();
        }
        return steps.finish();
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
    if (!Compiler(*this, tokens).run())
        return false;
    pairTrigonometry();
    return true;
}

void CompiledFormula::pairTrigonometry() {
    const auto trigonometric = [](const Step &step) {
        return step.code == Code::Function &&
               (step.index == 1 || step.index == 2 || step.index == 4);
    };
    const auto calls = std::count_if(m_program.begin(), m_program.end(), trigonometric);
    const bool cotangent = std::any_of(m_program.begin(), m_program.end(), [&](const Step &step) {
        return trigonometric(step) && step.index == 4;
    });
    // One sine or one cosine alone is cheaper by itself.
    if (calls < 2 && !cotangent)
        return;
    for (Step &step : m_program)
        if (trigonometric(step))
            step.code = Code::Trigonometric;
}
