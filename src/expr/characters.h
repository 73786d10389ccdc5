#pragma once
// The character classes of formula text, which is lower case by the time the engine reads it.

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool IsLetter(char c)
{
    return c >= 'a' && c <= 'z';
}
