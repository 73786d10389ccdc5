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
//   is left to the text engine, and so is any x next to an operand character or another x.
// - Evaluated text: the compiler accepts only formulas whose every run of operand characters holds
//   one value (a number, x, a group or a function) with nothing but "~" marks before it; every
//   letter run is exactly one function name followed by its argument; parentheses nest. Anything
//   else (digits joined to x, a group or a function result, a mark behind digits, a stray letter,
//   an empty operand, misordered parentheses) makes the text engine evaluate the formula. For the
//   accepted formulas the text engine's rewriting computes a fixed tree: inside a group the
//   functions on their argument runs, then each operator level from the left, and "~" marks
//   negate the value they stand before (even marks cancel, exactly, also on 0).
// - Values: every function or operator result goes back into the text as 15 significant digits;
//   OperandValue gives the value that text reads back as, without writing it. x enters as
//   OperandValue(x), the value of its number text. Numbers written in the formula are read once,
//   by the engine's own reading. The arithmetic is the engine's own code (arithmetic.h).
// - Failures: the same operations on the same values fail alike. A compiled evaluation that meets
//   any failure gives up for that x, and the text engine reports whatever the text engine meets
//   first, with its own message.

#include "expr/detail/compiled_formula.h"

#include "expr/MyMath.h"
#include "expr/detail/arithmetic.h"
#include "expr/detail/characters.h"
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
    std::string_view run;  // Run: the operand characters
    int index;             // Name: the function's row; Operator: the precedence
};

// False where the text engine must decide: a character that is no operand character, operator,
// parenthesis, x or function name, a letter run that is not one function name, or x joined to
// operand characters or to another x (its digits would join theirs).
bool Tokenize(std::string_view text, char separator, std::vector<Token> &tokens)
{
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
            if (i + 1 < text.size() && (isRunChar(text[i + 1]) || text[i + 1] == 'x'))
                return false;
            tokens.push_back({Token::Kind::X, {}, 0});
            // The marks that the second normalization puts after the last digit of x: "*" before a
            // function name with at least three characters from its first letter to the end (its
            // fifth step), else "&" before "(" or a letter (its seventh).
            const std::string_view rest = text.substr(i + 1);
            bool name = false;
            if (rest.size() >= 3)
                for (const std::string_view function : FunctionNames)
                    name = name || rest.starts_with(function);
            if (name)
                tokens.push_back({Token::Kind::Operator, {}, PrecedenceOf('*')});
            else if (!rest.empty() && (rest[0] == '(' || IsLetter(rest[0])))
                tokens.push_back({Token::Kind::Operator, {}, PrecedenceOf('&')});
            ++i;
        } else if (IsLetter(c)) {
            std::size_t end = i;
            while (end < text.size() && IsLetter(text[end]) && text[end] != 'x')
                ++end;
            const std::string_view word = text.substr(i, end - i);
            int row = -1;
            for (std::size_t k = 0; k < FunctionNames.size(); ++k)
                if (word == FunctionNames[k])
                    row = static_cast<int>(k);
            if (row < 0)
                return false;
            tokens.push_back({Token::Kind::Name, {}, row});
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

} // namespace

std::string PutInX(const std::string &canonical, long double x)
{
    return PutInX(canonical, MinusToTilde(FloatToExprText(x)));
}

std::string PutInX(const std::string &canonical, std::string_view xText)
{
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

CompiledFormula::CompiledFormula(const std::string &canonical)
{
    if (!compile(canonical))
        m_program.clear();
}

// The reading of the tokens into postfix steps. An operand is "~" marks and one value: a number,
// x, a group, or a function name with its argument (marks and a number, x or a group). Operators are
// reordered into postfix by their precedence, equal ones from the left, as the text engine applies
// them inside a group.
struct CompiledFormula::Compiler {
    struct Frame {
        bool function;          // a function name waiting for its argument; else a group
        std::uint8_t row;       // the function's row
        bool negate;            // odd marks stood before the group or the name
        std::size_t operators;  // the pending operators below this group
    };

    Compiler(CompiledFormula &target, const std::vector<Token> &input) : formula(target), tokens(input) {}

    CompiledFormula &formula;
    const std::vector<Token> &tokens;
    std::vector<Frame> frames = {{false, 0, false, 0}};  // the parentheses that the evaluation adds
    std::vector<int> pending;
    std::size_t depth = 0;
    bool expectValue = true;
    bool inArgument = false;  // the value being read is a function's argument: no name may start it
    bool negate = false;      // odd marks stand before the value being read

    void emit(Code code, int index, long double number)
    {
        formula.m_program.push_back({code, static_cast<std::uint8_t>(index), number});
        if (code == Code::Number || code == Code::X)
            formula.m_depth = std::max(formula.m_depth, ++depth);
        else if (code == Code::Operator)
            --depth;
    }

    // A value is complete: a function whose argument it was is applied, then the marks before it.
    void completed()
    {
        if (frames.back().function) {
            emit(Code::Function, frames.back().row, 0);
            if (frames.back().negate)
                emit(Code::Negate, 0, 0);
            frames.pop_back();
        }
    }

    void valueRead()
    {
        inArgument = false;
        expectValue = false;
        completed();
    }

    // Token k where a value must start: marks, a number, x, "(" or a function name.
    bool valueExpected(std::size_t k)
    {
        const Token &token = tokens[k];
        switch (token.kind) {
        case Token::Kind::Run: {
            const std::size_t marks = std::min(token.run.find_first_not_of('~'), token.run.size());
            if (marks == token.run.size()) {
                // Marks alone belong to the x, group or name that follows them.
                if (k + 1 == tokens.size())
                    return false;
                const Token::Kind next = tokens[k + 1].kind;
                if (next != Token::Kind::X && next != Token::Kind::Open && (next != Token::Kind::Name || inArgument))
                    return false;
                negate = marks % 2 == 1;
                return true;
            }
            long double number = 0;
            if (!TryParseOperandText(token.run, number))
                return false;
            emit(Code::Number, 0, number);
            valueRead();
            return true;
        }
        case Token::Kind::X:
            emit(Code::X, 0, 0);
            if (negate)
                emit(Code::Negate, 0, 0);
            negate = false;
            valueRead();
            return true;
        case Token::Kind::Open:
            frames.push_back({false, 0, negate, pending.size()});
            negate = false;
            inArgument = false;
            return true;
        case Token::Kind::Name:
            if (inArgument)
                return false;
            frames.push_back({true, static_cast<std::uint8_t>(token.index), negate, pending.size()});
            negate = false;
            inArgument = true;
            return true;
        default:
            return false;
        }
    }

    // A token after a complete value: an operator or ")".
    bool operatorExpected(const Token &token)
    {
        switch (token.kind) {
        case Token::Kind::Operator:
            while (pending.size() > frames.back().operators && pending.back() <= token.index) {
                emit(Code::Operator, pending.back(), 0);
                pending.pop_back();
            }
            pending.push_back(token.index);
            expectValue = true;
            return true;
        case Token::Kind::Close: {
            if (frames.size() == 1)
                return false;
            while (pending.size() > frames.back().operators) {
                emit(Code::Operator, pending.back(), 0);
                pending.pop_back();
            }
            const bool negated = frames.back().negate;
            frames.pop_back();
            if (negated)
                emit(Code::Negate, 0, 0);
            completed();
            return true;
        }
        default:
            return false;
        }
    }

    bool run()
    {
        for (std::size_t k = 0; k < tokens.size(); ++k)
            if (!(expectValue ? valueExpected(k) : operatorExpected(tokens[k])))
                return false;
        if (expectValue || frames.size() != 1)
            return false;
        while (!pending.empty()) {
            emit(Code::Operator, pending.back(), 0);
            pending.pop_back();
        }
        return true;
    }
};

bool CompiledFormula::compile(const std::string &canonical)
{
    // The reasoning about the second normalization holds for the normalizer's own output, which
    // it leaves as it is, unless an empty pair "()" would go.
    if (canonical.find("()") != std::string::npos || NormalizeExpression(canonical) != canonical)
        return false;
    std::vector<Token> tokens;
    if (!Tokenize(canonical, DecimalSeparator(), tokens))
        return false;
    return Compiler(*this, tokens).run();
}

bool CompiledFormula::evaluate(long double x, long double &y) const
{
    if (m_program.empty() || !std::isfinite(x))
        return false;
    // A deeply nested formula keeps its values in a buffer of the thread, allocated once.
    std::array<long double, 32> small;
    thread_local std::vector<long double> large;
    long double *stack = small.data();
    if (m_depth > small.size()) {
        if (large.size() < m_depth)
            large.resize(m_depth);
        stack = large.data();
    }
    const long double xValue = OperandValue(x);
    std::size_t top = 0;  // values on the stack
    for (const Step &step : m_program) {
        switch (step.code) {
        case Code::Number:
            stack[top++] = step.number;
            break;
        case Code::X:
            stack[top++] = xValue;
            break;
        case Code::Negate:
            stack[top - 1] = -stack[top - 1];
            break;
        case Code::Function: {
            MathFault fault = MathFault::None;
            const long double value = FunctionResult(step.index, stack[top - 1], fault);
            if (fault != MathFault::None || !std::isfinite(value))
                return false;
            stack[top - 1] = OperandValue(value);
            break;
        }
        case Code::Operator: {
            MathFault fault = MathFault::None;
            --top;
            const long double value = BasicOperatorResult(step.index, stack[top - 1], stack[top], fault);
            if (fault != MathFault::None || !std::isfinite(value))
                return false;
            stack[top - 1] = OperandValue(value);
            break;
        }
        }
    }
    y = stack[0];
    return true;
}
