#pragma once
// Number texts of the graph text file. They always use "." and never depend on the locale.

#include <string>
#include <string_view>

// Appends the fixed-point text of `value`: five decimals from its 18 significant digits (17 decimal
// places below 10), digits past the 18th written as "0"; from 2^120 on, " 1.3E+0036" with two
// significant digits; "+Inf", "-Inf" or "Nan" for a value that is not finite.
void AppendGraphNumber(std::string &out, long double value);

// The digits of a non-negative value rounded to nearest, ties to even: below 10 to 17 decimal places
// (at least one digit before the point), from 10 on to 18 significant digits. The first
// `integerDigits` of the `count` digits in `text` stand before the point.
struct RoundedDigits {
    char text[40];
    int count;
    int integerDigits;
};
// Exactly in 128-bit whole numbers below 2^120, through to_chars from there on.
RoundedDigits RoundDigits(long double magnitude);
// The same through to_chars: slower, for any finite magnitude.
RoundedDigits RoundDigitsByToChars(long double magnitude);

// Reads the text of one number: optional sign, digits, optional "." and digits, optional exponent
// ("E" or "e", optional sign, at least one digit); at least one character after the sign. Returns
// false when the text breaks that grammar or lies beyond the extended range; the value is correctly
// rounded, a value below the smallest denormal giving 0.
bool ParseGraphNumber(std::string_view text, long double &value);
