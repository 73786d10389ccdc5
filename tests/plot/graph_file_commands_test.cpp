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
        // The graph file was open: the point table is emptied, as after any failure of its reading.
        RefusalCase{"long_formula_in_graph_file", Command::Open, 1, "long.grf",
                    Refusal::FormulaTooLong, 0},
        RefusalCase{"long_formula_in_any_file", Command::Open, 3, "long.grf",
                    Refusal::FormulaTooLong, 0},
        // The text file's formula goes into the field only once read: nothing changes.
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
        // The graph file is refused before its formula: only the point table is emptied, as by
        // every failure once it is open.
        LimitedOpenCase{"huge_graph_file", 1, "huge.grf", HugePoints, 0, 0, "x^4-4x^3 -2 4,5 0,1",
                        7},
        LimitedOpenCase{"huge_any_file", 3, "huge.grf", HugePoints, 0, 0, "x^4-4x^3 -2 4,5 0,1", 7},
        LimitedOpenCase{"table_fits_but_not_the_chart", 1, "table.grf", TablePoints, 0, 0,
                        "x^4-4x^3 -2 4,5 0,1", 7},
        // The text file is refused after its range, which it shows as soon as it has read it.
        LimitedOpenCase{"huge_text_file", 2, "huge.txt", HugePoints, 0, 0, "x 2 1 3", 1},
        LimitedOpenCase{"small_graph_file", 1, "small.grf", 0, 3, 3, "x^2 0 4 2", 4},
        LimitedOpenCase{"small_text_file", 2, "small.txt", 0, 3, 3, "x^2 0 4 2", 4}),
    [](const testing::TestParamInfo<LimitedOpenCase> &param) {
        return std::string(param.param.name);
    });

}  // namespace
