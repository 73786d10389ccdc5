#include "edge/file_kinds.h"

OpenKind OpenKindOf(std::optional<FileType> type)
{
    return type == FileType::Txt ? OpenKind::GraphText : OpenKind::GraphFile;
}

OpenKind OpenKindOfName(const QString &fileName)
{
    return OpenKindOf(FileTypeOfName(fileName));
}
