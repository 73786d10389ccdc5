#pragma once
// Sets the decimal separator for the lifetime of a test fixture and puts the previous one back.

#include "expr/MyMath.h"

class SeparatorScope {
public:
    explicit SeparatorScope(char separator) : m_saved(DecimalSeparator()) {
        SetDecimalSeparator(separator);
    }
    ~SeparatorScope() { SetDecimalSeparator(m_saved); }
    SeparatorScope(const SeparatorScope &) = delete;
    SeparatorScope &operator=(const SeparatorScope &) = delete;

private:
    char m_saved;
};
