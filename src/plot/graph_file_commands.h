#pragma once
// The open and save-as commands behind their dialogs: the file type chosen in the dialog alone
// decides the format, never the file name's extension.

#include "files/replacing_file.h"

#include <string>

class GraphView;

// What the open command reads; the values are the numbers its dialog gives its file types.
enum class OpenKind { GraphFile = 1, GraphText = 2, AnyFile = 3 };
// What the save-as command writes as a graph file; the values are the numbers its dialog gives
// these file types. Its other types are pictures, which SavePicture writes.
enum class SaveKind { GraphFile = 1, GraphText = 3 };

// Any file is read as a graph file. The file is read whole into arrays of its own; only then do
// PointX, PointY, XEnd, XStart, XStep and the fields take its content and its points join the
// chart, which is not cleared first. Throws InOutError, MathError or GraphFileError; a file that
// fails changes nothing but the caption.
void OpenGraphFile(GraphView &view, const std::string &fileName, OpenKind kind);

// The formula written is the formula field's current text. The file is written with `options`: a
// way to stop it, a wait for another save.
void SaveGraphFile(GraphView &view, const std::string &fileName, SaveKind kind,
                   const SaveOptions &options = {});

// The captions of a save under way and of a save done, which a picture's save shows as well.
void ShowSaving(GraphView &view);
void ShowSaved(GraphView &view);
