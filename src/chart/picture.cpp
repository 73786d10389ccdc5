#include "chart/picture.h"

#include "chart/chart.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSvgGenerator>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Vector pictures are drawn at ten device units per pixel, so that the fonts and the line's
// positions keep their fractions.
constexpr int VectorScale = 10;

// What a picture takes at once while it is drawn, encoded and put in place, beyond what the
// program held before: the largest peak that tools/picture-memory measured for each type, and a
// quarter more, rounded up, for other fonts, lines and libraries (the measured peaks are in
// bench/README.md).
//   BMP  by the pixel, with a plain line as with a dense one: the 32-bit image, the 24-bit one,
//        the file's bytes, and the same bytes in the page cache.
//   PNG  by the pixel, alike: the 32-bit image; the compressed bytes of a chart are few.
//   SVG  by the run of the line (an unbroken stretch of defined points): each run is a path of its
//        own, whose text is held as bytes, as UTF-16 and once more by the font fallback.
//   PDF  by the run as well.
//   A long run is cut to the pixel columns it crosses, so a vector picture also takes its text
//   held five times over for each column; its frame (axes, labels, fonts, the writer) a few
//   megabytes.
constexpr std::uint64_t BmpBytesPerPixel = 13;
constexpr std::uint64_t PngBytesPerPixel = 6;
constexpr std::uint64_t SvgBytesPerRun = 670;
constexpr std::uint64_t SvgBytesPerColumn = 1450;
constexpr std::uint64_t PdfBytesPerRun = 11;
constexpr std::uint64_t PdfBytesPerColumn = 900;
constexpr std::uint64_t VectorBytesOfFrame = 3 << 20;

// The unbroken runs of the line: stretches of points whose x and y are both finite.
std::uint64_t LineRuns(const std::vector<ChartPoint> &points) {
    std::uint64_t runs = 0;
    bool inRun = false;
    for (const ChartPoint &point : points) {
        const bool drawn = isFinitePoint(point);
        runs += drawn && !inRun;
        inRun = drawn;
    }
    return runs;
}

// Memory that receives an encoder's bytes and refuses them once a stop is requested, which ends
// the encoder with a failure.
class StoppableBuffer final : public QBuffer {
public:
    explicit StoppableBuffer(const std::function<bool()> &stopRequested)
        : m_stopRequested(stopRequested) {
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 writeData(const char *data, qint64 length) override {
        if (m_stopRequested && m_stopRequested())
            return -1;
        return QBuffer::writeData(data, length);
    }

private:
    const std::function<bool()> &m_stopRequested;
};

[[noreturn]] void FailWriting() { throw ChartError(u"Stream write error"_s); }

[[noreturn]] void FailMemory(const QSize &pixels) {
    throw ChartError(
        u"Недостаточно памяти для рисунка %1×%2 точек"_s.arg(pixels.width()).arg(pixels.height()));
}

// The chart laid out at `size` on white, in `pixels`.
QImage ChartImage(const Chart &chart, const QSize &size, const QSize &pixels, bool antialiased) {
    QImage picture(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    if (picture.isNull())
        FailMemory(pixels);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    chart.render(painter, picture.rect(), size, antialiased);
    return picture;
}

// Drawn as the screen draws it, without antialiasing, then kept at 24 bits per pixel.
QImage BmpImage(const Chart &chart, const QSize &size, const QSize &pixels) {
    QImage picture = ChartImage(chart, size, pixels, false);
    QImage converted = std::move(picture).convertToFormat(QImage::Format_RGB888);
    if (converted.isNull())
        FailMemory(pixels);
    return converted;
}

// An SVG document of `size` pixels, laid out at `layoutSize`.
bool WriteSvg(QIODevice &device, const Chart &chart, const QSize &size, const QSize &layoutSize) {
    QSvgGenerator generator;
    generator.setOutputDevice(&device);
    // Ten units per pixel at ten times 96 dots per inch: the document measures `size` at 96.
    generator.setSize(size * VectorScale);
    generator.setViewBox(QRect(QPoint(0, 0), size * VectorScale));
    generator.setResolution(96 * VectorScale);
    generator.setTitle(chart.title());
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    painter.fillRect(QRect(QPoint(0, 0), size * VectorScale), Qt::white);
    chart.render(painter, QRect(QPoint(0, 0), size * VectorScale), layoutSize, true);
    return painter.end();
}

// The stretch of a font as CSS names it.
const char *cssStretch(int stretch) {
    static const std::pair<int, const char *> names[] = {{QFont::UltraCondensed, "ultra-condensed"},
                                                         {QFont::ExtraCondensed, "extra-condensed"},
                                                         {QFont::Condensed, "condensed"},
                                                         {QFont::SemiCondensed, "semi-condensed"},
                                                         {QFont::Unstretched, "normal"},
                                                         {QFont::SemiExpanded, "semi-expanded"},
                                                         {QFont::Expanded, "expanded"},
                                                         {QFont::ExtraExpanded, "extra-expanded"},
                                                         {QFont::UltraExpanded, "ultra-expanded"}};
    const auto nearest =
        std::min_element(std::begin(names), std::end(names), [&](const auto &a, const auto &b) {
            return std::abs(a.first - stretch) < std::abs(b.first - stretch);
        });
    return nearest->second;
}

// The generator names only the family asked for, which other renderers may lack and replace by a
// wider one, so that the texts laid out for the drawn font run into each other. Each text gets the
// family the chart was drawn in, the generic sans-serif after it, and the font's width.
QByteArray withFontFallback(const QByteArray &svg, const QFont &font) {
    const QString drawn = QFontInfo(font).family();
    const QString stretch = QString::fromLatin1(
        cssStretch(font.stretch() == QFont::AnyStretch ? QFont::Unstretched : font.stretch()));
    QString text = QString::fromUtf8(svg);
    static const QRegularExpression family(u"font-family=\"([^\"]*)\""_s);
    QString result;
    qsizetype from = 0;
    for (auto match = family.globalMatch(text); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        QStringList names{m.captured(1)};
        if (!names.contains(drawn))
            names << drawn;
        QStringList quoted;
        for (const QString &name : names)
            quoted << u"'"_s + name.toHtmlEscaped() + u"'"_s;
        result += QStringView(text).mid(from, m.capturedStart() - from);
        result += u"font-family=\"%1, sans-serif\" font-stretch=\"%2\""_s.arg(quoted.join(u", "_s),
                                                                              stretch);
        from = m.capturedEnd();
    }
    result += QStringView(text).mid(from);
    return result.toUtf8();
}

// A PDF of one page that measures the chart's pixels in points, laid out at `layoutSize`.
bool WritePdf(QIODevice &device, const Chart &chart, const QSize &size, const QSize &layoutSize) {
    QPdfWriter writer(&device);
    writer.setTitle(chart.title());
    writer.setCreator(u"Kurvex"_s);
    writer.setResolution(72 * VectorScale);
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(size), QPageSize::Point, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF()));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QRect page(QPoint(0, 0), size * VectorScale);
    painter.fillRect(page, Qt::white);
    chart.render(painter, page, layoutSize, true);
    return painter.end();
}

QSize PixelsOf(const QSize &size, double scale) { return (QSizeF(size) * scale).toSize(); }

}  // namespace

std::uint64_t PictureMemory(PictureType type, const PictureExtent &extent) {
    const std::uint64_t width = std::max<std::uint64_t>(extent.width, 1);
    const std::uint64_t pixels = width * std::max<std::uint64_t>(extent.height, 1);
    switch (type) {
    case PictureType::Bmp:
        return pixels * BmpBytesPerPixel;
    case PictureType::Png:
        return pixels * PngBytesPerPixel;
    case PictureType::Svg:
        return VectorBytesOfFrame + SvgBytesPerRun * extent.runs + SvgBytesPerColumn * width;
    case PictureType::Pdf:
        break;
    }
    return VectorBytesOfFrame + PdfBytesPerRun * extent.runs + PdfBytesPerColumn * width;
}

std::uint64_t PictureMemory(const Chart &chart, const QSize &size, PictureType type, double scale) {
    const QSize shape = PixelsOf(size, scale);
    const bool vector = type == PictureType::Svg || type == PictureType::Pdf;
    return PictureMemory(type, {std::uint64_t(std::max(shape.width(), 1)),
                                std::uint64_t(std::max(shape.height(), 1)),
                                vector ? LineRuns(chart.points()) : 0});
}

QByteArray ChartPictureBytes(const Chart &chart, const QSize &size, PictureType type, double scale,
                             const std::function<bool()> &stopRequested) {
    const QSize pixels = PixelsOf(size, scale);
    StoppableBuffer buffer(stopRequested);
    bool written = false;
    switch (type) {
    case PictureType::Bmp: {
        const QImage image = BmpImage(chart, size, pixels);
        // The file's size is known: the bytes are not grown by doubling.
        buffer.buffer().reserve(qsizetype(54 + image.height() * ((image.width() * 3 + 3) / 4 * 4)));
        written = !(stopRequested && stopRequested()) && QImageWriter(&buffer, "bmp").write(image);
        break;
    }
    case PictureType::Png: {
        const QImage image = ChartImage(chart, size, pixels, true);
        written = !(stopRequested && stopRequested()) && QImageWriter(&buffer, "png").write(image);
        break;
    }
    case PictureType::Svg:
        written = WriteSvg(buffer, chart, pixels, size);
        break;
    case PictureType::Pdf:
        written = WritePdf(buffer, chart, pixels, size);
        break;
    }
    if (!written)
        FailWriting();
    buffer.close();
    if (type == PictureType::Svg)
        return withFontFallback(buffer.buffer(), chart.font());
    return std::move(buffer.buffer());
}

QString PictureFailureText(const QString &fileName, bool created, const QString &reason) {
    QString text = created ? u"Stream write error"_s : u"Cannot create file %1"_s.arg(fileName);
    if (!reason.isEmpty())
        text += u": "_s + reason;
    return text;
}
