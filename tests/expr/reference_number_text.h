#pragma once
// The number text writers as they were before the 15 digits came from the fast rounding: the 18
// digits of RoundTo18Digits, cut to 15 by their 16th digit, one digit at a time. Kept here only,
// as the reference that the fast writers are held to.

#include <string>

namespace reference {

std::string FloatToExprText(long double value);
std::string FloatToGeneralText(long double value);

}  // namespace reference
