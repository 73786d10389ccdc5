// Windows-1251 at the window's edge: every byte has a character of its own and comes back
// unchanged.

#include "edge/cp1251.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Checks FromCp1251, ToCp1251 and Cp1251Byte against one another, then against fixed pairs. The
// round trip would still pass with two characters swapped in both directions, so the table below
// pins ten bytes to their code points. The last test covers characters that have no byte.
TEST(Cp1251, EveryByteHasACharacterOfItsOwnAndComesBack) {
    std::string bytes;
    // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    const QString text = FromCp1251(bytes);
    // Stops the test here on a wrong length, because text.at(b) below needs all 256 positions.
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(std::set<char16_t>(text.utf16(), text.utf16() + text.size()).size(), 256u);
    EXPECT_EQ(ToCp1251(text), bytes);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(Cp1251Byte(text.at(b)), static_cast<char>(b)) << b;
}

struct Known {
    unsigned char byte;
    char16_t character;
};

void PrintTo(const Known &k, std::ostream *os) { *os << int(k.byte); }

class Cp1251Known : public testing::TestWithParam<Known> {};

TEST_P(Cp1251Known, MapsBothWays) {
    // Built from a count and a character so that byte 0x00 gives a string of length one, not an
    // empty one.
    const std::string byte(1, static_cast<char>(GetParam().byte));
    EXPECT_EQ(FromCp1251(byte), QString(QChar(GetParam().character)));
    EXPECT_EQ(ToCp1251(QString(QChar(GetParam().character))), byte);
}

// The unassigned byte stands for the C1 control of the same number.
INSTANTIATE_TEST_SUITE_P(Table, Cp1251Known,
                         testing::Values(Known{0x00, 0x0000}, Known{0x7F, 0x007F},
                                         Known{0x80, 0x0402}, Known{0x88, 0x20AC},
                                         Known{0x98, 0x0098}, Known{0xA0, 0x00A0},
                                         Known{0xA8, 0x0401}, Known{0xB9, 0x2116},
                                         Known{0xC0, 0x0410}, Known{0xFF, 0x044F}));

TEST(Cp1251, CharactersBeyondTheCodePageBecomeQuestionMarks) {
    EXPECT_EQ(ToCp1251(QStringLiteral("a\u00e9\uFFFD\u4e2d")), "a???");
    // The empty result tells a character without a byte from a real question mark, which
    // ToCp1251's output cannot.
    EXPECT_FALSE(Cp1251Byte(QChar(0x00E9)).has_value());
    EXPECT_FALSE(Cp1251Byte(QChar(0xFFFD)).has_value());
}

}  // namespace
