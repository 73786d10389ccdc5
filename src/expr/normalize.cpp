// The normalizer: free text to the canonical form, in seven passes over a working copy.
//
// The insertion passes (the "*" before a function name, the "0" before a separator and the "&" of
// an implicit product) are written as one forward pass each that continues after an insertion.
// Starting the scan again from the first character gives the same text, since an insertion changes
// no pair before it and forms no new pair that triggers one, but would cost a rescan per insertion.

#include "expr/MyMath.h"

#include "expr/detail/characters.h"

#include <string_view>

namespace {

bool IsMinusContext(char c) {
    switch (c) {
    case '^':
    case '*':
    case '&':
    case '/':
    case '\\':
    case '+':
    case '-':
    case '(':
        return true;
    default:
        return false;
    }
}

// Spaces go, "." and "," become the separator, and the parentheses are counted and balanced.
void BalancedText(const std::string &text, char separator, std::string &s) {
    s.clear();
    s.reserve(text.size() + 8);
    long balance = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (c == '.' || c == ',')
            c = separator;
        else if (c == '(')
            ++balance;
        else if (c == ')')
            --balance;
        s += c;
    }
    if (balance > 0)
        s.append(static_cast<std::size_t>(balance), ')');
    else if (balance < 0)
        s.insert(0, static_cast<std::size_t>(-balance), '(');
}

// One pass over the positions 1 .. L-1 of the text as it was: a "()" found there goes, and the
// position after it is not looked at again, so "(())" keeps one pair.
void WithoutEmptyPairs(const std::string &s, std::string &out) {
    out.clear();
    out.reserve(s.size());
    std::size_t i = 0;
    for (std::size_t step = 1; step < s.size(); ++step) {
        if (i + 1 < s.size() && s[i] == '(' && s[i + 1] == ')')
            i += 2;
        if (i < s.size())
            out += s[i++];
    }
    out.append(s, i);
}

// "*" between a digit or ")" and a function name that has at least three characters from its first
// letter to the end of the text.
void WithFunctionMarks(const std::string &s, std::string &out) {
    static constexpr std::string_view names[] = {"sin", "cos",  "tan",  "ctg", "log",
                                                 "abs", "sinh", "cosh", "ln"};
    out.clear();
    out.reserve(s.size() + s.size() / 4);
    const std::string_view view(s);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        out += c;
        if ((IsDigit(c) || c == ')') && s.size() - i - 1 >= 3 && IsLetter(s[i + 1])) {
            const std::string_view rest = view.substr(i + 1);
            for (std::string_view name : names) {
                if (rest.starts_with(name)) {
                    out += '*';
                    break;
                }
            }
        }
    }
}

// The pair pass: "0" before a separator that follows no digit, "&" between a digit or ")" and "("
// or a letter, "~" for a "-" after an operator, "(" or an unchanged "-". The pair that an insertion
// leaves behind is (c, inserted) and the next one (inserted, d); neither triggers a rule.
std::string WithMarks(const std::string &s, char separator) {
    std::string out;
    if (s.empty())
        return out;
    out.reserve(s.size() + s.size() / 2);
    char c = s[0];
    std::size_t j = 1;
    while (j < s.size()) {
        char d = s[j];
        if (!IsDigit(c) && d == separator) {
            out += c;
            c = '0';
            continue;
        }
        if ((IsDigit(c) || c == ')') && (d == '(' || IsLetter(d))) {
            out += c;
            c = '&';
            continue;
        }
        if (IsMinusContext(c) && d == '-')
            d = '~';
        out += c;
        c = d;
        ++j;
    }
    out += c;
    return out;
}

}  // namespace

std::string NormalizeExpression(const std::string &text) {
    // The passes between the first and the last write into buffers that the thread keeps, so a
    // call allocates only the text it returns (and a buffer the first time, or for a longer text).
    thread_local std::string first;
    thread_local std::string second;
    const char separator = DecimalSeparator();
    BalancedText(text, separator, first);
    WithoutEmptyPairs(first, second);
    WithFunctionMarks(second, first);
    if (!first.empty() && first[0] == '-')
        first[0] = '~';
    std::string result = WithMarks(first, separator);
    // A very long formula does not keep its buffers.
    constexpr std::size_t Kept = 1 << 16;
    if (first.capacity() > Kept || second.capacity() > Kept) {
        std::string().swap(first);
        std::string().swap(second);
    }
    return result;
}
