// The main window's file and print commands: the dialogs, their accept handlers, the chart as a
// picture and on paper.

#include "window/frm_graph.h"

#include "chart/picture.h"
#include "edge/cp1251.h"
#include "edge/file_kinds.h"
#include "edge/picture_saving.h"
#include "edge/system_names.h"
#include "plot/graph_file_commands.h"
#include "plot/picture_file.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The save dialog's type 2 is a picture, and so are types 4 to 6, each in its own format; types 1
// and 3 are graph files.
std::optional<PictureType> PictureTypeOfFilter(int filterIndex) {
    if (filterIndex < 4 && filterIndex != 2)
        return std::nullopt;
    switch (filterIndex) {
    case 4:
        return PictureType::Png;
    case 5:
        return PictureType::Svg;
    case 6:
        return PictureType::Pdf;
    default:
        return PictureType::Bmp;
    }
}

// The page area inside margins of 15 % on each side, narrowed on one pair of sides so that the
// chart keeps the shape it has on screen.
QRect PrintArea(const QRect &page, const QSize &chart) {
    const QRect inner = page.adjusted(page.width() * 15 / 100, page.height() * 15 / 100,
                                      -page.width() * 15 / 100, -page.height() * 15 / 100);
    if (chart.isEmpty() || inner.isEmpty())
        return inner;
    QSize size = chart.scaled(inner.size(), Qt::KeepAspectRatio);
    QRect area(QPoint(0, 0), size);
    area.moveCenter(inner.center());
    return area;
}

// The printed page as a PDF printer would write it, into memory: the printer's page layout and
// resolution, the document's name as its title.
QByteArray PrintedPdf(const QPrinter &printer, ChartWidget &chart) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setTitle(printer.docName());
    writer.setCreator(printer.creator());
    writer.setResolution(printer.resolution());
    writer.setPageLayout(printer.pageLayout());
    QPainter painter;
    if (!painter.begin(&writer))
        throw WindowError(u"Stream write error"_s);
    const QRect page(QPoint(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size());
    chart.render(painter, PrintArea(page, chart.size()), true);
    if (!painter.end())
        throw WindowError(u"Stream write error"_s);
    return buffer.data();
}

}  // namespace

void TfrmGraph::createFileDialogs() {
    dlgFileOpen = new GraphFileDialog(
        this, QFileDialog::AcceptOpen, u"Открыть"_s,
        {u"Файлы графиков (*.grf)"_s, u"Текстовый файл (*.txt)"_s, u"Все файлы (*.*)"_s});
    dlgFileSaveAs = new GraphFileDialog(this, QFileDialog::AcceptSave, u"Сохранить как"_s,
                                        {u"Файлы графиков (*.grf)"_s, u"Файлы рисунков (*.bmp)"_s,
                                         u"Текстовый файл (*.txt)"_s, u"PNG (*.png)"_s,
                                         u"SVG (*.svg)"_s, u"PDF (*.pdf)"_s});
}

QPrinter *TfrmGraph::printer() {
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return m_printer.get();
}

void TfrmGraph::actFileOpenExecute() {
    if (dlgFileOpen->execute())
        actFileOpenAccept();
}

void TfrmGraph::actFileSaveAsExecute() {
    if (dlgFileSaveAs->execute())
        actFileSaveAsAccpt();
}

void TfrmGraph::actFilePrintSetupExecute() {
    QPrintDialog dialog(printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        actFilePrintSetupAccept();
}

void TfrmGraph::actFileOpenAccept() {
    // The open kinds are numbered as the dialog numbers its file types.
    const auto kind = static_cast<OpenKind>(dlgFileOpen->FilterIndex);
    // The dialog lists a name that is no UTF-8 with U+FFFD in it: the file it stands for is opened.
    forgetAnalysis(u"Открыт файл: исследуйте его график (F6)."_s);
    guarded([this, kind] {
        OpenGraphFile(*this, SystemFileName(ListedName(dlgFileOpen->FileName)), kind);
    });
}

void TfrmGraph::actFileSaveAsAccpt() {
    guarded([this] {
        const QString fileName = ListedName(dlgFileSaveAs->FileName);
        const int filterIndex = dlgFileSaveAs->FilterIndex;
        const auto picture = PictureTypeOfFilter(filterIndex);
        if (!picture) {
            SaveGraphFile(*this, SystemFileName(fileName), static_cast<SaveKind>(filterIndex));
            return;
        }
        ShowSaving(*this);
        saveChartPicture(SystemFileName(fileName), *picture);
        ShowSaved(*this);
    });
}

// The picture goes through the graph files' writer: an older file of that name is replaced only
// once the picture is written whole. The window's error box keeps the picture's own two messages as
// they are, without the system's reason after them.
void TfrmGraph::saveChartPicture(const std::string &fileName, PictureType type) {
    SavePicture(cGraphic->chart(), cGraphic->size(), fileName, type, 1, {}, PictureMessages::Exact);
}

void TfrmGraph::openFile(const QString &fileName) {
    const OpenKind kind = OpenKindOfName(fileName);
    forgetAnalysis(u"Открыт файл: исследуйте его график (F6)."_s);
    guarded([&] { OpenGraphFile(*this, SystemFileName(fileName), kind); });
}

// One job named after the chart, one page.
void TfrmGraph::actFilePrintSetupAccept() {
    guarded([this] {
        QPrinter *device = printer();
        device->setDocName(u"cGraphic"_s);
        // Printed into a PDF file, the page goes through the files' writer as the pictures do.
        if (device->outputFormat() == QPrinter::PdfFormat && !device->outputFileName().isEmpty()) {
            const QString fileName = ListedName(device->outputFileName());
            QByteArray bytes;
            try {
                SavePictureFile(SystemFileName(fileName), 0, [&] {
                    bytes = PrintedPdf(*device, *cGraphic);
                    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
                });
            } catch (const PictureFileError &error) {
                if (!error.created())
                    throw WindowError(u"Не удалось создать файл %1"_s.arg(ShownName(fileName)));
                throw WindowError(
                    PictureFailureText(ShownName(fileName), true, FromCp1251(error.reason())));
            }
            return;
        }
        QPainter painter;
        if (!painter.begin(device)) {
            if (device->outputFormat() == QPrinter::PdfFormat)
                throw WindowError(u"Не удалось создать файл %1"_s.arg(device->outputFileName()));
            throw WindowError(
                u"Не удалось начать печать на принтере «%1»"_s.arg(device->printerName()));
        }
        const QRect page(QPoint(0, 0),
                         device->pageLayout().paintRectPixels(device->resolution()).size());
        cGraphic->render(painter, PrintArea(page, cGraphic->size()), true);
        painter.end();
        if (device->printerState() == QPrinter::Error)
            throw WindowError(u"Ошибка печати на принтере «%1»"_s.arg(device->printerName()));
    });
}
