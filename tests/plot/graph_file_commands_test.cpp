// The open and save commands with files they refuse: a formula too long for the field, a device,
// a pipe, a folder. What each leaves in the point table, the fields, the chart and the caption.

#include "plot/graph_file_commands.h"

#include "files/graph_files.h"
#include "files/test_support.h"
#include "files/x87_record.h"
#include "plot/graph_build.h"
#include "plot/recording_view.h"

#include <fcntl.h>
#include <ostream>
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
std::string OutcomeOf(Refusal refusal)
{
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
    const char *file; // in the test's folder, made by SetUp, or a path of the system
    Refusal refusal;
    std::size_t pointsLeft; // the point table held 3 points before
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class FileCommandRefusals : public FolderTest, public testing::WithParamInterface<RefusalCase> {
protected:
    void SetUp() override
    {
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

TEST_P(FileCommandRefusals, LeaveWhatTheyFound)
{
    const RefusalCase &c = GetParam();
    const std::string name = c.file[0] == '/' ? c.file : path(c.file);
    RecordingView view;
    const auto fields = view.fields;
    bool pictureSaved = false;
    const std::string outcome = Outcome([&] {
        if (c.command == Command::Open)
            OpenGraphFile(view, name, c.filterIndex);
        else
            SaveGraphFile(view, name, c.filterIndex, [&](const std::string &) { pictureSaved = true; });
    });
    EXPECT_EQ(outcome, OutcomeOf(c.refusal));
    EXPECT_EQ(view.caption, c.command == Command::Open ? Opening : Saving);
    EXPECT_EQ(view.fields, fields);
    EXPECT_TRUE(view.chartPoints.empty());
    EXPECT_EQ(view.redraws, 0);
    EXPECT_FALSE(pictureSaved);
    EXPECT_EQ(PointX.size(), c.pointsLeft);
    EXPECT_EQ(PointY.size(), c.pointsLeft);
    EXPECT_EQ(XEnd, 7);
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "long.grf", "long.txt", "pipe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileCommandRefusals,
    testing::Values(
        // The graph file was open: the point table is emptied, as after any failure of its reading.
        RefusalCase{"long_formula_in_graph_file", Command::Open, 1, "long.grf", Refusal::FormulaTooLong, 0},
        RefusalCase{"long_formula_in_any_file", Command::Open, 3, "long.grf", Refusal::FormulaTooLong, 0},
        // The text file's formula goes into the field only once read: nothing changes.
        RefusalCase{"long_formula_in_text_file", Command::Open, 2, "long.txt", Refusal::FormulaTooLong, 3},
        RefusalCase{"zero_device", Command::Open, 3, "/dev/zero", Refusal::OpenNotRegular, 3},
        RefusalCase{"pipe_to_open", Command::Open, 2, "pipe", Refusal::OpenNotRegular, 3},
        RefusalCase{"folder_to_open", Command::Open, 1, "folder", Refusal::AccessDenied, 3},
        RefusalCase{"pipe_to_save", Command::Save, 1, "pipe", Refusal::SaveNotRegular, 3},
        RefusalCase{"null_device_to_save", Command::Save, 3, "/dev/null", Refusal::SaveNotRegular, 3},
        RefusalCase{"folder_to_save", Command::Save, 3, "folder", Refusal::AccessDenied, 3}),
    [](const testing::TestParamInfo<RefusalCase> &param) { return std::string(param.param.name); });

} // namespace
