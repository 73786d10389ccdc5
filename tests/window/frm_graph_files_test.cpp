// The main window's open, save-as and print commands, offscreen, through their accept handlers:
// the file type alone chooses the format, what each step and each failure leaves in the point
// table, the fields, the chart and the caption, the chart as a BMP picture and on a PDF page.

#include "window/frm_graph.h"

#include "expr/MyMath.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"
#include "plot/graph_build.h"

#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QTemporaryDir>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QByteArray ReadAll(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileCommands : public testing::Test {
protected:
    void SetUp() override
    {
        Stopped = true;
        PointX.clear();
        PointY.clear();
        XStart = XEnd = XStep = 0;
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<TfrmGraph>();
        window->applyLocale(QLocale(QLocale::Russian, QLocale::Russia));
        window->showError = [this](const QString &text) { errors.append(text); };
        window->resize(725, 441);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        SetDecimalSeparator('.');
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void build()
    {
        window->actCreateGraphExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    void save(const QString &fileName, int filterIndex)
    {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
    }
    void open(const QString &fileName, int filterIndex)
    {
        window->dlgFileOpen->FileName = fileName;
        window->dlgFileOpen->FilterIndex = filterIndex;
        window->actFileOpenAccept();
    }
    QString caption() const { return window->windowTitle(); }

    QTemporaryDir dir;
    std::unique_ptr<TfrmGraph> window;
    QStringList errors;
};

TEST_F(FileCommands, DialogsOfferTheFileTypesInOrderWithGrfAsDefault)
{
    EXPECT_EQ(window->dlgFileOpen->dialog()->nameFilters(),
              QStringList({u"Файлы графиков (*.grf)"_s, u"Текстовый файл (*.txt)"_s, u"Все файлы (*.*)"_s}));
    EXPECT_EQ(window->dlgFileSaveAs->dialog()->nameFilters(),
              QStringList({u"Файлы графиков (*.grf)"_s, u"Файлы рисунков (*.bmp)"_s, u"Текстовый файл (*.txt)"_s,
                           u"PNG (*.png)"_s, u"SVG (*.svg)"_s, u"PDF (*.pdf)"_s}));
    for (GraphFileDialog *dialog : {window->dlgFileOpen, window->dlgFileSaveAs}) {
        EXPECT_EQ(dialog->FilterIndex, 1);
        EXPECT_EQ(dialog->DefaultExt, u"grf"_s);
        EXPECT_TRUE(dialog->dialog()->testOption(QFileDialog::DontConfirmOverwrite));
    }
}

// The dialog opens at the name and type chosen last, and takes the new ones from the user.
TEST_F(FileCommands, DialogRemembersItsLastNameAndType)
{
    GraphFileDialog &dialog = *window->dlgFileSaveAs;
    dialog.FileName = path(u"first.txt"_s);
    dialog.FilterIndex = 3;
    QString shownFilter, shownName;
    QTimer::singleShot(0, dialog.dialog(), [&] {
        shownFilter = dialog.dialog()->selectedNameFilter();
        shownName = dialog.dialog()->selectedFiles().value(0);
        dialog.dialog()->selectNameFilter(u"Файлы рисунков (*.bmp)"_s);
        dialog.dialog()->selectFile(path(u"second.bmp"_s));
        static_cast<QDialog *>(dialog.dialog())->accept();
    });
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(shownFilter, u"Текстовый файл (*.txt)"_s);
    EXPECT_EQ(shownName, path(u"first.txt"_s));
    EXPECT_EQ(dialog.FileName, path(u"second.bmp"_s));
    EXPECT_EQ(dialog.FilterIndex, 2);

    QTimer::singleShot(0, dialog.dialog(), [&] { dialog.dialog()->reject(); });
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.FileName, path(u"second.bmp"_s));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

TEST_F(FileCommands, GraphFileRoundTripMergesIntoTheChart)
{
    build();
    const std::vector<long double> builtX = PointX, builtY = PointY;
    save(path(u"graph.txt"_s), 1);  // the type decides: a graph file despite the name
    EXPECT_EQ(caption(), u"Kurvex - Сохранение завершено"_s);
    const QByteArray bytes = ReadAll(path(u"graph.txt"_s));
    EXPECT_EQ(bytes.size(), 10 * (8 + 3 + 1 + 2 * 66));

    window->edFunc->setText(u"x"_s);
    window->edXStart->setText(u"0"_s);
    PointX.assign(3, 7);
    PointY.assign(3, 7);
    open(path(u"graph.txt"_s), 1);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(PointX, builtX);
    EXPECT_EQ(PointY, builtY);
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
    EXPECT_EQ(window->edXStart->text(), u"-2"_s);
    EXPECT_EQ(window->edXEnd->text(), u"4,5"_s);
    EXPECT_EQ(window->edStep->text(), u"0,1"_s);
    EXPECT_EQ(caption(), u"Kurvex - Открытие завершено"_s);
    // The chart is not cleared: each point now stands twice, the table holds it once.
    EXPECT_EQ(window->cGraphic->pointCount(), 132);

    // Opened and saved again, the file is the same byte for byte.
    save(path(u"again.grf"_s), 1);
    EXPECT_EQ(ReadAll(path(u"again.grf"_s)), bytes);
}

TEST_F(FileCommands, TextFileRoundTripKeepsFormulaWithRussianLetters)
{
    window->edFunc->setText(u"x^2 (площадь)"_s);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"1"_s);
    window->edStep->setText(u"0,5"_s);
    window->actCreateGraphExecute();  // fails at the letters after evaluating nothing useful
    errors.clear();
    StopGraph();
    PointX = {0, 0.5L, 1};
    PointY = {0, 0.25L, 1};
    save(path(u"graph.bmp"_s), 3);
    const QByteArray expected = QByteArray("x^2 (\xEF\xEB\xEE\xF9\xE0\xE4\xFC)\r\n"
                                           "1.00000 0.00000 0.50000\r\n"
                                           "0.00000 0.00000\r\n0.50000 0.25000\r\n1.00000 1.00000\r\n");
    EXPECT_EQ(ReadAll(path(u"graph.bmp"_s)), expected);

    window->edFunc->clear();
    open(path(u"graph.bmp"_s), 2);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->edFunc->text(), u"x^2 (площадь)"_s);
    EXPECT_EQ(window->edXEnd->text(), u"1"_s);
    EXPECT_EQ(window->edStep->text(), u"0,5"_s);
    EXPECT_EQ(PointY, (std::vector<long double>{0, 0.25L, 1}));
}

TEST_F(FileCommands, SaveBeforeAnyComputationWritesTheFieldAndAZeroRange)
{
    save(path(u"empty.txt"_s), 3);
    EXPECT_EQ(ReadAll(path(u"empty.txt"_s)), QByteArray("x^4-4x^3\r\n0.00000 0.00000 0.00000\r\n"));
}

TEST_F(FileCommands, ALongFormulaFromAFileStaysWhole)
{
    const QByteArray formula(70000, 'x');
    WriteAll(path(u"long.txt"_s), formula + "\r\n1 0 1\r\n");
    open(path(u"long.txt"_s), 2);
    EXPECT_EQ(window->edFunc->text().size(), 70000);
    save(path(u"long.grf"_s), 1);
    EXPECT_EQ(ReadAll(path(u"long.grf"_s)).size(), 10 * (70000 + 4));
}

TEST_F(FileCommands, MissingFileChangesNothingButTheCaption)
{
    build();
    const auto points = PointX.size();
    open(path(u"missing.grf"_s), 1);
    EXPECT_EQ(errors, QStringList(u"File not found."_s));
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
    EXPECT_EQ(PointX.size(), points);
    EXPECT_EQ(window->edXEnd->text(), u"4,5"_s);
}

TEST_F(FileCommands, TextFileReadAsAnyFileFailsAndEmptiesTheTable)
{
    build();
    WriteAll(path(u"graph.txt"_s), "x^4-4x^3\r\n1.00000 0.00000 0.50000\r\n");
    open(path(u"graph.txt"_s), 3);
    EXPECT_EQ(errors, QStringList(u"Invalid floating point operation."_s));
    EXPECT_TRUE(PointX.empty());
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
}

TEST_F(FileCommands, EmptyFiles)
{
    build();
    WriteAll(path(u"empty.grf"_s), {});
    open(path(u"empty.grf"_s), 1);
    EXPECT_EQ(errors, QStringList(u"Read beyond end of file."_s));
    EXPECT_TRUE(PointX.empty());

    errors.clear();
    open(path(u"empty.grf"_s), 2);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(window->edFunc->text(), QString());
    EXPECT_EQ(window->edXStart->text(), u"0"_s);
    EXPECT_EQ(window->edXEnd->text(), u"0"_s);
    EXPECT_EQ(window->edStep->text(), u"0"_s);
    EXPECT_TRUE(PointX.empty());
}

TEST_F(FileCommands, BrokenTextFileKeepsWhatWasRead)
{
    WriteAll(path(u"broken.txt"_s), "x^3\r\n2 1 0.5\r\n1 1\r\n4,5 9\r\n");
    open(path(u"broken.txt"_s), 2);
    EXPECT_EQ(errors, QStringList(u"Invalid numeric input."_s));
    EXPECT_EQ(window->edFunc->text(), u"x^3"_s);
    EXPECT_EQ(window->edXStart->text(), u"1"_s);
    EXPECT_EQ(PointX, std::vector<long double>{1});
    EXPECT_EQ(window->cGraphic->pointCount(), 1);
}

TEST_F(FileCommands, PictureIsABmpOfTheChartsSize)
{
    build();
    save(path(u"chart.grf"_s), 2);  // the type decides: a picture despite the name
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QByteArray bytes = ReadAll(path(u"chart.grf"_s));
    ASSERT_TRUE(bytes.startsWith("BM"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
    EXPECT_EQ(image.size(), window->cGraphic->size());
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::white));
    bool hasBlack = false;
    for (int y = 0; y < image.height() && !hasBlack; ++y)
        for (int x = 0; x < image.width() && !hasBlack; ++x)
            hasBlack = image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(hasBlack) << "the line is missing";
}

TEST_F(FileCommands, PictureThatCannotBeCreatedNamesTheFile)
{
    const QString fileName = path(u"no-such-folder/chart.bmp"_s);
    save(fileName, 2);
    EXPECT_EQ(errors, QStringList(u"Cannot create file %1."_s.arg(fileName)));
    EXPECT_EQ(caption(), u"Kurvex - Сохранение файла"_s);
}

TEST_F(FileCommands, PrintsOnePageIntoAPdf)
{
    build();
    window->Printer->setOutputFormat(QPrinter::PdfFormat);
    window->Printer->setOutputFileName(path(u"chart.pdf"_s));
    window->actFilePrintSetupAccept();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->Printer->docName(), u"cGraphic"_s);
    const QByteArray pdf = ReadAll(path(u"chart.pdf"_s));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
}

TEST_F(FileCommands, PrintFailureIsReported)
{
    window->Printer->setOutputFormat(QPrinter::PdfFormat);
    window->Printer->setOutputFileName(path(u"no-such-folder/chart.pdf"_s));
    window->actFilePrintSetupAccept();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(u"no-such-folder/chart.pdf"_s)) << errors.front().toStdString();
}

} // namespace
