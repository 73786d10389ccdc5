#pragma once
// The chart as a picture file, written by the window and by kurvex-batch through the graph files'
// writer: refused before it is drawn when the process cannot get the memory for it, drawn into
// memory, then put in place whole, with the picture's own messages.

#include "chart/picture.h"
#include "files/replacing_file.h"

#include <QSize>

#include <string>

class Chart;

// The chart laid out at `size`, `scale` times as many pixels, as a picture of `type` named
// `fileName` (the system's bytes). `options.stopRequested` also stops the encoder. Throws
// ChartError ("Cannot create file %s", "Stream write error", followed by the system's reason where
// it tells more and `messages` asks for it), a FileRefusal (GraphFileError for a device or a pipe,
// SaveLockedError for a file another save holds, PictureMemoryError for a picture beyond the
// memory) or SaveStopped.
enum class PictureMessages { Exact, WithReason };
void SavePicture(const Chart &chart, const QSize &size, const std::string &fileName,
                 PictureType type, double scale = 1, const SaveOptions &options = {},
                 PictureMessages messages = PictureMessages::WithReason);
