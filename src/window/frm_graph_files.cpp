// The main window's file and print commands: the dialogs, their accept handlers, the chart as a
// picture and on paper.

#include "window/frm_graph.h"

#include "chart/picture.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"
#include "plot/graph_file_commands.h"

#include <QFile>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

using namespace Qt::StringLiterals;

namespace {

// File names go to the file routines in the system's own encoding, not in the formula's code page.
std::string SystemFileName(const QString &fileName)
{
    return QFile::encodeName(fileName).toStdString();
}

// The page area inside margins of 15 % on each side, narrowed on one pair of sides so that the
// chart keeps the shape it has on screen.
QRect PrintArea(const QRect &page, const QSize &chart)
{
    const QRect inner = page.adjusted(page.width() * 15 / 100, page.height() * 15 / 100,
                                      -page.width() * 15 / 100, -page.height() * 15 / 100);
    if (chart.isEmpty() || inner.isEmpty())
        return inner;
    QSize size = chart.scaled(inner.size(), Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), size);
    area.moveCenter(inner.center());
    return area;
}

} // namespace

void TfrmGraph::createFileDialogs()
{
    dlgFileOpen = new GraphFileDialog(this, QFileDialog::AcceptOpen, u"Открыть"_s,
                                      {u"Файлы графиков (*.grf)"_s, u"Текстовый файл (*.txt)"_s,
                                       u"Все файлы (*.*)"_s});
    dlgFileSaveAs = new GraphFileDialog(this, QFileDialog::AcceptSave, u"Сохранить как"_s,
                                        {u"Файлы графиков (*.grf)"_s, u"Файлы рисунков (*.bmp)"_s,
                                         u"Текстовый файл (*.txt)"_s, u"PNG (*.png)"_s, u"SVG (*.svg)"_s,
                                         u"PDF (*.pdf)"_s});
}

QPrinter *TfrmGraph::printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TfrmGraph::actFileOpenExecute()
{
    if (dlgFileOpen->execute())
        actFileOpenAccept();
}

void TfrmGraph::actFileSaveAsExecute()
{
    if (dlgFileSaveAs->execute())
        actFileSaveAsAccpt();
}

void TfrmGraph::actFilePrintSetupExecute()
{
    QPrintDialog dialog(printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        actFilePrintSetupAccept();
}

void TfrmGraph::actFileOpenAccept()
{
    guarded([this] { OpenGraphFile(*this, SystemFileName(dlgFileOpen->FileName), dlgFileOpen->FilterIndex); });
}

void TfrmGraph::actFileSaveAsAccpt()
{
    guarded([this] {
        const QString fileName = dlgFileSaveAs->FileName;
        // Types 4 to 6 are pictures as well, saved as type 2 is, in their own format.
        const int filterIndex = dlgFileSaveAs->FilterIndex;
        const PictureType type = filterIndex == 4 ? PictureType::Png
                                 : filterIndex == 5 ? PictureType::Svg
                                 : filterIndex == 6 ? PictureType::Pdf
                                                    : PictureType::Bmp;
        SaveGraphFile(*this, SystemFileName(fileName), filterIndex >= 4 ? 2 : filterIndex,
                      [this, fileName, type](const std::string &) { saveChartPicture(fileName, type); });
    });
}

// The picture replaces an older file of that name only once it is written whole.
void TfrmGraph::saveChartPicture(const QString &fileName, PictureType type)
{
    SaveChartPicture(cGraphic->chart(), cGraphic->size(), fileName, type);
}

void TfrmGraph::openFile(const QString &fileName)
{
    const bool text = fileName.endsWith(u".txt"_s, Qt::CaseInsensitive);
    guarded([&] { OpenGraphFile(*this, SystemFileName(fileName), text ? 2 : 1); });
}

// One job named after the chart, one page.
void TfrmGraph::actFilePrintSetupAccept()
{
    guarded([this] {
        QPrinter *device = printer();
        device->setDocName(u"cGraphic"_s);
        QPainter painter;
        if (!painter.begin(device)) {
            if (device->outputFormat() == QPrinter::PdfFormat)
                throw WindowError(u"Не удалось создать файл %1"_s.arg(device->outputFileName()));
            throw WindowError(u"Не удалось начать печать на принтере «%1»"_s.arg(device->printerName()));
        }
        const QRect page(QPoint(0, 0), device->pageLayout().paintRectPixels(device->resolution()).size());
        cGraphic->render(painter, PrintArea(page, cGraphic->size()), true);
        painter.end();
        if (device->printerState() == QPrinter::Error)
            throw WindowError(u"Ошибка печати на принтере «%1»"_s.arg(device->printerName()));
    });
}
