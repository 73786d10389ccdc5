#pragma once
// The open and save-as commands behind their dialogs: the file type chosen in the dialog (1-based, as
// the dialog numbers its filters) alone decides the format, never the file name's extension.

#include "files/replacing_file.h"

#include <functional>
#include <string>

class GraphView;

// Open dialog types: 1 graph file, 2 graph text file, 3 any file (read as a graph file).
// Fills PointX, PointY, XEnd, XStart, XStep and the fields from the file and adds its points to the
// chart without clearing it. Throws InOutError or MathError; what was done before stays done.
void OpenGraphFile(GraphView &view, const std::string &fileName, int filterIndex);

// Save dialog types: 1 graph file, 2 the chart as a picture (through savePicture), 3 graph text file.
// The formula written is the formula field's current text.
void SaveGraphFile(GraphView &view, const std::string &fileName, int filterIndex,
                   const std::function<void(const std::string &fileName)> &savePicture,
                   const SaveOptions &options = {});
