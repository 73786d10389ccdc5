#include "chart/picture.h"

#include "chart/chart.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

using namespace Qt::StringLiterals;

void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName) {
    const QImage image = chart.renderImage(size).convertToFormat(QImage::Format_RGB888);
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ChartError(u"Cannot create file %1"_s.arg(fileName));
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image) || !file.commit())
        throw ChartError(u"Stream write error"_s);
}
