#pragma once
// The chart as a picture file, drawn as the screen shows it, on white.

#include <QByteArray>
#include <QImage>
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

// The chart laid out at `size` pixels, antialiased on white, drawn at `pixelRatio` device pixels
// per pixel (the screen's) and marked with that ratio.
QImage ChartPictureImage(const Chart &chart, const QSize &size, qreal pixelRatio = 1);
// The chart as an SVG document of `size` pixels.
QByteArray ChartSvgDocument(const Chart &chart, const QSize &size);

// The type a file name's ending names (".bmp", ".png", ".svg", ".pdf", any case).
std::optional<PictureType> PictureTypeOfName(const QString &fileName);

// The chart laid out at `size` pixels. An older file of that name is replaced only once the
// picture is written whole. Throws ChartError.
void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName,
                      PictureType type = PictureType::Bmp);
