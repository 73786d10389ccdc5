#pragma once
// The chart as a picture file, drawn as the screen shows it, on white.

#include <QSize>
#include <QString>

#include <optional>

class Chart;

enum class PictureType {
    Bmp,  // 24 bits per pixel, drawn exactly as on screen
    Png,  // antialiased
    Svg,  // vector, antialiased
    Pdf,  // vector, one page of the chart's size in points
};

// The type a file name's ending names (".bmp", ".png", ".svg", ".pdf", any case).
std::optional<PictureType> PictureTypeOfName(const QString &fileName);

// The files the program writes and reads, each named for its ending: a graph file, a graph text
// file and the pictures.
enum class FileType { Grf, Txt, Bmp, Png, Svg, Pdf };
// The type a file name's ending names (".grf", ".txt", ".bmp", ".png", ".svg", ".pdf", any case).
std::optional<FileType> FileTypeOfName(const QString &fileName);

// The chart laid out at `size` pixels, drawn as a screen of that pixel ratio shows it: `scale`
// times as many pixels, with fonts, lines and margins as much larger. An older file of that name is
// replaced only once the picture is written whole. Throws ChartError.
void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName,
                      PictureType type = PictureType::Bmp, double scale = 1);
