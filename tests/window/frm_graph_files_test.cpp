// The main window's open, save-as and print commands, offscreen, through their accept handlers:
// the file type alone chooses the format, what each step and each failure leaves in the point
// table, the fields, the chart and the caption, the chart as a BMP picture and on a PDF page.

#include "window/frm_graph.h"

#include "support/probed_graph.h"
#include "support/read_all.h"
#include "support/shown_window.h"

#include "expr/MyMath.h"
#include "files/graph_files.h"
#include "files/test_support.h"
#include "plot/formula.h"
#include "plot/graph_build.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Replaces what the file held. The QFile closes when the function returns, so the bytes are on
// hand for the next reader. It returns void because ASSERT needs that.
void WriteAll(const QString &fileName, const QByteArray &bytes) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class FileCommands : public ShownWindowTest<ProbedGraph> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ShownWindowTest::SetUp();
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void build() {
        window->actCreateGraphExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    // filterIndex counts from 1 in the save dialog's order: 1 graph file, 2 BMP, 3 text, 4 PNG, 5
    // SVG, 6 PDF.
    void save(const QString &fileName, int filterIndex) {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
    }
    // The open dialog has its own order: 1 graph file, 2 text, 3 all files. A text file is thus
    // saved with 3 but opened with 2.
    void open(const QString &fileName, int filterIndex) {
        window->dlgFileOpen->FileName = fileName;
        window->dlgFileOpen->FilterIndex = filterIndex;
        window->actFileOpenAccept();
    }
    QString caption() const { return window->windowTitle(); }

    QTemporaryDir dir;
};

TEST_F(FileCommands, DialogsOfferTheFileTypesInOrderWithGrfAsDefault) {
    // The order is part of the behaviour, since the handlers choose the format by FilterIndex:
    // moving an entry would change what gets written or read.
    EXPECT_EQ(window->dlgFileOpen->dialog()->nameFilters(),
              QStringList({u"Файлы графиков (*.grf)"_s, u"Текстовый файл (*.txt)"_s,
                           u"Все файлы (*.*)"_s}));
    EXPECT_EQ(window->dlgFileSaveAs->dialog()->nameFilters(),
              QStringList({u"Файлы графиков (*.grf)"_s, u"Файлы рисунков (*.bmp)"_s,
                           u"Текстовый файл (*.txt)"_s, u"PNG (*.png)"_s, u"SVG (*.svg)"_s,
                           u"PDF (*.pdf)"_s}));
    for (GraphFileDialog *dialog : {window->dlgFileOpen, window->dlgFileSaveAs}) {
        EXPECT_EQ(dialog->FilterIndex, 1);
        EXPECT_EQ(dialog->DefaultExt, u"grf"_s);
        EXPECT_TRUE(dialog->dialog()->testOption(QFileDialog::DontConfirmOverwrite));
    }
}

// The dialog windows list their folder as soon as they exist: none exists until a command shows
// one, and the one shown keeps its name and type from then on.
TEST_F(FileCommands, DialogWindowsAreCreatedAtTheirFirstUse) {
    EXPECT_TRUE(window->findChildren<QFileDialog *>().isEmpty());
    build();
    EXPECT_TRUE(window->findChildren<QFileDialog *>().isEmpty());

    window->dlgFileSaveAs->FileName = path(u"chart.bmp"_s);
    window->dlgFileSaveAs->FilterIndex = 2;
    QString shownFilter;
    // execute does not return until the dialog closes, so the look at it is queued beforehand and
    // runs in the dialog's own event loop, where reject ends the wait. The timer belongs to the
    // window, because asking for dialog() at this point would already create the dialog.
    QTimer::singleShot(0, window.get(), [&] {
        shownFilter = window->dlgFileSaveAs->dialog()->selectedNameFilter();
        window->dlgFileSaveAs->dialog()->reject();
    });
    window->actFileSaveAsExecute();
    EXPECT_EQ(shownFilter, u"Файлы рисунков (*.bmp)"_s);
    EXPECT_EQ(window->findChildren<QFileDialog *>().size(), 1);
    EXPECT_TRUE(window->dlgFileSaveAs->dialogCreated());
    EXPECT_FALSE(window->dlgFileOpen->dialogCreated());
    // Rejecting leaves the name and the type as they were set before the command.
    EXPECT_EQ(window->dlgFileSaveAs->FileName, path(u"chart.bmp"_s));
    EXPECT_EQ(window->dlgFileSaveAs->FilterIndex, 2);
}

// The dialog opens at the name and type chosen last, and takes the new ones from the user.
TEST_F(FileCommands, DialogRemembersItsLastNameAndType) {
    GraphFileDialog &dialog = *window->dlgFileSaveAs;
    dialog.FileName = path(u"first.txt"_s);
    dialog.FilterIndex = 3;
    QString shownFilter, shownName;
    QTimer::singleShot(0, dialog.dialog(), [&] {
        shownFilter = dialog.dialog()->selectedNameFilter();
        shownName = dialog.dialog()->selectedFiles().value(0);
        dialog.dialog()->selectNameFilter(u"Файлы рисунков (*.bmp)"_s);
        dialog.dialog()->selectFile(path(u"second.bmp"_s));
        // QFileDialog declares accept as protected while QDialog has it public. The call is
        // virtual, so the file dialog's own accept still runs.
        static_cast<QDialog *>(dialog.dialog())->accept();
    });
    ASSERT_TRUE(dialog.execute());
    EXPECT_EQ(shownFilter, u"Текстовый файл (*.txt)"_s);
    EXPECT_EQ(shownName, path(u"first.txt"_s));
    EXPECT_EQ(dialog.FileName, path(u"second.bmp"_s));
    EXPECT_EQ(dialog.FilterIndex, 2);

    // The second run is cancelled: execute returns false, and the choice of the first run must
    // survive.
    QTimer::singleShot(0, dialog.dialog(), [&] { dialog.dialog()->reject(); });
    EXPECT_FALSE(dialog.execute());
    EXPECT_EQ(dialog.FileName, path(u"second.bmp"_s));
    EXPECT_EQ(dialog.FilterIndex, 2);
}

// A name typed into the save dialog that matches existing files brings up the completion list;
// after the dialog is accepted with Return, the list is gone and the next Ctrl+S reaches the
// window and shows the dialog again.
TEST_F(FileCommands, CompletionListGoesWithTheAcceptedDialog) {
    // Two names with a common beginning: "graph-t" typed below fits only the second, so the
    // completion has one possible result.
    for (const char *name : {"graph-one.grf", "graph-two.grf"})
        WriteAll(path(QString::fromLatin1(name)), "x");
    window->dlgFileSaveAs->FileName = path(u"start.grf"_s);
    window->activateWindow();
    window->edFunc->setFocus();
    bool popupShown = false;
    QTimer::singleShot(0, window.get(), [&] {
        QFileDialog *dialog = window->dlgFileSaveAs->dialog();
        auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
        // The folder is listed in the background; names are completed once it is known, as
        // they are for a user who types after the dialog has come up.
        auto *files = dialog->findChild<QFileSystemModel *>();
        if (!QTest::qWaitFor(
                [&] { return files && files->rowCount(files->index(dir.path())) >= 2; }, 5000)) {
            // Each wait that fails closes the dialog, as otherwise the key click that opened it
            // would never return. popupShown then stays false and the ASSERT after the click
            // reports it.
            dialog->reject();
            return;
        }
        name->selectAll();
        QTest::keyClicks(name, u"graph-t"_s);
        popupShown =
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000);
        if (!popupShown) {
            dialog->reject();
            return;
        }
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Return);
        // The Return that picks the completion may already have accepted the dialog. A second one
        // goes to the name field only while the dialog is still open.
        if (dialog->isVisible())
            QTest::keyClick(name, Qt::Key_Return);
    });
    // Returns only after the timer's steps above have run and the dialog has closed, so the
    // results can be checked right away.
    QTest::keyClick(window->edFunc, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(popupShown);
    EXPECT_EQ(window->dlgFileSaveAs->FileName, path(u"graph-two.grf"_s));
    // The one byte written before has been replaced by a real graph file: 10 bytes for each of the
    // 8 characters of "x^4-4x^3" and for four further records, 120 in all. Nothing was built, so
    // there are no points in it.
    EXPECT_EQ(ReadAll(path(u"graph-two.grf"_s)).size(), 10 * (8 + 4));
    QTest::qWait(50);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    for (QCompleter *completer : window->dlgFileSaveAs->dialog()->findChildren<QCompleter *>())
        EXPECT_FALSE(completer->popup()->isVisible());

    // Sent as the window system sends keys, to whichever window takes them now.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    bool shownAgain = false;
    QTimer poll;
    // Looks every 10 ms for as long as it takes the dialog to come up, and closes it so that the
    // key click below can return. If a leftover list takes the key instead, no dialog appears, the
    // click returns and shownAgain stays false.
    QObject::connect(&poll, &QTimer::timeout, window.get(), [&] {
        if (window->dlgFileSaveAs->dialog()->isVisible()) {
            shownAgain = true;
            window->dlgFileSaveAs->dialog()->reject();
        }
    });
    poll.start(10);
    QTest::keyClick(window->windowHandle(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(shownAgain);
}

// Every byte of a formula comes back from the file through the field into the file unchanged, NUL
// and the control characters and 0x98 (which the code page leaves unassigned) among them;
// upper-case letters come back in lower case, as edFunc holds its text. The text file's first line
// cannot hold CR or LF, which end it.
struct ByteCase {
    int filterIndex;  // the same type in both dialogs: 1 graph file, 3 text (open type 2)
    const char *name;
};

// GoogleTest finds this by the argument's type and prints the case by its name instead of as raw
// bytes.
void PrintTo(const ByteCase &c, std::ostream *os) { *os << c.name; }

class EveryByte : public FileCommands, public testing::WithParamInterface<ByteCase> {};

// The lower-case byte of each upper-case letter of Windows-1251.
unsigned char LowerCaseByte(unsigned char b) {
    // In these two runs the lower-case letter stands 0x20 above the upper-case one: 'A' 0x41 gives
    // 'a' 0x61, and 0xC0 gives 0xE0.
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDF))
        return static_cast<unsigned char>(b + 0x20);
    // The other letters have no common distance (0x80 to 0x90 is 16, 0x81 to 0x83 is 2), so they
    // are listed as upper and lower byte.
    static const unsigned char pairs[][2] = {{0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C},
                                             {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
                                             {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA},
                                             {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};
    for (const auto &pair : pairs) {
        if (pair[0] == b)
            return pair[1];
    }
    return b;
}

TEST_P(EveryByte, ComesBackFromFileThroughTheFieldToFile) {
    const bool text = GetParam().filterIndex == 3;
    std::string formula, lowered;
    for (int b = 0; b < 256; ++b) {
        if (text && (b == '\r' || b == '\n'))
            continue;
        formula.push_back(static_cast<char>(b));
        lowered.push_back(static_cast<char>(LowerCaseByte(static_cast<unsigned char>(b))));
    }
    const std::vector<long double> x{1, 2}, y{3, 4};
    const auto write = text ? WriteGraphText : WriteGraphBinary;
    const std::string input = path(u"input"_s).toStdString(),
                      expected = path(u"expected"_s).toStdString();
    write(input, formula, 2, 1, 1, x, y, {});
    write(expected, lowered, 2, 1, 1, x, y, {});

    open(QString::fromStdString(input), text ? 2 : 1);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QString shown = window->edFunc->text();
    ASSERT_EQ(shown.size(), qsizetype(formula.size()));
    EXPECT_EQ(shown.at(0), QChar(0));
    EXPECT_EQ(shown.count(QChar(0x98)), 1);
    EXPECT_EQ(shown.count(QChar(0xFFFD)), 0);
    save(path(u"output"_s), GetParam().filterIndex);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QByteArray written = ReadAll(path(u"output"_s));
    EXPECT_EQ(written, ReadAll(path(u"expected"_s)));
}

INSTANTIATE_TEST_SUITE_P(Files, EveryByte,
                         testing::Values(ByteCase{1, "GraphFile"}, ByteCase{3, "TextFile"}),
                         [](const testing::TestParamInfo<ByteCase> &param) {
                             // Becomes the end of the test's name, where GoogleTest allows only
                             // letters, digits and underscores.
                             return std::string(param.param.name);
                         });

TEST_F(FileCommands, GraphFileRoundTripMergesIntoTheChart) {
    build();
    // Copies, because PointX and PointY are shared by the whole program and the open below
    // overwrites them.
    const std::vector<long double> builtX = PointX, builtY = PointY;
    save(path(u"graph.txt"_s), 1);  // the type decides: a graph file despite the name
    EXPECT_EQ(caption(), u"Kurvex - Сохранение завершено"_s);
    const QByteArray bytes = ReadAll(path(u"graph.txt"_s));
    // Records of 10 bytes: 8 for the formula's characters, 3 for the range, 1 more, and an x and a
    // y for each of the 66 points; 144 records make 1440 bytes.
    EXPECT_EQ(bytes.size(), 10 * (8 + 3 + 1 + 2 * 66));

    window->edFunc->setText(u"x"_s);
    window->edXStart->setText(u"0"_s);
    // Spoils the table with three wrong points, so that equality below can only come from the
    // file. The values are then compared without a tolerance: the file must keep the numbers in
    // full.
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

TEST_F(FileCommands, TextFileRoundTripKeepsFormulaWithRussianLetters) {
    window->edFunc->setText(u"x^2 (площадь)"_s);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"1"_s);
    window->edStep->setText(u"0,5"_s);
    window->actCreateGraphExecute();  // fails at the letters after evaluating nothing useful
    errors.clear();
    StopGraph();
    // The formula cannot be computed, so the table is filled by hand. The range is not: the saved
    // line "1 0 0.5" comes from the failed build, which had already taken it from the fields.
    PointX = {0, 0.5L, 1};
    PointY = {0, 0.25L, 1};
    save(path(u"graph.bmp"_s), 3);
    // The formula is in Windows-1251, one byte for each Russian letter. The range stands as end,
    // start, step, then one point to a line, with five decimals and a decimal point where the
    // fields show a comma.
    const QByteArray expected =
        QByteArray("x^2 (\xEF\xEB\xEE\xF9\xE0\xE4\xFC)\r\n"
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

TEST_F(FileCommands, SaveBeforeAnyComputationWritesTheFieldAndAZeroRange) {
    save(path(u"empty.txt"_s), 3);
    // The fields hold -2, 4,5 and 0,1, yet the range is written as zeros: it is taken from the
    // last computation, while the formula is taken from the field.
    EXPECT_EQ(ReadAll(path(u"empty.txt"_s)), QByteArray("x^4-4x^3\r\n0.00000 0.00000 0.00000\r\n"));
}

TEST_F(FileCommands, ALongFormulaFromAFileStaysWhole) {
    // Longer than the 32767 characters a QLineEdit holds by default and than a 16-bit length can
    // count, so a limit of either kind would show as a shorter text or file.
    const QByteArray formula(70000, 'x');
    WriteAll(path(u"long.txt"_s), formula + "\r\n1 0 1\r\n");
    open(path(u"long.txt"_s), 2);
    EXPECT_EQ(window->edFunc->text().size(), 70000);
    save(path(u"long.grf"_s), 1);
    EXPECT_EQ(ReadAll(path(u"long.grf"_s)).size(), 10 * (70000 + 4));
}

TEST_F(FileCommands, MissingFileChangesNothingButTheCaption) {
    build();
    const auto points = PointX.size();
    open(path(u"missing.grf"_s), 1);
    EXPECT_EQ(errors, QStringList(u"File not found."_s));
    // This caption is set when opening starts and is replaced by "Открытие завершено" only on
    // success, so after a failure it stays.
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
    EXPECT_EQ(PointX.size(), points);
    EXPECT_EQ(window->edXEnd->text(), u"4,5"_s);
}

TEST_F(FileCommands, TextFileReadAsAnyFileFailsAndChangesNothing) {
    build();
    WriteAll(path(u"graph.txt"_s), "x^4-4x^3\r\n1.00000 0.00000 0.50000\r\n");
    open(path(u"graph.txt"_s), 3);
    EXPECT_EQ(errors, QStringList(u"Invalid floating point operation."_s));
    EXPECT_EQ(PointX.size(), 66u);
    EXPECT_EQ(window->cGraphic->pointCount(), 66);
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
}

TEST_F(FileCommands, EmptyFiles) {
    build();
    WriteAll(path(u"empty.grf"_s), {});
    open(path(u"empty.grf"_s), 1);
    EXPECT_EQ(errors, QStringList(u"Read beyond end of file."_s));
    EXPECT_EQ(PointX.size(), 66u);

    errors.clear();
    open(path(u"empty.grf"_s), 2);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(window->edFunc->text(), QString());
    EXPECT_EQ(window->edXStart->text(), u"0"_s);
    EXPECT_EQ(window->edXEnd->text(), u"0"_s);
    EXPECT_EQ(window->edStep->text(), u"0"_s);
    EXPECT_TRUE(PointX.empty());
}

TEST_F(FileCommands, BrokenTextFileChangesNothing) {
    WriteAll(path(u"broken.txt"_s), "x^3\r\n2 1 0.5\r\n1 1\r\n4,5 9\r\n");
    open(path(u"broken.txt"_s), 2);
    EXPECT_EQ(errors, QStringList(u"Invalid numeric input."_s));
    EXPECT_EQ(window->edFunc->text(), u"x^4-4x^3"_s);
    EXPECT_EQ(window->edXStart->text(), u"-2"_s);
    EXPECT_EQ(window->edXEnd->text(), u"4,5"_s);
    EXPECT_EQ(window->edStep->text(), u"0,1"_s);
    EXPECT_TRUE(PointX.empty());
    EXPECT_EQ(window->cGraphic->pointCount(), 0);
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
}

TEST_F(FileCommands, PictureIsABmpOfTheChartsSize) {
    build();
    save(path(u"chart.grf"_s), 2);  // the type decides: a picture despite the name
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    const QByteArray bytes = ReadAll(path(u"chart.grf"_s));
    ASSERT_TRUE(bytes.startsWith("BM"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(bytes, "BMP"));
    EXPECT_EQ(image.size(), window->cGraphic->size());
    // The left edge at half height lies outside the curve and shows the background, which must
    // come out white. The search below stops at the first black pixel.
    EXPECT_EQ(image.pixelColor(0, image.height() / 2), QColor(Qt::white));
    bool hasBlack = false;
    for (int y = 0; y < image.height() && !hasBlack; ++y)
        for (int x = 0; x < image.width() && !hasBlack; ++x)
            hasBlack = image.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_TRUE(hasBlack) << "the line is missing";
}

TEST_F(FileCommands, PictureThatCannotBeCreatedNamesTheFile) {
    // The folder is missing, so the file cannot be created. The message must give the full path,
    // and the caption stays at the one set when saving began.
    const QString fileName = path(u"no-such-folder/chart.bmp"_s);
    save(fileName, 2);
    EXPECT_EQ(errors, QStringList(u"Cannot create file %1."_s.arg(fileName)));
    EXPECT_EQ(caption(), u"Kurvex - Сохранение файла"_s);
}

TEST_F(FileCommands, PrintsOnePageIntoAPdf) {
    build();
    // Printing into a PDF file needs no printer, and the accept handler is called directly, so no
    // print dialog appears.
    window->printer()->setOutputFormat(QPrinter::PdfFormat);
    window->printer()->setOutputFileName(path(u"chart.pdf"_s));
    window->actFilePrintSetupAccept();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->printer()->docName(), u"cGraphic"_s);
    const QByteArray pdf = ReadAll(path(u"chart.pdf"_s));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    // The character after "/Type /Page" is part of each pattern so that the page tree's "/Type
    // /Pages" is not counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              1);
}

TEST_F(FileCommands, PrintFailureIsReported) {
    window->printer()->setOutputFormat(QPrinter::PdfFormat);
    window->printer()->setOutputFileName(path(u"no-such-folder/chart.pdf"_s));
    window->actFilePrintSetupAccept();
    // An ASSERT, because front() below must not be called on an empty list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(u"no-such-folder/chart.pdf"_s))
        << errors.front().toStdString();
}

// A build stopped or failed over the table of an earlier one leaves to a save the points it
// computed and nothing else: each y as the engine gives it for the formula that computed it, under
// the formula and the range the fields show; neither the earlier build's points beyond them nor the
// x of the point where it ended. The chart keeps what was drawn.
struct EndedBuildCase {
    const char *name;
    bool stop;             // the stop button, or a formula that fails typed in
    std::size_t computed;  // the points before the one being prepared then
    const char *savedFormula;
};

void PrintTo(const EndedBuildCase &c, std::ostream *os) { *os << c.name; }

class EndedBuild : public FileCommands, public testing::WithParamInterface<EndedBuildCase> {};

TEST_P(EndedBuild, LeavesOnlyTheComputedPointsToASave) {
    const EndedBuildCase &c = GetParam();
    window->edFunc->setText(u"sin(x)"_s);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"19999"_s);
    window->edStep->setText(u"1"_s);
    build();
    ASSERT_EQ(PointX.size(), 20000u);
    window->edFunc->setText(u"cos(x)"_s);
    window->rounds = 0;
    window->probe = [&c](ProbedGraph &w) {
        if (w.rounds != 5001)
            return;
        if (c.stop)
            QTest::mouseClick(w.tbtnStop, Qt::LeftButton);
        else
            w.edFunc->setText(u"x^"_s);  // from the next point on
    };
    window->actCreateGraphExecute();
    window->probe = nullptr;
    if (!c.stop) {
        ASSERT_EQ(errors.size(), 1);
        errors.clear();
        window->actStopExecute();
    }
    EXPECT_EQ(window->cGraphic->pointCount(), int(20000 + c.computed));
    ASSERT_EQ(PointX.size(), c.computed);
    ASSERT_EQ(PointY.size(), c.computed);

    save(path(u"ended.grf"_s), 1);
    save(path(u"ended.txt"_s), 3);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(caption(), u"Kurvex - Сохранение завершено"_s);
    Recording file;
    ReadGraphBinary(path(u"ended.grf"_s).toStdString(), file);
    EXPECT_EQ(file.formulaText, c.savedFormula);
    EXPECT_EQ(file.xStart, 0);
    EXPECT_EQ(file.xEnd, 19999);
    EXPECT_EQ(file.xStep, 1);
    ASSERT_EQ(file.points.size(), c.computed);
    for (std::size_t i = 0; i < c.computed; ++i) {
        const long double x = static_cast<long double>(i);
        ASSERT_EQ(file.points[i].first, x);
        ASSERT_EQ(file.points[i].second, FormulaValue("cos(x)", x)) << "x = " << i;
    }
    const QByteArray text = ReadAll(path(u"ended.txt"_s));
    EXPECT_EQ(text.count('\n'), qsizetype(2 + c.computed));
    EXPECT_TRUE(text.endsWith(
        QByteArray::number(double(c.computed - 1), 'f', 5) + ' ' +
        QByteArray::number(double(FormulaValue("cos(x)", c.computed - 1)), 'f', 5) + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Builds, EndedBuild,
                         testing::Values(EndedBuildCase{"Stopped", true, 5000, "cos(x)"},
                                         EndedBuildCase{"Failed", false, 5001, "x^"}),
                         [](const testing::TestParamInfo<EndedBuildCase> &param) {
                             return std::string(param.param.name);
                         });

// A file that fails part way changes nothing but the caption: the table of 65 001 points saved
// before it is saved again byte for byte, the fields and the chart are as they were.
TEST_F(FileCommands, TruncatedGraphFileLeavesTheTableToSaveAsItWas) {
    window->edStep->setText(u"0,0001"_s);
    build();
    ASSERT_EQ(PointX.size(), 65001u);
    save(path(u"before.grf"_s), 1);
    save(path(u"before.txt"_s), 3);
    const QByteArray binary = ReadAll(path(u"before.grf"_s));
    // Cut in the middle of the y record of a point halfway through.
    WriteAll(path(u"cut.grf"_s), binary.left(10 * (1 + 8 + 3 + 2 * 32494 + 1) + 6));
    window->edFunc->setText(u"x"_s);
    window->edXStart->setText(u"0"_s);
    window->edXEnd->setText(u"1"_s);
    window->edStep->setText(u"1"_s);
    build();
    save(path(u"small.txt"_s), 3);
    const QByteArray small = ReadAll(path(u"small.txt"_s));
    const int chartPoints = window->cGraphic->pointCount();
    ASSERT_EQ(chartPoints, 65001 + 2);

    open(path(u"cut.grf"_s), 1);
    EXPECT_EQ(errors, QStringList(u"Read beyond end of file."_s));
    errors.clear();
    EXPECT_EQ(caption(), u"Kurvex - Открытие файла"_s);
    EXPECT_EQ(window->edFunc->text(), u"x"_s);
    EXPECT_EQ(window->edXEnd->text(), u"1"_s);
    EXPECT_EQ(window->cGraphic->pointCount(), chartPoints);
    save(path(u"after.txt"_s), 3);
    EXPECT_EQ(ReadAll(path(u"after.txt"_s)), small);

    // The earlier table, opened whole and saved again, is the file it was.
    open(path(u"before.grf"_s), 1);
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(window->cGraphic->pointCount(), chartPoints + 65001);
    save(path(u"again.grf"_s), 1);
    save(path(u"again.txt"_s), 3);
    EXPECT_EQ(ReadAll(path(u"again.grf"_s)), binary);
    EXPECT_EQ(ReadAll(path(u"again.txt"_s)), ReadAll(path(u"before.txt"_s)));
}

// A million points in any order open whole and join the chart, opened twice, each point after
// every point whose x is not above its own: among equal x in the order they came, the chart's
// earlier points first. The table holds the file's points once, in file order.
enum class Order { Sorted, Reversed, Repeated };
struct OrderCase {
    const char *name;
    Order order;
};
void PrintTo(const OrderCase &c, std::ostream *os) { *os << c.name; }

class PointOrder : public FileCommands, public testing::WithParamInterface<OrderCase> {};

TEST_P(PointOrder, MillionPointsJoinTheChartInXOrder) {
    constexpr int n = 1'000'000;
    std::vector<long double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        switch (GetParam().order) {
        case Order::Sorted:
            x[i] = i * 0.001L - 2;
            break;
        case Order::Reversed:
            x[i] = (n - 1 - i) * 0.001L - 2;
            break;
        case Order::Repeated:  // the 66 points of the first build, over and over
            x[i] = (i % 66) * 0.1L - 2;
            break;
        }
        y[i] = i;  // tells the points apart
    }
    WriteGraphBinary(path(u"points.grf"_s).toStdString(), "x", x.back(), x.front(), 0.001L, x, y);
    build();
    std::vector<ChartPoint> expected = window->cGraphic->chart().points();
    for (int twice = 0; twice < 2; ++twice) {
        open(path(u"points.grf"_s), 1);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        for (int i = 0; i < n; ++i)
            expected.push_back({double(x[i]), double(y[i])});
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.x < b.x; });
    EXPECT_EQ(PointX, x);
    EXPECT_EQ(PointY, y);
    EXPECT_EQ(caption(), u"Kurvex - Открытие завершено"_s);
    const std::vector<ChartPoint> &shown = window->cGraphic->chart().points();
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].x, expected[i].x) << i;
        ASSERT_EQ(shown[i].y, expected[i].y) << i;
    }
    save(path(u"again.grf"_s), 1);
    EXPECT_EQ(ReadAll(path(u"again.grf"_s)), ReadAll(path(u"points.grf"_s)));
}

INSTANTIATE_TEST_SUITE_P(Files, PointOrder,
                         testing::Values(OrderCase{"Sorted", Order::Sorted},
                                         OrderCase{"Reversed", Order::Reversed},
                                         OrderCase{"Repeated", Order::Repeated}),
                         [](const testing::TestParamInfo<OrderCase> &param) {
                             return std::string(param.param.name);
                         });

}  // namespace
