// The open and save commands with files they refuse: a formula too long for the field, a device,
// a pipe, a folder, more points than memory holds. What each leaves in the point table, the fields,
// the chart and the caption.

#include "plot/graph_file_commands.h"

#include "files/graph_files.h"
#include "files/test_support.h"
#include "files/x87_record.h"
#include "plot/graph_build.h"
#include "plot/recording_view.h"

#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Kurvex - Открытие файла", "Kurvex - Сохранение файла"
const std::string Opening = "Kurvex - \xce\xf2\xea\xf0\xfb\xf2\xe8\xe5 \xf4\xe0\xe9\xeb\xe0";
const std::string Saving = "Kurvex - \xd1\xee\xf5\xf0\xe0\xed\xe5\xed\xe8\xe5 \xf4\xe0\xe9\xeb\xe0";

enum class Command { Open, Save };
enum class Refusal { FormulaTooLong, OpenNotRegular, SaveNotRegular, AccessDenied };

// Read when the test runs: the messages are constants of another file, not made yet while the
// cases are.
std::string OutcomeOf(Refusal refusal) {
    switch (refusal) {
    case Refusal::FormulaTooLong:
        return "refused " + FormulaTooLongMessage;
    case Refusal::OpenNotRegular:
        return "refused " + OpenNotRegularMessage;
    case Refusal::SaveNotRegular:
        return "refused " + SaveNotRegularMessage;
    case Refusal::AccessDenied:
        return "5 File access denied";
    }
    return {};
}

struct RefusalCase {
    const char *name;
    Command command;
    int filterIndex;
    const char *file;  // in the test's folder, made by SetUp, or a path of the system
    Refusal refusal;
    std::size_t pointsLeft;  // the point table held 3 points before
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class FileCommandRefusals : public FolderTest, public testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        PointX.assign(3, 1);
        PointY.assign(3, 2);
        XStart = XEnd = XStep = 7;
        // A graph file whose count says 2 000 000 characters, which the file holds (20 MB, sparse).
        Bytes count(RecordSize);
        EncodeRecord(2000000, count.data());
        WriteBytes(path("long.grf"), count);
        ASSERT_EQ(truncate(path("long.grf").c_str(), 20000040), 0);
        // A graph text file whose first line is 2 000 000 characters.
        WriteBytes(path("long.txt"), Bytes(2000000, 'x'));
        ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
        ASSERT_EQ(mkdir(path("folder").c_str(), 0777), 0);
    }
};

TEST_P(FileCommandRefusals, LeaveWhatTheyFound) {
    const RefusalCase &c = GetParam();
    const std::string name = c.file[0] == '/' ? c.file : path(c.file);
    RecordingView view;
    const auto fields = view.fields;
    const std::string outcome = Outcome([&] {
        if (c.command == Command::Open)
            OpenGraphFile(view, name, OpenKind(c.filterIndex));
        else
            SaveGraphFile(view, name, SaveKind(c.filterIndex));
    });
    EXPECT_EQ(outcome, OutcomeOf(c.refusal));
    EXPECT_EQ(view.caption, c.command == Command::Open ? Opening : Saving);
    EXPECT_EQ(view.fields, fields);
    EXPECT_TRUE(view.chartPoints.empty());
    EXPECT_EQ(view.redraws, 0);
    EXPECT_EQ(PointX.size(), c.pointsLeft);
    EXPECT_EQ(PointY.size(), c.pointsLeft);
    EXPECT_EQ(XEnd, 7);
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "long.grf", "long.txt", "pipe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCommandRefusals,
    testing::Values(
        // A file that fails part way changes nothing: it was read into a table of its own.
        RefusalCase{"long_formula_in_graph_file", Command::Open, 1, "long.grf",
                    Refusal::FormulaTooLong, 3},
        RefusalCase{"long_formula_in_any_file", Command::Open, 3, "long.grf",
                    Refusal::FormulaTooLong, 3},
        RefusalCase{"long_formula_in_text_file", Command::Open, 2, "long.txt",
                    Refusal::FormulaTooLong, 3},
        RefusalCase{"zero_device", Command::Open, 3, "/dev/zero", Refusal::OpenNotRegular, 3},
        RefusalCase{"pipe_to_open", Command::Open, 2, "pipe", Refusal::OpenNotRegular, 3},
        RefusalCase{"folder_to_open", Command::Open, 1, "folder", Refusal::AccessDenied, 3},
        RefusalCase{"pipe_to_save", Command::Save, 1, "pipe", Refusal::SaveNotRegular, 3},
        RefusalCase{"null_device_to_save", Command::Save, 3, "/dev/null", Refusal::SaveNotRegular,
                    3},
        RefusalCase{"folder_to_save", Command::Save, 3, "folder", Refusal::AccessDenied, 3}),
    [](const testing::TestParamInfo<RefusalCase> &param) { return std::string(param.param.name); });

// "Kurvex - Открытие завершено"
const std::string Opened =
    "Kurvex - \xce\xf2\xea\xf0\xfb\xf2\xe8\xe5 \xe7\xe0\xe2\xe5\xf0\xf8\xe5\xed\xee";

constexpr std::uint64_t HugePoints = 300000000;
// Their table alone (112 MB) fits the 128 MiB that the child may map, the table and the chart's
// points (168 MB) do not.
constexpr std::uint64_t TablePoints = 3500000;

struct LimitedOpenCase {
    const char *name;
    int filterIndex;
    const char *file;
    std::uint64_t refusedPoints;  // 0: the file opens
    std::size_t pointsLeft;       // the point table held 3 points before
    std::size_t chartPoints;
    const char *fields;  // edFunc, edXStart, edXEnd, edStep
    long double xEnd;    // it was 7
};
void PrintTo(const LimitedOpenCase &c, std::ostream *os) { *os << c.name; }

class OpenUnderMemoryLimit : public FolderTest,
                             public testing::WithParamInterface<LimitedOpenCase> {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        // 300 000 000 points of (0; 0) after an empty formula and a zero range: 6 GB, sparse.
        WriteSparse(path("huge.grf"), Bytes(40, 0), 40 + 20 * HugePoints);
        WriteSparse(path("table.grf"), Bytes(40, 0), 40 + 20 * TablePoints);
        // After the range line, room for 300 000 000 of the shortest point lines; sparse as well,
        // so the points it would give are few, but its size alone refuses it.
        const std::string head = "x\r\n1 2 3\r\n";
        WriteSparse(path("huge.txt"), ToBytes(head), head.size() + 4 * HugePoints);
        WriteGraphBinary(path("small.grf"), "x^2", 4, 0, 2, {0, 2, 4}, {0, 4, 16});
        WriteGraphText(path("small.txt"), "x^2", 4, 0, 2, {0, 2, 4}, {0, 4, 16});
    }
};

// In a child that may map only 128 MiB more, so that the table and the chart could not hold the
// points: without the refusal, the points would be added one at a time until the allocation fails.
TEST_P(OpenUnderMemoryLimit, RefusesPointsBeforeReadingThem) {
    const LimitedOpenCase &c = GetParam();
    const auto outcome = InChild(
        [&] {
            alarm(60);
            PointX.assign(3, 1);
            PointY.assign(3, 2);
            XStart = XEnd = XStep = 7;
            if (!LimitAddressSpace(128 << 20))
                return std::string("no limit");
            RecordingView view;
            const std::string result =
                Outcome([&] { OpenGraphFile(view, path(c.file), OpenKind(c.filterIndex)); });
            std::ostringstream report;
            report << result << ";" << PointX.size() << ";" << PointY.size() << ";"
                   << view.chartPoints.size() << ";" << view.redraws << ";" << view.caption << ";"
                   << view.fields[Field::Func] << " " << view.fields[Field::XStart] << " "
                   << view.fields[Field::XEnd] << " " << view.fields[Field::Step] << ";"
                   << (XEnd == c.xEnd);
            return report.str();
        },
        false);
    std::ostringstream expected;
    const bool refused = c.refusedPoints != 0;
    expected << (refused ? "refused " + PointsBeyondMemoryMessage(c.refusedPoints) : "ok") << ";"
             << c.pointsLeft << ";" << c.pointsLeft << ";" << c.chartPoints << ";"
             << (refused ? 0 : 1) << ";" << (refused ? Opening : Opened) << ";" << c.fields << ";"
             << true;
    EXPECT_EQ(outcome.value_or(""), expected.str());
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpenUnderMemoryLimit,
    testing::Values(
        // A refused file changes nothing, the graph file refused before its formula, the text
        // file after its range.
        LimitedOpenCase{"huge_graph_file", 1, "huge.grf", HugePoints, 3, 0, "x^4-4x^3 -2 4,5 0,1",
                        7},
        LimitedOpenCase{"huge_any_file", 3, "huge.grf", HugePoints, 3, 0, "x^4-4x^3 -2 4,5 0,1", 7},
        LimitedOpenCase{"table_fits_but_not_the_chart", 1, "table.grf", TablePoints, 3, 0,
                        "x^4-4x^3 -2 4,5 0,1", 7},
        LimitedOpenCase{"huge_text_file", 2, "huge.txt", HugePoints, 3, 0, "x^4-4x^3 -2 4,5 0,1",
                        7},
        LimitedOpenCase{"small_graph_file", 1, "small.grf", 0, 3, 3, "x^2 0 4 2", 4},
        LimitedOpenCase{"small_text_file", 2, "small.txt", 0, 3, 3, "x^2 0 4 2", 4}),
    [](const testing::TestParamInfo<LimitedOpenCase> &param) {
        return std::string(param.param.name);
    });

// A file that fails part way changes nothing but the caption: the point table, the range, the four
// fields and the chart stay as they were, the chart is not redrawn, and the earlier table saved
// again is the file it was saved as, byte for byte.
struct BrokenOpenCase {
    const char *name;
    int filterIndex;
    const char *file;  // made by the test from the good files
    const char *outcome;
};
void PrintTo(const BrokenOpenCase &c, std::ostream *os) { *os << c.name; }

class BrokenOpen : public FolderTest, public testing::WithParamInterface<BrokenOpenCase> {};

TEST_P(BrokenOpen, ChangesNothingButTheCaption) {
    const BrokenOpenCase &c = GetParam();
    // The file's table, 500 points of y = 3x from 0,5 on, with the formula "x*3".
    std::vector<long double> fileX, fileY;
    for (int i = 0; i < 500; ++i) {
        fileX.push_back(0.5L + i);
        fileY.push_back(3 * (0.5L + i));
    }
    WriteGraphBinary(path("good.grf"), "x*3", 499.5L, 0.5L, 1, fileX, fileY);
    WriteGraphText(path("good.txt"), "x*3", 499.5L, 0.5L, 1, fileX, fileY);
    const Bytes binary = ReadBytes(path("good.grf"));
    const Bytes text = ReadBytes(path("good.txt"));
    // Records of 10 bytes: the count, 3 characters, 3 range values, then 2 per point; a point
    // without its y fails, a tail shorter than a record is ignored.
    WriteBytes(path("cut_in_a_point.grf"), Bytes(binary.begin(), binary.begin() + 10 * 258 + 4));
    WriteBytes(path("cut_in_the_range.grf"), Bytes(binary.begin(), binary.begin() + 10 * 5 + 3));
    WriteBytes(path("last_y_missing.grf"), Bytes(binary.begin(), binary.end() - 10));
    std::string broken(text.begin(), text.end());
    broken.insert(broken.size() / 2, "x");
    WriteBytes(path("bad_point.txt"), ToBytes(broken));
    WriteBytes(path("bad_range.txt"), ToBytes("x*3\r\n1 0,5 1\r\n0.5 1.5\r\n"));

    RecordingView view;
    view.fields = {
        {Field::Func, "x^2"}, {Field::XStart, "0"}, {Field::XEnd, "2"}, {Field::Step, "1"}};
    view.chartPoints = {{0, 0}, {1, 1}, {2, 4}};
    PointX = {0, 1, 2};
    PointY = {0, 1, 4};
    XEnd = 2;
    XStart = 0;
    XStep = 1;
    SaveGraphFile(view, path("before.grf"), SaveKind::GraphFile, {});
    SaveGraphFile(view, path("before.txt"), SaveKind::GraphText, {});
    const auto fields = view.fields;
    const auto chart = view.chartPoints;

    EXPECT_EQ(Outcome([&] { OpenGraphFile(view, path(c.file), OpenKind(c.filterIndex)); }),
              c.outcome);
    EXPECT_EQ(view.caption, Opening);
    EXPECT_EQ(view.fields, fields);
    EXPECT_EQ(view.chartPoints, chart);
    EXPECT_EQ(view.redraws, 0);
    EXPECT_EQ(PointX, (std::vector<long double>{0, 1, 2}));
    EXPECT_EQ(PointY, (std::vector<long double>{0, 1, 4}));
    EXPECT_EQ(XEnd, 2);
    EXPECT_EQ(XStart, 0);
    EXPECT_EQ(XStep, 1);
    SaveGraphFile(view, path("after.grf"), SaveKind::GraphFile, {});
    SaveGraphFile(view, path("after.txt"), SaveKind::GraphText, {});
    EXPECT_EQ(ReadBytes(path("after.grf")), ReadBytes(path("before.grf")));
    EXPECT_EQ(ReadBytes(path("after.txt")), ReadBytes(path("before.txt")));

    // The whole file opens as before: its table, its fields, its points joined to the chart's.
    OpenGraphFile(view, path(c.filterIndex == 2 ? "good.txt" : "good.grf"),
                  OpenKind(c.filterIndex));
    EXPECT_EQ(view.caption, Opened);
    EXPECT_EQ(PointX.size(), 500u);
    EXPECT_EQ(view.fields.at(Field::Func), "x*3");
    EXPECT_EQ(view.chartPoints.size(), 503u);
    EXPECT_EQ(view.redraws, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenOpen,
    testing::Values(BrokenOpenCase{"graph_file_cut_in_a_point", 1, "cut_in_a_point.grf",
                                   "100 Read beyond end of file"},
                    BrokenOpenCase{"graph_file_cut_in_its_range", 1, "cut_in_the_range.grf",
                                   "100 Read beyond end of file"},
                    BrokenOpenCase{"any_file_missing_its_last_y", 3, "last_y_missing.grf",
                                   "100 Read beyond end of file"},
                    BrokenOpenCase{"text_file_with_a_bad_point", 2, "bad_point.txt",
                                   "106 Invalid numeric input"},
                    BrokenOpenCase{"text_file_with_a_bad_range", 2, "bad_range.txt",
                                   "106 Invalid numeric input"},
                    BrokenOpenCase{"text_file_read_as_a_graph_file", 3, "good.txt",
                                   "InvalidOp Invalid floating point operation"}),
    [](const testing::TestParamInfo<BrokenOpenCase> &param) {
        return std::string(param.param.name);
    });

}  // namespace
