#pragma once
// The chart as a picture file, drawn as the screen shows it.

#include <QSize>
#include <QString>

class Chart;

// A BMP of `size` pixels, 24 bits per pixel; an older file of that name is replaced only once the
// picture is written whole. Throws ChartError.
void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName);
