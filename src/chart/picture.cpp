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

// The chart laid out at `size` on white, in `pixels`.
QImage chartImage(const Chart &chart, const QSize &size, const QSize &pixels, bool antialiased) {
    QImage picture(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    chart.render(painter, picture.rect(), size, antialiased);
    return picture;
}

// The bytes of an SVG document of `size` pixels, laid out at `layoutSize`.
QByteArray svgBytes(const Chart &chart, const QSize &size, const QSize &layoutSize, const QString &title) {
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
    chart.render(painter, QRect(QPoint(0, 0), size * VectorScale), layoutSize, true);
    painter.end();
    return buffer.data();
}

// A PDF of one page that measures the chart's pixels in points.
bool writePdf(QIODevice &device, const Chart &chart, const QSize &size, const QSize &layoutSize, const QString &title) {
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
    chart.render(painter, page, layoutSize, true);
    return painter.end();
}

}  // namespace

std::optional<PictureType> PictureTypeOfName(const QString &fileName) {
    switch (FileTypeOfName(fileName).value_or(FileType::Grf)) {
    case FileType::Bmp:
        return PictureType::Bmp;
    case FileType::Png:
        return PictureType::Png;
    case FileType::Svg:
        return PictureType::Svg;
    case FileType::Pdf:
        return PictureType::Pdf;
    case FileType::Grf:
    case FileType::Txt:
        break;
    }
    return std::nullopt;
}

std::optional<FileType> FileTypeOfName(const QString &fileName) {
    static const std::pair<QLatin1StringView, FileType> endings[] = {
        {".grf"_L1, FileType::Grf}, {".txt"_L1, FileType::Txt}, {".bmp"_L1, FileType::Bmp},
        {".png"_L1, FileType::Png}, {".svg"_L1, FileType::Svg}, {".pdf"_L1, FileType::Pdf}};
    for (const auto &[ending, type] : endings)
        if (fileName.endsWith(ending, Qt::CaseInsensitive))
            return type;
    return std::nullopt;
}

void SaveChartPicture(const Chart &chart, const QSize &size, const QString &fileName, PictureType type, double scale) {
    const QSize pixels = (QSizeF(size) * scale).toSize();
    // A device, a pipe or a socket is refused as the graph files refuse it, not replaced by a file.
    if (const QFileInfo target(fileName); target.exists() && !target.isFile() && !target.isDir())
        throw ChartError(MessageText(std::string(GraphFileError(GraphFileError::Reason::SaveNotRegular).what())));
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw ChartError(u"Cannot create file %1"_s.arg(fileName));
    bool written = false;
    switch (type) {
    case PictureType::Bmp:
        written = QImageWriter(&file, "bmp").write(chartImage(chart, size, pixels, false).convertToFormat(QImage::Format_RGB888));
        break;
    case PictureType::Png:
        written = QImageWriter(&file, "png").write(chartImage(chart, size, pixels, true));
        break;
    case PictureType::Svg: {
        const QByteArray bytes = svgBytes(chart, pixels, size, chart.title());
        written = file.write(bytes) == bytes.size();
        break;
    }
    case PictureType::Pdf:
        written = writePdf(file, chart, pixels, size, chart.title());
        break;
    }
    if (!written || !file.commit())
        throw ChartError(u"Stream write error"_s);
}
