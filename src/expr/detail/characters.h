#pragma once
// The character classes of formula text, which is lower case by the time the engine reads it.

#include "expr/MyMath.h"

#include <string_view>

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool IsLetter(char c) { return c >= 'a' && c <= 'z'; }

// A character of an operand run: a digit, the decimal separator or the "~" mark.
inline bool IsOperandChar(char c, char separator) {
    return IsDigit(c) || c == separator || c == '~';
}

// 1 .. 7 for the binary operators, highest first (Operators); 0 for any other character.
inline int PrecedenceOf(char c) {
    const std::size_t position = Operators.find(c);
    return position == std::string_view::npos ? 0 : static_cast<int>(position) + 1;
}
