#pragma once
// A word-for-word transcription of the engine's rewriting rules: restart from the first position
// after every insertion, rebuild the text for every operator and function. Slow on purpose; the
// differential test holds the real engine to it. It shares the engine's number conversions and
// arithmetic, which have tests of their own.

#include <cstddef>
#include <string>

namespace literal {

std::string NormalizeExpression(const std::string &text);
std::string EvaluateExpression(const std::string &text);
std::string EvaluateGroup(const std::string &group);
std::string ApplyFunctions(const std::string &group);
std::string ApplyOperator(const std::string &group, std::size_t position, int precedence);

}  // namespace literal
