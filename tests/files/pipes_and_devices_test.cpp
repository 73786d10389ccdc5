// Only regular files are opened and saved: a device or a pipe is refused at once, whether or not
// another process holds its other end, and nothing waits on it. Each case runs in a child with an
// alarm, so that a read or save that would never end fails the case instead of stalling the run.

#include "files/graph_files.h"

#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What one operation on `name` ends with.
std::string Performed(Operation operation, const std::string &name) {
    return Outcome([&] { Perform(operation, name); });
}

// What holds the other end of the pipe while the case runs.
enum class OtherEnd { None, Writer, Reader };

struct SpecialCase {
    const char *name;
    const char *file;  // a pipe made in the test's folder when it has no "/"
    OtherEnd otherEnd;
    Operation operation;
};
void PrintTo(const SpecialCase &c, std::ostream *os) { *os << c.name; }

// A process that opens the pipe (which waits for the other side) and then writes without end or
// keeps it open; killed when the case is over.
class PipePartner {
public:
    PipePartner(const std::string &pipe, OtherEnd end) {
        if (end == OtherEnd::None)
            return;
        m_child = fork();
        if (m_child != 0)
            return;
        alarm(60);
        const int fd = open(pipe.c_str(), end == OtherEnd::Writer ? O_WRONLY : O_RDONLY);
        const char zeros[4096] = {};
        while (fd >= 0 && end == OtherEnd::Writer && write(fd, zeros, sizeof zeros) > 0) {
        }
        pause();
        _exit(0);
    }
    ~PipePartner() {
        if (m_child > 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    PipePartner(const PipePartner &) = delete;
    PipePartner &operator=(const PipePartner &) = delete;

private:
    pid_t m_child = -1;
};

class SpecialFiles : public FolderTest, public testing::WithParamInterface<SpecialCase> {};

TEST_P(SpecialFiles, AreRefusedAtOnce) {
    const SpecialCase &c = GetParam();
    std::string name = c.file;
    if (name.find('/') == std::string::npos) {
        name = path(c.file);
        ASSERT_EQ(mkfifo(name.c_str(), 0666), 0);
    }
    PipePartner partner(name, c.otherEnd);
    const bool saving =
        c.operation == Operation::WriteBinary || c.operation == Operation::WriteText;
    const auto outcome = InChild(
        [&] {
            signal(SIGPIPE, SIG_IGN);
            alarm(10);
            return Performed(c.operation, name);
        },
        false);
    EXPECT_EQ(outcome.value_or(""),
              "refused " + (saving ? SaveNotRegularMessage : OpenNotRegularMessage));
    struct stat status {};
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    EXPECT_FALSE(S_ISREG(status.st_mode));
}

INSTANTIATE_TEST_SUITE_P(
    Files, SpecialFiles,
    testing::Values(
        SpecialCase{"zero_device_binary", "/dev/zero", OtherEnd::None, Operation::ReadBinary},
        SpecialCase{"zero_device_text", "/dev/zero", OtherEnd::None, Operation::ReadText},
        SpecialCase{"pipe_being_written_binary", "pipe", OtherEnd::Writer, Operation::ReadBinary},
        SpecialCase{"pipe_being_written_text", "pipe", OtherEnd::Writer, Operation::ReadText},
        SpecialCase{"pipe_without_writer", "pipe", OtherEnd::None, Operation::ReadBinary},
        SpecialCase{"save_onto_pipe_without_reader", "pipe", OtherEnd::None,
                    Operation::WriteBinary},
        SpecialCase{"save_onto_pipe_with_reader", "pipe", OtherEnd::Reader, Operation::WriteText},
        SpecialCase{"save_onto_null_device", "/dev/null", OtherEnd::None, Operation::WriteBinary}),
    [](const testing::TestParamInfo<SpecialCase> &param) { return std::string(param.param.name); });

class SpecialFileLinks : public FolderTest {};

TEST_F(SpecialFileLinks, LinkToAPipeIsRefusedAsThePipe) {
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0666), 0);
    ASSERT_EQ(symlink("pipe", path("link").c_str()), 0);
    const auto outcome = InChild(
        [&] {
            alarm(10);
            return Performed(Operation::ReadText, path("link")) + ";" +
                   Performed(Operation::WriteBinary, path("link"));
        },
        false);
    EXPECT_EQ(outcome.value_or(""),
              "refused " + OpenNotRegularMessage + ";refused " + SaveNotRegularMessage);
    EXPECT_EQ(names(), (std::vector<std::string>{"link", "pipe"}));
}

}  // namespace
