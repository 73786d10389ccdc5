#pragma once
// Number texts of the graph text file. They always use "." and never depend on the locale.

#include <string>
#include <string_view>

// Appends the fixed-point text of `value`: five decimals from its 18 significant digits (17 decimal
// places below 10), digits past the 18th written as "0"; from 2^120 on, " 1.3E+0036" with two
// significant digits; "+Inf", "-Inf" or "Nan" for a value that is not finite.
void AppendGraphNumber(std::string &out, long double value);

// Reads the text of one number: optional sign, digits, optional "." and digits, optional exponent
// ("E" or "e", optional sign, at least one digit); at least one character after the sign. Returns
// false when the text breaks that grammar or lies beyond the extended range; the value is correctly
// rounded, a value below the smallest denormal giving 0. A text beyond the range but no greater
// than 1.2E+4932, which the writer writes for the largest values, gives the largest finite value
// of its sign.
bool ParseGraphNumber(std::string_view text, long double &value);
