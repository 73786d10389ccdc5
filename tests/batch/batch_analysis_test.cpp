// kurvex-batch's analysis as a process: a table of command lines and their exact output, the JSON
// read back, files written as before beside the results, several jobs at once, and the usage
// errors.

#include "expr/MyMath.h"
#include "plot/formula.h"

#include "batch_run.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One run of the program: its arguments, the exact bytes expected on standard output, and the exit
// status. The status defaults to 0, so only the cases that expect a failure spell it out.
struct LineCase {
    const char *name;
    QStringList arguments;
    QByteArray out;
    int status = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. The suite below has no name generator, so its tests are numbered, and this text is
// what tells in a failure report which case it was.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// The parameter is the whole case; no state is shared, as each test starts its own run.
class BatchResults : public testing::TestWithParam<LineCase> {};

// The status is compared first and brings the program's error text into the report. The output is
// compared even where a failure is expected, so those cases also require that nothing was printed.
TEST_P(BatchResults, PrintsOneLinePerResult) {
    const Outcome outcome = RunBatch(GetParam().arguments);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, GetParam().out);
}

// The expected lines have five fields parted by tabs: kind, x, y and the low and high ends around
// x. A field without a value stays empty but keeps its tab: 1/(x-2) at 2 gives "value", "2" and
// three empty fields with status 0, and at 3 it gives y = 1. A root met exactly, such as 0 of
// tan(x), has no ends. A number that does not parse ends with status 3 ("1.5" while the separator
// is a comma), options that do not go together with status 2.
INSTANTIATE_TEST_SUITE_P(
    Lines, BatchResults,
    testing::Values(
        LineCase{"the worked example: one root, its ends neighbours",
                 {u"--sep"_s, u","_s, u"--formula"_s, u"x^3-2x-5"_s, u"--roots"_s},
                 "root\t2,09455148154233\t4,00001212708112E-14\t2,09455148154232\t"
                 "2,09455148154233\n"},
        LineCase{"ascending x, in the separator and digits given",
                 {u"--sep"_s, u"."_s, u"--formula"_s, u"x^2-2"_s, u"--from"_s, u"-2"_s, u"--to"_s,
                  u"4.5"_s, u"--step"_s, u"0.1"_s, u"--roots"_s, u"--extrema"_s, u"--digits"_s,
                  u"3"_s},
                 "root\t-1.41\t1e-14\t-1.41\t-1.41\n"
                 "minimum\t0\t-2\t-7.07e-08\t7.07e-08\n"
                 "root\t1.41\t-1e-14\t1.41\t1.41\n"},
        LineCase{"the values first, in the order given; a failing one has no y",
                 {u"--sep"_s, u","_s, u"--formula"_s, u"1/(x-2)"_s, u"--from"_s, u"2,05"_s,
                  u"--to"_s, u"3"_s, u"--roots"_s, u"--at"_s, u"2"_s, u"--at"_s, u"3"_s},
                 "value\t2\t\t\t\nvalue\t3\t1\t\t\n"},
        LineCase{"a step where 0/0 fails: a jump at the failing x, no root",
                 {u"--sep"_s, u","_s, u"--formula"_s, u"(x-1)/abs(x-1)"_s, u"--from"_s, u"0,05"_s,
                  u"--to"_s, u"2"_s, u"--roots"_s},
                 "jump\t1\t\t0,999999999999999\t1,00000000000001\n"},
        LineCase{"poles and the zero between",
                 {u"--sep"_s, u","_s, u"--formula"_s, u"tan(x)"_s, u"--from"_s, u"-2"_s, u"--to"_s,
                  u"2"_s, u"--roots"_s},
                 "jump\t-1,57079632679489\t-151074608328082\t-1,5707963267949\t-1,57079632679489\n"
                 "root\t0\t0\t\t\n"
                 "jump\t1,57079632679489\t151074608328082\t1,57079632679489\t1,5707963267949\n"},
        LineCase{"nothing found is no failure",
                 {u"--sep"_s, u","_s, u"--formula"_s, u"5"_s, u"--roots"_s, u"--extrema"_s,
                  u"--solve"_s, u"7"_s},
                 ""},
        LineCase{"the analysis with gaps: the runs apart",
                 {u"--sep"_s, u","_s, u"--gaps"_s, u"--formula"_s, u"ln(x)*(x-2)"_s, u"--from"_s,
                  u"-1"_s, u"--to"_s, u"3"_s, u"--roots"_s},
                 "root\t1\t0\t\t\nroot\t2\t0\t\t\n"},
        LineCase{"a number of --solve that is none",
                 {u"--sep"_s, u","_s, u"--roots"_s, u"--solve"_s, u"1.5"_s},
                 "",
                 3},
        LineCase{"--json with nothing to print", {u"--json"_s}, "", 2},
        LineCase{"the results and a file on standard output",
                 {u"--roots"_s, u"--out"_s, u"-"_s, u"--type"_s, u"txt"_s},
                 "",
                 2}));

// Reads the JSON back and computes the same formula in this process, so that the printed numbers
// are checked against the engine and not against copied text.
TEST(BatchJson, ReadsBackAsTheSameValues) {
    const Outcome outcome =
        RunBatch({u"--sep"_s, u","_s, u"--roots"_s, u"--extrema"_s, u"--solve"_s, u"10"_s,
                  u"--at"_s, u"3"_s, u"--at"_s, u"2"_s, u"--json"_s});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outcome.out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray array = document.array();
    QStringList kinds;
    for (const QJsonValue &value : array)
        kinds << value[u"kind"_s].toString();
    // The values come first in the order of --at (3, then 2), the rest by ascending x. For
    // x^4-4x^3 the roots are 0 and 4 and the minimum is at 3; the formula reaches 10 once between
    // -2 and -1 (48 and 5) and once between 4 and 5 (0 and 125), hence a solve at either end.
    EXPECT_EQ(kinds, QStringList({u"value"_s, u"value"_s, u"solve"_s, u"root"_s, u"minimum"_s,
                                  u"root"_s, u"solve"_s}));
    // The formula «x^4-4x^3» (the default).
    SetDecimalSeparator('.');
    FillConstants();
    // The numbers are JSON strings, since Qt would hold a JSON number as a double and lose digits
    // of a long double. They are parsed with the point set above, although the run itself was
    // given a comma.
    const auto number = [](const QJsonValue &value) {
        return ParseFloatText(value.toString().toStdString());
    };
    // 3^4 - 4*3^3 = 81 - 108 = -27; for the second value, 16 - 32 = -16.
    EXPECT_EQ(number(array[0][u"y"_s]), -27);
    // isNull() is false for a missing key, so this requires x_low to be present and null. The
    // message, in contrast, must be absent altogether when the value was computed.
    EXPECT_TRUE(array[0][u"x_low"_s].isNull());
    EXPECT_EQ(number(array[1][u"y"_s]), -16);
    EXPECT_FALSE(array[1].toObject().contains(u"message"_s));
    // Every number has 21 significant digits at most and reads back as the engine's value there.
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        // The two values were compared above; what follows is for the points that were found.
        if (object[u"kind"_s] == u"value"_s)
            continue;
        for (const QString &key : {u"x"_s, u"y"_s, u"x_low"_s, u"x_high"_s}) {
            // A null turns into an empty string here, so an object without ends passes this check
            // too.
            EXPECT_FALSE(object[key].toString().contains(u',')) << key.toStdString();
        }
        EXPECT_EQ(object.contains(u"c"_s), object[u"kind"_s] == u"solve"_s);
        const long double x = number(object[u"x"_s]);
        // The equality is exact on purpose: it holds only if x and y both survive the way through
        // text and y was computed at the very x that is printed.
        EXPECT_EQ(FormulaValue("x^4-4x^3", x), number(object[u"y"_s]));
        // The ends are null where 10 is met exactly. Otherwise the formula must lie on different
        // sides of 10 at the two ends; the product is negative only then, and an end that gives 10
        // itself would make it zero and fail.
        if (!object[u"x_low"_s].isNull() && object[u"kind"_s] == u"solve"_s) {
            const long double low = FormulaValue("x^4-4x^3", number(object[u"x_low"_s]));
            const long double high = FormulaValue("x^4-4x^3", number(object[u"x_high"_s]));
            EXPECT_LT((low - 10) * (high - 10), 0);
        }
    }
}

// The x of --at may lie outside the range: 2 is below the start 2,05 and is still evaluated. Its
// failure is part of the result, so the exit status stays 0.
TEST(BatchJson, AValueThatFailsIsNullWithTheMessage) {
    const Outcome outcome =
        RunBatch({u"--sep"_s, u","_s, u"--formula"_s, u"1/(x-2)"_s, u"--from"_s, u"2,05"_s,
                  u"--to"_s, u"3"_s, u"--at"_s, u"2"_s, u"--json"_s});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(outcome.out).array();
    // Text that is not JSON yields an empty array, so this also catches a failed parse before the
    // first element is read.
    ASSERT_EQ(array.size(), 1);
    EXPECT_TRUE(array[0][u"y"_s].isNull());
    EXPECT_EQ(array[0][u"x"_s].toString(), u"2"_s);
    EXPECT_EQ(array[0][u"message"_s].toString(), u"Floating point division by zero"_s);
}

// Each test gets a new fixture and with it an empty temporary folder, which QTemporaryDir removes
// at the end.
class BatchResultsWithFiles : public testing::Test {
protected:
    // The check is here and not in a constructor because a fatal assertion returns from its
    // function, which a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Asking for results must not change the file: the same build is written with and without --roots,
// and the bytes have to agree for a picture and for a .grf file.
TEST_F(BatchResultsWithFiles, FilesAreWrittenAsBefore) {
    const QStringList build = {u"--sep"_s,  u","_s,  u"--formula"_s, u"sin(x)"_s,
                               u"--from"_s, u"-4"_s, u"--to"_s,      u"4"_s};
    ASSERT_EQ(RunBatch(build + QStringList{u"--out"_s, path(u"plain.png"_s)}).status, 0);
    ASSERT_EQ(RunBatch(build + QStringList{u"--out"_s, path(u"plain.grf"_s)}).status, 0);
    const Outcome picture =
        RunBatch(build + QStringList{u"--roots"_s, u"--out"_s, path(u"found.png"_s)});
    const Outcome file =
        RunBatch(build + QStringList{u"--roots"_s, u"--out"_s, path(u"found.grf"_s)});
    ASSERT_EQ(picture.status, 0) << picture.err.toStdString();
    EXPECT_EQ(ReadAll(path(u"found.png"_s)), ReadAll(path(u"plain.png"_s)));
    EXPECT_EQ(ReadAll(path(u"found.grf"_s)), ReadAll(path(u"plain.grf"_s)));
    // y belongs to the printed x, not to the true root: 3,14159265358979 is about 3,24E-15 short
    // of pi, and the sine there is just that much above zero. At -pi the sign is reversed, and 0
    // is met exactly, so it has no ends.
    EXPECT_EQ(picture.out, "root\t-3,14159265358979\t-3,23846172363808E-15\t-3,1415926535898\t"
                           "-3,14159265358979\nroot\t0\t0\t\t\nroot\t3,14159265358979\t"
                           "3,23846172363808E-15\t3,14159265358979\t3,1415926535898\n");
    // The kind of file written has no influence on the results.
    EXPECT_EQ(file.out, picture.out);
}

// The options before the first --formula hold for both jobs. With several jobs each line starts
// with the job's output name, unlike the single job above. Between -2 and 2 the sine has the root
// 0 only, and the cosine has -pi/2 and pi/2.
TEST_F(BatchResultsWithFiles, SeveralJobsPrintTheirResultsInTurnByName) {
    const QString sine = path(u"s.png"_s), cosine = path(u"c.txt"_s);
    const Outcome outcome = RunBatch({u"--sep"_s, u","_s, u"--from"_s, u"-2"_s, u"--to"_s, u"2"_s,
                                      u"--roots"_s, u"--formula"_s, u"sin(x)"_s, u"--out"_s, sine,
                                      u"--formula"_s, u"cos(x)"_s, u"--out"_s, cosine});
    ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, (sine + u"\troot\t0\t0\t\t\n"_s + cosine +
                            u"\troot\t-1,5707963267949\t-3,38078429703236E-15\t-1,5707963267949\t"
                            u"-1,57079632679489\n"_s +
                            cosine +
                            u"\troot\t1,5707963267949\t-3,38078429703236E-15\t1,57079632679489\t"
                            u"1,5707963267949\n"_s)
                               .toUtf8());
    EXPECT_FALSE(ReadAll(sine).isEmpty());
    EXPECT_FALSE(ReadAll(cosine).isEmpty());
    // As JSON: one array, each object naming its job.
    const Outcome json =
        RunBatch({u"--sep"_s, u","_s, u"--roots"_s, u"--json"_s, u"--formula"_s, u"sin(x)"_s,
                  u"--out"_s, sine, u"--formula"_s, u"cos(x)"_s, u"--out"_s, cosine});
    ASSERT_EQ(json.status, 0) << json.err.toStdString();
    const QJsonArray array = QJsonDocument::fromJson(json.out).array();
    ASSERT_FALSE(array.isEmpty());
    // The jobs keep their order in the array, so the first object belongs to the sine and the last
    // to the cosine.
    EXPECT_EQ(array.first()[u"out"_s].toString(), sine);
    EXPECT_EQ(array.last()[u"out"_s].toString(), cosine);
    // Lines and JSON do not mix.
    EXPECT_EQ(RunBatch({u"--roots"_s, u"--json"_s, u"--out"_s, sine, u"--formula"_s, u"x"_s,
                        u"--roots"_s, u"--out"_s, cosine})
                  .status,
              0);
}

}  // namespace

namespace {

// --break-jumps: the false strokes through the poles of tan go, the rest of the picture stays.
class BreakJumps : public BatchResultsWithFiles {
protected:
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value. If
    // no picture was written, the result is a null image, which the caller has to check. The image
    // is held in memory, so a later call may reuse the name.
    QImage picture(const QStringList &arguments, const QString &name) {
        const Outcome outcome = RunBatch(arguments + QStringList{u"--out"_s, path(name)});
        EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
        return QImage(path(name));
    }
};

// Dark pixels of column `x` between rows `top` and `bottom` (both excluded).
int DarkPixels(const QImage &image, int x, int top, int bottom) {
    // Both rows and the column must lie within the image. With top 40 and bottom 540 the rows 41
    // to 539 are counted.
    int dark = 0;
    for (int y = top + 1; y < bottom; ++y)
        dark += qGray(image.pixel(x, y)) < 128;
    return dark;
}

// The poles of tan between -5 and 5 are at about -4,71, -1,57, 1,57 and 4,71, which gives the four
// places expected below. The two pictures differ in nothing but the option, so the columns that
// differ are those the breaks have touched.
TEST_F(BreakJumps, TheStrokesThroughThePolesOfTanGo) {
    // 4000 pixels for 10 units: the points 0,01 apart are 4 columns apart, and the columns between
    // the two points around a pole hold only the stroke across it.
    const QStringList tan = {u"--sep"_s,  u","_s,    u"--formula"_s, u"tan(x)"_s,
                             u"--from"_s, u"-5"_s,   u"--to"_s,      u"5"_s,
                             u"--step"_s, u"0,01"_s, u"--size"_s,    u"4000x600"_s};
    const QImage whole = picture(tan, u"whole.png"_s);
    const QImage broken = picture(tan + QStringList{u"--break-jumps"_s}, u"broken.png"_s);
    ASSERT_FALSE(whole.isNull());
    // The loops below read both pictures at the same coordinates, so the sizes must agree first.
    ASSERT_EQ(whole.size(), broken.size());
    // The plot's columns: find the x of the pixels by the poles' places in the range, from the
    // columns where the two pictures differ.
    QList<int> differing;
    for (int x = 0; x < whole.width(); ++x)
        for (int y = 0; y < whole.height(); ++y)
            if (whole.pixel(x, y) != broken.pixel(x, y)) {
                // One differing pixel is enough, and leaving the inner loop enters each column
                // once. The list is therefore ascending, which the grouping below relies on.
                differing << x;
                break;
            }
    ASSERT_FALSE(differing.isEmpty());
    // Four places, each a few columns wide (the stroke's columns and the end circles).
    QList<int> places{differing.first()};
    // A column opens a new place only when it is more than 20 columns past the start of the
    // current one. With a start at 700, columns up to 720 still belong to it, while neighbouring
    // poles are hundreds of columns apart.
    for (const int x : differing)
        if (x > places.last() + 20)
            places << x;
    EXPECT_EQ(places.size(), 4);
    // In each, a column in the middle: dark from top to bottom of the stroke in the whole picture,
    // free of any dark pixel but at the circles in the broken one.
    for (const int start : places) {
        // Follows the unbroken run of differing columns from the start: a run from 700 to 704
        // gives the middle 702.
        int end = start;
        while (differing.contains(end + 1))
            ++end;
        const int middle = (start + end) / 2;
        // Without this check a column that misses the stroke would satisfy the next one as well.
        EXPECT_GT(DarkPixels(whole, middle, 40, whole.height() - 60), 20) << middle;
        EXPECT_LE(DarkPixels(broken, middle, 40, broken.height() - 60), 8) << middle;
    }
}

// The step at 1 and the pole at 2,05 each have to be reported as one jump by --roots, and the same
// formula's picture has to change under --break-jumps.
TEST_F(BreakJumps, OneBreakAtEachStepAndPole) {
    for (const QStringList &build : {QStringList{u"--formula"_s, u"(x-1)/abs(x-1)"_s, u"--from"_s,
                                                 u"0,05"_s, u"--to"_s, u"2"_s},
                                     QStringList{u"--formula"_s, u"1/(x-2,05)"_s}}) {
        const QStringList arguments = QStringList{u"--sep"_s, u","_s} + build;
        const Outcome roots = RunBatch(arguments + QStringList{u"--roots"_s});
        EXPECT_EQ(roots.out.count("jump\t"), 1) << roots.out.toStdString();
        EXPECT_NE(picture(arguments, u"whole.png"_s),
                  picture(arguments + QStringList{u"--break-jumps"_s}, u"broken.png"_s));
    }
}

// Both formulas are continuous, so the option has nothing to break and must leave the file's bytes
// alone, in pixels as well as in SVG text. No --type is given; the name's ending selects the
// format.
TEST_F(BreakJumps, WithoutJumpsThePictureIsByteForByteTodays) {
    for (const QString &formula : {u"x^4-4x^3"_s, u"sin(x)"_s}) {
        const QStringList build = {u"--sep"_s, u","_s, u"--formula"_s, formula};
        for (const QString &type : {u"png"_s, u"svg"_s}) {
            ASSERT_EQ(RunBatch(build + QStringList{u"--out"_s, path(u"plain."_s + type)}).status,
                      0);
            ASSERT_EQ(RunBatch(build + QStringList{u"--break-jumps"_s, u"--out"_s,
                                                   path(u"broken."_s + type)})
                          .status,
                      0);
            EXPECT_EQ(ReadAll(path(u"plain."_s + type)), ReadAll(path(u"broken."_s + type)))
                << formula.toStdString();
        }
    }
    // With gaps as well: the line breaks where points are left out, and at the pole too.
    const QStringList gaps = {
        u"--sep"_s,  u","_s,  u"--gaps"_s, u"--formula"_s, u"ln(x+1)+tan(x)"_s,
        u"--from"_s, u"-2"_s, u"--to"_s,   u"3"_s};
    // ln(x+1) has no value up to -1, which also takes out the pole of tan at -1,57; the one at
    // 1,57 remains. The pictures therefore differ only if --break-jumps acts in addition to
    // --gaps.
    EXPECT_NE(picture(gaps, u"whole.png"_s),
              picture(gaps + QStringList{u"--break-jumps"_s}, u"broken.png"_s));
}

}  // namespace
