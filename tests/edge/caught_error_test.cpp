// What a command threw, as the user reads it and as kurvex-batch tells it apart: each family of the
// program's errors, the engine's message with a NUL byte in it, a failed allocation.

#include "edge/caught_error.h"

#include "chart/chart.h"
#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "plot/graph_build.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>

using namespace Qt::StringLiterals;
using namespace std::string_literals;

namespace {

// Runs throwing functions through FailureOf and compares the resulting kind and text with a table.
// Each case carries a callable that throws one exception; the test body catches it by its standard
// base and passes that reference on, so the result has to depend on the exception's dynamic type.
// The expected texts end in a full stop even where the thrown message has none, as "vector"
// becomes "vector.".
struct CaughtCase {
    const char *name;
    // Throws when called inside the test's try block, not while the table of cases is being built.
    std::function<void()> fail;
    FailureKind kind;
    QString text;
};
// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// CaughtCase.
void PrintTo(const CaughtCase &c, std::ostream *os) { *os << c.name; }

class Caught : public testing::TestWithParam<CaughtCase> {};

TEST_P(Caught, GivesTheUsersTextAndTheKind) {
    try {
        GetParam().fail();
        // Reached only if the callable returns normally; FAIL then ends the test body, so such a
        // case cannot pass.
        FAIL() << "nothing was thrown";
    } catch (const std::exception &error) {
        // Binding by reference avoids slicing: std::bad_array_new_length arrives whole, though
        // only std::exception is named.
        const Failure failure = FailureOf(error);
        EXPECT_EQ(failure.kind, GetParam().kind);
        EXPECT_EQ(failure.text, GetParam().text);
    }
}

// The s suffix on the engine message keeps its length, since a plain char pointer would end at the
// NUL after '1. The last argument turns each name into part of the test's name, so names must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Errors, Caught,
    testing::Values(
        // A file name beyond Windows-1251 keeps its characters.
        CaughtCase{"chart", [] { throw ChartError(u"Cannot create file /tmp/グラフ.png"_s); },
                   FailureKind::User, u"Cannot create file /tmp/グラフ.png."_s},
        CaughtCase{"user", [] { throw UserError(u"Ошибка печати на принтере «P»"_s); },
                   FailureKind::User, u"Ошибка печати на принтере «P»."_s},
        // The whole message, past the NUL byte of the quoted operand.
        CaughtCase{"engine",
                   [] { throw MathError("'1\0\xe0' is not a valid floating point value"s); },
                   FailureKind::Engine, u"'1\u0000а' is not a valid floating point value."_s},
        CaughtCase{"convert", [] { throw ConvertError("4,5"); }, FailureKind::Engine,
                   u"'4,5' is not a valid floating point value."_s},
        CaughtCase{"file", [] { throw InOutError(101); }, FailureKind::File, u"Disk full."_s},
        CaughtCase{"refused_file",
                   [] { throw GraphFileError(GraphFileError::Reason::OpenNotRegular); },
                   FailureKind::File,
                   u"Открыть можно только обычный файл, а не устройство, канал или сокет."_s},
        CaughtCase{"build",
                   [] { throw GraphError("\xcd\xe5\xe2\xe5\xf0\xed\xfb\xe9 \xf8\xe0\xe3"); },
                   FailureKind::Build, u"Неверный шаг."_s},
        CaughtCase{"build_memory",
                   [] { throw NoMemoryError("\xcd\xe5\xe4\xee\xf1\xf2\xe0\xf2\xee\xf7\xed\xee"); },
                   FailureKind::Memory, u"Недостаточно."_s},
        CaughtCase{"memory", [] { throw std::bad_alloc(); }, FailureKind::Memory,
                   u"Недостаточно памяти."_s},
        CaughtCase{"array_length", [] { throw std::bad_array_new_length(); }, FailureKind::Memory,
                   u"Недостаточно памяти."_s},
        CaughtCase{"other", [] { throw std::length_error("vector"); }, FailureKind::Other,
                   u"vector."_s}),
    [](const testing::TestParamInfo<CaughtCase> &param) { return std::string(param.param.name); });

}  // namespace
