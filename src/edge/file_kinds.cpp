#include "edge/file_kinds.h"

OpenKind OpenKindOf(std::optional<FileType> type)
{
    return type == FileType::Txt ? OpenKind::GraphText : OpenKind::GraphFile;
}

SaveKind SaveKindOf(FileType type)
{
    switch (type) {
    case FileType::Grf:
        return SaveKind::GraphFile;
    case FileType::Txt:
        return SaveKind::GraphText;
    case FileType::Bmp:
    case FileType::Png:
    case FileType::Svg:
    case FileType::Pdf:
        break;
    }
    return SaveKind::Picture;
}

OpenKind OpenKindOfName(const QString &fileName)
{
    return OpenKindOf(FileTypeOfName(fileName));
}
