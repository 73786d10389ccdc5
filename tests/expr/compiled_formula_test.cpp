// Compiled formulas against the text engine: the formulas that compile and those left to the text
// engine, and a differential test on random formulas and random x, where every value that the
// compiled steps give must be the text engine's, bit for bit.
//
// KURVEX_DIFFERENTIAL_CASES sets the number of (formula, x) cases per separator (`make
// differential` runs tens of millions); KURVEX_DIFFERENTIAL_SEED varies the random texts.

#include "expr/detail/compiled_formula.h"
#include "expr/detail/extended_bits.h"

#include "expr/MyMath.h"

#include "separator_scope.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text engine's y for the canonical formula at x: the defining path.
long double TextEngineValue(const std::string &canonical, long double x) {
    return ExpressionValue(NormalizeExpression(PutInX(canonical, x)));
}

std::string Bits(long double value) {
    const ExtendedFields fields = FieldsOf(value);
    return std::to_string(SignAndExponent(fields)) + ":" + std::to_string(fields.significand);
}

struct CompileCase {
    const char *formula;  // as typed; normalized before it is compiled
    bool compiled;
};

void PrintTo(const CompileCase &c, std::ostream *os) { *os << '"' << c.formula << '"'; }

class Compile : public testing::TestWithParam<CompileCase> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(Compile, TakesWhatItCanProveAndLeavesTheRestToTheTextEngine) {
    EXPECT_EQ(CompiledFormula(NormalizeExpression(GetParam().formula)).compiled(),
              GetParam().compiled);
}

INSTANTIATE_TEST_SUITE_P(
    Compiled, Compile,
    testing::Values(
        CompileCase{"x^4-4x^3", true}, CompileCase{"2sin(x)+cos(x)^2", true},
        CompileCase{"ln(abs(x)+1)/(x^2+1)", true}, CompileCase{"x", true}, CompileCase{"5", true},
        CompileCase{"xsin(x)", true}, CompileCase{"x(x+1)", true}, CompileCase{"(x+1)(x-1)", true},
        CompileCase{"-(x-1)^2", true}, CompileCase{"-(-x)", true}, CompileCase{"sinx", true},
        CompileCase{"sinh(x)cosh(x)", true}, CompileCase{"2*-x", true}, CompileCase{"x^-1", true},
        CompileCase{".5x", true}, CompileCase{"2.5x", true}, CompileCase{"6/2x", true},
        CompileCase{"8/4\\2&x", true}, CompileCase{"-sin~x", true}, CompileCase{"abs~~x", true},
        CompileCase{"((x))", true}, CompileCase{"2sin(x", true}, CompileCase{"x+1)", true},
        CompileCase{"123456789012345678901234567890x", true}, CompileCase{"xln(x)", true},
        CompileCase{"log(x)xx", false},
        // Names applied to names where the inner one is applied first, digits after x.
        CompileCase{"lnabs(x)", true}, CompileCase{"sin cos x", true}, CompileCase{"sinabs2", true},
        CompileCase{"-lnabs~x", true}, CompileCase{"coshsinabs(x+1)", true},
        CompileCase{"x2", true}, CompileCase{"x05+1", true}, CompileCase{"-x2^2", true},
        CompileCase{"2lnabsx2", true}));

INSTANTIATE_TEST_SUITE_P(
    LeftToTheTextEngine, Compile,
    testing::Values(
        // Digits of x joined to those around it.
        CompileCase{"xx", false}, CompileCase{"x2.5", false}, CompileCase{"x2~1", false},
        CompileCase{"2.x", false}, CompileCase{"x.5", false}, CompileCase{"x~2", false},
        // Digits joined to a group's result, a mark behind digits.
        CompileCase{"(x)2", false}, CompileCase{"2~x", false}, CompileCase{"(1)~x", false},
        // Names that only work in table order, a name without its number, letters of no name.
        CompileCase{"abssin2", false}, CompileCase{"sinsin2", false},
        CompileCase{"cossin(x)", false}, CompileCase{"cosin2", false},
        CompileCase{"tanh(x)", false}, CompileCase{"sin~cos(x)", false},
        CompileCase{"sin-x", false}, CompileCase{"sin-(x)", false}, CompileCase{"sin", false},
        CompileCase{"2ln", false}, CompileCase{"xln", false}, CompileCase{"y", false},
        CompileCase{"1e5", false}, CompileCase{"si(n)2", false},
        // Empty operands, the mark "~-", misordered or empty parentheses, numbers that do not read.
        CompileCase{"", false}, CompileCase{"2*", false}, CompileCase{"(+5)", false},
        CompileCase{"--x", false}, CompileCase{"--(x)", false}, CompileCase{"))((", false},
        CompileCase{"(())x", false}, CompileCase{"2*()", false}, CompileCase{"3.14.5", false},
        CompileCase{"3.14.5+x", false}, CompileCase{"x\t", false}));

struct ValueCase {
    const char *formula;
    long double x;
};

void PrintTo(const ValueCase &c, std::ostream *os) {
    *os << '"' << c.formula << "\" at " << static_cast<double>(c.x);
}

class CompiledValue : public testing::TestWithParam<ValueCase> {
protected:
    SeparatorScope m_separator{','};
};

TEST_P(CompiledValue, IsTheTextEnginesValue) {
    const std::string canonical = NormalizeExpression(GetParam().formula);
    const CompiledFormula compiled(canonical);
    ASSERT_TRUE(compiled.compiled());
    long double y = 0;
    ASSERT_TRUE(compiled.evaluate(GetParam().x, y));
    EXPECT_EQ(Bits(y), Bits(TextEngineValue(canonical, GetParam().x)));
}

// The quirks that the compiled steps reproduce: the mark applies before "^", "&" before "/", every
// operator its own level, 15 digits between steps, the marks after x, and the sign of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, CompiledValue,
    testing::Values(
        ValueCase{"x^4-4x^3", -2}, ValueCase{"-(x-1)^2", 3}, ValueCase{"-x^2", 2},
        ValueCase{"6/2x", 3}, ValueCase{"8/2*2", 0}, ValueCase{"1-2+3", 0}, ValueCase{"2^3^2", 0},
        ValueCase{"(1/3)*3", 0}, ValueCase{"xsin(x)", 2}, ValueCase{"x(x+1)", 2},
        ValueCase{"sin(3,14159265358979)", 0}, ValueCase{"-sin(x)", 0}, ValueCase{"-(-sin(x))", 0},
        ValueCase{"-x", 0}, ValueCase{"0*-1", 0}, ValueCase{"x", 1e-30L}, ValueCase{"x", 1.5e300L},
        ValueCase{"x^4", 1e1200L}, ValueCase{"x^4", 1e-1236L}, ValueCase{"sinh(x)", 11356},
        ValueCase{"sin(x)", 9.3e18L}, ValueCase{"x^0,5", 2}, ValueCase{"1^x", 2147483647.0L},
        ValueCase{"1^x", 2147483648.0L}, ValueCase{"123456789012345678901234567890x", 1},
        ValueCase{"x", 100000000000000499.5L}, ValueCase{"x+0", 0.1L}, ValueCase{"lnabs(x)", -2},
        ValueCase{"sin cos x", 1}, ValueCase{"-lnabs~x", 0.5L}, ValueCase{"coshsinabs(x+1)", -3},
        ValueCase{"x2", 2.5L}, ValueCase{"x2", -1.5L}, ValueCase{"x2", 0}, ValueCase{"x2", 1e20L},
        ValueCase{"x2", 1e-5L}, ValueCase{"x05+1", 3}, ValueCase{"x2", 123456789012345.0L},
        ValueCase{"x123", 1e17L}, ValueCase{"x2", 1e-300L}, ValueCase{"-x2^2", 0.1L},
        ValueCase{"x9999999999999999999", 0.5L},
        // Operands read from the formula or from x where the operator takes them, whole powers as
        // products alone, and abs of a value that already has 15 digits (not so where a subnormal
        // value has fewer bits than its digits need).
        ValueCase{"2/x", 3}, ValueCase{"3-x", 0.1L}, ValueCase{"x/3", 2}, ValueCase{"x/(x+1)", 2},
        ValueCase{"(x+1)/x", 3}, ValueCase{"x^0", 0}, ValueCase{"x^-2", 3}, ValueCase{"2^-3", 0},
        ValueCase{"(x+1)^2", 0.1L}, ValueCase{"(-(x-x))^3", 1}, ValueCase{"x^3", -0.0L},
        ValueCase{"x^2147483647", 1}, ValueCase{"x^2147483648", 1}, ValueCase{"x^1", 1e-4940L},
        ValueCase{"x^3", 1e-1650L}, ValueCase{"abs(x)", -1e-4937L}, ValueCase{"abs(x)", -1e-4945L},
        ValueCase{"abs(~x)", 2}, ValueCase{"abs(x2)", -0.1L}, ValueCase{"abs(0*-1)", 0},
        ValueCase{"abs(~0,123456789012345678)", 0}, ValueCase{"abs(1/3)", 0},
        // Sines, cosines and cotangents taken from one call for both: of one value, of values that
        // change between the calls, of the same value again after another, of -0 and of 2^63.
        ValueCase{"2sin(x)+cos(x)^2", 1.25L}, ValueCase{"2sin(x)+cos(x)^2", -0.0L},
        ValueCase{"ctg(x)", 0.7L}, ValueCase{"ctg(x)", 1e-4900L}, ValueCase{"sin(x)ctg(x)", 2},
        ValueCase{"sin(x)-cos(x+1)+sin(x)", 3}, ValueCase{"cos(sin(x))", 0.5L},
        ValueCase{"sin(x)+cos(x)", 9223372036854775808.0L},
        ValueCase{"sin(x)+cos(x)", 9223372036854775807.0L}));

// Nesting deeper than the values the evaluation keeps on its own stack, and a long sum: the same
// values as the text engine.
TEST(CompiledFormula, DeepAndLongFormulasKeepTheirValues) {
    SeparatorScope separator(',');
    std::string nested = "x";
    for (int i = 0; i < 3000; ++i)
        nested = "0,5-(" + nested + ")";
    std::string sum = "x";
    for (int i = 0; i < 20000; ++i)
        sum += "+x/3";
    for (const std::string &formula : {nested, sum}) {
        const std::string canonical = NormalizeExpression(formula);
        const CompiledFormula compiled(canonical);
        ASSERT_TRUE(compiled.compiled());
        for (const long double x : {0.1L, -2.5L, 1e300L}) {
            long double y = 0;
            ASSERT_TRUE(compiled.evaluate(x, y));
            EXPECT_EQ(Bits(y), Bits(TextEngineValue(canonical, x)));
        }
    }
}

struct DeclineCase {
    const char *formula;
    long double x;
};

void PrintTo(const DeclineCase &c, std::ostream *os) {
    *os << '"' << c.formula << "\" at " << static_cast<double>(c.x);
}

class CompiledFailure : public testing::TestWithParam<DeclineCase> {
protected:
    SeparatorScope m_separator{','};
};

// Where an operation fails the compiled steps give up, so that the text engine reports it.
TEST_P(CompiledFailure, LeavesThePointToTheTextEngine) {
    const std::string canonical = NormalizeExpression(GetParam().formula);
    const CompiledFormula compiled(canonical);
    ASSERT_TRUE(compiled.compiled());
    long double y = 0;
    EXPECT_FALSE(compiled.evaluate(GetParam().x, y));
    EXPECT_THROW(TextEngineValue(canonical, GetParam().x), MathError);
}

INSTANTIATE_TEST_SUITE_P(Table, CompiledFailure,
                         testing::Values(DeclineCase{"1/(x-1)", 1}, DeclineCase{"0/x", 0},
                                         DeclineCase{"ln(x)", -1}, DeclineCase{"ln(x)", 0},
                                         DeclineCase{"log(x)", 0}, DeclineCase{"ctg(x)", 0},
                                         DeclineCase{"x^4", 1e1300L}, DeclineCase{"x*x", 1e4000L},
                                         DeclineCase{"sinh(x)", 11357},
                                         DeclineCase{"cosh(x)", -12000}, DeclineCase{"x^0,5", -8},
                                         DeclineCase{"x^-1", 0}, DeclineCase{"10^x", 5000}));

// Random formulas: the grammar of sensible formulas with every operator, function, number form,
// sign mark, implicit product, constant text and quirk of the engine, then and again a character
// put in or taken out, so that the compiler also meets what it must refuse.
class FormulaMaker {
public:
    explicit FormulaMaker(std::uint64_t seed) : m_random(seed) {}

    // Two formulas in three are sensible ones, which mostly compile; the third has the quirks.
    std::string formula() {
        m_quirks = chance(3);
        std::string text = expression(0);
        const int edits = m_quirks && chance(2) ? 1 + static_cast<int>(m_random() % 3) : 0;
        for (int i = 0; i < edits && !text.empty(); ++i) {
            const std::size_t at = m_random() % (text.size() + 1);
            if (chance(2))
                text.insert(at, 1, pick("0123456789.,~^&\\*/+-()xsincoabtglh "));
            else if (at < text.size())
                text.erase(at, 1);
        }
        return text;
    }

    std::mt19937_64 &random() { return m_random; }

private:
    bool chance(unsigned inverse) { return m_random() % inverse == 0; }

    char pick(std::string_view from) { return from[m_random() % from.size()]; }

    template <std::size_t N>
    std::string_view pick(const std::string_view (&from)[N]) {
        return from[m_random() % N];
    }

    std::string number() {
        static constexpr std::string_view forms[] = {"0",
                                                     "1",
                                                     "2",
                                                     "3",
                                                     "4",
                                                     "10",
                                                     "0.5",
                                                     "2,5",
                                                     ".5",
                                                     "5.",
                                                     ",25",
                                                     "0.1",
                                                     "100",
                                                     "1000000",
                                                     "3,14159265358979",
                                                     "2,718281828",
                                                     "0.000000000000001",
                                                     "12345678901234567890",
                                                     "99999999999999949999",
                                                     "1.5.3",
                                                     "007",
                                                     "0,000000000000000000001",
                                                     "2147483647",
                                                     "2147483648",
                                                     "11356",
                                                     "100000000000000000000000000000000000000000",
                                                     "999999999999999.5",
                                                     "0.4995"};
        if (chance(3)) {
            std::string digits;
            const int length = 1 + static_cast<int>(m_random() % 22);
            for (int i = 0; i < length; ++i)
                digits += static_cast<char>('0' + m_random() % 10);
            if (chance(2))
                digits.insert(m_random() % (digits.size() + 1), 1, chance(2) ? '.' : ',');
            return digits;
        }
        return std::string(pick(forms));
    }

    std::string primary(int depth) {
        static constexpr std::string_view names[] = {"abs", "cos", "sin",  "tan", "ctg",
                                                     "log", "ln",  "sinh", "cosh"};
        switch (m_random() % (depth > 3 ? 3 : m_quirks ? 7 : 6)) {
        case 0:
            return number();
        case 1:
        case 2:
            return "x";
        case 3:
            return "(" + expression(depth + 1) + ")";
        case 4:
        case 5: {
            std::string text(pick(names));
            switch (m_random() % (m_quirks ? 6 : 4)) {
            case 0:
                return text + number();
            case 1:
                return text + "(" + expression(depth + 1) + ")";
            case 2:
                return text + (chance(2) ? "x" : "~x");
            case 3:
                // A name applied to a name, in either order of the table, with or without a space.
                text += chance(2) ? " " : "";
                text += pick(names);
                return text + (chance(2) ? "x" : "(" + expression(depth + 1) + ")");
            case 4:
                return text + (chance(2) ? "-x" : "~(" + expression(depth + 1) + ")");
            default:
                return text + std::string(pick(names)) + number();
            }
        }
        default:
            // Products written without a sign, and (among the quirks) x next to digits.
            switch (m_quirks ? m_random() % 7 : chance(4) ? 6 : 3 + m_random() % 3) {
            case 0:
                return number() + "x";
            case 1:
                return "x" + number();
            case 6: {
                // Digits after x, which join the digits of its number text.
                std::string digits = "x";
                const int length = 1 + static_cast<int>(m_random() % (chance(4) ? 20 : 3));
                for (int i = 0; i < length; ++i)
                    digits += static_cast<char>('0' + m_random() % 10);
                return digits;
            }
            case 2:
                return "xx";
            case 3:
                return number() + "(" + expression(depth + 1) + ")";
            case 4:
                return "(" + expression(depth + 1) + ")" +
                       (chance(2) || !m_quirks ? "x" : number());
            default:
                return "x(" + expression(depth + 1) + ")";
            }
        }
    }

    std::string term(int depth) {
        static constexpr std::string_view marks[] = {"",  "",  "",  "",   "",   "",
                                                     "-", "-", "~", "~~", "--", " -"};
        return std::string(marks[m_random() % (m_quirks ? std::size(marks) : 10)]) + primary(depth);
    }

    std::string expression(int depth) {
        static constexpr std::string_view operators[] = {
            "^", "*", "/", "+", "-", "\\", "&", " * ", "^-", "*-", "+-", "/-", "", " ", "--"};
        std::string text = term(depth);
        const int count = static_cast<int>(m_random() % (depth > 2 ? 2 : 4));
        for (int i = 0; i < count; ++i)
            text += std::string(operators[m_random() % (m_quirks ? std::size(operators) : 12)]) +
                    term(depth);
        if (m_quirks && chance(20))
            text += chance(2) ? "(" : ")";
        return text;
    }

    std::mt19937_64 m_random;
    bool m_quirks = false;
};

long double Power10(int k) { return std::pow(10.0L, static_cast<long double>(k)); }

// x as the build makes it and from all over the range: a grid, whole numbers, random bits, the
// edges of overflow (of x itself and of x^4), of underflow, of the trigonometric and power limits,
// and points where the 15-digit rounding of x turns.
long double RandomX(std::mt19937_64 &random) {
    const auto uniform = [&random](long double low, long double high) {
        return low + (high - low) * static_cast<long double>(random() >> 11) * 0x1p-53L;
    };
    const long double sign = random() % 2 ? 1 : -1;
    switch (random() % 12) {
    case 0:
    case 1:
        return static_cast<long double>(random() % 200) * 0.1L - 10;  // i × step + start
    case 2:
        return static_cast<long double>(static_cast<int>(random() % 41) - 20) / (1 + random() % 4);
    case 3: {
        const long double value = ValueOfFields(
            {false, static_cast<unsigned>(1 + random() % 0x7ffe), random() | IntegerBit});
        return sign * value;
    }
    case 4:
        return sign * uniform(0, 1) * Power10(static_cast<int>(random() % 60) - 30);
    case 5: {
        static constexpr long double edges[] = {
            1e1233L,  1.05e1233L,
            1e2466L,  1.1e4932L,
            LDBL_MAX, 1e-1237L,
            1e-2470L, 1e-4940L,
            LDBL_MIN, std::numeric_limits<long double>::denorm_min()};
        const long double edge = edges[random() % std::size(edges)];
        return sign * edge * uniform(0.9L, 1.0L);
    }
    case 6: {
        static constexpr long double limits[] = {9223372036854775808.0L,
                                                 2147483647.0L,
                                                 2147483648.0L,
                                                 11356.5L,
                                                 11355,
                                                 709.78L,
                                                 1e15L,
                                                 1e14L,
                                                 3.14159265358979L,
                                                 1.5707963267949L};
        const long double limit = limits[random() % std::size(limits)];
        long double value = limit;
        for (int i = static_cast<int>(random() % 5); i > 0; --i)
            value = std::nextafter(value, random() % 2 ? 0.0L : LDBL_MAX);
        return sign * value;
    }
    case 7:
    case 8: {
        // (15 digits + 0.4995) × 10^k, a few units off.
        const std::uint64_t digits = 100000000000000u + random() % 900000000000000u;
        const int k = static_cast<int>(random() % 60) - 40;
        long double value = (static_cast<long double>(digits) + 0.4995L) * Power10(k);
        for (int i = static_cast<int>(random() % 7) - 3; i != 0; i += i < 0 ? 1 : -1)
            value = std::nextafter(value, i < 0 ? 0.0L : LDBL_MAX);
        return sign * value;
    }
    case 9:
        return sign *
               (static_cast<long double>(100000000000000u + random() % 900000000000000u) * 1000 +
                499.5L);
    case 10:
        return random() % 2 ? 0.0L : -0.0L;
    default:
        return sign * uniform(0, 5);
    }
}

std::uint64_t EnvironmentNumber(const char *name, std::uint64_t fallback) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

class CompiledDifferential : public testing::TestWithParam<char> {
protected:
    SeparatorScope m_separator{GetParam()};
};

// Every value that the compiled steps give is the text engine's value, bit for bit; where the
// text engine fails, the compiled steps give up.
TEST_P(CompiledDifferential, AgreesWithTheTextEngine) {
    const std::uint64_t cases = EnvironmentNumber("KURVEX_DIFFERENTIAL_CASES", 150000);
    const std::uint64_t seed =
        EnvironmentNumber("KURVEX_DIFFERENTIAL_SEED", 1) * 2 + (GetParam() == ',');
    constexpr int PointsPerFormula = 12;
    FormulaMaker maker(seed);
    std::uint64_t done = 0;
    std::uint64_t compiledFormulas = 0;
    std::uint64_t formulas = 0;
    std::uint64_t compiledValues = 0;
    const std::clock_t start = std::clock();
    while (done < cases) {
        const std::string formula = maker.formula();
        const std::string canonical = NormalizeExpression(formula);
        const CompiledFormula compiled(canonical);
        ++formulas;
        compiledFormulas += compiled.compiled();
        for (int i = 0; i < PointsPerFormula; ++i, ++done) {
            const long double x = RandomX(maker.random());
            long double y = 0;
            if (!compiled.evaluate(x, y))
                continue;
            ++compiledValues;
            long double expected = 0;
            try {
                expected = TextEngineValue(canonical, x);
            } catch (const MathError &error) {
                FAIL() << '"' << formula << "\" at " << std::hexfloat << x << ": compiled " << y
                       << ", the text engine fails with " << error.what();
            }
            ASSERT_EQ(Bits(y), Bits(expected)) << '"' << formula << "\" at " << std::hexfloat << x;
        }
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    std::cout << "separator '" << GetParam() << "': " << done << " cases of " << formulas
              << " formulas (" << compiledFormulas << " compiled), " << compiledValues
              << " values compared, " << seconds << " s CPU\n";
}

INSTANTIATE_TEST_SUITE_P(Separators, CompiledDifferential, testing::Values(',', '.'),
                         [](const testing::TestParamInfo<char> &param) {
                             return param.param == ',' ? std::string("Comma")
                                                       : std::string("Point");
                         });

}  // namespace
