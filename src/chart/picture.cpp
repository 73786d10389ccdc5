#include "chart/picture.h"

#include "chart/chart.h"
#include "chart/cp1251.h"
#include "files/graph_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>

using namespace Qt::StringLiterals;

namespace {

// Vector pictures are drawn at ten device units per pixel, so that the fonts and the line's
// positions keep their fractions.
constexpr int VectorScale = 10;

QImage antialiasedImage(const Chart &chart, const QSize &size) {
    QImage picture(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    chart.render(painter, picture.rect(), size, true);
    return picture;
}

// The bytes of an SVG document of `size` pixels.
QByteArray svgBytes(const Chart &chart, const QSize &size, const QString &title) {
    QBuffer buffer;
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // Ten units per pixel at ten times 96 dots per inch: the document measures `size` at 96.
    generator.setSize(size * VectorScale);
    generator.setViewBox(QRect(QPoint(0, 0), size * VectorScale));
    generator.setResolution(96 * VectorScale);
    generator.setTitle(title);
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), size * VectorScale), Qt::white);
    chart.render(painter, QRect(QPoint(0, 0), size * VectorScale), size, true);
    painter.end();
    return buffer.data();
}

// A PDF of one page that measures the chart's pixels in points.
bool writePdf(QIODevice &device, const Chart &chart, const QSize &size, const QString &title) {
    QPdfWriter writer(&device);
    writer.setTitle(title);
    writer.setCreator(u"Kurvex"_s);
    writer.setResolution(72 * VectorScale);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QRect page(QPoint(0, 0), size * VectorScale);
    painter.fillRect(page, Qt::white);
    chart.render(painter, page, size, true);
    return painter.end();
}

}  // namespace

QImage ChartPictureImage(const Chart &chart, const QSize &size, qreal pixelRatio) {
    QImage picture((QSizeF(size.expandedTo(QSize(1, 1))) * pixelRatio).toSize(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    chart.render(painter, picture.rect(), size, true);
    painter.end();
    picture.setDevicePixelRatio(pixelRatio);
    return picture;
}

QByteArray ChartSvgDocument(const Chart &chart, const QSize &size) {
    return svgBytes(chart, size, chart.title());
}

std::optional<PictureType> PictureTypeOfName(const QString &fileName) {
    const QString name = fileName.toLower();
    if (name.endsWith(u".bmp"_s))
        return PictureType::Bmp;
    if (name.endsWith(u".png"_s))
        return PictureType::Png;
    if (name.endsWith(u".svg"_s))
        return PictureType::Svg;
    if (name.endsWith(u".pdf"_s))
        return PictureType::Pdf;
    return std::nullopt;
}

void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName, PictureType type) {
    // A device, a pipe or a socket is refused as the graph files refuse it, not replaced by a file.
    if (const QFileInfo target(fileName); target.exists() && !target.isFile() && !target.isDir())
        throw ChartError(MessageText(std::string(GraphFileError(GraphFileError::Reason::SaveNotRegular).what())));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ChartError(u"Cannot create file %1"_s.arg(fileName));
    bool written = false;
    switch (type) {
    case PictureType::Bmp:
        written = QImageWriter(&file, "bmp").write(chart.renderImage(size).convertToFormat(QImage::Format_RGB888));
        break;
    case PictureType::Png:
        written = QImageWriter(&file, "png").write(antialiasedImage(chart, size));
        break;
    case PictureType::Svg: {
        const QByteArray bytes = svgBytes(chart, size, chart.title());
        written = file.write(bytes) == bytes.size();
        break;
    }
    case PictureType::Pdf:
        written = writePdf(file, chart, size, chart.title());
        break;
    }
    if (!written || !file.commit())
        throw ChartError(u"Stream write error"_s);
}
