#include "expr/MyMath.h"

namespace {
char g_decimalSeparator = '.';
}

char DecimalSeparator() { return g_decimalSeparator; }

void SetDecimalSeparator(char separator) {
    // A character that already has a meaning in formulas or number texts cannot be the separator
    // (around a letter or "(" the normalizer would insert marks without end); "." stands in for it.
    const bool taken = (separator >= '0' && separator <= '9') ||
                       (separator >= 'a' && separator <= 'z') ||
                       (separator >= 'A' && separator <= 'Z') ||
                       std::string_view(" ()~").find(separator) != std::string_view::npos ||
                       Operators.find(separator) != std::string_view::npos || separator == '\0';
    g_decimalSeparator = taken ? '.' : separator;
}

ConvertError::ConvertError(const std::string &text)
    : MathError("'" + text + "' is not a valid floating point value") {}

ZeroDivideError::ZeroDivideError() : MathError("Floating point division by zero") {}

InvalidOpError::InvalidOpError() : MathError("Invalid floating point operation") {}

OverflowError::OverflowError() : MathError("Floating point overflow") {}
