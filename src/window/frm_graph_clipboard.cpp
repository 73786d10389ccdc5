// The main window's copy commands: the chart as a picture and the point table as text, for a
// document or a spreadsheet. Beside the specified commands, on keys of their own.

#include "window/frm_graph.h"

#include "chart/picture.h"
#include "expr/MyMath.h"
#include "window/chart_widget.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QClipboard>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The table as text, or what stopped its writing.
struct TableText {
    QString text;
    std::exception_ptr failure;
};

// One "x<TAB>y" line per point of the table, each number as the fields show numbers (15
// significant digits in `separator`), so that a spreadsheet in the same locale reads two numeric
// columns. Run on a worker thread: a million points take a good part of a second.
TableText PointTableText(const std::vector<long double> &xs, const std::vector<long double> &ys,
                         char separator) {
    TableText table;
    try {
        std::string text;
        text.reserve(xs.size() * 24);
        for (std::size_t i = 0; i < xs.size(); ++i) {
            text += FloatToGeneralText(xs[i], separator);
            text += '\t';
            text += FloatToGeneralText(ys[i], separator);
            text += '\n';
        }
        table.text = QString::fromLatin1(text);
    } catch (...) {
        table.failure = std::current_exception();
    }
    return table;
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

// The text is written on a worker thread from a copy of the points, which a build started
// meanwhile does not touch, and the window goes on with its events. The clipboard takes the text of
// the latest copy asked for; what stops the writing (memory) shows in the error box.
void TfrmGraph::actCopyTableExecute() {
    if (copyAnalysisTable())
        return;
    if (!CanCopyTable())
        return;
    guarded([this] {
        auto write = [xs = PointX, ys = PointY, separator = DecimalSeparator()] {
            return PointTableText(xs, ys, separator);
        };
        const quint64 copy = ++m_tableCopies;
        auto *watcher = new QFutureWatcher<TableText>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, copy] {
            watcher->deleteLater();
            if (copy != m_tableCopies)
                return;
            const TableText table = watcher->result();
            guarded([&table] {
                if (table.failure)
                    std::rethrow_exception(table.failure);
                QGuiApplication::clipboard()->setText(table.text);
            });
        });
        watcher->setFuture(QtConcurrent::run(std::move(write)));
    });
}

void TfrmGraph::desktopUpdate() {
    actCopyChart->setEnabled(CanCopyChart(*cGraphic));
    actCopyTable->setEnabled(CanCopyTable());
    actPlaySound->setEnabled(soundPlaying() ||
                             (cGraphic->pointCount() > 0 && !GraphBuildRunning()));
    describeChart();
}
