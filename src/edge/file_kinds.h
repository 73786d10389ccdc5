#pragma once
// The file commands' kinds for a file's type, where no dialog chose them: a name given at start,
// dropped on the window, or given to kurvex-batch.

#include "chart/picture.h"
#include "plot/graph_file_commands.h"

#include <QString>

#include <optional>

// A graph text file for Txt, a graph file for any other type or none.
OpenKind OpenKindOf(std::optional<FileType> type);
// The kind of the name's ending: a graph text file when it ends in ".txt" in any case.
OpenKind OpenKindOfName(const QString &fileName);
// A graph text file for Txt, a graph file for the others: a picture's type is saved by SavePicture.
SaveKind SaveKindOf(FileType type);
