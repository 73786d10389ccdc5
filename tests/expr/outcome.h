#pragma once
// What an engine operation gives for a text: the text it returns, or the message of its failure.

#include "expr/MyMath.h"

#include <string>

inline std::string Outcome(std::string (*operation)(const std::string &), const std::string &text) {
    try {
        return operation(text);
    } catch (const MathError &error) {
        return error.what();
    }
}
