/*
 * Joins the chart's drawing to the file writer, handing the drawing over as a callback; a
 * PictureFileError becomes a ChartError, while other exceptions pass through unchanged.
 */
#include "edge/picture_saving.h"

#include "chart/chart.h"
#include "edge/cp1251.h"
#include "plot/picture_file.h"

#include <QFile>

#include <string_view>

void SavePicture(const Chart &chart, const QSize &size, const std::string &fileName,
                 PictureType type, double scale, const SaveOptions &options,
                 PictureMessages messages) {
    // Outlives the callback, whose returned view points into this buffer.
    QByteArray bytes;
    try {
        SavePictureFile(
            fileName, PictureMemory(chart, size, type, scale),
            [&] {
                bytes = ChartPictureBytes(chart, size, type, scale, options.stopRequested);
                return std::string_view(bytes.constData(), std::size_t(bytes.size()));
            },
            options);
    } catch (const PictureFileError &error) {
        // What became of a file written in place is told in either form.
        const bool withReason = messages == PictureMessages::WithReason;
        // WithReason puts the reason into the failure text and appends nothing; Exact passes an
        // empty reason and appends the error's note instead.
        throw ChartError(PictureFailureText(QFile::decodeName(QByteArray::fromStdString(fileName)),
                                            error.created(),
                                            withReason ? FromCp1251(error.reason()) : QString()) +
                         (withReason ? QString() : FromCp1251(error.note())));
    }
}
