// kurvex-batch as a process: its table, its files against the window's saves after the same build,
// its pictures, conversions, failures with their statuses, and Ctrl+C during a long build.

#include "batch/batch_options.h"
#include "expr/MyMath.h"
#include "plot/graph_build.h"
#include "window/chart_widget.h"
#include "window/file_dialog.h"
#include "window/frm_graph.h"

#include "batch_run.h"
#include "support/shown_window.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Each test gets a folder of its own, so files written under one name in two tests never meet.
// QTemporaryDir removes the folder with all that is in it when the fixture is destroyed.
class Batch : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test builds paths on a folder
    // that was not made.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(Batch, DefaultBuildPrintsTheTableOfTheWindowsInitialFields) {
    // The table is compared byte for byte with a stored fixture, so a change in spacing, line ends
    // or the last digit of a number fails here. The comma is the decimal separator the fixture was
    // written with.
    const Outcome outcome = RunBatch({u"--sep"_s, u","_s});
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, ReadAll(QStringLiteral(KURVEX_FIXTURES "/default_table.txt")));
    EXPECT_TRUE(outcome.err.isEmpty()) << outcome.err.toStdString();
    // The same table with "." as the separator, the defaults written with it.
    EXPECT_EQ(RunBatch({u"--sep"_s, u"."_s}).out, outcome.out);
}

TEST_F(Batch, HelpAndVersion) {
    const Outcome help = RunBatch({u"--help"_s});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("--formula")) << help.out.toStdString();
    // 130 is 128 plus 2, the number of SIGINT: the help has to tell the status that an interrupted
    // run ends with.
    EXPECT_TRUE(help.out.contains("130")) << help.out.toStdString();
    const Outcome version = RunBatch({u"--version"_s});
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so anything printed besides this one line fails the test. The
    // version is a string literal joined to its neighbours when the test is compiled.
    EXPECT_EQ(version.out, "kurvex-batch " KURVEX_VERSION_TEXT "\n");
}

// Only a picture needs fonts and a platform: everything else runs where no platform plugin can
// be had, and a picture is the one job that asks for it.
TEST_F(Batch, OnlyPicturesStartTheGraphicalPart) {
    // Gives true only for a run that ended by itself with status 0. The exit status is asked first
    // because an exit code means nothing after a crash, and a Qt program that cannot load its
    // platform plugin aborts rather than returns a code.
    const auto runWithoutPlatform = [&](const QStringList &arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LC_ALL"_s, u"ru_RU.UTF-8"_s);
        environment.remove(u"DISPLAY"_s);
        // No plugin has this name, so the start of a graphical application fails, whatever display
        // the machine running the tests has.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"no-such-platform"_s);
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KURVEX_BATCH), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    };
    const QStringList build{u"--sep"_s, u"."_s, u"--step"_s, u"0.5"_s};
    // The order of the calls matters: the fourth writes a.grf, which the sixth opens, and the
    // fifth writes a.txt, with which the result of the sixth is compared after the loop.
    for (const QStringList &arguments :
         {QStringList{u"--help"_s}, QStringList{u"--version"_s}, build,
          build + QStringList{u"--out"_s, path(u"a.grf"_s)},
          build + QStringList{u"--out"_s, path(u"a.txt"_s)},
          QStringList{u"--open"_s, path(u"a.grf"_s), u"--out"_s, path(u"b.txt"_s)},
          build + QStringList{u"--out"_s, path(u"c.grf"_s), u"--out"_s, path(u"c.txt"_s)}})
        EXPECT_TRUE(runWithoutPlatform(arguments)) << arguments.join(u' ').toStdString();
    EXPECT_EQ(ReadAll(path(u"b.txt"_s)), ReadAll(path(u"a.txt"_s)));
    // The counterpart of the loop: a picture has to fail in the same environment. Without this
    // check the calls above would also pass if the platform setting had no effect at all.
    EXPECT_FALSE(runWithoutPlatform(build + QStringList{u"--out"_s, path(u"a.png"_s)}));
}

struct FailureCase {
    const char *name;
    // "@" stands for the test's temporary folder, which does not exist yet when the cases are
    // built. It is replaced in every argument, so "@a.grf" becomes the folder's path, a slash and
    // "a.grf".
    QStringList arguments;
    // In the cases below 2 is a command line that cannot be understood, 3 a field with an unusable
    // value, 4 a calculation that fails, and 5 a file that cannot be read or written.
    int status;
    const char *message;  // a part of what standard error says
};
// GoogleTest finds this by the argument's type, so it has to stay in the namespace of the struct.
// Failures then show the case's name instead of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) { *os << c.name; }

class BatchFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(BatchFailure, SaysWhyWithItsStatusAndWritesNothing) {
    QTemporaryDir dir;
    // Opening for writing creates the file with no bytes in it, and the temporary QFile closes it
    // at the end of the statement. DamagedFile opens it; the other cases leave it unused.
    QFile(dir.filePath(u"empty.grf"_s)).open(QIODevice::WriteOnly);
    const FailureCase &c = GetParam();
    QStringList arguments = c.arguments;
    arguments.replaceInStrings(u"@"_s, dir.path() + u"/"_s);
    const Outcome outcome = RunBatch(arguments, dir.path());
    EXPECT_EQ(outcome.status, c.status) << outcome.err.toStdString();
    // The message is looked for as a part, since the text around it may hold the folder's changing
    // path. Both sides are decoded from UTF-8 because some of the messages are Russian.
    EXPECT_TRUE(QString::fromUtf8(outcome.err).contains(QString::fromUtf8(c.message)))
        << outcome.err.toStdString();
    EXPECT_TRUE(outcome.out.isEmpty());
    // Hidden files are listed too, so a half-written temporary file with a leading dot also counts
    // as something left behind. The empty file made above is taken out before the check.
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(u"empty.grf"_s);
    EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
}

// Each case is meant to have one thing wrong. "0x10" has the form of a size and fails on its zero
// width. EngineFailure goes from -1 in steps of 0.5, so its third point is x = 0, where 1/x cannot
// be computed. The case names become parts of test names and have to be unique, of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BatchFailure,
    testing::Values(
        FailureCase{"UnknownOption", {u"--bogus"_s}, 2, "Unknown option 'bogus'"},
        FailureCase{"SecondValue", {u"--from"_s, u"1"_s, u"--from"_s, u"2"_s}, 2, "more than once"},
        FailureCase{"BadSeparator", {u"--sep"_s, u";"_s}, 2, "','"},
        FailureCase{"BadSize", {u"--size"_s, u"0x10"_s, u"--out"_s, u"@a.png"_s}, 2, "WxH"},
        FailureCase{"NoTypeFromName", {u"--out"_s, u"@a.dat"_s}, 2, "--type"},
        FailureCase{"StrayArgument", {u"a.grf"_s}, 2, "a.grf"},
        FailureCase{"BadNumber",
                    {u"--sep"_s, u","_s, u"--from"_s, u"abc"_s, u"--out"_s, u"@a.grf"_s},
                    3,
                    "'abc' is not a valid floating point value."},
        FailureCase{"BadStep",
                    {u"--sep"_s, u","_s, u"--step"_s, u"0"_s, u"--out"_s, u"@a.txt"_s},
                    3,
                    "Неверный шаг."},
        FailureCase{"EngineFailure",
                    {u"--sep"_s, u","_s, u"--formula"_s, u"1/x"_s, u"--from"_s, u"-1"_s, u"--to"_s,
                     u"1"_s, u"--step"_s, u"0,5"_s, u"--out"_s, u"@a.grf"_s},
                    4,
                    "Floating point division by zero."},
        FailureCase{"MissingFile", {u"--open"_s, u"@none.grf"_s}, 5, "File not found."},
        FailureCase{"DamagedFile",
                    {u"--open"_s, u"@empty.grf"_s, u"--out"_s, u"@a.txt"_s},
                    5,
                    "Read beyond end of file."},
        FailureCase{"NoFolder",
                    {u"--sep"_s, u","_s, u"--out"_s, u"@no/such/a.grf"_s},
                    5,
                    "Invalid filename."},
        FailureCase{"PictureOntoAPipe",
                    {u"--sep"_s, u","_s, u"--out"_s, u"/dev/null"_s, u"--type"_s, u"png"_s},
                    5,
                    "Сохранить можно только в обычный файл"},
        FailureCase{"NoFolderForPicture",
                    {u"--sep"_s, u","_s, u"--out"_s, u"@no/such/a.png"_s},
                    5,
                    "Cannot create file"}),
    [](const testing::TestParamInfo<FailureCase> &param) { return std::string(param.param.name); });

// One build is written once as a graph file and once as text, and every later file or table is
// derived from these two. The first steps are fatal when they fail, because the comparisons mean
// nothing without their files.
TEST_F(Batch, OpenConvertsBothWaysAndBack) {
    ASSERT_EQ(RunBatch({u"--sep"_s, u","_s, u"--step"_s, u"0,01"_s, u"--formula"_s,
                        u"sin(x)/(x^2+1)"_s, u"--out"_s, path(u"a.grf"_s)})
                  .status,
              0);
    ASSERT_EQ(RunBatch({u"--sep"_s, u","_s, u"--step"_s, u"0,01"_s, u"--formula"_s,
                        u"sin(x)/(x^2+1)"_s, u"--out"_s, path(u"a.txt"_s)})
                  .status,
              0);
    // The text file written from the stored table is the text file written after the build.
    EXPECT_EQ(RunBatch({u"--open"_s, path(u"a.grf"_s), u"--out"_s, path(u"b.txt"_s)}).status, 0);
    EXPECT_EQ(ReadAll(path(u"b.txt"_s)), ReadAll(path(u"a.txt"_s)));
    // Text to binary and back loses nothing: 18 digits fit the extended values exactly.
    EXPECT_EQ(RunBatch({u"--open"_s, path(u"a.txt"_s), u"--out"_s, path(u"c.grf"_s)}).status, 0);
    // The type is given here although the name already tells it: the two agree, and the result has
    // to be the same as without the option.
    EXPECT_EQ(RunBatch({u"--open"_s, path(u"c.grf"_s), u"--out"_s, path(u"c.txt"_s), u"--type"_s,
                        u"txt"_s})
                  .status,
              0);
    // This trip starts and ends with text. The one above starts with the binary table, so together
    // they cover both directions without comparing two graph files.
    EXPECT_EQ(ReadAll(path(u"c.txt"_s)), ReadAll(path(u"a.txt"_s)));
    // A stored table prints as the build printed it.
    const Outcome printed = RunBatch({u"--open"_s, path(u"a.grf"_s)});
    EXPECT_EQ(printed.out, RunBatch({u"--sep"_s, u","_s, u"--step"_s, u"0,01"_s, u"--formula"_s,
                                     u"sin(x)/(x^2+1)"_s})
                               .out);
    // Two failed runs would both print nothing and compare equal; this rules that out.
    EXPECT_FALSE(printed.out.isEmpty());
}

struct PictureCase {
    const char *type;
    // A default QSize is invalid (-1 by -1). Such a case passes no --size and expects the size of
    // the window's chart.
    QSize size;
};
void PrintTo(const PictureCase &c, std::ostream *os) { *os << c.type; }

class BatchPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(BatchPicture, OpensAtTheRequestedSize) {
    QTemporaryDir dir;
    const PictureCase &c = GetParam();
    const QString file = dir.filePath(u"chart."_s + QString::fromLatin1(c.type));
    QStringList arguments{u"--sep"_s, u","_s, u"--out"_s, file};
    if (c.size.isValid())
        arguments << u"--size"_s << u"%1x%2"_s.arg(c.size.width()).arg(c.size.height());
    const Outcome outcome = RunBatch(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    const QSize expected = c.size.isValid() ? c.size : WindowChartSize;
    const QString type = QString::fromLatin1(c.type);
    if (type == u"svg"_s) {
        QSvgRenderer svg(file);
        ASSERT_TRUE(svg.isValid());
        // The view box counts tenths of a pixel: a picture of 640 by 480 has a box of 6400 by
        // 4800. A change of that resolution has to be made here as well.
        EXPECT_EQ(svg.viewBox().size(), expected * 10);
        // The title has to be in the file as readable text, so an SVG that drew its letters as
        // outlines would fail.
        EXPECT_TRUE(ReadAll(file).contains("График от f(x)=x^4-4x^3"));
    } else if (type == u"pdf"_s) {
        const QByteArray pdf = ReadAll(file);
        ASSERT_TRUE(pdf.startsWith("%PDF-"));
        // The page box holds the width and height in the file's own units, one for each requested
        // pixel: 500x300 has to give "[0 0 500 300]". The pattern allows decimals, so the numbers
        // are compared as doubles.
        const auto box = QRegularExpression(u"/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"_s)
                             .match(QString::fromLatin1(pdf));
        ASSERT_TRUE(box.hasMatch());
        EXPECT_DOUBLE_EQ(box.captured(1).toDouble(), expected.width());
        EXPECT_DOUBLE_EQ(box.captured(2).toDouble(), expected.height());
        // Exactly one page. The character after "/Page" is part of the search because the page
        // tree's node is "/Type /Pages" and would be counted otherwise.
        EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page "), 1);
    } else {
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), expected);
        // A point just inside the corner has to be opaque white: qRgb sets full alpha, so a
        // transparent background fails as well as a coloured one.
        EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, BatchPicture,
    testing::Values(PictureCase{"bmp", {}}, PictureCase{"png", {}},
                    PictureCase{"png", QSize(1200, 800)}, PictureCase{"svg", QSize(640, 480)},
                    PictureCase{"pdf", QSize(500, 300)}),
    [](const testing::TestParamInfo<PictureCase> &param) {
        // The width tells apart two cases of one type: the PNG cases are called "png" and
        // "png1200". Two cases of the same type and width would clash.
        return std::string(param.param.type) +
               (param.param.size.isValid() ? std::to_string(param.param.size.width()) : "");
    });

// Ranges up to the largest doubles: the picture shows the plot's frame and the line in it.
class BatchWideRange : public Batch,
                       public testing::WithParamInterface<std::array<const char *, 4>> {};

TEST_P(BatchWideRange, PictureShowsTheAxesAndTheLine) {
    // The four strings are bound in the order formula, start, end, step, which the list of ranges
    // below has to keep.
    const auto &[formula, from, to, step] = GetParam();
    const QString file = path(u"w.png"_s);
    const Outcome outcome = RunBatch({u"--formula"_s, QString::fromLatin1(formula), u"--from"_s,
                                      QString::fromLatin1(from), u"--to"_s, QString::fromLatin1(to),
                                      u"--step"_s, QString::fromLatin1(step), u"--out"_s, file});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    // One known pixel format for the counting below. A file that could not be read gives a null
    // image, which the size check then reports.
    const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(image.size(), WindowChartSize);
    // The plot's frame: the first column and the last row that are mostly not white.
    auto marked = [&](int x, int y) { return image.pixel(x, y) != qRgb(255, 255, 255); };
    // -1 means not found yet. It also ends the searches: each loop stops as soon as its value is
    // set, so the first match counts.
    int left = -1, bottom = -1;
    for (int x = 0; x < image.width() && left < 0; ++x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            count += marked(x, y);
        // A vertical frame line marks more than half of a column's pixels, while axis labels to
        // its left mark only short pieces of theirs.
        if (count > image.height() / 2)
            left = x;
    }
    // Searched from the bottom up, so the rows of labels under the frame come first and have to
    // stay below the limit of a third of the width.
    for (int y = image.height() - 1; y >= 0 && bottom < 0; --y) {
        int count = 0;
        for (int x = 0; x < image.width(); ++x)
            count += marked(x, y);
        if (count > image.width() / 3)
            bottom = y;
    }
    // Both edges become loop bounds below; with -1 left in either, the count would cover the wrong
    // area or nothing.
    ASSERT_GE(left, 0);
    ASSERT_GE(bottom, 0);
    // Inside it, below the title, the line: dark where the grid is light.
    int dark = 0;
    // The margins keep other dark marks out of the count: 30 rows for the title, and a few pixels
    // beside the left and bottom edges for the frame itself.
    for (int y = 30; y < bottom - 2; ++y)
        for (int x = left + 3; x < image.width(); ++x)
            dark += qRed(image.pixel(x, y)) < 128;
    // The limit is far above a few stray dark pixels and far below a line crossing a plot of this
    // size, so it does not depend on exact drawing.
    EXPECT_GT(dark, 150);
}

// In the last range each end fits a double but the width does not: 1E308 - (-1E308) is 2E308,
// above the largest double of about 1.8E308. Code that subtracts the ends in double gets infinity
// there.
INSTANTIATE_TEST_SUITE_P(
    Ranges, BatchWideRange,
    testing::Values(std::array<const char *, 4>{"x", "0", "1E64", "1E63"},
                    std::array<const char *, 4>{"-x", "0", "1E15", "1E14"},
                    std::array<const char *, 4>{"x", "-1E100", "1E100", "1E99"},
                    std::array<const char *, 4>{"-x", "-1E300", "0", "1E299"},
                    std::array<const char *, 4>{"x", "-1E308", "1E308", "1E307"}),
    [](const testing::TestParamInfo<std::array<const char *, 4>> &param) {
        // A test name may not hold a minus sign, so it is spelled out and skipped: adding the
        // comparison's result, 0 or 1, moves the pointer past it. {"-x", "-1E300", "0"} gives
        // "MinusXFromMinus1E300To0". An end with a minus sign would need the same care.
        return std::string(param.param[0][0] == '-' ? "MinusX" : "X") + "From" +
               (param.param[1][0] == '-' ? "Minus" : "") +
               (param.param[1] + (param.param[1][0] == '-')) + "To" + param.param[2];
    });

TEST_F(Batch, CtrlCStopsALongBuildWritesNothingAndExits130) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The build has to run without a chosen platform, as a graph file needs none.
    environment.remove(u"QT_QPA_PLATFORM"_s);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KURVEX_BATCH),
                  {u"--sep"_s, u","_s, u"--formula"_s, SlowFormula(), u"--step"_s, u"0,0000065"_s,
                   u"--out"_s, path(u"long.grf"_s)});
    InterruptAndExpect130(process);
    // Neither long.grf nor a hidden temporary file may remain, so the folder has to be quite
    // empty.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The window and the batch program after the same build: the same files and the same BMP.
class BatchAndWindow : public ShownWindowTest<> {
protected:
    // This replaces the base's SetUp, so it has to call it; the tests use what the base prepares.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ShownWindowTest::SetUp();
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Fills in the dialog's fields and calls the handler of an accepted save directly, with no
    // dialog shown. The calls below use filter 1 for grf, 2 for bmp and 3 for txt. A failed check
    // ends only this function, not the test that called it.
    void save(const QString &fileName, int filterIndex) {
        window->dlgFileSaveAs->FileName = fileName;
        window->dlgFileSaveAs->FilterIndex = filterIndex;
        window->actFileSaveAsAccpt();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    }
    QTemporaryDir dir;
};

TEST_F(BatchAndWindow, FilesAndPictureAreByteForByteTheWindowsSaves) {
    // The batch program draws at this size when none is given, so the BMP files can only be equal
    // if the window's chart has it too.
    EXPECT_EQ(window->cGraphic->size(), WindowChartSize);
    struct Build {
        QString formula, from, to, step;
    };
    // The second build has capitals in its formula and a start above its end, 3 down to -1.5, so
    // equal files also show that both programs treat these alike.
    for (const Build &b : {Build{u"x^4-4x^3"_s, u"-2"_s, u"4,5"_s, u"0,1"_s},
                           Build{u"SIN(X)*e^x"_s, u"3"_s, u"-1,5"_s, u"0,003"_s}}) {
        // The window gets lower case while the batch program gets the formula as written. The
        // files match only if the case leaves no trace in them.
        window->edFunc->setText(b.formula.toLower());
        window->edXStart->setText(b.from);
        window->edXEnd->setText(b.to);
        window->edStep->setText(b.step);
        window->actClearExecute();
        window->actCreateGraphExecute();
        ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
        // The second round overwrites these three files, so they have to be compared before the
        // loop goes on.
        save(path(u"window.grf"_s), 1);
        save(path(u"window.bmp"_s), 2);
        save(path(u"window.txt"_s), 3);
        // The list ends with "--out", so that each run below only has to add its file name.
        const QStringList fields{u"--sep"_s, u","_s, u"--formula"_s, b.formula, u"--from"_s, b.from,
                                 u"--to"_s,  b.to,   u"--step"_s,    b.step,    u"--out"_s};
        for (const char *type : {"grf", "bmp", "txt"}) {
            const QString file = path(u"batch."_s + QLatin1StringView(type));
            const Outcome outcome = RunBatch(fields + QStringList{file});
            ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
            EXPECT_EQ(ReadAll(file), ReadAll(path(u"window."_s + QLatin1StringView(type))))
                << type << " " << b.formula.toStdString();
        }
    }
}

// A picture of a build draws its line from the points computed again once its layout is known,
// reduced per pixel column on the threads: the same bytes as the picture of the same points held
// whole, as a graph file of the build opens them. Cases on both sides of the count from which the
// chart reduces (four points a pixel column), a flat line, a huge range, and many columns at once.
struct StreamedPictureCase {
    const char *name;
    QStringList build;  // in "." as the separator
    const char *type;
    // Options for the picture alone, such as its size. Both ways of drawing get them; the graph
    // file does not.
    QStringList picture;
};
void PrintTo(const StreamedPictureCase &c, std::ostream *os) { *os << c.name; }

class StreamedPicture : public testing::TestWithParam<StreamedPictureCase> {};

// The build is saved as a graph file once. Then the picture is made straight from the build and
// again from the opened file, and the two have to match byte for byte.
TEST_P(StreamedPicture, IsThePictureOfAllThePoints) {
    QTemporaryDir dir;
    const StreamedPictureCase &c = GetParam();
    const QString type = QString::fromLatin1(c.type);
    // A fixed title on both sides leaves the handling of the points as the thing that can make a
    // difference.
    const QStringList common = QStringList{u"--sep"_s, u"."_s, u"--title"_s, u"T"_s} + c.build;
    const QString graph = dir.filePath(u"all.grf"_s);
    ASSERT_EQ(RunBatch(common + QStringList{u"--out"_s, graph}).status, 0);
    const QString streamed = dir.filePath(u"streamed."_s + type);
    const QString whole = dir.filePath(u"whole."_s + type);
    // Only the streamed picture takes the number of jobs. Both counts are compared with the
    // picture of the opened file, so the way the work is divided may not show in the bytes.
    for (const char *jobs : {"1", "7"}) {
        const Outcome outcome =
            RunBatch(common + c.picture +
                     QStringList{u"--jobs"_s, QString::fromLatin1(jobs), u"--out"_s, streamed});
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        const Outcome opened = RunBatch(QStringList{u"--title"_s, u"T"_s, u"--open"_s, graph} +
                                        c.picture + QStringList{u"--out"_s, whole});
        ASSERT_EQ(opened.status, 0) << opened.err.toStdString();
        const QByteArray bytes = ReadAll(streamed);
        EXPECT_FALSE(bytes.isEmpty());
        // Compared as a plain condition, so that a failure does not print two whole pictures.
        EXPECT_TRUE(bytes == ReadAll(whole)) << "jobs " << jobs;
    }
}

// The first two cases differ by one point: 0 to 2899 in steps of 1 is 2900 points, 0 to 2900 is
// 2901. At four points a column the limit lies at 725 columns, so a change of the chart's margins
// or default size moves it and these ends have to follow. ManyPointsAColumn has 6.5 / 0.000005 =
// 1300000 steps in a picture 300 pixels wide, over 4000 a column; HugeRange has 2e300 / 1e296 =
// 20000.
INSTANTIATE_TEST_SUITE_P(
    Lines, StreamedPicture,
    testing::Values(StreamedPictureCase{"BelowTheReduction",
                                        {u"--from"_s, u"0"_s, u"--to"_s, u"2899"_s, u"--step"_s,
                                         u"1"_s, u"--formula"_s, u"sin(x)"_s},
                                        "svg",
                                        {}},
                    StreamedPictureCase{"AboveTheReduction",
                                        {u"--from"_s, u"0"_s, u"--to"_s, u"2900"_s, u"--step"_s,
                                         u"1"_s, u"--formula"_s, u"sin(x)"_s},
                                        "svg",
                                        {}},
                    StreamedPictureCase{"ManyPointsAColumn",
                                        {u"--from"_s, u"-2"_s, u"--to"_s, u"4.5"_s, u"--step"_s,
                                         u"0.000005"_s, u"--formula"_s, u"sin(300x)*x"_s},
                                        "svg",
                                        {u"--size"_s, u"300x200"_s}},
                    StreamedPictureCase{"ManyColumns",
                                        {u"--from"_s, u"-2"_s, u"--to"_s, u"4.5"_s, u"--step"_s,
                                         u"0.0001"_s, u"--formula"_s, u"x^4-4x^3"_s},
                                        "png",
                                        {u"--size"_s, u"3000x200"_s, u"--scale"_s, u"2"_s}},
                    StreamedPictureCase{"Flat",
                                        {u"--from"_s, u"-2"_s, u"--to"_s, u"4.5"_s, u"--step"_s,
                                         u"0.0001"_s, u"--formula"_s, u"0*x"_s},
                                        "svg",
                                        {}},
                    StreamedPictureCase{"HugeRange",
                                        {u"--from"_s, u"-1e300"_s, u"--to"_s, u"1e300"_s,
                                         u"--step"_s, u"1e296"_s, u"--formula"_s, u"x"_s},
                                        "bmp",
                                        {}}),
    [](const testing::TestParamInfo<StreamedPictureCase> &param) {
        return std::string(param.param.name);
    });

}  // namespace
