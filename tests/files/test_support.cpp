/*
 * Helpers for tests that read and write graph files. One group runs a file operation and turns its
 * result or exception into text that a test can compare. Another forks a child, so that a lowered
 * memory limit or dropped privileges end with that child and leave the test process as it was. The
 * rest builds raw or sparse files and gives a test its own temporary folder, whose permissions are
 * repaired before it is removed.
 */
#include "test_support.h"

#include "expr/MyMath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

const std::string FormulaTooLongMessage =
    "\xd4\xee\xf0\xec\xf3\xeb\xe0 \xe2 \xf4\xe0\xe9\xeb\xe5 \xf1\xeb\xe8\xf8\xea\xee\xec "
    "\xe4\xeb\xe8\xed\xed\xe0\xff: \xe2 \xed\xe5\xe9 \xec\xee\xe6\xe5\xf2 \xe1\xfb\xf2\xfc "
    "\xed\xe5 \xe1\xee\xeb\xfc\xf8\xe5 1048576 \xe7\xed\xe0\xea\xee\xe2";
const std::string OpenNotRegularMessage =
    "\xce\xf2\xea\xf0\xfb\xf2\xfc \xec\xee\xe6\xed\xee \xf2\xee\xeb\xfc\xea\xee "
    "\xee\xe1\xfb\xf7\xed\xfb\xe9 "
    "\xf4\xe0\xe9\xeb, \xe0 \xed\xe5 \xf3\xf1\xf2\xf0\xee\xe9\xf1\xf2\xe2\xee, "
    "\xea\xe0\xed\xe0\xeb "
    "\xe8\xeb\xe8 \xf1\xee\xea\xe5\xf2";
const std::string SaveNotRegularMessage =
    "\xd1\xee\xf5\xf0\xe0\xed\xe8\xf2\xfc \xec\xee\xe6\xed\xee \xf2\xee\xeb\xfc\xea\xee "
    "\xe2 \xee\xe1\xfb\xf7\xed\xfb\xe9 \xf4\xe0\xe9\xeb, \xe0 \xed\xe5 \xe2 "
    "\xf3\xf1\xf2\xf0\xee\xe9\xf1\xf2\xe2\xee, "
    "\xea\xe0\xed\xe0\xeb \xe8\xeb\xe8 \xf1\xee\xea\xe5\xf2";

std::string PointsBeyondMemoryMessage(std::uint64_t points) {
    return "\xcd\xe5\xe4\xee\xf1\xf2\xe0\xf2\xee\xf7\xed\xee \xef\xe0\xec\xff\xf2\xe8 \xe4\xeb\xff "
           "\xf4\xe0\xe9\xeb\xe0: \xe2 \xed\xb8\xec \xec\xee\xe6\xe5\xf2 \xe1\xfb\xf2\xfc "
           "\xe4\xee " +
           std::to_string(points) + " \xf2\xee\xf7\xe5\xea";
}

// For two points the list is open, formula, range, point, point, end. The announcement of the
// point count is absent, because Recording stores that outside its call list.
std::vector<std::string> CallsOfWholeRead(std::size_t pointCount) {
    std::vector<std::string> calls{"open", "formula", "range"};
    calls.insert(calls.end(), pointCount, "point");
    calls.push_back("end");
    return calls;
}

// The written values follow the order end 1, start 0, step 0.5, then the x column and the y
// column. The recording serves the two reads and is discarded on return, so a caller learns of a
// failure only through an exception.
void Perform(Operation operation, const std::string &name) {
    Recording r;
    switch (operation) {
    case Operation::WriteBinary:
        return WriteGraphBinary(name, "x^2", 1, 0, 0.5L, {0, 0.5L, 1}, {0, 0.25L, 1});
    case Operation::WriteText:
        return WriteGraphText(name, "x^2", 1, 0, 0.5L, {0, 0.5L, 1}, {0, 0.25L, 1});
    case Operation::ReadBinary:
        return ReadGraphBinary(name, r);
    case Operation::ReadText:
        return ReadGraphText(name, r);
    }
}

// An exception of a type not caught here passes on to the caller.
std::string Outcome(const std::function<void()> &action) {
    try {
        action();
        return "ok";
    } catch (const FileRefusal &e) {
        return std::string("refused ") + e.what();
    } catch (const InOutError &e) {
        return std::to_string(e.number()) + " " + e.what();
    } catch (const InvalidOpError &e) {
        return std::string("InvalidOp ") + e.what();
    }
}

std::optional<std::string> InChild(const std::function<std::string()> &body, bool unprivileged) {
    constexpr int Refused = 77;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (unprivileged && geteuid() == 0) {
            constexpr uid_t Nobody = 65534;
            // The order matters: setuid comes last because giving up root also gives up the right
            // to change groups.
            if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
                _exit(Refused);
        }
        // An exception must not reach the test framework, which would run the remaining tests in
        // the child as well.
        std::string result;
        try {
            result = body();
        } catch (const std::exception &error) {
            result = std::string("child threw ") + error.what();
        } catch (...) {
            result = "child threw";
        }
        if (write(pipeEnds[1], result.data(), result.size()) < 0)
            _exit(1);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be flushed twice.
        _exit(0);
    }
    // The parent must drop its own write end, or the read loop would never see the end of the
    // data.
    close(pipeEnds[1]);
    std::string result;
    char buffer[256];
    // The pipe is drained before waiting: a child whose text exceeds the pipe's capacity blocks in
    // write until someone reads.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == Refused)
        return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "child failed with status " + std::to_string(status);
    return result;
}

bool LimitAddressSpace(std::uint64_t headroom) {
    std::ifstream status("/proc/self/status");
    std::uint64_t mapped = 0;
    // The value is in kibibytes: "VmSize: 2048 kB" gives 2097152 bytes, as stoull skips the
    // leading blanks and stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0)
            mapped = std::stoull(line.substr(7)) * 1024;
    if (mapped == 0)
        return false;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // Only the soft limit changes; the hard limit is passed back as it was read.
    limit.rlim_cur = mapped + headroom;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A file that cannot be opened gives an empty result, the same as an empty file.
Bytes ReadBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The head goes first because WriteBytes truncates the file. With a head of 4 bytes and a size of
// 1000, ftruncate adds 996 zeros; a size below the head's would cut it.
void WriteSparse(const std::string &path, const Bytes &head, std::uint64_t size) {
    WriteBytes(path, head);
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    close(fd);
}

Bytes ToBytes(const std::string &text) { return Bytes(text.begin(), text.end()); }

void FolderTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kurvex-files-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the pattern has to be a modifiable string.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
}

void FolderTest::TearDown() {
    std::error_code ignored;
    std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // Each folder regains its permissions in the loop body, before the iterator advances into it,
    // so a folder that a test locked can still be entered and emptied. Symbolic links are skipped
    // because the change would reach their targets.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_folder, ignored))
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_folder, ignored);
}

std::vector<std::string> FolderTest::names() const {
    std::vector<std::string> result;
    for (const auto &entry : std::filesystem::directory_iterator(m_folder))
        result.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so sorting makes the result comparable.
    std::sort(result.begin(), result.end());
    return result;
}

// mkdtemp creates the folder for its owner alone; chmod, unlike mkdir, is not narrowed by the
// umask.
void FolderTest::openFolderToAll() const { chmod(m_folder.c_str(), 0777); }
