/*
 * Tells a file's type from the ending of its name alone, without opening it, and maps that type to
 * a picture, open or save kind.
 */
#include "edge/file_kinds.h"

#include <utility>

using namespace Qt::StringLiterals;

std::optional<PictureType> PictureTypeOfName(const QString &fileName) {
    const std::optional<FileType> type = FileTypeOfName(fileName);
    return type ? PictureTypeOf(*type) : std::nullopt;
}

std::optional<PictureType> PictureTypeOf(FileType type) {
    switch (type) {
    case FileType::Bmp:
        return PictureType::Bmp;
    case FileType::Png:
        return PictureType::Png;
    case FileType::Svg:
        return PictureType::Svg;
    case FileType::Pdf:
        return PictureType::Pdf;
    // Listed instead of a default, so that a compiler can warn when a new FileType has no case
    // here.
    case FileType::Grf:
    case FileType::Txt:
    case FileType::Wav:
        break;
    }
    return std::nullopt;
}

std::optional<FileType> FileTypeOfName(const QString &fileName) {
    static const std::pair<QLatin1StringView, FileType> endings[] = {
        {".grf"_L1, FileType::Grf}, {".txt"_L1, FileType::Txt}, {".bmp"_L1, FileType::Bmp},
        {".png"_L1, FileType::Png}, {".svg"_L1, FileType::Svg}, {".pdf"_L1, FileType::Pdf},
        {".wav"_L1, FileType::Wav}};
    // Only the end counts, in either case: "a.png.TXT" gives Txt, and "png" without a dot gives
    // nothing.
    for (const auto &[ending, type] : endings)
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return type;
    return std::nullopt;
}

OpenKind OpenKindOf(std::optional<FileType> type) {
    // An empty optional compares unequal to Txt, so a name with an unknown ending opens as
    // GraphFile.
    return type == FileType::Txt ? OpenKind::GraphText : OpenKind::GraphFile;
}

SaveKind SaveKindOf(FileType type) {
    return type == FileType::Txt ? SaveKind::GraphText : SaveKind::GraphFile;
}

OpenKind OpenKindOfName(const QString &fileName) { return OpenKindOf(FileTypeOfName(fileName)); }
