// The type a file name's ending names, which decides what kurvex-batch writes and how a file
// dropped on the window or given at start opens.

#include "edge/file_kinds.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// Checks which file type and which picture type a name's ending gives, using names alone, with no
// file opened. Each case goes through both lookups, because a name can have a file type and still
// be no picture.
struct NameCase {
    const char16_t *name;
    std::optional<FileType> type;
    // Empty for a.grf and G.TXT although their type is set; the picture formats in the table fill
    // both fields.
    std::optional<PictureType> picture;
};
void PrintTo(const NameCase &c, std::ostream *os) {
    *os << QString::fromUtf16(c.name).toStdString();
}

class FileTypeName : public testing::TestWithParam<NameCase> {};

TEST_P(FileTypeName, ComesFromTheEndingInAnyCase) {
    const QString name = QString::fromUtf16(GetParam().name);
    // Comparing optionals also covers refusals: an empty result equals only an empty expectation.
    EXPECT_EQ(FileTypeOfName(name), GetParam().type);
    EXPECT_EQ(PictureTypeOfName(name), GetParam().picture);
}

// Only the last ending counts: a.tar.png is Png, while a.txt.dat has no type despite its inner
// .txt. A name that is all ending, .pdf, still counts, but png without a dot does not.
INSTANTIATE_TEST_SUITE_P(Names, FileTypeName,
                         testing::Values(NameCase{u"a.grf", FileType::Grf, std::nullopt},
                                         NameCase{u"/tmp/G.TXT", FileType::Txt, std::nullopt},
                                         NameCase{u"chart.Bmp", FileType::Bmp, PictureType::Bmp},
                                         NameCase{u"a.tar.png", FileType::Png, PictureType::Png},
                                         NameCase{u"график.svg", FileType::Svg, PictureType::Svg},
                                         NameCase{u".pdf", FileType::Pdf, PictureType::Pdf},
                                         // The ending only, and all of it.
                                         NameCase{u"a.png/", std::nullopt, std::nullopt},
                                         NameCase{u"png", std::nullopt, std::nullopt},
                                         NameCase{u"a.svgz", std::nullopt, std::nullopt},
                                         NameCase{u"a.txt.dat", std::nullopt, std::nullopt},
                                         NameCase{u"", std::nullopt, std::nullopt}));

}  // namespace
