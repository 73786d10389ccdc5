// A compiled formula against the text engine on any text: the first byte picks the decimal
// separator, the next ten are x as an 80-bit value, the rest is the formula. Wherever the compiled
// steps give a value, the text engine must give the same bits; where they give up, the text engine
// alone decides and there is nothing to compare.

#include "expr/MyMath.h"
#include "expr/detail/compiled_formula.h"
#include "expr/detail/extended_bits.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// x from its ten bytes; false for encodings that no operation of the processor produces
// (pseudo-denormals, unnormals, pseudo-infinities), which the build never hands over.
bool ValueOf(const std::uint8_t *bytes, long double &x) {
    std::uint64_t significand = 0;
    std::uint16_t field = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&field, bytes + 8, 2);
    const ExtendedFields fields{(field & 0x8000u) != 0, field & ExponentAllOnes, significand};
    const bool integerBit = (significand & IntegerBit) != 0;
    if ((fields.biasedExponent == 0) == integerBit || (!IsFiniteField(fields) && !integerBit))
        return false;
    x = ValueOfFields(fields);
    return true;
}

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 11)
        return 0;
    const char choice = static_cast<char>(data[0]);
    SetDecimalSeparator(data[0] % 3 == 0 ? '.' : data[0] % 3 == 1 ? ',' : choice);
    long double x = 0;
    if (!ValueOf(data + 1, x))
        return 0;
    const std::string canonical =
        NormalizeExpression(std::string(reinterpret_cast<const char *>(data + 11), size - 11));
    const CompiledFormula compiled(canonical);
    for (const long double point : {x, -x}) {
        long double y = 0;
        if (!compiled.evaluate(point, y))
            continue;
        try {
            if (!SameBits(y, ExpressionValue(NormalizeExpression(PutInX(canonical, point)))))
                std::abort();
        } catch (const MathError &) {
            std::abort();  // a compiled value where the text engine fails
        }
    }
    return 0;
}
