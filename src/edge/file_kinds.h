#pragma once
// The types of the files the program reads and writes, told by a name's ending, and the file
// commands' kinds for them where no dialog chose them: a name given at start, dropped on the
// window, or given to kurvex-batch.

#include "chart/picture.h"
#include "plot/graph_file_commands.h"

#include <QString>

#include <optional>

// The type a file name's ending names (".bmp", ".png", ".svg", ".pdf", any case).
std::optional<PictureType> PictureTypeOfName(const QString &fileName);

// The files the program writes and reads, each named for its ending: a graph file, a graph text
// file, the pictures and the audio graph's sound (which kurvex-batch writes).
enum class FileType { Grf, Txt, Bmp, Png, Svg, Pdf, Wav };
// The type a file name's ending names (".grf", ".txt", ".bmp", ".png", ".svg", ".pdf", ".wav", any
// case).
std::optional<FileType> FileTypeOfName(const QString &fileName);
// The picture a file type stands for; none for the graph files and the sound.
std::optional<PictureType> PictureTypeOf(FileType type);

// A graph text file for Txt, a graph file for any other type or none.
OpenKind OpenKindOf(std::optional<FileType> type);
// The kind of the name's ending: a graph text file when it ends in ".txt" in any case.
OpenKind OpenKindOfName(const QString &fileName);
// A graph text file for Txt, a graph file for the others: a picture's type is saved by SavePicture.
SaveKind SaveKindOf(FileType type);
