// Any text as a formula: the engine normalizes it and evaluates the result, failing only with
// its own errors.

#include "expr/MyMath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        EvaluateExpression(NormalizeExpression(text));
    } catch (const MathError &) {
    }
    return 0;
}
