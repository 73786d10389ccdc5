/*
 * Evaluates arithmetic by editing its text until a number is left. NormalizeExpression brings the
 * input into the form the other functions expect; EvaluateExpression does not call it, so that is
 * left to the caller. EvaluateExpression reduces the parenthesized groups from the right, and
 * EvaluateGroup replaces the functions of a group first and its operators after that. Between
 * steps a negative sign is written '~', which keeps it apart from the subtraction '-'; it is
 * turned into a minus just for parsing and back after writing.
 */
#include "literal_engine.h"

#include "expr/MyMath.h"

#include <string_view>

namespace literal {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// '-' is left out on purpose: a run has to end at a subtraction, while '~' belongs to the number.
bool IsRunChar(char c) { return IsDigit(c) || c == DecimalSeparator() || c == '~'; }

// 1-based access, as the rules count positions.
char At(const std::string &s, std::size_t p) { return s[p - 1]; }

}  // namespace

std::string NormalizeExpression(const std::string &text) {
    const char sep = DecimalSeparator();
    std::string s;
    // 1. Spaces go.
    for (char c : text)
        if (c != ' ')
            s += c;
    // 2. Separators, and the balance of the parentheses.
    long balance = 0;
    // Just the count matters, not the order: ")(" balances to 0 and gets no parentheses added.
    for (std::size_t p = 1; p <= s.size(); ++p) {
        char &c = s[p - 1];
        if (c == '.' || c == ',')
            c = sep;
        else if (c == '(')
            ++balance;
        else if (c == ')')
            --balance;
    }
    // 3.
    if (balance > 0)
        s += std::string(static_cast<std::size_t>(balance), ')');
    else if (balance < 0)
        s = std::string(static_cast<std::size_t>(-balance), '(') + s;
    // 4. One pass; n fixed before it.
    const long n = static_cast<long>(s.size()) - 1;
    // Erasing shortens s while n stays, hence the size check inside. The position moves on after
    // an erasure, so a pair that closes up behind it remains: "(())" becomes "()".
    for (long p = 1; p <= n; ++p) {
        const std::size_t q = static_cast<std::size_t>(p);
        if (q + 1 <= s.size() && At(s, q) == '(' && At(s, q + 1) == ')')
            s.erase(q - 1, 2);
    }
    // 5. Restart after every insertion.
    static const char *const names[] = {"sin", "cos",  "tan",  "ctg", "log",
                                        "abs", "sinh", "cosh", "ln"};
    // The size test comes first because s.size() - 3 is unsigned and would wrap for a shorter
    // text.
    for (std::size_t p = 1; s.size() >= 3 && p <= s.size() - 3;) {
        const char c = At(s, p);
        bool inserted = false;
        if (IsDigit(c) || c == ')') {
            for (const char *name : names) {
                // As a 0-based index, p is the character after c. "2sin1" becomes "2*sin1"; a
                // prefix match is enough, since sin and sinh lead to the same insertion.
                if (s.compare(p, std::string_view(name).size(), name) == 0) {
                    s.insert(p, 1, '*');
                    inserted = true;
                    break;
                }
            }
        }
        p = inserted ? 1 : p + 1;
    }
    // 6.
    if (!s.empty() && s[0] == '-')
        s[0] = '~';
    // 7. Restart after every insertion.
    for (std::size_t p = 1; s.size() >= 1 && p <= s.size() - 1;) {
        const char c = At(s, p);
        const char d = At(s, p + 1);
        // Turns "2+,5" into "2+0,5". It needs a character before the separator, so one at the very
        // start gets no 0.
        if (!IsDigit(c) && d == sep) {
            s.insert(p, 1, '0');
            p = 1;
            continue;
        }
        // Implied products get '&', not the '*' of step 5: "2(3)" becomes "2&(3)".
        if ((IsDigit(c) || c == ')') && (d == '(' || IsLetter(d))) {
            s.insert(p, 1, '&');
            p = 1;
            continue;
        }
        // The length does not change, so no restart is needed: "2*-3" becomes "2*~3".
        if (std::string_view("^*&/\\+-(").find(c) != std::string_view::npos && d == '-')
            s[p] = '~';
        ++p;
    }
    return s;
}

std::string EvaluateExpression(const std::string &text) {
    std::string w = "(" + text + ")";
    const std::size_t n = w.size();
    // Going from right to left, the "(" met is always an innermost one, so the first ")" after it
    // closes it. Replacing the group leaves the positions still to be visited unchanged.
    for (std::size_t p = n; p >= 1; --p) {
        if (At(w, p) != '(')
            continue;
        const std::size_t e = w.find(')', p);  // 0-based index of the first ")" after p
        if (e == std::string::npos)
            throw ConvertError(w);
        const std::size_t length = e - (p - 1) + 1;
        w.replace(p - 1, length, literal::EvaluateGroup(w.substr(p - 1, length)));
    }
    return w;
}

std::string EvaluateGroup(const std::string &group) {
    std::string u = literal::ApplyFunctions(group);
    std::size_t from = 0;  // the first scan starts at the first character, later ones at the second
    for (;;) {
        bool applied = false;
        // Each pass takes the lowest operator number present, at its leftmost place, and then
        // starts again from 1. Addition is 6 and subtraction 7, so "(5-2+1)" goes through "(5-3)"
        // to 2.
        for (int i = 1; i <= 7; ++i) {
            const std::size_t p = u.find(Operators[static_cast<std::size_t>(i - 1)], from);
            if (p != std::string::npos) {
                u = literal::ApplyOperator(u, p, i);
                from = 1;
                applied = true;
                break;
            }
        }
        if (!applied)
            break;
    }
    return u.size() >= 2 ? u.substr(1, u.size() - 2) : std::string();
}

std::string ApplyFunctions(const std::string &group) {
    std::string g = group;
    for (;;) {
        bool applied = false;
        // Every replacement restarts the table, so table order beats position: abs comes before
        // sin, and "(sin2abs3)" turns into "(sin23)".
        for (std::size_t k = 0; k < FunctionNames.size() && !applied; ++k) {
            const std::string name(FunctionNames[k]);
            std::size_t p = g.find(name);
            // sin and cos are also the beginnings of sinh and cosh. In "(sinhsin1)" the match at
            // index 1 is passed over and the one at 5 taken.
            if (name == "sin" || name == "cos") {
                while (p != std::string::npos && p + 3 < g.size() && g[p + 3] == 'h')
                    p = g.find(name, p + 1);
            }
            if (p == std::string::npos)
                continue;
            const std::size_t argument = p + name.size();
            std::size_t end = argument;
            while (end < g.size() && IsRunChar(g[end]))
                ++end;
            const long double a = ParseFloatText(TildeToMinus(g.substr(argument, end - argument)));
            const std::string value = MinusToTilde(FloatToExprText(FunctionValue(k, a)));
            // The new digits join whatever stands before the name: "(2sin1)" becomes
            // "(20,841470984807897)".
            g.replace(p, end - p, value);
            applied = true;
        }
        if (!applied)
            return g;
    }
}

// The operands are the runs touching the operator. For "(2*~3)" with position 2, begin is 1 and
// end is 5, the operands are 2 and -3, and the group becomes "(~6)".
std::string ApplyOperator(const std::string &group, std::size_t position, int precedence) {
    std::size_t begin = position;
    while (begin > 0 && IsRunChar(group[begin - 1]))
        --begin;
    std::size_t end = position + 1;
    while (end < group.size() && IsRunChar(group[end]))
        ++end;
    const long double a = ParseFloatText(TildeToMinus(group.substr(begin, position - begin)));
    const long double b =
        ParseFloatText(TildeToMinus(group.substr(position + 1, end - position - 1)));
    const std::string result = MinusToTilde(FloatToExprText(OperatorValue(precedence, a, b)));
    return group.substr(0, begin) + result + group.substr(end);
}

}  // namespace literal
