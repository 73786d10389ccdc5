#pragma once
// The chart as the bytes of a picture file, drawn as the screen shows it, on white. The callers
// write the bytes through the program's one file writer.

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Chart;

enum class PictureType {
    Bmp,  // 24 bits per pixel, drawn exactly as on screen
    Png,  // antialiased
    Svg,  // vector, antialiased
    Pdf,  // vector, one page of the chart's size in points
};

// The most memory that drawing, encoding and writing the chart at `size` takes at once, in bytes,
// as measured (picture.cpp, bench/README.md): the pixels of the raster pictures; the line's
// unbroken runs and the picture's width for the vector ones.
std::uint64_t PictureMemory(const Chart &chart, const QSize &size, PictureType type,
                            double scale = 1);
// The same for a picture of `width` x `height` pixels (the scale applied) whose line has `runs`
// unbroken runs.
struct PictureExtent {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    std::uint64_t runs = 0;
};
std::uint64_t PictureMemory(PictureType type, const PictureExtent &extent);

// The picture file of the chart laid out at `size` pixels, drawn as a screen of that pixel ratio
// shows it: `scale` times as many pixels, with fonts, lines and margins as much larger. A failure
// of the painter or of the encoder throws ChartError ("Stream write error"), and so does a picture
// whose pixels cannot be allocated. `stopRequested`, asked while the encoder writes, stops it; the
// caller then tells.
QByteArray ChartPictureBytes(const Chart &chart, const QSize &size, PictureType type,
                             double scale = 1, const std::function<bool()> &stopRequested = {});

// The message of a picture file that could not be created (with `created` false) or written, with
// the system's reason after it where there is one: "Cannot create file %s", "Stream write error".
QString PictureFailureText(const QString &fileName, bool created, const QString &reason);
