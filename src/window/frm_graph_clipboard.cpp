// The main window's copy commands: the chart as a picture and the point table as text, for a
// document or a spreadsheet. Beside the specified commands, on keys of their own.

#include "window/frm_graph.h"

#include "chart/picture.h"
#include "expr/MyMath.h"
#include "window/chart_widget.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One "x<TAB>y" line per point of the table, each number as the fields show numbers (15
// significant digits in the separator in effect), so that a spreadsheet in the same locale reads
// two numeric columns.
QString PointTableText() {
    std::string text;
    text.reserve(PointX.size() * 24);
    for (std::size_t i = 0; i < PointX.size(); ++i) {
        text += FloatToGeneralText(PointX[i]);
        text += '\t';
        text += FloatToGeneralText(PointY[i]);
        text += '\n';
    }
    return QString::fromLatin1(text);
}

bool CanCopyChart(const ChartWidget &chart) {
    return !GraphBuildRunning() && chart.pointCount() > 0;
}

bool CanCopyTable() { return !GraphBuildRunning() && !PointX.empty(); }

}  // namespace

void TfrmGraph::createDesktopCommands() {
    actCopyChart = new QAction(u"Копировать график"_s, this);
    actCopyChart->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    actCopyChart->setStatusTip(u"Копировать график в буфер обмена как рисунок"_s);
    connect(actCopyChart, &QAction::triggered, this, &TfrmGraph::actCopyChartExecute);

    actCopyTable = new QAction(u"Копировать таблицу"_s, this);
    actCopyTable->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    actCopyTable->setStatusTip(u"Копировать таблицу точек в буфер обмена как текст"_s);
    connect(actCopyTable, &QAction::triggered, this, &TfrmGraph::actCopyTableExecute);

    addActions({actCopyChart, actCopyTable});
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &TfrmGraph::desktopUpdate);
    // A build disables the build command at its start, before it hands control to the event loop.
    connect(actCreateGraph, &QAction::enabledChanged, this, &TfrmGraph::desktopUpdate);
    desktopUpdate();
}

// PNG for the programs that paste pictures, SVG for those that take a drawing.
void TfrmGraph::actCopyChartExecute() {
    if (!CanCopyChart(*cGraphic))
        return;
    guarded([this] {
        const double ratio = devicePixelRatioF();
        const QByteArray png =
            ChartPictureBytes(cGraphic->chart(), cGraphic->size(), PictureType::Png, ratio);
        auto picture = std::make_unique<QMimeData>();
        picture->setImageData(QImage::fromData(png, "PNG"));
        picture->setData(u"image/svg+xml"_s,
                         ChartPictureBytes(cGraphic->chart(), cGraphic->size(), PictureType::Svg));
        QGuiApplication::clipboard()->setMimeData(picture.release());
    });
}

void TfrmGraph::actCopyTableExecute() {
    if (!CanCopyTable())
        return;
    guarded([] { QGuiApplication::clipboard()->setText(PointTableText()); });
}

void TfrmGraph::desktopUpdate() {
    actCopyChart->setEnabled(CanCopyChart(*cGraphic));
    actCopyTable->setEnabled(CanCopyTable());
    describeChart();
}
